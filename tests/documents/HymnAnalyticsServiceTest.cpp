/*
 * Runs the hymn usage history against real files in a temporary folder, in one mode with the
 * DuckDB library and in the other with a library path that cannot load, which leaves the JSON
 * lines file alone. The fixture builds services over the same folder, so destroying one and making
 * another plays a restart. Init, record and clear answer by callback, and the tests run the event
 * loop until the answer comes. Results are checked in the list in memory, the lines file, the play
 * counter reports and the database, which is queried after the service has been destroyed.
 */
#include "documents/HymnAnalyticsService.h"

#include "documents/AnalyticsEventsFile.h"
#include "documents/DuckDbLibrary.h"
#include "diagnostics/Gzip.h"
#include "diagnostics/TelemetryService.h"
#include "model/Clock.h"
#include "model/Logger.h"
#include "model/PreferenceStore.h"
#include "model/Scheduler.h"
#include "net/HttpClient.h"
#include "support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace vsp {
namespace {

// Times are in microseconds, as the replaceable clock expects. One hour is 3,600,000,000, more
// than a signed 32-bit integer holds, hence the 64-bit literal.
constexpr std::int64_t minute = 60LL * 1'000'000;
constexpr std::int64_t hour = 60 * minute;
// 2025-03-09T10:15:00Z
constexpr std::int64_t t0 = 1741515300LL * 1'000'000;

/// Runs the event loop until `condition` holds; the deadline only keeps a broken test from
/// hanging.
bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer guard(30'000);
    while (!condition()) {
        if (guard.hasExpired()) {
            return false;
        }
        // Callbacks queued for this thread are delivered here; without this call a waiting test
        // would not see them. The short sleep lets other threads run and keeps the loop from
        // spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    return true;
}

// Collects the records of the "vsp.analytics" logger while it lives, with the root level set to
// Fine so that the low-level messages get through. Create it before the service whose messages are
// to be counted. The listener holds a pointer to this object, so the object must stay where it was
// made.
class LogCapture {
public:
    LogCapture()
        : previous_(log::rootLevel())
    {
        log::setRootLevel(log::Level::Fine);
        remove_ = log::addRecordListener([this](const log::LogRecord& record) {
            if (record.loggerName == QStringLiteral("vsp.analytics")) {
                records.push_back(record);
            }
        });
    }
    ~LogCapture()
    {
        // The listener goes first, since it writes into `records`, which is about to be destroyed.
        remove_();
        log::setRootLevel(previous_);
    }
    int count(log::Level level, const QString& message) const
    {
        return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const log::LogRecord& r) {
            return r.level == level && r.message == message;
        }));
    }
    std::vector<log::LogRecord> records;

private:
    log::Level previous_;
    std::function<void()> remove_;
};

/// Sets the process's working directory for one test.
class WorkingDirectory {
public:
    // The folder is created first because setCurrent fails on a path that does not exist. The
    // fixture's temporary folder outlives this local object, so the process has left that folder
    // by the time it is removed.
    explicit WorkingDirectory(const QString& path)
        : previous_(QDir::currentPath())
    {
        QDir().mkpath(path);
        QDir::setCurrent(path);
    }
    ~WorkingDirectory() { QDir::setCurrent(previous_); }

private:
    QString previous_;
};

// A file that is missing or cannot be opened reads as no lines. The newline after the last line
// makes split return one empty piece, which is removed: "a\nb\n" splits into "a", "b" and "", and
// two lines remain.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

