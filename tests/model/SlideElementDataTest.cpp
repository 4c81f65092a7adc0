/*
 * Checks how slide elements, held as a variant of text and image data, are read from JSON, written
 * back and copied. The reader picks the alternative from "type", demands an id and a frame, and
 * fills absent optional fields with defaults. Written output is compared as exact text, so key
 * order and number form are part of the contract. Bad input must surface as JsonTypeError with a
 * message naming the problem, and copyWith must change just the fields it is given.
 */
#include "model/SlideElementData.h"

#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::errorOf;

// The input holds the six required keys, and the reader supplies the other values. The unset font
// family is left out on writing, which is why twelve keys appear rather than thirteen.
TEST(SlideElementData, MinimalTextElementReadsDefaultsAndWritesTwelveKeys)
{
    const SlideElementData read = slideElementFromJson(
        Json::parse(R"({"type": "text", "id": "t1", "x": 0, "y": 0.1, "width": 1, "height": 0.2})"));
    const TextElementData expected{.id = QStringLiteral("t1"),
                                   .x = 0.0,
                                   .y = 0.1,
                                   .width = 1.0,
                                   .height = 0.2,
                                   .text = QStringLiteral("Header Text")};
    // ASSERT ends the test here on a wrong alternative, since std::get below would otherwise
    // throw.
    ASSERT_TRUE(std::holds_alternative<TextElementData>(read));
    EXPECT_EQ(std::get<TextElementData>(read), expected);
    // Comparing the dumped text pins things that field equality cannot see: the key order, and
    // that an integer 0 in the input comes back as 0.0.
    EXPECT_EQ(
        toJson(read).dump(),
        R"({"type":"text","id":"t1","x":0.0,"y":0.1,"width":1.0,"height":0.2,"text":"Header Text",)"
        R"("fontSize":32.0,"textColorHex":"FFFFFF","isBold":true,"isItalic":false,"textAlignment":"center"})");
}

TEST(SlideElementData, PictureElementWritesAllTenKeys)
{
    const SlideElementData read = slideElementFromJson(
        Json::parse(R"({"type": "image", "id": "i1", "x": 0.5, "y": 0, "width": 0.5, "height": 1})"));
    ASSERT_TRUE(std::holds_alternative<ImageElementData>(read));
    // An absent imagePath is not an error: it reads as an empty string and is written as "", not
    // dropped like an unset font family.
    EXPECT_EQ(std::get<ImageElementData>(read).imagePath, QString());
    EXPECT_EQ(toJson(read).dump(),
              R"({"type":"image","id":"i1","x":0.5,"y":0.0,"width":0.5,"height":1.0,"imagePath":"",)"
              R"("borderRadius":0.0,"borderWidth":0.0,"borderColorHex":"FFFFFF"})");
}

TEST(SlideElementData, EveryFieldRoundTrips)
{
    const std::vector<SlideElementData> elements{
        TextElementData{.id = QStringLiteral("t"),
                        .x = 0.1,
                        .y = 0.2,
                        .width = 0.3,
                        .height = 0.4,
                        .text = QStringLiteral("Welcome\nfriends"),
                        .fontSize = 48.5,
                        .textColorHex = QStringLiteral("FFEEDD"),
                        .isBold = false,
                        .isItalic = true,
                        .textAlignment = QStringLiteral("left"),
                        .fontFamily = QStringLiteral("Lora")},
        ImageElementData{.id = QStringLiteral("i"),
                         .x = 0.5,
                         .y = 0.6,
                         .width = 0.2,
                         .height = 0.1,
                         .imagePath = QStringLiteral("/home/me/logo.png"),
                         .borderRadius = 8,
                         .borderWidth = 2.5,
                         .borderColorHex = QStringLiteral("000000")},
    };
    // With a font family set, its key is added after the twelve fixed ones, so it must come last.
    const Json written = toJson(elements);
    EXPECT_EQ(test::keysOf(written[0]).back(), "fontFamily");
    EXPECT_EQ(slideElementsFromJson(written), elements);
    // Going through text as well shows that fractions such as 0.1 and the newline in the text
    // survive printing and parsing, not just the in-memory tree.
    EXPECT_EQ(slideElementsFromJson(Json::parse(written.dump())), elements);
    EXPECT_EQ(elementId(elements[1]), QStringLiteral("i"));
}

