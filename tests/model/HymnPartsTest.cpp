// PortionItem and HymnMetadata: the hymn's parts and its catalogue entry.

#include "model/HymnMetadata.h"
#include "model/ModelTestSupport.h"
#include "model/PortionItem.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

TEST(HymnMetadata, HymnalCode)
{
    struct Case {
        const char* hymnalId;
        bool isCustom;
        const char* code;
    };
    // The order of the matches matters when an id fits several. "tlm_cnmr_mix" gives TLM although
    // it contains "cnmr", and "x-cnms" must give CNMS before the shorter "cnm", which
    // "cnm-archive" shows to mean CNMR, can claim it. An id that matches nothing is trimmed and
    // upper-cased, and a blank one becomes "Hymn". isCustom overrides even a known id such as "1".
    const Case cases[] = {
        {"  REVISED ", false, "CNMR"},
        {"000000000000001", false, "CNMR"},
        {"1", false, "CNMR"},
        {"2", false, "CNMS"},
        {"supplemental", false, "CNMS"},
        {"the supplement 2019", false, "CNMS"},
        {"3", false, "SoloPick"},
        {"SoloPick", false, "SoloPick"},
        {"my-solopick-set", false, "SoloPick"},
        {"tlm_cnmr_mix", false, "TLM"},
        {"Tessaline Classics", false, "TLM"},
        {"x-cnmr", false, "CNMR"},
        {"x-cnms", false, "CNMS"},
        {"cnm-archive", false, "CNMR"},
        {" gospel hymns ", false, "GOSPEL HYMNS"},
        {"", false, "Hymn"},
        {"   ", false, "Hymn"},
        {"1", true, "Custom"},
        {"", true, "Custom"},
    };
    for (const Case& c : cases) {
        const HymnMetadata metadata{.hymnalId = QString::fromLatin1(c.hymnalId), .isCustom = c.isCustom};
        // The quotes make empty and blank ids visible in a failure message.
        EXPECT_EQ(metadata.hymnalCode(), QString::fromLatin1(c.code)) << '"' << c.hymnalId << '"';
    }
}

TEST(HymnMetadata, WriterUsesSnakeCaseKeysInOrder)
{
    const HymnMetadata metadata{.id = QStringLiteral("cnmr_205"),
                                .number = QStringLiteral("205"),
                                .hymnalId = QStringLiteral("1"),
                                .title = QStringLiteral("Abide with Me"),
                                .isCustom = false};
    // Comparing the dumped text fixes key spelling, key order and value types together; the
    // number, for instance, stays a string.
    EXPECT_EQ(
        toJson(metadata).dump(),
        R"({"id":"cnmr_205","number":"205","hymnal_id":"1","title":"Abide with Me","is_custom":false})");
    EXPECT_EQ(hymnMetadataFromJson(toJson(metadata)), metadata);
}