/// The first value of `sql`, read by the DuckDB library in a separate process (this test
/// binary started with --duckdb-query).
qint64 queryInSeparateProcess(const QString& database, const QString& sql)
{
    // A DuckDB file open for writing in one process cannot be opened by another, so callers
    // destroy the service before they query.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--duckdb-query"), QStringLiteral(VSP_TEST_DUCKDB_LIBRARY), database, sql});
    // Covers a child that did not start, ran past 60 seconds or reported an error. The failure is
    // recorded and -1 returned, a value that none of the expected results equals.
    if (!child.waitForFinished(60'000) || child.exitCode() != 0) {
        ADD_FAILURE() << "query failed: " << sql.toStdString() << "\n"
                      << child.readAllStandardError().toStdString();
        return -1;
    }
    bool ok = false;
    const qint64 value = QString::fromUtf8(child.readAllStandardOutput()).trimmed().toLongLong(&ok);
    EXPECT_TRUE(ok) << sql.toStdString();
    return value;
}

// The apostrophe tests quoting in SQL, and the empty number must end up as no value at all.
// hymnalId and hymnalCode differ to show which of the two an event stores: the code.
const RecordedHymn loveHymn{
    .id = QStringLiteral("cnmr_205"),
    .number = QString(),
    .title = QStringLiteral("O'Brien's Evening Hymn"),
    .hymnalId = QStringLiteral("cnm-revised"),
    .hymnalCode = QStringLiteral("CNMR"),
};

// The spaces around the id are deliberate: the event keeps them, while the play counter gets the
// trimmed "tlm_77".
const RecordedHymn graceHymn{
    .id = QStringLiteral("  tlm_77 "),
    .number = QStringLiteral("77"),
    .title = QStringLiteral("Amazing Grace"),
    .hymnalId = QStringLiteral("tlm"),
    .hymnalCode = QStringLiteral("TLM"),
};

struct Mode {
    const char* name;
    bool duckDb;
};

// GoogleTest finds this function by argument-dependent lookup and prints the mode's name;
// otherwise it would print the bytes of the struct.
void PrintTo(const Mode& mode, std::ostream* out)
{
    *out << mode.name;
}

class UsageStoreTest : public ::testing::TestWithParam<Mode> {
protected:
    // The replaced clock is process-wide and may refer to a local variable of the test body, so it
    // must not stay in place for the next test.
    void TearDown() override { clock::setNowForTesting({}); }

    QString supportFolder() const { return dir_.path() + QStringLiteral("/support"); }
    QString analyticsFolder() const { return supportFolder() + QStringLiteral("/analytics"); }
    QString eventsFile() const { return analyticsFolder() + QStringLiteral("/analytics_events.jsonl"); }
    QString databaseFile() const { return analyticsFolder() + QStringLiteral("/analytics.duckdb"); }
    QString scratch(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    // Without an argument, each call gives a new service over the same folder, which is how a
    // restart is played. A caller may pass its own folder resolver, for instance one that throws.
    std::unique_ptr<HymnAnalyticsService> makeService(std::function<QString()> support = {})
    {
        HymnAnalyticsService::Options options;
        options.applicationSupportFolder =
            support ? std::move(support)
                    : std::function<QString()>([folder = supportFolder()] { return folder; });
        // In the lines-only mode the single candidate does not exist, so loading fails and the
        // service falls back; the error it keeps then contains "nowhere".
        options.duckDbLibraryCandidates =
            GetParam().duckDb ? QStringList{QStringLiteral(VSP_TEST_DUCKDB_LIBRARY)}
                              : QStringList{dir_.path() + QStringLiteral("/nowhere/libduckdb.so")};
        options.playCounterReporter = [this](const QString& hymnId, const QString& hymnalId) {
            reported.emplace_back(hymnId, hymnalId);
        };
        return std::make_unique<HymnAnalyticsService>(std::move(options));
    }

    // ASSERT leaves just this helper: after a timeout the test is marked as failed, but its body
    // goes on.
    static void initAndWait(HymnAnalyticsService& service)
    {
        bool done = false;
        service.init([&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    static bool record(HymnAnalyticsService& service, const RecordedHymn& hymn,
                       const QString& serviceTitle = QStringLiteral("Morning"))
    {
        // Empty means no answer yet, which a plain bool could not tell from an answer of false.
        // The helper returns false both for a hymn held back by the two-hour rule and for an
        // answer that did not come in time; the latter also fails the test.
        std::optional<bool> recorded;
        service.recordHymnPresentation(hymn, QStringLiteral("12345"), std::nullopt, serviceTitle, 3,
                                       [&](bool r) { recorded = r; });
        EXPECT_TRUE(waitFor([&] { return recorded.has_value(); }));
        return recorded.value_or(false);
    }

    static void clear(HymnAnalyticsService& service)
    {
        bool done = false;
        service.clearAllHistory([&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    void expectBackendOfMode(const HymnAnalyticsService& service) const
    {
        const AnalyticsBackendState& state = service.backendMachine().state();
        if (GetParam().duckDb) {
            ASSERT_TRUE(std::holds_alternative<AnalyticsDuckDbReady>(state));
            EXPECT_NE(std::get<AnalyticsDuckDbReady>(state).connection, 0u);
        } else {
            ASSERT_TRUE(std::holds_alternative<AnalyticsJsonlFallback>(state));
            EXPECT_TRUE(std::get<AnalyticsJsonlFallback>(state).error.contains(QStringLiteral("nowhere")));
        }
    }

    /// Rows of the DuckDB table, read by a separate process; only in the DuckDB mode.
    qint64 duckDbCount(const QString& where = QString()) const
    {
        return queryInSeparateProcess(databaseFile(),
                                      QStringLiteral("SELECT count(*) FROM hymn_usage_events") +
                                          (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    }

    // Pairs of hymn id and hymnal code in the order they were reported, so one comparison covers
    // the order and the number of calls.
    std::vector<std::pair<QString, QString>> reported;

private:
    QTemporaryDir dir_;
};

TEST_P(UsageStoreTest, RecordedEventIsThereAfterARestart)
{
    // The 123,456 microseconds past the second check that neither the lines file nor the database
    // cuts the time to milliseconds.
    clock::setNowForTesting([] { return t0 + 123'456; });
    auto first = makeService();
    initAndWait(*first);
    expectBackendOfMode(*first);
    ASSERT_TRUE(record(*first, loveHymn, QStringLiteral("  St. Mary's Evening  ")));

    ASSERT_EQ(first->events().peek().size(), 1u);
    // A copy, since the service that owns the list is destroyed before this event is compared with
    // the reloaded one.
    const HymnUsageEvent event = first->events().peek().front();
    EXPECT_EQ(event.hymnId, QStringLiteral("cnmr_205"));
    EXPECT_EQ(event.title, QStringLiteral("O'Brien's Evening Hymn"));
    EXPECT_EQ(event.hymnNumber, std::nullopt);
    EXPECT_EQ(event.hymnalId, QStringLiteral("CNMR"));
    EXPECT_EQ(event.serviceTitle, QStringLiteral("St. Mary's Evening"));
    EXPECT_EQ(event.timestamp, DateTime::fromMicrosecondsSinceEpoch(t0 + 123'456, true));
    EXPECT_EQ(event.portionCount, 3);
    EXPECT_EQ(reported, (std::vector<std::pair<QString, QString>>{
                            {QStringLiteral("cnmr_205"), QStringLiteral("CNMR")}}));
    const QStringList lines = fileLines(eventsFile());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_FALSE(lines[0].contains(QStringLiteral("hymn_number")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral(R"("timestamp":"2025-03-09T10:15:00.123456Z")")));
    first.reset();

    // A new run: the event comes back from the file, and the two-hour map starts empty.
    auto second = makeService();
    initAndWait(*second);
    expectBackendOfMode(*second);
    ASSERT_EQ(second->events().peek().size(), 1u);
    EXPECT_EQ(second->events().peek().front(), event);
    // The clock still stands at the instant of the first recording, so within a single run this
    // hymn would be refused.
    EXPECT_TRUE(record(*second, loveHymn, QStringLiteral("St. Mary's Evening")));
    EXPECT_EQ(second->events().peek().size(), 2u);
    second.reset();

    if (!GetParam().duckDb) {
        EXPECT_FALSE(QFile::exists(databaseFile()));
        return;
    }
    EXPECT_EQ(duckDbCount(), 2);
    // Both rows must match, so the padded service title of the first event was trimmed before it
    // reached the table. A doubled apostrophe stands for one apostrophe in SQL.
    EXPECT_EQ(duckDbCount(QStringLiteral(
                  "title = 'O''Brien''s Evening Hymn' AND service_title = 'St. Mary''s Evening' "
                  "AND hymn_number IS NULL AND stakeholders IS NULL AND ccli_number = '12345' "
                  "AND hymnal_id = 'CNMR' AND activity_type = 'projection' AND portion_count = 3")),
              2);
    EXPECT_EQ(
        queryInSeparateProcess(databaseFile(),
                               QStringLiteral("SELECT min(epoch_us(\"timestamp\")) FROM hymn_usage_events")),
        t0 + 123'456);
    EXPECT_EQ(queryInSeparateProcess(databaseFile(),
                                     QStringLiteral("SELECT times_presented FROM v_hymn_reporting")),
              2);
    EXPECT_EQ(
        queryInSeparateProcess(databaseFile(), QStringLiteral("SELECT total_plays FROM v_song_rotation")), 2);
}

TEST_P(UsageStoreTest, WithDiagnosticsOffTheCopyrightBatchCarriesNoCustomHymn)
{
    testing::FakeHttpServer server;
    server.setHandler([](const testing::FakeRequest&) { return testing::FakeResponse{.status = 202}; });
    // Locals are destroyed in reverse order, so the server, client, scheduler and preferences
    // outlive the telemetry that points to them, and the service that reports to the telemetry
    // goes before it.
    net::HttpClient http(net::BaseUrls{
        .makerService = server.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}});
    ManualScheduler scheduler;
    MemoryPreferenceStore prefs;
    QTemporaryDir telemetryHome;
    TelemetryService telemetry(TelemetryService::Options{
        .preferences = [&] { return &prefs; },
        .scheduler = &scheduler,
        .store = nullptr,
        .folderStore = [](const QString& folder) { return std::make_unique<FileTelemetryEventStore>(folder); },
        .http = &http,
    });
    telemetry.init(telemetryHome.path());
    // Diagnostics are off, yet the flush below must still send a batch: presentation counts do not
    // depend on this switch.
    telemetry.setTelemetryEnabled(false);
    // Feature trials of an earlier run, while diagnostics were shared.
    telemetry.setActiveExperiments({QStringLiteral("console-layout-b")});

    auto service = makeService();
    service->setPlayCounterReporter([&](const QString& hymnId, const QString& hymnalId) {
        telemetry.recordGlobalHymnPresentation(hymnId, hymnalId);
    });
    initAndWait(*service);
    // The ids differ, so the two-hour rule holds none of them back, and just the first hymn may be
    // sent. The other three are custom by flag and id prefix together, by the flag alone and by
    // the prefix alone, so either sign has to be enough.
    const std::vector<HymnMetadata> hymns{
        {.id = QStringLiteral("cnmr_205"), .number = QStringLiteral("205"), .hymnalId = QStringLiteral("1"),
         .title = QStringLiteral("Abide"), .isCustom = false},
        // An imported file: its id is made from the file name.
        {.id = QStringLiteral("custom_our_wedding_song"), .number = {}, .hymnalId = QStringLiteral("custom"),
         .title = QStringLiteral("Our Wedding Song"), .isCustom = true},
        // An imported file whose record names its own id and a catalogue hymnal.
        {.id = QStringLiteral("smith_family_psalm"), .number = {}, .hymnalId = QStringLiteral("1"),
         .title = QStringLiteral("Psalm"), .isCustom = true},
        // A custom id in an older service document that lost the flag.
        {.id = QStringLiteral("custom_funeral_a_jones"), .number = {}, .hymnalId = {},
         .title = QStringLiteral("For A. Jones"), .isCustom = false},
    };
    for (const HymnMetadata& hymn : hymns) {
        std::optional<bool> recorded;
        service->recordHymnPresentation(std::nullopt, hymn, 2, QStringLiteral("Morning"), std::nullopt,
                                        [&](bool r) { recorded = r; });
        ASSERT_TRUE(waitFor([&] { return recorded.has_value(); }));
        EXPECT_TRUE(*recorded) << "the local usage history keeps every hymn";
    }
    EXPECT_EQ(service->events().peek().size(), hymns.size());

    std::optional<int> sent;
    telemetry.flush([&](int n) { sent = n; });
    ASSERT_TRUE(waitFor([&] { return sent.has_value(); }));
    ASSERT_EQ(server.requests().size(), 1u);
    const QByteArray body = gzipDecompress(server.requests()[0].body);
    const Json batch = Json::parse(body.toStdString());
    ASSERT_EQ(batch["metrics"].size(), 1u) << body.toStdString();
    EXPECT_EQ(batch["metrics"][0]["attributes"]["hymn_id"], "cnmr_205");
    // The search covers the whole decompressed body and not just the metric's attributes, so an id
    // or title that slipped into any other field is found too.
    for (const char* custom : {"custom", "smith_family_psalm", "Wedding", "Jones"}) {
        EXPECT_FALSE(body.contains(custom)) << custom;
    }
    EXPECT_FALSE(batch["resource"].contains("experiments")) << "trials are diagnostics";
}

TEST_P(UsageStoreTest, SameHymnIsRecordedAgainOnlyAfterTwoHours)
{
    std::int64_t now = t0;
    clock::setNowForTesting([&now] { return now; });
    auto service = makeService();
    initAndWait(*service);

    EXPECT_TRUE(record(*service, graceHymn));
    now = t0 + hour + 59 * minute;
    EXPECT_FALSE(record(*service, graceHymn));
    EXPECT_EQ(fileLines(eventsFile()).size(), 1);
    // The rule holds per hymn: another hymn is recorded at once.
    EXPECT_TRUE(record(*service, loveHymn));
    // Exactly two hours after the first recording is enough. The refused attempt one minute
    // earlier must not have restarted the period, or this recording would be refused as well.
    now = t0 + 2 * hour;
    EXPECT_TRUE(record(*service, graceHymn));

    // Without a catalogue id the key is made of the raw hymnal id, number and title, and
    // nothing goes to the play counter.
    const RecordedHymn unlisted{.id = QString(),
                                .number = QStringLiteral("15"),
                                .title = QStringLiteral("Abide"),
                                .hymnalId = QStringLiteral("2"),
                                .hymnalCode = QStringLiteral("2")};
    // A service title of blanks is replaced by a default one. The key 2_15_Abide, built from the
    // hymn's own fields, lets the two-hour rule work without an id, so the second attempt is
    // refused.
    EXPECT_TRUE(record(*service, unlisted, QStringLiteral("   ")));
    EXPECT_FALSE(record(*service, unlisted));

    // Refers into the service's own list, so it must not be used after the reset below.
    const std::vector<HymnUsageEvent>& events = service->events().peek();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].hymnId, QStringLiteral("  tlm_77 "));
    EXPECT_EQ(events[2].timestamp, DateTime::fromMicrosecondsSinceEpoch(t0 + 2 * hour, true));
    EXPECT_EQ(events[3].hymnId, QStringLiteral("2_15_Abide"));
    EXPECT_EQ(events[3].serviceTitle, QStringLiteral("Vespra Service"));
    EXPECT_EQ(fileLines(eventsFile()).size(), 4);
    // Four events but three reports: the hymn without an id is not reported, and neither are the
    // refused attempts.
    EXPECT_EQ(reported,
              (std::vector<std::pair<QString, QString>>{{QStringLiteral("tlm_77"), QStringLiteral("TLM")},
                                                        {QStringLiteral("cnmr_205"), QStringLiteral("CNMR")},
                                                        {QStringLiteral("tlm_77"), QStringLiteral("TLM")}}));
    service.reset();
    if (GetParam().duckDb) {
        EXPECT_EQ(duckDbCount(), 4);
    }
}

TEST_P(UsageStoreTest, ClearingEmptiesEveryStoreAndTheTwoHourMap)
{
    LogCapture logs;
    auto service = makeService();
    initAndWait(*service);
    ASSERT_TRUE(record(*service, graceHymn));
    ASSERT_TRUE(record(*service, loveHymn));

    clear(*service);
    EXPECT_TRUE(service->events().peek().empty());
    EXPECT_FALSE(QFile::exists(eventsFile()));
    EXPECT_EQ(logs.count(log::Level::Info, QStringLiteral("Cleared all local hymn analytics history")), 1);

    // Just moments have passed since this hymn was first recorded, so it would be refused if the
    // two-hour map had survived the clearing.
    EXPECT_TRUE(record(*service, graceHymn));
    EXPECT_EQ(service->events().peek().size(), 1u);
    EXPECT_EQ(fileLines(eventsFile()).size(), 1);
    service.reset();
    if (GetParam().duckDb) {
        EXPECT_EQ(duckDbCount(), 1);
    }
    auto next = makeService();
    initAndWait(*next);
    EXPECT_EQ(next->events().peek().size(), 1u);
}

TEST_P(UsageStoreTest, MalformedLinesAreSkippedAndTheRestLoads)
{
    clock::setNowForTesting([] { return t0; });
    QDir().mkpath(analyticsFolder());
    QFile file(eventsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two good events with other lines between them. The empty and blank lines are passed over in
    // silence. Three lines count as malformed: text that is not JSON, a list, and an object whose
    // title is a number. The last event lacks a timestamp and a portion count and takes the
    // current time and 1.
    file.write(R"({"id":"a","hymn_id":"h1","title":"First","hymnal_id":"CNMR","service_title":"Morning",)"
               R"("timestamp":"2025-01-05T09:00:00.000Z","activity_type":"projection","portion_count":2})"
               "\n\n   \nnot json\n[1, 2]\n"
               R"({"id":"c","title":5})"
               "\n"
               R"({"id":"b","hymn_id":"h2","title":"Second"})"
               "\n");
    file.close();

    LogCapture logs;
    auto service = makeService();
    initAndWait(*service);

    const std::vector<HymnUsageEvent>& events = service->events().peek();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, QStringLiteral("a"));
    EXPECT_EQ(events[0].portionCount, 2);
    EXPECT_EQ(events[1].id, QStringLiteral("b"));
    EXPECT_EQ(events[1].timestamp, DateTime::fromMicrosecondsSinceEpoch(t0, true));
    EXPECT_EQ(events[1].portionCount, 1);
    EXPECT_EQ(
        logs.count(log::Level::Fine, QStringLiteral("Skipping malformed line in analytics_events.jsonl")), 3);
    for (const log::LogRecord& record : logs.records) {
        if (record.level == log::Level::Fine && record.message.startsWith(QStringLiteral("Skipping"))) {
            EXPECT_TRUE(record.error.has_value());
        }
    }
}

// Events recorded after the file was read but before the load finished must not be replaced
// by the file's content.
TEST_P(UsageStoreTest, LoadingKeepsEventsRecordedWhileItRuns)
{
    QDir().mkpath(analyticsFolder());
    for (const char* id : {"old-1", "old-2"}) {
        HymnUsageEvent event;
        event.id = QString::fromLatin1(id);
        event.hymnId = QStringLiteral("h");
        analytics_file::appendEvent(eventsFile(), event);
    }
    auto service = makeService();
    bool recorded = false;
    bool queued = false;
    // The backend moves just before the load is queued, so this recording is written after
    // the file was read and handled before the load's result arrives.
    reactive::Effect watch = reactive::effect([&] {
        // Nothing happens until the backend leaves its uninitialised state; `queued` keeps a later
        // state change from queueing a second recording.
        if (std::holds_alternative<AnalyticsUninitialized>(service->backendMachine().stateSignal().get()) ||
            queued) {
            return;
        }
        queued = true;
        // Queued and not called directly, so the recording starts from the event loop, after the
        // code that changed the state has returned.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                service->recordHymnPresentation(graceHymn, std::nullopt, std::nullopt,
                                                QStringLiteral("Morning"), 1, [&](bool) { recorded = true; });
            },
            Qt::QueuedConnection);
    });
    bool loaded = false;
    service->init([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded && recorded; }));
    // Stopped before the service is destroyed, because the effect reads the service's state
    // through a reference.
    watch.dispose();
    ASSERT_TRUE(queued);

    const std::vector<HymnUsageEvent>& events = service->events().peek();
    // The file's events come first and the new one after them. A load that replaced the list would
    // leave two events, and one that added the new event again would leave four.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].id, QStringLiteral("old-1"));
    EXPECT_EQ(events[1].id, QStringLiteral("old-2"));
    EXPECT_EQ(events[2].hymnId, QStringLiteral("  tlm_77 "));
    service.reset();

    auto next = makeService();
    initAndWait(*next);
    EXPECT_EQ(next->events().peek().size(), 3u);
}

TEST_P(UsageStoreTest, EventsRecordedBeforeInitWaitForTheFolder)
{
    // A write made too early could land in a relative "analytics" folder. The scratch directory
    // makes that visible, and two checks below look for the folder.
    const WorkingDirectory cwd(scratch(QStringLiteral("cwd")));
    auto service = makeService();
    bool recorded = false;
    service->recordHymnPresentation(graceHymn, std::nullopt, QStringLiteral("Public Domain"),
                                    QStringLiteral("Morning"), 2, [&](bool r) { recorded = r; });
    ASSERT_EQ(service->events().peek().size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_FALSE(recorded);
    EXPECT_FALSE(QDir(scratch(QStringLiteral("cwd/analytics"))).exists());

    initAndWait(*service);
    ASSERT_TRUE(waitFor([&] { return recorded; }));
    // The event was in the list before init loaded the file, and it must still appear just once.
    EXPECT_EQ(service->events().peek().size(), 1u);
    EXPECT_EQ(fileLines(eventsFile()).size(), 1);
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_FALSE(QDir(scratch(QStringLiteral("cwd/analytics"))).exists());
    service.reset();
    if (GetParam().duckDb) {
        EXPECT_EQ(duckDbCount(QStringLiteral("stakeholders = 'Public Domain'")), 1);
    }
}

TEST_P(UsageStoreTest, ClearBeforeInitAlsoClearsTheLastRunsFiles)
{
    auto first = makeService();
    initAndWait(*first);
    ASSERT_TRUE(record(*first, graceHymn));
    first.reset();

    auto second = makeService();
    // Clearing has to answer although init has not run yet, and the last run's file and rows must
    // be gone once init has finished.
    clear(*second);
    initAndWait(*second);
    EXPECT_TRUE(second->events().peek().empty());
    EXPECT_FALSE(QFile::exists(eventsFile()));
    second.reset();
    if (GetParam().duckDb) {
        EXPECT_EQ(duckDbCount(), 0);
    }
}

TEST_P(UsageStoreTest, UnresolvedSupportFolderFallsBackToRelativeAnalytics)
{
    const WorkingDirectory cwd(scratch(QStringLiteral("cwd")));
    LogCapture logs;
    // An exception from the resolver must not stop init. The scratch directory set above keeps the
    // relative folder inside the test's temporary folder.
    auto service = makeService([]() -> QString { throw std::runtime_error("no support folder"); });
    initAndWait(*service);
    EXPECT_EQ(service->analyticsFolder(), QStringLiteral("analytics"));
    EXPECT_EQ(logs.count(log::Level::Fine,
                         QStringLiteral(
                             "Application support directory unavailable for analytics; using relative path")),
              1);
    ASSERT_TRUE(record(*service, graceHymn));
    EXPECT_EQ(fileLines(scratch(QStringLiteral("cwd/analytics/analytics_events.jsonl"))).size(), 1);
    EXPECT_EQ(QFile::exists(scratch(QStringLiteral("cwd/analytics/analytics.duckdb"))), GetParam().duckDb);
}

TEST_P(UsageStoreTest, FolderThatCannotBeCreatedLeavesTheBackendUninitialised)
{
    // A plain file stands where the support folder should be, so no folder can be made inside it,
    // whatever rights the process has.
    QFile blocker(scratch(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture logs;
    auto service = makeService([path = blocker.fileName()] { return path; });
    initAndWait(*service);
    EXPECT_TRUE(std::holds_alternative<AnalyticsUninitialized>(service->backendMachine().state()));
    EXPECT_EQ(logs.count(log::Level::Severe, QStringLiteral("Could not create the analytics folder")), 1);

    // Recording still reaches the list, and the file's failure is logged.
    EXPECT_TRUE(record(*service, graceHymn));
    // The recording above answered true, which means that the hymn was accepted into the history,
    // not that it reached the disk.
    EXPECT_EQ(service->events().peek().size(), 1u);
    EXPECT_EQ(
        logs.count(log::Level::Warning, QStringLiteral("Failed to append event to analytics_events.jsonl")),
        1);
}

INSTANTIATE_TEST_SUITE_P(Backends, UsageStoreTest,
                         ::testing::Values(Mode{"DuckDb", true}, Mode{"JsonLinesOnly", false}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param.name);
                         });

TEST(DuckDbLibraryTest, EnvironmentOverrideIsTheOnlyCandidate)
{
    // The variable is process-wide. It has to be removed again before the built-in candidates can
    // be read, since nothing else is offered while it is set.
    qputenv(DuckDbLibrary::environmentVariable, "/nowhere/libduckdb.so");
    EXPECT_EQ(DuckDbLibrary::defaultCandidates(), QStringList{QStringLiteral("/nowhere/libduckdb.so")});
    EXPECT_THROW(DuckDbLibrary::load(DuckDbLibrary::defaultCandidates()), std::runtime_error);
    qunsetenv(DuckDbLibrary::environmentVariable);
    const QStringList candidates = DuckDbLibrary::defaultCandidates();
    ASSERT_GE(candidates.size(), 3);
    // The order is the order of the search: the path built into the tests comes first and is the
    // one that loads. The bare file name comes last and leaves the search to the system's loader.
    EXPECT_EQ(candidates.front(), QStringLiteral(VSP_TEST_DUCKDB_LIBRARY));
    EXPECT_EQ(candidates.back(), QStringLiteral("libduckdb.so"));
    EXPECT_EQ(DuckDbLibrary::load(candidates).path, QStringLiteral(VSP_TEST_DUCKDB_LIBRARY));
}

} // namespace
} // namespace vsp
