/*
 * Pins the JSON form of the slide records and of the presentation state that carries them. Two
 * builders fill the optional fields, and the tests compare the keys of such a record with those of
 * a default one, which shows what is left out when unset. The state test then nests the built
 * slides in a state and expects the same JSON as when they are converted alone. Key order is part
 * of what is checked, so moving a field in a toJson breaks these tests.
 */
#include "model/RemotePresentationState.h"

#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::keysOf;
using test::words;

// Shared by both builders and by the expected value of the elements key, so that the two sides
// cannot drift apart.
const std::vector<SlideElementData> kElements{TextElementData{.id = QStringLiteral("t")}};

// Sets each optional field so that its key appears in the JSON. imageBytes is filled as well, to
// show that it is not written. The black flag is a plain field here, whereas RemoteSlideData works
// it out from its colours. The initializers have to follow the order in which the struct declares
// its fields.
RemoteSlideSummary fullSummary()
{
    return RemoteSlideSummary{.index = 3,
                              .label = QStringLiteral("Verse 1"),
                              .hasImage = true,
                              .imageUrl = QStringLiteral("/api/slides/3/image"),
                              .imageFit = QStringLiteral("contain"),
                              .previewText = QStringLiteral("Abide with me"),
                              .imageBytesBase64 = QStringLiteral("iVBORw0KGgo="),
                              .imageBytes = QByteArray("\x89PNG"),
                              .notes = QStringLiteral("slowly"),
                              .serviceItemId = QStringLiteral("hymn_1"),
                              .serviceItemTitle = QStringLiteral("205 - Abide with Me"),
                              .portionName = QStringLiteral("Verse 1"),
                              .portionUniqueId = QStringLiteral("part_1"),
                              .isTitle = false,
                              .slideIdx = 1,
                              .totalPortionSlides = 2,
                              .hymnNumber = QStringLiteral("205"),
                              .viewMode = QStringLiteral("images"),
                              .customBgColorHex = QStringLiteral("000000"),
                              .customGradientStartHex = QStringLiteral("111111"),
                              .customGradientEndHex = QStringLiteral("222222"),
                              .customBgImageUrl = QStringLiteral("bg.png"),
                              .elements = kElements,
                              .isBlack = true};
}

// Has no black or white flag to set: the custom colour 000000 makes isBlack() true. The style
// objects, isTitle and the slide counters keep their defaults, and their keys are written all the
// same.
RemoteSlideData fullSlide()
{
    return RemoteSlideData{.index = 3,
                           .label = QStringLiteral("Verse 1"),
                           .content = QStringLiteral("Abide with me"),
                           .notes = QStringLiteral("slowly"),
                           .footerText = QStringLiteral("End of Verse 1"),
                           .hasImage = true,
                           .imageUrl = QStringLiteral("/api/slides/3/image"),
                           .imageFit = QStringLiteral("contain"),
                           .fontSize = 32,
                           .fontFamily = QStringLiteral("Inter"),
                           .textAlign = QStringLiteral("center"),
                           .backgroundColorHex = QStringLiteral("181825"),
                           .textColorHex = QStringLiteral("FFFFFF"),
                           .imageBytesBase64 = QStringLiteral("iVBORw0KGgo="),
                           .imageBytes = QByteArray("\x89PNG"),
                           .serviceItemId = QStringLiteral("hymn_1"),
                           .serviceItemTitle = QStringLiteral("205 - Abide with Me"),
                           .portionName = QStringLiteral("Verse 1"),
                           .portionUniqueId = QStringLiteral("part_1"),
                           .hymnNumber = QStringLiteral("205"),
                           .viewMode = QStringLiteral("images"),
                           .customBgColorHex = QStringLiteral("000000"),
                           .customGradientStartHex = QStringLiteral("111111"),
                           .customGradientEndHex = QStringLiteral("222222"),
                           .customBgImageUrl = QStringLiteral("bg.png"),
                           .elements = kElements};
}

TEST(RemoteSlideSummary, KeysWithEverythingSetAndWithNothingOptional)
{
    const Json full = toJson(fullSummary());
    // The lists are compared in order, not as sets, so a key in the wrong place fails just as a
    // missing one does.
    EXPECT_EQ(keysOf(full),
              words("index label isBlack isWhite hasImage imageUrl imageFit previewText imageBytesBase64 "
                    "notes serviceItemId serviceItemTitle portionName portionUniqueId isTitle slideIdx "
                    "totalPortionSlides hymnNumber viewMode customBgColorHex customGradientStartHex "
                    "customGradientEndHex customBgImageUrl slideStyle sheetMusicStyle elements"));
    // The builder leaves slideStyle alone, so the default style is the expected value.
    EXPECT_EQ(full["slideStyle"], toJson(SlideStyle{}));
    EXPECT_EQ(full["elements"], toJson(kElements));
    EXPECT_EQ(full["isBlack"], true);

    // 10 of the 26 keys drop out when nothing optional is set: the image URL and base64 text, the
    // item title, the portion id, the hymn number, the four custom background fields and the
    // elements. Plain fields are written even when empty.
    const Json bare = toJson(RemoteSlideSummary{});
    EXPECT_EQ(bare.size(), 16u);
    EXPECT_EQ(keysOf(bare),
              words("index label isBlack isWhite hasImage imageFit previewText notes serviceItemId "
                    "portionName isTitle slideIdx totalPortionSlides viewMode slideStyle sheetMusicStyle"));
}

