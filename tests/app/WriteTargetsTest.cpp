// Every file the studio writes, written where a link leads to a FIFO or a device, or where a
// folder stands: each writer refuses (naming the path where it reports at all) and leaves the
// FIFO, the device and the folder as they were. A link to a regular file is written as before.

#include "support/WriteTargets.h"

#include "database/AppDatabase.h"
#include "database/DatabaseFolders.h"
#include "diagnostics/TelemetryEventStore.h"
#include "documents/AnalyticsDuckDbStore.h"
#include "documents/AnalyticsEventsFile.h"
#include "documents/DuckDbLibrary.h"
#include "documents/HymnAnalyticsService.h"
#include "documents/ServiceOrderPersistence.h"
#include "model/Logger.h"
#include "model/PreferenceStore.h"
#include "model/VspLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace vsp {
namespace {

// Runs a table of the program's writers against prepared targets and inspects the disk afterwards.
// writers() pairs a file name with a lambda that performs one real write and returns the error
// text, which reported() takes from the exception. Both parameterised tests build a fresh
// temporary folder, place the target at the writer's path first, then call the lambda and inspect
// target and report. The file name in a row must be the one the writer really uses; otherwise the
// target stands where nothing is written and a silent writer would pass unnoticed.
ServiceOrderDocument aService()
{
    ServiceTextItem welcome{{.uniqueId = QStringLiteral("t1"), .label = QStringLiteral("Welcome")}};
    welcome.content = QStringLiteral("Welcome");
    return ServiceOrderDocument{.items = {welcome}};
}

HymnUsageEvent aUsage()
{
    HymnUsageEvent event;
    event.hymnId = QStringLiteral("amazing_grace");
    event.title = QStringLiteral("Amazing Grace");
    event.hymnalId = QStringLiteral("Hymn");
    return event;
}

/// Runs a writer and gives what it reported: the error's text, or none when it said nothing.
template <class F> std::optional<QString> reported(F&& write)
{
    try {
        write();
    } catch (const std::exception& e) {
        // Takes in what derives from std::exception; other types pass through and fail the test.
        // Asynchronous writers must be waited for inside the callable, since QFuture rethrows a
        // stored exception from waitForFinished().
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

struct Writer {
    const char* name;
    /// The file it writes, inside the folder it is given.
    const char* file;
    /// Whether it reports a refused write (the logs and telemetry drop the line without a word).
    bool reports;
    /// Whether it writes an empty regular file at the end of a link as it would write its own (an
    /// SQLite journal is made and removed within a transaction; DuckDB takes only its own format).
    bool takesAnEmptyFile;
    // path is file joined to folder. A writer that picks its own file name ignores path and finds
    // the target through folder; no value means it reported nothing.
    std::function<std::optional<QString>(const QString& folder, const QString& path)> write;
};

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> all{
        {"autosave", "autosave_service.json", true, true,
         [](const QString& folder, const QString&) {
             ServiceOrderPersistence persistence({.autosaveFolders = AutosaveFolders::fixed(folder)});
             return reported([&] { persistence.saveToAutosaveNow(aService()); });
         }},
        {"File > Save", "evening.vsp", true, true,
         [](const QString& folder, const QString& path) {
             ServiceOrderPersistence persistence({.autosaveFolders = AutosaveFolders::fixed(folder)});
             return reported([&] { persistence.saveDocumentToFile(path, aService()).waitForFinished(); });
         }},
        {"rows database", databaseFileName, true, true,
         [](const QString& folder, const QString&) {
             AppDatabase database(DatabaseFolders::fixed(folder));
             // A query is enough here: it opens the database, and the link test expects that to
             // leave content in the file.
             return reported([&] { database.hymnsCache().selectIds().waitForFinished(); });
         }},
        {"rows database journal", "vesperline_rc4.sqlite-journal", true, false,
         [](const QString& folder, const QString&) {
             // The target stands at the journal's name and the database itself does not exist yet.
             // SQLite forms that name by adding -journal to the database's, so the literal above
             // must change along with databaseFileName.
             AppDatabase database(DatabaseFolders::fixed(folder));
             return reported([&] { database.hymnsCache().selectIds().waitForFinished(); });
         }},
        {"settings", "Vesperline.conf", true, true,
         [](const QString&, const QString& path) {
             QSettingsPreferenceStore store(path);
             // The refusal has to come out of setBool itself, as the store's destructor runs
             // outside reported().
             return reported([&] { store.setBool(QStringLiteral("telemetry_opt_in"), true); });
         }},
        {"logs", "logs/vsp.log", false, true,
         [](const QString& folder, const QString&) {
             VspLogging::init(folder + QStringLiteral("/logs"), nullptr);
             log::Logger::get(QStringLiteral("vsp.test")).info(QStringLiteral("a line for the log"));
             // Logging is process-wide, so it is shut down before the target is inspected and
             // before the next case calls init with another folder.
             VspLogging::shutdownForTesting();
             return std::optional<QString>();
         }},
        {"usage records", "analytics_events.jsonl", true, true,
         [](const QString&, const QString& path) {
             return reported([&] { analytics_file::appendEvent(path, aUsage()); });
         }},
        {"usage database", "analytics.duckdb", true, false,
         [](const QString&, const QString& path) {
             return reported([&] { AnalyticsDuckDbStore::open(path, DuckDbLibrary::defaultCandidates()); });
         }},
        {"usage report", "hymn_usage.csv", true, true,
         [](const QString& folder, const QString& path) {
             // No library exists at none.so, so the report has to be written without DuckDB; with
             // no usage recorded, the link test still expects a file that is not empty.
             HymnAnalyticsService analytics({.applicationSupportFolder = [folder] { return folder; },
                                             .duckDbLibraryCandidates = {folder + QStringLiteral("/none.so")},
                                             .playCounterReporter = {}});
             return reported([&] { analytics.generateCcliCsv(path).waitForFinished(); });
         }},
        {"telemetry", "otlp_buffer_active.jsonl", false, true,
         [](const QString& folder, const QString&) {
             FileTelemetryEventStore store(folder);
             store.append(TelemetryStream::Diagnostics, Json{{"name", "studio.start"}});
             // Waits for the store's pending writes; inspecting earlier could find the target
             // untouched merely because nothing had been tried yet.
             store.waitForWrites();
             return std::optional<QString>();
         }},
    };
    return all;
}

class WriteTargets : public ::testing::TestWithParam<Writer> {};

TEST_P(WriteTargets, RefusesATargetThatIsNotARegularFileAndLeavesItAsItWas)
{
    const Writer& writer = GetParam();
    for (const test::WriteTargetKind kind : test::allWriteTargets()) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("folder"));
        const QString spare = dir.filePath(QStringLiteral("spare"));
        const QString path = QDir(folder).filePath(QString::fromLatin1(writer.file));
        // Makes the parent of path rather than folder alone: for logs/vsp.log that is folder/logs.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()) && QDir().mkpath(spare));
        test::HostileWriteTarget target(kind, path, spare);
        ASSERT_TRUE(target.made()) << target.name();
        SCOPED_TRACE(target.name());

        const std::optional<QString> report = writer.write(folder, path);

        // For writers that report nothing, this is the one check on the refusal.
        EXPECT_TRUE(target.untouched());
        if (writer.reports) {
            ASSERT_TRUE(report.has_value());
            EXPECT_TRUE(report->contains(path)) << report->toStdString();
            EXPECT_TRUE(report->contains(QStringLiteral("not a regular file"))) << report->toStdString();
        }
    }
}

TEST_P(WriteTargets, WritesThroughALinkToARegularFileAsBefore)
{
    const Writer& writer = GetParam();
    if (!writer.takesAnEmptyFile) {
        GTEST_SKIP() << "the file is the database's own business";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QString path = QDir(folder).filePath(QString::fromLatin1(writer.file));
    const QString real = dir.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(real, path));

    const std::optional<QString> report = writer.write(folder, path);

    EXPECT_FALSE(report.has_value()) << report->toStdString();
    // A writer that renames a finished temporary file over path would replace the link and leave
    // real at 0 bytes; this check and the next catch that.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_GT(QFileInfo(real).size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Writers, WriteTargets, ::testing::ValuesIn(writers()),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name)) {
                                 // Test names take letters, digits and underscores, so "File >
                                 // Save" becomes File___Save. Two rows whose names differ in
                                 // punctuation alone would collide. The cast keeps isalnum defined
                                 // for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

} // namespace
} // namespace vsp
