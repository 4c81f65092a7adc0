/*
 * Checks which hymn records are accepted, which are refused, and what is said about a refusal.
 * Records are put together with the object builders, turned into bytes, and handed to the
 * validator, or read back as a hymn for the limit check that names the breached bound. The two
 * logging tests listen to the process-wide logger, so they raise its level first and put it back
 * before they assert. The last test covers how custom hymn ids are told from others.
 */
#include "hymns/HymnValidation.h"

#include "HymnsTestSupport.h"
#include "hymns/Hymn.h"
#include "hymns/HymnObjectBuilder.h"
#include "model/Logger.h"
#include "model/RecordLimits.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

// The type stays Verse1 whatever the label says, and neither pages nor a PDF are set. A record
// made of such parts alone is therefore valid but not complete, and the tests add the missing
// piece themselves.
HymnPartObjectBuilder lyrics(const char* label)
{
    return {
        .type = HymnPartype::Verse1, .label = QString::fromUtf8(label), .content = QStringLiteral("la la")};
}

TEST(HymnValidation, RecordsTable)
{
    HymnPartObjectBuilder withPage = lyrics("Verse 1");
    // The list of assets is optional, so emplace() must create it before a picture can be
    // appended. The part below it has a picture of zero bytes, which must not count as a page.
    withPage.assets.emplace().emplaceBack().data = QByteArray("PNG");
    HymnPartObjectBuilder withEmptyPage = lyrics("Verse 1");
    withEmptyPage.assets.emplace().emplaceBack().data = QByteArray();
    HymnPartObjectBuilder withPdf = lyrics("Verse 1");
    withPdf.slidesPdf.emplace().data = QByteArray("%PDF");

    struct Case {
        const char* name;
        QByteArray bytes;
        bool valid;
        bool complete;
    };
    // A single part with a page or a PDF makes the whole record complete, as the "page picture"
    // row shows with a plain verse beside it. Parts that were not set and a list of parts that is
    // empty are refused alike, however the id reads.
    const Case cases[] = {
        {"lyrics only", HymnObjectBuilder{.parts = QList{lyrics("Verse 1"), lyrics("Chorus")}}.toBytes(),
         true, false},
        {"page picture", HymnObjectBuilder{.parts = QList{lyrics("Verse 1"), withPage}}.toBytes(), true,
         true},
        {"pdf", HymnObjectBuilder{.parts = QList{withPdf}}.toBytes(), true, true},
        {"empty picture", HymnObjectBuilder{.parts = QList{withEmptyPage}}.toBytes(), true, false},
        {"no parts", HymnObjectBuilder{.id = QStringLiteral("a long enough id")}.toBytes(), false, false},
        {"empty parts",
         HymnObjectBuilder{.id = QStringLiteral("205"), .parts = QList<HymnPartObjectBuilder>{}}.toBytes(),
         false, false},
        {"15 bytes", QByteArray(15, '\x10'), false, false},
        {"garbage", QByteArray(64, '\x7f'), false, false},
    };
    for (const Case& c : cases) {
        // The second argument asks for sheet music on top of a sound record. Both calls run on the
        // same bytes, so a row such as "lyrics only" passes the first and fails the second.
        EXPECT_EQ(isValidHymnFlatBuffer(c.bytes, false), c.valid) << c.name;
        EXPECT_EQ(isValidHymnFlatBuffer(c.bytes, true), c.complete) << c.name;
    }
}

// The parts carry a label and nothing else, which keeps a record of 100,000 of them cheap to build
// and leaves their number as the one thing that can breach a bound.
QList<HymnPartObjectBuilder> partsLabelled(qsizetype count)
{
    QList<HymnPartObjectBuilder> parts;
    for (qsizetype i = 0; i < count; ++i) {
        parts.append({.label = QStringLiteral("Verse %1").arg(i + 1)});
    }
    return parts;
}

