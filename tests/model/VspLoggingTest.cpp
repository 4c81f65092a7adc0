/*
 * Exercises the logging path against a real temporary folder: a record is formatted and redacted,
 * written to vsp.log, rotated to numbered files, forwarded to a telemetry sink and read back for
 * export. The logging state and the clock override are global, so the fixture resets both after
 * each of its tests. Tests that plant files of a chosen size or content call init first, because
 * that creates the folder. Results are judged from the bytes on disk and from what a recording
 * sink collected.
 */
#include "model/VspLogging.h"

#include "model/Clock.h"
#include "model/Logger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace vsp {
namespace {

struct SeenError {
    log::ErrorInfo error;
    std::optional<QString> stackTrace;
    QString context;
    bool fatal = false;
    std::optional<QString> loggerName;
    QString severity;
};

struct SeenCrumb {
    QString category;
    QString message;
    Json data;
};

// Only records: errors and breadcrumbs go to separate lists in order of arrival, so a test can
// tell which route a record took. The test owns it and init gets just a pointer, so it must stay
// alive while records are logged.
class FakeSink final : public TelemetrySink {
public:
    void recordError(const log::ErrorInfo& error, const std::optional<QString>& stackTrace,
                     const QString& context, bool fatal, const std::optional<QString>& loggerName,
                     const QString& severity) override
    {
        errors.push_back({error, stackTrace, context, fatal, loggerName, severity});
    }
    void addBreadcrumb(const QString& category, const QString& message, const Json& data) override
    {
        crumbs.push_back({category, message, data});
    }
    std::vector<SeenError> errors;
    std::vector<SeenCrumb> crumbs;
};

// 2026-03-01T09:15:02.123Z
constexpr std::int64_t kFixedMicros = 1772356502123000;

// Gives each test a fresh folder and a fixed time. The clock matters beyond the printed text: some
// tests compare file sizes to the byte, and a time in whole milliseconds keeps the timestamp at 24
// characters.
class VspLoggingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        clock::setNowForTesting([] { return kFixedMicros; });
    }
    void TearDown() override
    {
        // Runs before dir is destroyed and deletes its files, and before the next test calls init
        // on another folder.
        VspLogging::shutdownForTesting();
        clock::setNowForTesting({});
    }
    QString logs() const { return dir.filePath(QStringLiteral("logs")); }
    QString file(const char* name) const { return QDir(logs()).filePath(QString::fromLatin1(name)); }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

TEST_F(VspLoggingTest, FormatsRootErrorAndStackTrace)
{
    log::LogRecord plain{.level = log::Level::Info,
                         .message = QStringLiteral("hello"),
                         .loggerName = QString(),
                         .time = DateTime::fromMicrosecondsSinceEpoch(kFixedMicros, true),
                         .error = std::nullopt,
                         .errorType = std::nullopt,
                         .stackTrace = std::nullopt};
    EXPECT_EQ(VspLogging::formatRecord(plain),
              QStringLiteral("2026-03-01T09:15:02.123Z [INFO] [root] hello"));

    log::LogRecord full = plain;
    full.level = log::Level::Severe;
    full.loggerName = QStringLiteral("vsp.hymns");
    // The 456 extra microseconds turn the fraction from .123 into .123456. The second argument is
    // false here, yet the expected text still ends in Z.
    full.time = DateTime::fromMicrosecondsSinceEpoch(kFixedMicros + 456, false);
    full.message = QStringLiteral("download failed for ann@example.org");
    full.error = QStringLiteral("HTTP 401 with Bearer abc.def");
    full.stackTrace = QStringLiteral("#0 /home/ann/src/a.cpp:10\n#1 main  \n\n");
    EXPECT_EQ(
        VspLogging::formatRecord(full),
        QStringLiteral("2026-03-01T09:15:02.123456Z [SEVERE] [vsp.hymns] download failed for <redacted_email>"
                       " | error=HTTP 401 with Bearer <redacted_token>\n#0 <home>/src/a.cpp:10\n#1 main"));
}

