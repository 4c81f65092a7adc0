/*
 * Checks reading and writing of a whole service order, from an empty JSON object up to the full
 * sample document and the checked-in file. The fixture sets the time zone and a fixed clock before
 * each test, since a document without a usable saved time takes the current time. The tests then
 * compare documents for equality, look at parts of the written text, or match the message of a
 * reader that threw. The last test ties the in-memory sample, the reader, the writer and the
 * stored bytes together.
 */
#include "model/ServiceOrderDocument.h"

#include "model/Clock.h"
#include "model/ModelTestSupport.h"
#include "model/SampleService.h"

#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>

namespace vsp {
namespace {

// Microseconds since the epoch; the digit mark separates the whole seconds from the fraction.
constexpr std::int64_t kNow = 1741541400'123456; // 2025-03-09T17:30:00.123456Z

class ServiceOrderDocumentTest : public ::testing::Test {
protected:
    // Setting TZ changes only the environment, and tzset() makes the C library take it over.
    // Berlin is one hour ahead of UTC on this date, so kNow reads as 18:30 local time and a mix-up
    // of local and UTC becomes visible.
    void SetUp() override
    {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        clock::setNowForTesting([] { return kNow; });
    }
    // An empty function takes the fixed time away again, so it does not reach tests outside this
    // fixture.
    void TearDown() override { clock::setNowForTesting({}); }
};

TEST_F(ServiceOrderDocumentTest, EmptyObjectReadsAsTheDefaultDocument)
{
    const ServiceOrderDocument read = serviceOrderDocumentFromJson(Json::object());
    // Both sides take their saved time from the clock. With a running clock they would differ by
    // some microseconds and the comparison would fail.
    EXPECT_EQ(read, ServiceOrderDocument{});
    EXPECT_EQ(read.version, 1);
    EXPECT_EQ(read.title, QStringLiteral("Vespra Service"));
    EXPECT_TRUE(read.isWidescreen);
    EXPECT_EQ(read.savedAt, DateTime::fromMicrosecondsSinceEpoch(kNow));
    EXPECT_FALSE(read.savedAt.isUtc());

    // Null counts as missing for every key.
    const Json nulls =
        Json::parse(R"({"version": null, "title": null, "isWidescreen": null, "slideStyle": null,
        "sheetMusicStyle": null, "globalDefaultAdvanceTimeSec": null, "items": null, "savedAt": null})");
    EXPECT_EQ(serviceOrderDocumentFromJson(nulls), ServiceOrderDocument{});
}

TEST_F(ServiceOrderDocumentTest, WriterKeyOrderAndNumberForms)
{
    const Json written = toJson(ServiceOrderDocument{});
    EXPECT_EQ(
        test::keysOf(written),
        test::words(
            "version title isWidescreen globalDefaultViewMode slideStyle sheetMusicStyle "
            "globalDefaultTransitionType globalDefaultTransitionDirection "
            "globalDefaultTransitionOrientation globalDefaultTransitionInOut "
            "globalDefaultTransitionThroughBlack globalDefaultTransitionSpeed globalDefaultAdvanceOnTime "
            "globalDefaultAdvanceTimeSec items savedAt"));
    std::string compact = written.dump();
    // Thirteen characters is the length of the expected opening, so this checks that the version
    // comes first and is written as a whole number.
    EXPECT_EQ(compact.substr(0, 13), R"({"version":1,)");
    EXPECT_NE(compact.find(R"("globalDefaultAdvanceTimeSec":5.0,"items":[],)"), std::string::npos);
    // 17:30 UTC is written as 18:30 local time without a zone suffix. The closing brace in the
    // pattern shows that savedAt is the last key.
    EXPECT_NE(compact.find(R"("savedAt":"2025-03-09T18:30:00.123456"})"), std::string::npos);
}

// A saved time that cannot be parsed gives the current time instead of an error, so such a file
// still opens. A trailing Z makes the time UTC; without it the fields are local.
TEST_F(ServiceOrderDocumentTest, SavedAtForms)
{
    struct Case {
        const char* savedAt; // JSON value
        DateTime expected;
    };
    const DateTime now = DateTime::fromMicrosecondsSinceEpoch(kNow);
    const Case cases[] = {
        {R"("2024-12-24T18:00:00.000")", DateTime::fromFields(2024, 12, 24, 18, 0, 0)},
        {R"("2024-12-24T17:00:00.000Z")", DateTime::fromFields(2024, 12, 24, 17, 0, 0, 0, true)},
        {R"("2024-12-24 18:00")", DateTime::fromFields(2024, 12, 24, 18, 0, 0)},
        {R"("Christmas Eve")", now},
        {R"("")", now},
        {R"(true)", now},
        // The text form of a number is parsed too: "20241224" is the basic ISO-8601 date form.
        {R"(20241224)", DateTime::fromFields(2024, 12, 24)},
    };
    for (const Case& c : cases) {
        const Json json = Json::parse(std::string(R"({"savedAt": )") + c.savedAt + "}");
        const DateTime read = serviceOrderDocumentFromJson(json).savedAt;
        EXPECT_EQ(read, c.expected) << c.savedAt;
    }
    // A written document keeps its saved time to the microsecond, local or UTC.
    for (const DateTime& t : {DateTime::fromFields(2025, 1, 5, 9, 15, 2, 7),
                              DateTime::fromFields(2025, 1, 5, 9, 15, 2, 7, true)}) {
        // Seven microseconds is the fraction .000007, so the leading zeros have to survive writing
        // and reading.
        ServiceOrderDocument document;
        document.savedAt = t;
        EXPECT_EQ(serviceOrderDocumentFromJson(toJson(document)).savedAt, t) << t.toIso8601().toStdString();
    }
}

// Errors from nested readers come through to the caller: one bad style field or slide element
// fails the whole document, and no partial document is returned.
TEST_F(ServiceOrderDocumentTest, ReaderTypeRules)
{
    struct Case {
        const char* json;
        const char* messagePart;
    };
    const Case cases[] = {
        {R"({"version": 1.0})", "\"version\" must be an integer"},
        {R"({"version": "1"})", "\"version\" must be an integer"},
        {R"({"isWidescreen": "true"})", "\"isWidescreen\" must be a boolean"},
        {R"({"globalDefaultAdvanceTimeSec": "7"})", "\"globalDefaultAdvanceTimeSec\" must be a number"},
        {R"({"slideStyle": []})", "\"slideStyle\" must be an object"},
        {R"({"sheetMusicStyle": "default"})", "\"sheetMusicStyle\" must be an object"},
        {R"({"slideStyle": {"linesPerSlide": 4.0}})", "\"linesPerSlide\" must be an integer"},
        {R"({"items": {}})", "\"items\" must be a list"},
        {R"({"items": [1]})", "\"items\" must be an object"},
        {R"({"items": [{"type": 5}]})", "\"type\" must be text"},
        {R"({"items": [{"type": "text", "customElements": [{"type": "shape"}]}]})",
         "Unknown element type: shape"},
        {R"([])", "service order document"},
    };
    for (const Case& c : cases) {
        const std::string message = test::errorOf([&] { serviceOrderDocumentFromJson(Json::parse(c.json)); });
        EXPECT_NE(message.find(c.messagePart), std::string::npos) << c.json << " -> '" << message << "'";
    }

    // Numbers convert, texts take any value's text form, and any version is kept.
    const ServiceOrderDocument read = serviceOrderDocumentFromJson(Json::parse(
        R"({"version": 3, "title": 2025, "globalDefaultAdvanceTimeSec": 7, "globalDefaultViewMode": null})"));
    EXPECT_EQ(read.version, 3);
    EXPECT_EQ(read.title, QStringLiteral("2025"));
    EXPECT_EQ(read.globalDefaultAdvanceTimeSec, 7.0);
    // Null takes the default even for a text key, where other values would be turned into text.
    EXPECT_EQ(read.globalDefaultViewMode, QStringLiteral("images"));
}

TEST_F(ServiceOrderDocumentTest, EveryFieldRoundTrips)
{
    const ServiceOrderDocument document = test::sampleServiceDocument();
    EXPECT_EQ(serviceOrderDocumentFromJson(toJson(document)), document);
    EXPECT_EQ(serviceOrderDocumentFromJson(Json::parse(toJson(document).dump())), document);
}

// The checked-in service file holds one item of every kind, written by this code. Reading it must
// give the same document, and writing that document again the same bytes: files of other builds
// stay readable, and a change of the format shows up here. After an intended change of the
// format, rewrite the file with VSP_WRITE_FIXTURES=1 and review the diff.
TEST_F(ServiceOrderDocumentTest, CheckedInServiceFileReadsBackIdentically)
{
    // The macro has to expand to a string literal, because it is joined with the file name at
    // compile time.
    const QString path = QStringLiteral(VSP_TEST_DATA_DIR "/service_every_kind.vsp");
    const ServiceOrderDocument document = test::sampleServiceDocument();
    // The stored file is indented by two spaces and ends with a line break, which dump() does not
    // add.
    const QByteArray written = QByteArray::fromStdString(toJson(document).dump(2)) + '\n';

    // The rewrite happens before the file is read, and the stream is closed at the end of this
    // block, so the checks below see the new content. In such a run the byte comparisons can
    // hardly fail, and only the diff shows what changed.
    if (qEnvironmentVariableIntValue("VSP_WRITE_FIXTURES") == 1) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(written);
    }

    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray stored = in.readAll();
    const ServiceOrderDocument read = serviceOrderDocumentFromJson(Json::parse(stored.toStdString()));
    EXPECT_EQ(read, document);
    ASSERT_EQ(read.items.size(), 5u);
    // Position and variant index have to agree, which shows that each of the five kinds is in the
    // file once.
    for (std::size_t kind = 0; kind < read.items.size(); ++kind) {
        EXPECT_EQ(read.items[kind].index(), kind);
    }
    // Compares the bytes of the document that was read, so a value lost or altered by reading
    // shows up here. The next check uses the sample built in code, so it also fails when the
    // sample or the writer changes without the file.
    EXPECT_EQ(QByteArray::fromStdString(toJson(read).dump(2)) + '\n', stored);
    EXPECT_EQ(written, stored);
}

} // namespace
} // namespace vsp
