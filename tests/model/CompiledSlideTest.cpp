/*
 * Checks how a slide's background flags and given style become its stored style and tone, which
 * slides count as custom, and how a slide is written as JSON. The first two tests run a table of
 * cases, building a fresh slide for each row and streaming the row's values into the failure
 * message. Style passes through resolveCompiledSlideStyle before the slide exists, and tone() and
 * toJson then read the finished slide. The last test compares a bare slide with a filled copy to
 * fix key order, null keys and conditional keys.
 */
#include "model/CompiledSlide.h"

#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::keysOf;
using test::words;

SlideStyle styleWithBg(const char* bg)
{
    SlideStyle style;
    style.bgHex = QString::fromLatin1(bg);
    return style;
}

TEST(CompiledSlide, StyleResolutionAndTone)
{
    // A lone black or white flag must resolve to a style equal to one of these, so the text colour
    // has to contrast as well.
    SlideStyle black;
    black.bgHex = QStringLiteral("000000");
    black.textColorHex = QStringLiteral("FFFFFF");
    SlideStyle white;
    white.bgHex = QStringLiteral("FFFFFF");
    white.textColorHex = QStringLiteral("000000");

    // given and the two flags feed the resolver, while custom goes straight onto the slide. stored
    // is the style expected back, with nullopt meaning that none is kept.
    struct Case {
        const char* name;
        std::optional<SlideStyle> given;
        bool isBlack;
        bool isWhite;
        std::optional<QString> custom;
        std::optional<SlideStyle> stored;
        SlideTone tone;
    };
    // In the custom colour row the black style is stored unchanged, yet "#FFFFFF" alone decides
    // the tone, so the slide is white. The leading # is accepted there, and "Black" shows that a
    // mixed-case name works like a hex value.
    const Case cases[] = {
        {"black flag, no style", std::nullopt, true, false, std::nullopt, black, SlideTone::black},
        {"white flag, no style", std::nullopt, false, true, std::nullopt, white, SlideTone::white},
        {"both flags: black wins", std::nullopt, true, true, std::nullopt, black, SlideTone::black},
        {"given style wins over the flag", styleWithBg("0F172A"), true, false, std::nullopt,
         styleWithBg("0F172A"), SlideTone::normal},
        {"custom colour wins over the style", black, false, false, QStringLiteral("#FFFFFF"), black,
         SlideTone::white},
        {"colour names count", styleWithBg("Black"), false, false, std::nullopt, styleWithBg("Black"),
         SlideTone::black},
        {"nothing at all", std::nullopt, false, false, std::nullopt, std::nullopt, SlideTone::normal},
    };
    for (const Case& c : cases) {
        // Designated initializers must follow the order in which the struct declares its members.
        const CompiledSlide slide{.customBgColorHex = c.custom,
                                  .slideStyle = resolveCompiledSlideStyle(c.given, c.isBlack, c.isWhite)};
        EXPECT_EQ(slide.slideStyle, c.stored) << c.name;
        EXPECT_EQ(slide.tone(), c.tone) << c.name;
        const Json j = toJson(slide);
        EXPECT_EQ(j["tone"], toName(c.tone).toStdString()) << c.name;
        // The JSON flags follow the resolved tone, not the input flags: with isBlack true and a
        // given style of 0F172A, the tone is normal and "isBlack" is written as false.
        EXPECT_EQ(j["isBlack"], c.tone == SlideTone::black) << c.name;
        EXPECT_EQ(j["isWhite"], c.tone == SlideTone::white) << c.name;
        EXPECT_EQ(j.contains("slideStyle"), c.stored.has_value()) << c.name;
    }
}