TEST(VspLoggingFormat, EscapesControlCharactersAndCapsOneRecord)
{
    // Line breaks in the message and the error must come out as visible escapes, otherwise the
    // text after them would look like a separate entry. This message carries a complete imitation
    // of one, which has to stay on the first line. Only the line breaks of the stack trace remain
    // real; other control characters in it are escaped as well.
    log::LogRecord record{
        .level = log::Level::Warning,
        .message = QStringLiteral("Failed to decode cached custom hymn custom_a\n"
                                  "2026-03-01T09:15:02.123Z [SEVERE] [vsp.db] forged\x1b[2J\r\t\u2028"),
        .loggerName = QStringLiteral("vsp.hymns"),
        .time = DateTime::fromMicrosecondsSinceEpoch(kFixedMicros, true),
        .error = QStringLiteral("bad\nline"),
        .errorType = std::nullopt,
        .stackTrace = QStringLiteral("#0 a\x07\n#1 b")};
    EXPECT_EQ(
        VspLogging::formatRecord(record),
        QStringLiteral("2026-03-01T09:15:02.123Z [WARNING] [vsp.hymns] Failed to decode cached custom hymn "
                       "custom_a\\n2026-03-01T09:15:02.123Z [SEVERE] [vsp.db] forged\\x1B[2J\\r\\t\\u2028"
                       " | error=bad\\nline\n#0 a\\x07\n#1 b"));

    // One 50 MB string: one entry of at most 8 KiB, ending in the mark; a cut never splits a
    // character.
    record.message = QStringLiteral("id ") + QString(25'000'000, QChar(0x00E9));
    record.error = std::nullopt;
    record.stackTrace = std::nullopt;
    const QString line = VspLogging::formatRecord(record);
    EXPECT_LE(line.toUtf8().size(), VspLogging::maxRecordBytes);
    // The lower bound shows that the cut keeps nearly all that fits. A few bytes of slack are
    // needed because the last character may not fit whole: é takes two bytes in UTF-8.
    EXPECT_GT(line.toUtf8().size(), VspLogging::maxRecordBytes - 8);
    EXPECT_TRUE(line.endsWith(QString::fromUtf8(VspLogging::truncationMark)));
    EXPECT_FALSE(line.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_EQ(QString::fromUtf8(line.toUtf8()), line);
}

TEST_F(VspLoggingTest, WritesRedactedLinesAtInfoAndAbove)
{
    VspLogging::init(logs(), nullptr);
    const auto logger = log::Logger::get(QStringLiteral("vsp.test"));
    logger.fine(QStringLiteral("fine is never output"));
    logger.info(QStringLiteral("sign-in callback /auth/callback?access_token=abc123&state=x"));
    logger.warning(QStringLiteral("token header Authorization: Bearer s3cr3t.tok"));
    logger.severe(QStringLiteral("pin check /api/v1/control?pin=482913 for bob@example.com"));
    const QString text = QString::fromUtf8(read(file("vsp.log")));
    EXPECT_FALSE(text.contains(QStringLiteral("fine is never output")));
    EXPECT_EQ(text.count(QLatin1Char('\n')), 3);
    for (const char* secret : {"abc123", "s3cr3t", "482913", "bob@example.com"}) {
        EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << secret;
    }
    EXPECT_TRUE(text.contains(
        QStringLiteral("[WARNING] [vsp.test] token header Authorization: Bearer <redacted_token>")));
}

TEST_F(VspLoggingTest, RotatesOnlyPastTheLimit)
{
    VspLogging::init(logs(), nullptr);
    const log::LogRecord record{.level = log::Level::Info,
                                .message = QStringLiteral("x"),
                                .loggerName = QStringLiteral("vsp.test"),
                                .time = DateTime::nowUtc(),
                                .error = std::nullopt,
                                .errorType = std::nullopt,
                                .stackTrace = std::nullopt};
    // Bytes one entry takes in the file, the 1 being its newline. The record mirrors what the
    // logger calls below produce, so the size is exact: 24 for the time, 6 for [INFO], 10 for
    // [vsp.test], 1 for x and three spaces make 44, hence 45.
    const qint64 lineBytes = VspLogging::formatRecord(record).toUtf8().size() + 1;

    // Exactly at the limit: no rotation.
    write(file("vsp.log"), QByteArray(VspLogging::maxFileBytes - lineBytes, 'a'));
    log::Logger::get(QStringLiteral("vsp.test")).info(QStringLiteral("x"));
    EXPECT_EQ(QFileInfo(file("vsp.log")).size(), VspLogging::maxFileBytes);
    EXPECT_FALSE(QFileInfo::exists(file("vsp.log.1")));

    // One byte more: the old file moves to number 1 and the line starts a new file.
    write(file("vsp.log"), QByteArray(VspLogging::maxFileBytes - lineBytes + 1, 'b'));
    // The entry would end one byte over the limit, so the file is moved before the write, not
    // after: the old file keeps its planted size and the new one holds just this line.
    log::Logger::get(QStringLiteral("vsp.test")).info(QStringLiteral("x"));
    EXPECT_EQ(QFileInfo(file("vsp.log.1")).size(), VspLogging::maxFileBytes - lineBytes + 1);
    EXPECT_EQ(QFileInfo(file("vsp.log")).size(), lineBytes);
}

TEST_F(VspLoggingTest, AMessageLargerThanAFileIsWrittenAsOneCappedEntry)
{
    VspLogging::init(logs(), nullptr);
    log::Logger::get(QStringLiteral("vsp.test"))
        .info(QString(VspLogging::maxFileBytes + 10, QLatin1Char('z')));
    const QByteArray text = read(file("vsp.log"));
    EXPECT_LE(text.size(), VspLogging::maxRecordBytes + 1);
    EXPECT_TRUE(text.endsWith(QByteArray(VspLogging::truncationMark) + '\n'));
    EXPECT_EQ(text.count('\n'), 1);
    EXPECT_FALSE(QFileInfo::exists(file("vsp.log.1")));
}

TEST_F(VspLoggingTest, FourRotationsLeaveThreeFilesNewestInCurrent)
{
    VspLogging::init(logs(), nullptr);
    const auto logger = log::Logger::get(QStringLiteral("vsp.test"));
    // One entry is at most 8 KiB: the file is filled up behind the logger's back, so that every
    // line after the first rotates.
    for (int i = 0; i < 5; ++i) {
        // The first pass has no file to fill. From the second on, the file is already past the
        // limit when the line is written, which gives four rotations for five lines.
        if (i > 0) {
            QFile current(file("vsp.log"));
            ASSERT_TRUE(current.open(QIODevice::Append));
            current.write(QByteArray(VspLogging::maxFileBytes, 'q'));
        }
        logger.info(QStringLiteral("line%1 ").arg(i));
    }
    // Two old files are kept. Of the five lines, line4 is in the current file, line3 in number 1
    // and line2 in number 2; line0 and line1 went with the files pushed out at the end.
    EXPECT_EQ(
        QDir(logs()).entryList(QDir::Files, QDir::Name),
        (QStringList{QStringLiteral("vsp.log"), QStringLiteral("vsp.log.1"), QStringLiteral("vsp.log.2")}));
    EXPECT_TRUE(read(file("vsp.log")).contains("line4 "));
    EXPECT_TRUE(read(file("vsp.log.1")).contains("line3 "));
    EXPECT_TRUE(read(file("vsp.log.2")).contains("line2 "));
    EXPECT_EQ(VspLogging::getLogFiles(),
              (QStringList{file("vsp.log.2"), file("vsp.log.1"), file("vsp.log")}));
}

TEST_F(VspLoggingTest, RecreatesAVanishedFolder)
{
    VspLogging::init(logs(), nullptr);
    ASSERT_TRUE(QDir(logs()).removeRecursively());
    log::Logger::get(QStringLiteral("vsp.test")).info(QStringLiteral("still here"));
    EXPECT_TRUE(read(file("vsp.log")).contains("still here"));
}

TEST_F(VspLoggingTest, WithoutFolderThereIsNoFileButForwardingGoesOn)
{
    // No folder and an empty folder name mean the same: no file, yet the warning still reaches the
    // sink. Init runs again on the second pass without a shutdown, and the new sink must get
    // exactly one breadcrumb.
    for (const std::optional<QString>& folder :
         {std::optional<QString>(), std::optional<QString>(QString())}) {
        FakeSink sink;
        VspLogging::init(folder, &sink);
        log::Logger::get(QStringLiteral("vsp.test")).warning(QStringLiteral("careful"));
        EXPECT_EQ(sink.crumbs.size(), 1u);
        EXPECT_EQ(VspLogging::logFolder(), std::nullopt);
        EXPECT_TRUE(VspLogging::getLogFiles().isEmpty());
        EXPECT_EQ(VspLogging::exportSanitizedLogs(), QString());
    }
    // A folder whose parent does not exist cannot be made: file output is off.
    VspLogging::init(dir.filePath(QStringLiteral("missing/logs")), nullptr);
    EXPECT_EQ(VspLogging::logFolder(), std::nullopt);
}

// The level picks the route: info is not forwarded, a warning becomes a breadcrumb, severe becomes
// an error that is not fatal, and shout a fatal one. Text is redacted before the sink gets it.
TEST_F(VspLoggingTest, ForwardsWarningsErrorsAndCrashes)
{
    FakeSink sink;
    VspLogging::init(logs(), &sink);
    log::Logger::get(QStringLiteral("vsp.test")).info(QStringLiteral("info stays local"));
    log::Logger::get(QStringLiteral("vsp.test")).warning(QStringLiteral("slow for a@b.io"));
    log::Logger::get(QStringLiteral("vsp.test")).severe(QStringLiteral("save failed ?token=zzz"));
    log::Logger::root().shout(QStringLiteral("uncaught"), log::ErrorInfo::from(std::runtime_error("boom")),
                              QStringLiteral("#0 f()"));

    ASSERT_EQ(sink.crumbs.size(), 1u);
    EXPECT_EQ(sink.crumbs[0].category, QStringLiteral("log.warning"));
    EXPECT_EQ(sink.crumbs[0].message, QStringLiteral("slow for <redacted_email>"));
    EXPECT_EQ(sink.crumbs[0].data, Json::parse(R"({"logger":"vsp.test"})"));

    ASSERT_EQ(sink.errors.size(), 2u);
    const SeenError& severe = sink.errors[0];
    // No error object was passed with severe, so the message itself serves as the error, with type
    // QString and no stack trace.
    EXPECT_EQ(severe.error.text, QStringLiteral("save failed ?token=<redacted>"));
    EXPECT_EQ(severe.error.type, QStringLiteral("QString"));
    EXPECT_EQ(severe.context, QStringLiteral("vsp.test: save failed ?token=<redacted>"));
    EXPECT_EQ(severe.stackTrace, std::nullopt);
    EXPECT_FALSE(severe.fatal);
    EXPECT_EQ(severe.severity, QStringLiteral("ERROR"));
    EXPECT_EQ(severe.loggerName, QStringLiteral("vsp.test"));

    const SeenError& shout = sink.errors[1];
    EXPECT_EQ(shout.error.text, QStringLiteral("boom"));
    EXPECT_EQ(shout.error.type, QStringLiteral("std::runtime_error"));
    EXPECT_EQ(shout.stackTrace, QStringLiteral("#0 f()"));
    EXPECT_EQ(shout.context, QStringLiteral("root: uncaught"));
    EXPECT_TRUE(shout.fatal);
    EXPECT_EQ(shout.severity, QStringLiteral("FATAL"));
}

// The exclusion goes by whole name parts: vsp.shared.telemetry and loggers below it, joined by a
// dot, are kept from the sink, while vsp.shared.telemetryx merely starts with the same letters and
// is forwarded. All three lines still reach the file.
TEST_F(VspLoggingTest, TelemetryOwnLoggersAreWrittenButNotForwarded)
{
    FakeSink sink;
    VspLogging::init(logs(), &sink);
    log::Logger::get(QStringLiteral("vsp.shared.telemetry")).severe(QStringLiteral("a"));
    log::Logger::get(QStringLiteral("vsp.shared.telemetry.upload")).severe(QStringLiteral("b"));
    log::Logger::get(QStringLiteral("vsp.shared.telemetryx")).severe(QStringLiteral("c"));
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].loggerName, QStringLiteral("vsp.shared.telemetryx"));
    EXPECT_EQ(read(file("vsp.log")).count('\n'), 3);
}