TEST(HymnMetadata, ReaderAlternativeKeysAndTextForms)
{
    struct Case {
        const char* json;
        HymnMetadata expected;
    };
    // A null counts as missing, so the reader moves on to the camelCase key; when both hold a
    // value, the snake_case one wins. Numbers become text as written, so 2.0 reads as "2.0" and
    // not "2".
    const Case cases[] = {
        {"{}", HymnMetadata{}},
        {R"({"hymnal_id": null, "hymnalId": "2"})", HymnMetadata{.hymnalId = QStringLiteral("2")}},
        {R"({"hymnal_id": "1", "hymnalId": "2"})", HymnMetadata{.hymnalId = QStringLiteral("1")}},
        {R"({"is_custom": null, "isCustom": true})", HymnMetadata{.isCustom = true}},
        {R"({"number": 12, "id": 7, "title": null})",
         HymnMetadata{.id = QStringLiteral("7"), .number = QStringLiteral("12")}},
        {R"({"hymnal_id": 2.0})", HymnMetadata{.hymnalId = QStringLiteral("2.0")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hymnMetadataFromJson(Json::parse(c.json)), c.expected) << c.json;
    }
    // Text fields accept other scalar types, but a boolean field does not accept a string.
    EXPECT_THROW(hymnMetadataFromJson(Json::parse(R"({"is_custom": "yes"})")), JsonTypeError);
    // The message must name the key that held the bad value, here the fallback "isCustom", since
    // "is_custom" was null and skipped.
    EXPECT_NE(test::errorOf([] {
                  hymnMetadataFromJson(Json::parse(R"({"is_custom": null, "isCustom": 1})"));
              }).find("\"isCustom\""),
              std::string::npos);
    EXPECT_THROW(hymnMetadataFromJson(Json::parse(R"([])")), JsonTypeError);
}

TEST(PortionItem, WriterAndRoundTripWithoutPictures)
{
    const PortionItem plain{.uniqueId = QStringLiteral("part_205_0"),
                            .label = QStringLiteral("Verse 1"),
                            .content = QStringLiteral("Abide with me;\nfast falls the eventide"),
                            .assets = {QByteArray("png-1"), QByteArray("png-2")},
                            .pdfBytes = QByteArray("%PDF-1.7")};
    // In the raw string \n is a backslash and a letter, which is how JSON escapes the real newline
    // in content. The unset customFooter writes no key, and neither do the pictures nor the PDF.
    EXPECT_EQ(
        toJson(plain).dump(),
        R"({"uniqueId":"part_205_0","label":"Verse 1","content":"Abide with me;\nfast falls the eventide",)"
        R"("isTitle":false,"embeddedBranding":true,"isEnabled":true})");

    // Since those bytes are not written, reading the JSON back can only equal the part with both
    // emptied.
    PortionItem withoutPictures = plain;
    withoutPictures.assets.clear();
    withoutPictures.pdfBytes.clear();
    EXPECT_EQ(portionItemFromJson(toJson(plain)), withoutPictures);

    // None means "no override"; empty text means "no footer"; both survive a round trip.
    for (const std::optional<QString>& footer : {std::optional<QString>(), std::optional<QString>(QString()),
                                                 std::optional<QString>(QStringLiteral("Amen"))}) {
        PortionItem part = withoutPictures;
        // These three values are the opposite of the defaults, so a reader that ignored the keys
        // would fail the comparison below.
        part.isTitle = true;
        part.embeddedBranding = false;
        part.isEnabled = false;
        part.customFooter = footer;
        const Json written = toJson(part);
        // An empty footer must still write its key, or it would come back as no override.
        EXPECT_EQ(written.contains("customFooter"), footer.has_value());
        EXPECT_EQ(portionItemFromJson(written), part);
    }
}

TEST(PortionItem, ReaderDefaultsAndTypeRules)
{
    EXPECT_EQ(portionItemFromJson(Json::object()), PortionItem{});
    // Scalars turn into text, and null leaves the default in place. The footer 0 must become "0"
    // rather than be taken for a missing value.
    const PortionItem read = portionItemFromJson(Json::parse(
        R"({"uniqueId": 5, "label": true, "content": null, "isTitle": null, "customFooter": 0})"));
    EXPECT_EQ(read.uniqueId, QStringLiteral("5"));
    EXPECT_EQ(read.label, QStringLiteral("true"));
    EXPECT_EQ(read.content, QString());
    EXPECT_FALSE(read.isTitle);
    EXPECT_EQ(read.customFooter, QStringLiteral("0"));

    // Booleans are strict: text, the number 1 and an array are all refused, and so is a top level
    // that is not an object.
    for (const char* bad :
         {R"({"isTitle": "yes"})", R"({"embeddedBranding": 1})", R"({"isEnabled": []})", "[]"}) {
        EXPECT_THROW(portionItemFromJson(Json::parse(bad)), JsonTypeError) << bad;
    }
}

TEST(PortionItem, CopyWithSharesPicturesAndKeepsTheRest)
{
    const PortionItem part{.uniqueId = QStringLiteral("a"),
                           .label = QStringLiteral("Chorus"),
                           .assets = {QByteArray(1024, 'x')},
                           .pdfBytes = QByteArray(2048, 'p'),
                           .customFooter = QString()};
    // Only the fields named here change; the ones left unset keep the part's values.
    const PortionItem copy = part.copyWith({.uniqueId = QStringLiteral("b"), .isEnabled = false});
    EXPECT_EQ(copy.uniqueId, QStringLiteral("b"));
    EXPECT_FALSE(copy.isEnabled);
    EXPECT_EQ(copy.label, part.label);
    // The footer is present but empty, so this fails if the copy turns it into no override.
    EXPECT_EQ(copy.customFooter, QString());
    // Bytes travel by reference: no picture or PDF is copied.
    EXPECT_EQ(copy.assets.constData(), part.assets.constData());
    // Equal addresses prove that the buffers are shared. constData() does not detach a shared
    // buffer, so the check itself cannot cause a copy.
    EXPECT_EQ(copy.assets[0].constData(), part.assets[0].constData());
    EXPECT_EQ(copy.pdfBytes.constData(), part.pdfBytes.constData());

    // A given list replaces the old pictures instead of being appended to them.
    const PortionItem attached = part.copyWith({.assets = QList<QByteArray>{QByteArray("new")}});
    EXPECT_EQ(attached.assets, QList<QByteArray>{QByteArray("new")});
    EXPECT_EQ(attached.uniqueId, part.uniqueId);
}

} // namespace
} // namespace vsp