// Each text a hymn brings into the catalogue, the picker or a service is held to the service's
// bound for it: at the bound it passes, one character more names the text and the bound.
TEST(HymnValidation, RecordsAreHeldToTheServiceBounds)
{
    const QString line(kMaxServiceLineChars, QLatin1Char('x'));
    const QString longLine = line + QLatin1Char('x');
    // Two bytes of UTF-8 each: a text whose bytes pass the bound is measured in characters.
    const QString wideLine(kMaxServiceLineChars, QChar(0x00E9));
    // One part is added because a record without parts is refused anyway, and the refusal has to
    // come from the hymnal's text.
    const auto withHymnal = [](HymnalObjectBuilder hymnal) {
        return HymnObjectBuilder{.hymnal = std::move(hymnal), .parts = partsLabelled(1)};
    };
    const auto withPart = [](HymnPartObjectBuilder part) {
        return HymnObjectBuilder{.parts = QList<HymnPartObjectBuilder>{std::move(part)}};
    };
    struct Case {
        const char* name;
        HymnObjectBuilder record;
        const char* breach; // none: within every bound
    };
    // The page rows separate two bounds. Ten parts of 50 pages reach exactly 500 and pass, while
    // 51 parts of 10 stay within each part's 50 but add up to 510. With 1,000 parts of 200 pages
    // both bounds are passed, and the message must name the part's.
    const Case cases[] = {
        {"every text at its bound",
         HymnObjectBuilder{.id = line,
                           .title = line,
                           .number = line,
                           .hymnal = HymnalObjectBuilder{.id = line, .title = line},
                           .parts = QList<HymnPartObjectBuilder>{{.label = wideLine, .content = line}}},
         nullptr},
        {"title", HymnObjectBuilder{.title = longLine, .parts = partsLabelled(1)},
         "a hymn title too long (1,001 characters; at most 1,000)"},
        {"number", HymnObjectBuilder{.number = longLine, .parts = partsLabelled(1)},
         "a hymn number too long (1,001 characters; at most 1,000)"},
        {"id", HymnObjectBuilder{.id = longLine, .parts = partsLabelled(1)},
         "a hymn id too long (1,001 characters; at most 1,000)"},
        {"hymnal id", withHymnal({.id = longLine}), "a hymnal id too long (1,001 characters; at most 1,000)"},
        {"hymnal title", withHymnal({.title = longLine}),
         "a hymnal title too long (1,001 characters; at most 1,000)"},
        {"part label", withPart({.label = wideLine + QChar(0x00E9)}),
         "a hymn part label too long (1,001 characters; at most 1,000)"},
        {"lyrics", withPart({.content = QString(kMaxServiceTextChars + 1, QLatin1Char('l'))}),
         "a hymn part's lyrics too long (16,777,217 characters; at most 16,777,216)"},
        {"parts at the bound", HymnObjectBuilder{.parts = partsLabelled(qsizetype(kMaxHymnParts))}, nullptr},
        {"one part more", HymnObjectBuilder{.parts = partsLabelled(qsizetype(kMaxHymnParts) + 1)},
         "too many parts in one hymn (1,001; at most 1,000)"},
        // Every page is a slide of sheet music.
        {"pages at both bounds", test::pagedRecord(QStringLiteral("p"), 10, 50), nullptr},
        {"one page more in a part", test::pagedRecord(QStringLiteral("p"), 1, 51),
         "too many page pictures in one hymn part (51; at most 50)"},
        {"ten pages more in the hymn", test::pagedRecord(QStringLiteral("p"), 51, 10),
         "too many page pictures in one hymn (510; at most 500)"},
        {"1,000 parts of 200 pages", test::pagedRecord(QStringLiteral("p"), 1'000, 200),
         "too many page pictures in one hymn part (200; at most 50)"},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = c.record.toBytes();
        const std::optional<QString> breach = hymnRecordLimitBreach(Hymn::fromBytes(bytes));
        // No breach and a null expectation both become an empty string here, so one comparison
        // serves the rows that pass and the rows that fail.
        EXPECT_EQ(breach.value_or(QString()), QString::fromUtf8(c.breach ? c.breach : "")) << c.name;
        // Every reader of records asks the same: a record beyond a bound is not a usable one.
        EXPECT_EQ(isValidHymnFlatBuffer(bytes, false), c.breach == nullptr) << c.name;
    }
}

// A record of 100,000 parts is refused for its count, before a part is listed or read.
TEST(HymnValidation, ARecordOfAHundredThousandPartsIsRefusedByItsCount)
{
    const QByteArray bytes = HymnObjectBuilder{.parts = partsLabelled(100'000)}.toBytes();
    std::vector<log::LogRecord> seen;
    log::setRootLevel(log::Level::Fine);
    auto remove = log::addRecordListener([&](const log::LogRecord& r) { seen.push_back(r); });
    EXPECT_FALSE(isValidHymnFlatBuffer(bytes, false));
    // The listener holds a reference to the local vector and the level applies to the whole
    // process. Both are undone before the assertions, since a failing ASSERT leaves the test at
    // once and would skip the clean-up.
    remove();
    log::setRootLevel(log::Level::Info);
    // Exactly one record shows that the refusal was not followed by a line for each part.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message,
              QStringLiteral("Hymn record beyond the studio's bounds (%1 bytes): the hymn has too "
                             "many parts in one hymn (100,000; at most 1,000)")
                  .arg(bytes.size()));
}

TEST(HymnValidation, RefusedBufferIsLoggedAtFine)
{
    std::vector<log::LogRecord> seen;
    log::setRootLevel(log::Level::Fine);
    auto remove = log::addRecordListener([&](const log::LogRecord& r) { seen.push_back(r); });
    EXPECT_FALSE(isValidHymnFlatBuffer(QByteArray(64, '\x7f'), false));
    remove();
    log::setRootLevel(log::Level::Info);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].loggerName, QStringLiteral("vsp.hymns"));
    EXPECT_EQ(seen[0].level, log::Level::Fine);
    EXPECT_EQ(seen[0].message, QStringLiteral("Invalid hymn FlatBuffer payload (64 bytes)"));
    // The log record must carry the error itself besides the message, so that a reader of the log
    // can see why the payload was refused.
    EXPECT_TRUE(seen[0].error.has_value());
}

// The marker may stand in the middle of an id, as in "my_custom_song", and its case matters, so
// "Custom_abc" is an ordinary id.
TEST(HymnValidation, CustomIds)
{
    EXPECT_TRUE(isCustomHymnId(QStringLiteral("custom_abc")));
    EXPECT_TRUE(isCustomHymnId(QStringLiteral("my_custom_song")));
    EXPECT_FALSE(isCustomHymnId(QStringLiteral("Custom_abc")));
    EXPECT_FALSE(isCustomHymnId(QStringLiteral("205")));
}

} // namespace
} // namespace vsp