TEST_F(VspLoggingTest, ExportIsRedactedOldestFirstAndCutToTheNewestBytes)
{
    VspLogging::init(logs(), nullptr);
    // Ends without a newline, so the export has to add one; otherwise this line and the first of
    // the next file would run together.
    write(file("vsp.log.2"), "old ann@example.org no newline");
    write(file("vsp.log.1"), "middle ?pin=111222\n");
    write(file("vsp.log"), "new Bearer abc\n");
    const QString all = VspLogging::exportSanitizedLogs();
    EXPECT_EQ(all,
              QStringLiteral(
                  "old <redacted_email> no newline\nmiddle ?pin=<redacted>\nnew Bearer <redacted_token>\n"));

    // The limit counts bytes of the finished, redacted text: the last 12 are "cted_token>" and the
    // newline. Cutting before redaction would give a different tail. The text is ASCII, so
    // right(12) counts the same as bytes.
    const QString tail = VspLogging::exportSanitizedLogs(12);
    EXPECT_EQ(tail, all.right(12));
    EXPECT_EQ(tail.toUtf8().size(), 12);
}

TEST_F(VspLoggingTest, ExportCutInsideACharacterStartsWithReplacement)
{
    VspLogging::init(logs(), nullptr);
    // The last 2 of the 6 bytes are a9 and 0a. On its own, a9 is the second half of é and decodes
    // to the replacement character; the newline follows.
    write(file("vsp.log"), QStringLiteral("\u00e9t\u00e9\n").toUtf8()); // c3 a9 74 c3 a9 0a
    EXPECT_EQ(VspLogging::exportSanitizedLogs(2),
              QString(QChar(QChar::ReplacementCharacter)) + QStringLiteral("\n"));
}

} // namespace
} // namespace vsp
