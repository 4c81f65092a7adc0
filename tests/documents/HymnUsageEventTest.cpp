/*
 * Tests two layers that share one record: the conversion of a usage event to and from JSON, and
 * the file that holds one such record on a line. fullEvent() gives an event with its optional
 * fields set, and most tests change just the fields they are about. The JSON tests compare exact
 * text, defaults and refusals. The file tests put damaged bytes into a temporary folder, read them
 * back with readEvents() and check which ids survive, in which order, and how many pieces are
 * reported as skipped. A file written by hand has to be closed before that read, so that its bytes
 * have left QFile's buffer.
 */
#include "documents/HymnUsageEvent.h"

#include "documents/AnalyticsEventsFile.h"
#include "model/Clock.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vsp {
namespace {

// 2025-03-09T10:15:00Z
constexpr std::int64_t march9 = 1741515300LL * 1'000'000;

// The 123'000 microseconds give the timestamp a fraction of .123, so a round trip that dropped the
// fraction would fail. The expected text of the first test and the places where the file tests cut
// a record depend on these values and their lengths.
HymnUsageEvent fullEvent()
{
    return HymnUsageEvent{
        .id = QStringLiteral("0b6f3c3e-6a39-4c8e-9d7e-1f2a3b4c5d6e"),
        .hymnId = QStringLiteral("cnmr_205"),
        .title = QStringLiteral("O Love That Wilt Not Let Me Go"),
        .hymnNumber = QStringLiteral("205"),
        .hymnalId = QStringLiteral("CNMR"),
        .ccliNumber = QStringLiteral("12345"),
        .stakeholders = QStringLiteral("Public Domain"),
        .serviceTitle = QStringLiteral("Morning"),
        .timestamp = DateTime::fromMicrosecondsSinceEpoch(march9 + 123'000, true),
        .activityType = QStringLiteral("projection"),
        .portionCount = 4,
    };
}

TEST(HymnUsageEventJson, WritesSnakeCaseKeysInOrder)
{
    // Compared as dumped text because the order of the keys is part of what is checked.
    EXPECT_EQ(toJson(fullEvent()).dump(),
              R"({"id":"0b6f3c3e-6a39-4c8e-9d7e-1f2a3b4c5d6e","hymn_id":"cnmr_205",)"
              R"("title":"O Love That Wilt Not Let Me Go","hymn_number":"205","hymnal_id":"CNMR",)"
              R"("ccli_number":"12345","stakeholders":"Public Domain","service_title":"Morning",)"
              R"("timestamp":"2025-03-09T10:15:00.123Z","activity_type":"projection","portion_count":4})");
}

TEST(HymnUsageEventJson, LeavesAbsentOptionalsOutAndWritesUtcWithMicrosOnlyWhenSet)
{
    struct Case {
        DateTime timestamp;
        const char* expected;
    };
    // Three fraction digits are expected when the microseconds are whole milliseconds, six
    // otherwise: 0 gives .000, 123'456 gives .123456 and 1 gives .000001.
    const Case cases[] = {
        {DateTime::fromMicrosecondsSinceEpoch(march9, true), "2025-03-09T10:15:00.000Z"},
        {DateTime::fromMicrosecondsSinceEpoch(march9 + 123'456, true), "2025-03-09T10:15:00.123456Z"},
        // A local instant is written as the same instant in UTC.
        {DateTime::fromMicrosecondsSinceEpoch(march9 + 1, false), "2025-03-09T10:15:00.000001Z"},
    };
    for (const Case& c : cases) {
        HymnUsageEvent event = fullEvent();
        // An absent optional must leave no key behind; a key written with null would still satisfy
        // contains() and fail the checks below.
        event.hymnNumber.reset();
        event.ccliNumber.reset();
        event.stakeholders.reset();
        event.timestamp = c.timestamp;
        const Json j = toJson(event);
        EXPECT_FALSE(j.contains("hymn_number"));
        EXPECT_FALSE(j.contains("ccli_number"));
        EXPECT_FALSE(j.contains("stakeholders"));
        EXPECT_EQ(j.at("timestamp").get<std::string>(), c.expected);
        EXPECT_TRUE(j.at("portion_count").is_number_integer());
    }
}

TEST(HymnUsageEventJson, RoundTripsAndConvertsOffsetsToUtc)
{
    const HymnUsageEvent event = fullEvent();
    EXPECT_EQ(hymnUsageEventFromJson(toJson(event)), event);

    Json j = toJson(event);
    // 12:15 at two hours ahead of UTC is 10:15 UTC, the instant that fullEvent() holds.
    j["timestamp"] = "2025-03-09T12:15:00.123+02:00";
    const HymnUsageEvent read = hymnUsageEventFromJson(j);
    EXPECT_TRUE(read.timestamp.isUtc());
    EXPECT_EQ(read.timestamp, event.timestamp);
}

TEST(HymnUsageEventJson, MissingAndNullKeysTakeDefaults)
{
    // The default timestamp is the current time, so the clock is pinned to let the loop compare it
    // exactly. The loop uses EXPECT, not ASSERT, so a failed check still reaches the call that
    // takes the pinned clock away.
    clock::setNowForTesting([] { return march9; });
    for (const char* text : {R"({})", R"({"id":null,"hymn_id":null,"title":null,"hymn_number":null,)"
                                      R"("service_title":null,"timestamp":null,"activity_type":null,)"
                                      R"("portion_count":null})"}) {
        const HymnUsageEvent read = hymnUsageEventFromJson(Json::parse(text));
        // A missing id is replaced by a random (version 4) UUID in lower case; the anchors also
        // rule out surrounding braces.
        EXPECT_TRUE(
            QRegularExpression(
                QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                .match(read.id)
                .hasMatch())
            << read.id.toStdString();
        EXPECT_EQ(read.hymnId, QString());
        EXPECT_EQ(read.title, QString());
        // An absent number stays distinct from an empty one, unlike the title, whose default is
        // the empty string.
        EXPECT_EQ(read.hymnNumber, std::nullopt);
        EXPECT_EQ(read.serviceTitle, QStringLiteral("Vespra Service"));
        EXPECT_EQ(read.timestamp, DateTime::fromMicrosecondsSinceEpoch(march9, true));
        EXPECT_EQ(read.activityType, QStringLiteral("projection"));
        EXPECT_EQ(read.portionCount, 1);
    }
    clock::setNowForTesting({});
    // Two reads of the same empty object must differ in id, which rules out a constant default.
    EXPECT_NE(hymnUsageEventFromJson(Json::object()).id, hymnUsageEventFromJson(Json::object()).id);
}

TEST(HymnUsageEventJson, WrongTypesMakeTheRecordUnreadable)
{
    // Values are not coerced: the number 205 is no hymn number, 2.0 is no count although it is
    // whole, and 99999999999 does not fit 32 bits. Parsing happens inside the macro, so a new text
    // here has to be valid JSON, or the parser's own exception would satisfy the check.
    for (const char* text :
         {R"([1, 2])", R"("text")", R"({"title": 5})", R"({"hymn_number": 205})",
          R"({"timestamp": 1741515300000})", R"({"timestamp": "yesterday"})", R"({"portion_count": 2.0})",
          R"({"portion_count": "2"})", R"({"portion_count": 99999999999})"}) {
        EXPECT_ANY_THROW(hymnUsageEventFromJson(Json::parse(text))) << text;
    }
}

} // namespace
} // namespace vsp

namespace vsp {
namespace {

HymnUsageEvent eventWithId(const char* id)
{
    HymnUsageEvent event = fullEvent();
    event.id = QString::fromUtf8(id);
    return event;
}

// The record without its line end, which callers add or leave out. A compact dump escapes line
// breaks inside texts, so a record cannot spread over two lines.
QByteArray jsonLine(const HymnUsageEvent& event) { return QByteArray::fromStdString(toJson(event).dump()); }

std::vector<QString> idsIn(const analytics_file::ReadEvents& read)
{
    std::vector<QString> ids;
    for (const HymnUsageEvent& e : read.events) {
        ids.push_back(e.id);
    }
    return ids;
}

TEST(AnalyticsEventsFile, AnAppendAfterACutLineStartsOnANewLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The analytics folder does not exist yet, so the first append has to create it; opening the
    // file by hand below would fail otherwise.
    const QString path = dir.filePath(QStringLiteral("analytics/analytics_events.jsonl"));
    analytics_file::appendEvent(path, eventWithId("first"));
    {
        // A crash in the middle of the next append: half a record, no line end.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Forty bytes end right after the "title" key, before its colon. The enclosing block
        // closes the file, so these bytes are written before the next append looks at it.
        file.write(jsonLine(eventWithId("cut")).left(40));
    }
    analytics_file::appendEvent(path, eventWithId("second"));
    analytics_file::appendEvent(path, eventWithId("third"));

    const analytics_file::ReadEvents read = analytics_file::readEvents(path);
    EXPECT_EQ(idsIn(read), (std::vector<QString>{"first", "second", "third"}));
    ASSERT_EQ(read.skipped.size(), 1U);
    EXPECT_EQ(read.skipped[0].line, 2);
}

TEST(AnalyticsEventsFile, ARecordGluedToACutLineInAnOlderFileIsKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("analytics_events.jsonl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Fifty-five bytes end inside the title's text, at "O Love That W", so the string is still
    // open when the glued record starts. Read from the start of the line, its quotes would open
    // and close the wrong way round.
    file.write(jsonLine(eventWithId("a")) + "\n" + jsonLine(eventWithId("cut")).left(55) +
               jsonLine(eventWithId("glued")) + "\n" + jsonLine(eventWithId("b")) + "\n");
    file.close();

    const analytics_file::ReadEvents read = analytics_file::readEvents(path);
    EXPECT_EQ(idsIn(read), (std::vector<QString>{"a", "glued", "b"}));
    // One line can yield both an event and a skip: the glued record is kept and the cut start
    // before it is reported.
    EXPECT_EQ(read.skipped.size(), 1U);
}

TEST(AnalyticsEventsFile, TheRecordBehindADamagedLineIsFoundWhateverItsTextHolds)
{
    // Braces, quotes and backslashes inside the glued record's texts, and damaged starts that
    // are long or full of braces of their own.
    HymnUsageEvent tricky = eventWithId("tricky");
    tricky.title = QStringLiteral("Brace { and } \"quoted\" back\\slash \\\" end}");
    // This text looks like a record itself; a search that settled on the inner braces would return
    // the id "fake" or lose the outer record.
    tricky.serviceTitle = QStringLiteral("{\"id\":\"fake\"}");
    QByteArray nested;
    // Each round opens an object and leaves its value pending, so the glued record is a valid
    // value 2000 levels down and only the closing braces are missing.
    for (int i = 0; i < 2000; ++i) {
        nested += "{\"\":";
    }
    struct Case {
        const char* name;
        QByteArray damaged;
        HymnUsageEvent glued;
        std::vector<QString> ids;
    };
    const std::vector<Case> cases{
        {"cut record", jsonLine(eventWithId("cut")).left(55), tricky, {"a", "tricky", "b"}},
        {"cut inside a string", QByteArray("{\"title\":\"Amaz"), tricky, {"a", "tricky", "b"}},
        {"deeply nested start", nested, eventWithId("deep"), {"a", "deep", "b"}},
        {"braces only", QByteArray(5000, '{'), eventWithId("braces"), {"a", "braces", "b"}},
        {"unbalanced closers", QByteArray("}}}\"}"), eventWithId("closers"), {"a", "closers", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("analytics_events.jsonl"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jsonLine(eventWithId("a")) + "\n" + c.damaged + jsonLine(c.glued) + "\n" +
                   jsonLine(eventWithId("b")) + "\n");
        file.close();
        const analytics_file::ReadEvents read = analytics_file::readEvents(path);
        EXPECT_EQ(idsIn(read), c.ids);
        // The id comparison above does not stop the test, so this assertion guards the indexing of
        // events[1].
        ASSERT_EQ(read.events.size(), 3U);
        EXPECT_EQ(read.events[1].title, c.glued.title);
        EXPECT_EQ(read.events[1].serviceTitle, c.glued.serviceTitle);
        EXPECT_EQ(read.skipped.size(), 1U);
    }

    // A damaged line with no whole record behind it keeps nothing.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("analytics_events.jsonl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The cut falls inside the title's text, so the added brace belongs to the open string and
    // closes nothing. Both lines are therefore skipped whole.
    file.write(nested + "\n" + jsonLine(eventWithId("only")).left(70) + "}\n");
    file.close();
    const analytics_file::ReadEvents read = analytics_file::readEvents(path);
    EXPECT_TRUE(read.events.empty());
    EXPECT_EQ(read.skipped.size(), 2U);
}

} // namespace
} // namespace vsp