TEST(RemoteSlideData, KeysWithEverythingSetAndWithNothingOptional)
{
    const Json full = toJson(fullSlide());
    EXPECT_EQ(keysOf(full),
              words("index label content notes footerText isBlack isWhite hasImage imageUrl imageFit "
                    "fontSize fontFamily textAlign backgroundColorHex textColorHex imageBytesBase64 "
                    "serviceItemId serviceItemTitle portionName portionUniqueId isTitle slideIdx "
                    "totalPortionSlides hymnNumber viewMode customBgColorHex customGradientStartHex "
                    "customGradientEndHex customBgImageUrl slideStyle sheetMusicStyle elements"));
    // The builder gives a whole 32, but the field has to reach the JSON as a floating-point
    // number; an integer would be dumped as "32" and change what readers receive.
    EXPECT_TRUE(full["fontSize"].is_number_float());
    EXPECT_EQ(full["fontSize"].dump(), "32.0");

    // 21 of the 32 keys remain. footerText is optional here and goes with the others, while the
    // font and colour keys stay because they have defaults.
    EXPECT_EQ(
        keysOf(toJson(RemoteSlideData{})),
        words("index label content notes isBlack isWhite hasImage imageFit fontSize fontFamily textAlign "
              "backgroundColorHex textColorHex serviceItemId portionName isTitle slideIdx totalPortionSlides "
              "viewMode slideStyle sheetMusicStyle"));
}

TEST(RemoteSlideData, BlackAndWhiteFromTheColourOnly)
{
    struct Case {
        std::optional<QString> custom;
        const char* styleBg;
        bool isBlack;
        bool isWhite;
    };
    // A custom colour wins over the style: "#ffFFff" over 000000 is white, and 0F172A over 000000
    // is neither, although the style alone would be black. Only hex digits count, in either case
    // and with or without the #, so the words "black" and "white" match nothing.
    const Case cases[] = {
        {std::nullopt, "#000000", true, false},
        {std::nullopt, "black", false, false},
        {std::nullopt, "FFFFFF", false, true},
        {std::nullopt, "white", false, false},
        {QStringLiteral("#ffFFff"), "000000", false, true},
        {QStringLiteral("0F172A"), "000000", false, false},
    };
    for (const Case& c : cases) {
        RemoteSlideData slide;
        slide.customBgColorHex = c.custom;
        slide.slideStyle.bgHex = QString::fromLatin1(c.styleBg);
        EXPECT_EQ(slide.isBlack(), c.isBlack) << c.styleBg;
        EXPECT_EQ(slide.isWhite(), c.isWhite) << c.styleBg;
        // The JSON flags have to agree with the methods, as the record has no stored flag that
        // could be written instead.
        const Json j = toJson(slide);
        EXPECT_EQ(j["isBlack"], c.isBlack);
        EXPECT_EQ(j["isWhite"], c.isWhite);
    }
}

TEST(RemotePresentationState, KeysSlidesAndOptionalSlides)
{
    const RemotePresentationState empty{.presentationTitle = QStringLiteral("Vespra Service"),
                                        .serverVersion = QStringLiteral("1.0.25"),
                                        .timestamp = 1741541400123};
    const Json bare = toJson(empty);
    EXPECT_EQ(keysOf(bare),
              words("presentationTitle activeSlideIndex totalSlides isLivePresenting isLiveBlackout "
                    "isLiveWhiteout isWidescreen transitionType transitionSpeed transitionDirection "
                    "transitionOrientation transitionInOut transitionThroughBlack advanceOnClick "
                    "advanceOnTime advanceTimeSec slides serverVersion timestamp"));
    // An empty slide list is still written as an array, unlike activeSlide and nextSlide, whose
    // keys are absent when unset.
    EXPECT_EQ(bare["slides"], Json::array());
    EXPECT_EQ(bare["advanceTimeSec"].dump(), "5.0");
    EXPECT_EQ(bare["timestamp"].dump(), "1741541400123");

    RemotePresentationState live = empty;
    live.totalSlides = 2;
    live.activeSlide = fullSlide();
    live.nextSlide = fullSummary();
    live.slides = {RemoteSlideSummary{.index = 0}, fullSummary()};
    const Json j = toJson(live);
    const std::vector<std::string> keys = keysOf(j);
    // Position of a key in the written order. An absent key gives keys.size(), one past the last
    // position, so the neighbour checks below fail for it and do not match by accident.
    const auto at = [&](const char* key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
    EXPECT_EQ(at("activeSlide"), at("advanceTimeSec") + 1);
    EXPECT_EQ(at("nextSlide"), at("activeSlide") + 1);
    EXPECT_EQ(at("slides"), at("nextSlide") + 1);
    EXPECT_EQ(j["activeSlide"], toJson(fullSlide()));
    EXPECT_EQ(j["nextSlide"], toJson(fullSummary()));
    EXPECT_EQ(j["slides"].size(), 2u);

    // The picture bytes stay in memory only, at every level.
    EXPECT_EQ(j.dump().find("imageBytes\""), std::string::npos);
    // The search above ends in a closing quote, so it finds the key imageBytes but not
    // imageBytesBase64. This line proves that the base64 text is still sent, which a looser search
    // would have confused with the raw bytes.
    EXPECT_NE(j.dump().find("imageBytesBase64"), std::string::npos);
}

TEST(DisplayOverrideMode, Names)
{
    // toName gives the bare word, while textForm puts the type name and a dot in front of it.
    EXPECT_EQ(toName(DisplayOverrideMode::blackout), QStringLiteral("blackout"));
    EXPECT_EQ(textForm(DisplayOverrideMode::whiteout), QStringLiteral("DisplayOverrideMode.whiteout"));
    EXPECT_EQ(textForm(DisplayOverrideMode::normal), QStringLiteral("DisplayOverrideMode.normal"));
}

} // namespace
} // namespace vsp