TEST(SlideElementData, ReadFailures)
{
    struct Case {
        const char* json;
        const char* message; // substring of the error
    };
    // The type is checked before the other fields: {"type": null} also lacks an id, yet the error
    // is about the type. A missing type and a null one give the same message.
    const Case cases[] = {
        {R"({"type": "shape", "id": "s", "x": 0, "y": 0, "width": 1, "height": 1})",
         "Unknown element type: shape"},
        {R"({"id": "s", "x": 0, "y": 0, "width": 1, "height": 1})", "Unknown element type: null"},
        {R"({"type": null})", "Unknown element type: null"},
        {R"({"type": 3})", "Unknown element type: 3"},
        {R"({"type": "text", "id": "t", "y": 0, "width": 1, "height": 1})", "\"x\" is required"},
        {R"({"type": "image", "x": 0, "y": 0, "width": 1, "height": 1})", "\"id\" is required"},
        {R"({"type": "text", "id": 7, "x": 0, "y": 0, "width": 1, "height": 1})", "\"id\" must be text"},
        {R"({"type": "text", "id": "t", "x": "0", "y": 0, "width": 1, "height": 1})",
         "\"x\" must be a number"},
        {R"({"type": "text", "id": "t", "x": 0, "y": 0, "width": 1, "height": 1, "text": 5})",
         "\"text\" must be text"},
        {R"({"type": "text", "id": "t", "x": 0, "y": 0, "width": 1, "height": 1, "isBold": 1})",
         "\"isBold\""},
        {R"({"type": "image", "id": "i", "x": 0, "y": 0, "width": 1, "height": 1, "imagePath": 1})",
         "\"imagePath\""},
        {R"("text")", "slide element"},
    };
    for (const Case& c : cases) {
        // The message stays empty if nothing is thrown, and no expected part is found in it, so a
        // case that is wrongly accepted fails. Another exception type is not caught here and fails
        // the test too.
        std::string message;
        try {
            slideElementFromJson(Json::parse(c.json));
        } catch (const JsonTypeError& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << c.json << " -> '" << message << "'";
    }
    EXPECT_EQ(errorOf([] { slideElementFromJson(Json::parse(R"({"type": "shape"})")); }),
              "Unknown element type: shape");
    // The list reader rejects a bad entry instead of skipping it, and an object is not taken as a
    // list even when it is empty.
    EXPECT_THROW(slideElementsFromJson(Json::parse(R"([1])")), JsonTypeError);
    EXPECT_THROW(slideElementsFromJson(Json::parse(R"({})")), JsonTypeError);
}

TEST(SlideElementData, CopyWithKeepsIdFamilyAndFrame)
{
    const TextElementData text{
        .id = QStringLiteral("t"), .text = QStringLiteral("a"), .fontFamily = QStringLiteral("Lora")};
    // Fields left out of the argument keep their old value, while isBold = false must count as
    // given and not as left out.
    const TextElementData moved =
        text.copyWith({.x = 0.5, .y = 0.25, .text = QStringLiteral("b"), .isBold = false});
    EXPECT_EQ(moved.id, text.id);
    EXPECT_EQ(moved.fontFamily, QStringLiteral("Lora"));
    EXPECT_EQ(moved.x, 0.5);
    EXPECT_EQ(moved.y, 0.25);
    EXPECT_EQ(moved.text, QStringLiteral("b"));
    EXPECT_FALSE(moved.isBold);
    EXPECT_FALSE(toJson(TextElementData{.id = QStringLiteral("t")}).contains("fontFamily"));

    const ImageElementData picture{.id = QStringLiteral("i"),
                                   .imagePath = QStringLiteral("a.png"),
                                   .borderRadius = 4,
                                   .borderWidth = 1,
                                   .borderColorHex = QStringLiteral("FF0000")};
    const ImageElementData shifted =
        picture.copyWith({.x = 0.5, .width = 0.3, .imagePath = QStringLiteral("b.png")});
    // Editing a copy of the original lets one comparison also cover what was not named, such as
    // the border radius of 4.
    ImageElementData expected = picture;
    expected.x = 0.5;
    expected.width = 0.3;
    expected.imagePath = QStringLiteral("b.png");
    EXPECT_EQ(shifted, expected);
}

} // namespace
} // namespace vsp
