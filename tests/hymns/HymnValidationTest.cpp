#include "hymns/HymnValidation.h"

#include "hymns/HymnObjectBuilder.h"
#include "model/Logger.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

HymnPartObjectBuilder lyrics(const char* label)
{
    return {
        .type = HymnPartype::Verse1, .label = QString::fromUtf8(label), .content = QStringLiteral("la la")};
}

TEST(HymnValidation, RecordsTable)
{
    HymnPartObjectBuilder withPage = lyrics("Verse 1");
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
        EXPECT_EQ(isValidHymnFlatBuffer(c.bytes, false), c.valid) << c.name;
        EXPECT_EQ(isValidHymnFlatBuffer(c.bytes, true), c.complete) << c.name;
    }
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
    EXPECT_TRUE(seen[0].error.has_value());
}

TEST(HymnValidation, CustomIds)
{
    EXPECT_TRUE(isCustomHymnId(QStringLiteral("custom_abc")));
    EXPECT_TRUE(isCustomHymnId(QStringLiteral("my_custom_song")));
    EXPECT_FALSE(isCustomHymnId(QStringLiteral("Custom_abc")));
    EXPECT_FALSE(isCustomHymnId(QStringLiteral("205")));
}

} // namespace
} // namespace vsp