TEST(CompiledSlide, IsCustom)
{
    struct Case {
        const char* viewMode;
        std::optional<QString> hymnNumber;
        bool isTitle;
        bool isCustom;
    };
    // The "custom" view mode is enough by itself, even with a hymn number and a title. A "lyrics"
    // slide counts as custom only when it has neither.
    const Case cases[] = {
        {"images", QStringLiteral("205"), true, false},  // a hymn's title slide
        {"images", QStringLiteral("205"), false, false}, // a page of sheet music
        {"lyrics", QStringLiteral("205"), false, false},
        {"custom", std::nullopt, false, true}, // a blank slide
        {"custom", QStringLiteral("205"), true, true},
        {"lyrics", std::nullopt, true, false}, // a hymn placeholder
        {"lyrics", std::nullopt, false, true}, // the closing blackout slide
    };
    for (const Case& c : cases) {
        const CompiledSlide slide{
            .isTitle = c.isTitle, .hymnNumber = c.hymnNumber, .viewMode = QString::fromLatin1(c.viewMode)};
        EXPECT_EQ(slide.isCustom(), c.isCustom) << c.viewMode << ' ' << c.isTitle;
    }
}

TEST(CompiledSlide, KeysNullsAndConditionalKeys)
{
    const CompiledSlide bare{.uniqueId = QStringLiteral("presentation_end_blackout"),
                             .serviceItemId = QStringLiteral("system_blackout_end"),
                             .label = QStringLiteral("End of Presentation"),
                             .viewMode = QStringLiteral("lyrics")};
    const Json j = toJson(bare);
    // The comparison covers order as well as presence. The space ending each literal keeps its
    // last key apart from the first key of the next.
    EXPECT_EQ(keysOf(j),
              words("uniqueId serviceItemId label text slideIdx totalSlides isTitle tone isBlack isWhite "
                    "customBgColorHex customGradientStartHex customGradientEndHex customBgImageUrl notes "
                    "transitionType transitionDirection transitionOrientation transitionInOut "
                    "transitionThroughBlack transitionSpeed advanceOnClick advanceOnTime advanceTimeSec "
                    "hymnNumber hymnalTitle viewMode footerText portionUniqueId elements"));
    for (const char* key :
         {"customBgColorHex", "customGradientStartHex", "customGradientEndHex", "customBgImageUrl",
          "hymnNumber", "hymnalTitle", "footerText", "portionUniqueId", "elements"}) {
        // at() throws on a missing key, so a key that was dropped cannot pass for one written as
        // null.
        EXPECT_TRUE(j.at(key).is_null()) << key;
    }
    // Comparing the dumped text tells 5.0 from 5, which a numeric comparison would treat as equal.
    EXPECT_EQ(j["advanceTimeSec"].dump(), "5.0");
    EXPECT_EQ(j["slideIdx"].dump(), "1");

    CompiledSlide page = bare;
    page.imageBytes = QByteArray("\x89PNG page");
    page.pdfBytes = QByteArray("%PDF-1.7");
    page.pdfPageIndex = 2;
    // A default style is still a present one, which is enough for the key to be written.
    page.slideStyle = SlideStyle{};
    page.brandingNoticeText = QStringLiteral("Used by permission");
    page.hymnNumber = QStringLiteral("205");
    page.elements = std::vector<SlideElementData>{ImageElementData{.id = QStringLiteral("i")}};
    const Json full = toJson(page);
    const std::vector<std::string> keys = keysOf(full);
    // Gives a key's position, or keys.size() when it is absent.
    const auto at = [&](const char* key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
    EXPECT_EQ(at("slideStyle"), at("customBgImageUrl") + 1);
    EXPECT_EQ(at("brandingNoticeText"), at("footerText") + 1);
    EXPECT_EQ(at("pdfPageIndex"), at("brandingNoticeText") + 1);
    EXPECT_EQ(at("portionUniqueId"), at("pdfPageIndex") + 1);
    EXPECT_EQ(full["pdfPageIndex"].dump(), "2");
    EXPECT_EQ(full["hymnNumber"], "205");
    EXPECT_EQ(full["elements"], toJson(*page.elements));
    // Searching the whole text also covers nested objects, which the top-level key list would
    // miss.
    const std::string text = full.dump();
    EXPECT_EQ(text.find("imageBytes"), std::string::npos);
    EXPECT_EQ(text.find("pdfBytes"), std::string::npos);
}

} // namespace
} // namespace vsp
