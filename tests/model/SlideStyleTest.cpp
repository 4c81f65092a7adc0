/*
 * Pins the JSON form, defaults and copy rules of slide styles, gradient stops and sheet music
 * styles, along with the enum name lookups and the built-in presets. Reading is lenient in some
 * places and strict in others: missing or null style values and unknown enum names fall back,
 * while a text, number or boolean field of the wrong kind throws JsonTypeError. Gradient stops
 * have their own fallback, built from the start and end colours. The preset tests apply entries
 * from the shared lists to a style and check which fields change and which are reset.
 */
#include "model/SlideStyle.h"

#include "model/ModelTestSupport.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::errorOf;

// Starts from a default style and applies the edit, so a table row states only how its result
// differs from the defaults.
SlideStyle edited(const std::function<void(SlideStyle&)>& edit)
{
    SlideStyle style;
    edit(style);
    return style;
}

TEST(SlideStyle, DefaultWritesEveryKeyInOrderWithItsNumberForm)
{
    // Number forms matter here: fontSize is a double and prints as 28.0, while linesPerSlide is an
    // integer and prints as 4. The @URL@ mark stands in for the default picture address, which is
    // filled in below.
    std::string expected =
        R"({"bgType":"solid","bgHex":"181825","gradientStartHex":"1E1B4B","gradientEndHex":"311042",)"
        R"("gradientType":"linear","gradientAngle":90.0,"gradientRadialAlignment":"center",)"
        R"("gradientStops":[{"colorHex":"1E1B4B","position":0.0},{"colorHex":"311042","position":1.0}],)"
        R"("bgImageUrl":"@URL@","bgImageFit":"cover","bgDimOpacity":0.0,"fontSize":28.0,"fontFamily":"Inter",)"
        R"("isBold":true,"isItalic":false,"textAlignment":"center","textColorHex":"FFFFFF","linesPerSlide":4})";
    // The 5 is the length of the mark. The address is inserted without JSON escaping, so the
    // comparison holds only while it contains no character that JSON would escape.
    expected.replace(expected.find("@URL@"), 5, defaultBackgroundImageUrl().toStdString());
    EXPECT_EQ(toJson(SlideStyle{}).dump(), expected);
    EXPECT_FALSE(defaultBackgroundImageUrl().isEmpty());

    // The footer colour is optional and is written only when set: a default style has 18 keys, and
    // this one has 19 with the footer colour at the end.
    const Json withFooter = toJson(SlideStyle{.footerTextColorHex = QStringLiteral("AABBCC")});
    EXPECT_EQ(withFooter.size(), 19u);
    EXPECT_EQ(test::keysOf(withFooter).back(), "footerTextColorHex");
    EXPECT_EQ(withFooter["footerTextColorHex"], "AABBCC");
}

TEST(SlideStyle, ReaderDefaultsFallbacksAndConversions)
{
    struct Case {
        const char* name;
        const char* json;
        SlideStyle expected;
    };
    // Kept outside the table because the row's lambda captures it by reference; the lambda runs at
    // once inside edited, while the table is being built.
    const std::vector<GradientStopData> oneStop{{.colorHex = QStringLiteral("ABCDEF"), .position = 0.5}};
    // Each row pairs an input with the complete style it must give, so a fallback that disturbs
    // some unrelated field is caught as well.
    const Case cases[] = {
        {"empty object is the default style", "{}", SlideStyle{}},
        {"null values take defaults", R"({"bgHex": null, "footerTextColorHex": null, "gradientStops": null})",
         SlideStyle{}},
        {"empty stop list falls back to the end colours",
         R"({"gradientStops": [], "gradientStartHex": "000000"})", edited([](SlideStyle& s) {
             s.gradientStartHex = QStringLiteral("000000");
             // The rebuilt stops use the colours just read, not the default stops: the start is
             // the given 000000, and the end is the default 311042, placed at 0.0 and 1.0.
             s.gradientStops = {{.colorHex = QStringLiteral("000000"), .position = 0.0},
                                {.colorHex = QStringLiteral("311042"), .position = 1.0}};
         })},
        {"stops that are not a list fall back too",
         R"({"gradientStops": "none", "gradientEndHex": "FFFFFF"})", edited([](SlideStyle& s) {
             s.gradientEndHex = QStringLiteral("FFFFFF");
             // Only the second stop changes, because it is the one made from the end colour; the
             // first keeps the default start colour 1E1B4B.
             s.gradientStops[1].colorHex = QStringLiteral("FFFFFF");
         })},
        {"a single stop stays single", R"({"gradientStops": [{"colorHex": "ABCDEF", "position": 0.5}]})",
         edited([&](SlideStyle& s) { s.gradientStops = oneStop; })},
        {"enum names are case-sensitive", R"({"bgType": "Gradient", "gradientType": "conic"})", SlideStyle{}},
        {"a non-text enum value falls back", R"({"bgType": 1, "gradientType": true})", SlideStyle{}},
        {"known enum names", R"({"bgType": "image", "gradientType": "sweep"})", edited([](SlideStyle& s) {
             // These names differ from the defaults solid and linear, so the row would fail if the
             // reader fell back for them.
             s.bgType = BackgroundType::image;
             s.gradientType = GradientType::sweep;
         })},
        {"integers read as doubles", R"({"fontSize": 30, "gradientAngle": 45, "bgDimOpacity": 1})",
         edited([](SlideStyle& s) {
             s.fontSize = 30.0;
             s.gradientAngle = 45.0;
             s.bgDimOpacity = 1.0;
         })},
        {"footer colour, empty text kept", R"({"footerTextColorHex": ""})",
         edited([](SlideStyle& s) { s.footerTextColorHex = QString(); })},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slideStyleFromJson(Json::parse(c.json)), c.expected) << c.name;
    }
}

TEST(SlideStyle, ReaderRejectsValuesOfTheWrongKind)
{
    // The message is matched in part, which leaves the rest of its wording free to change.
    struct Case {
        const char* json;
        const char* messagePart;
    };
    // An integer field takes neither 4.0, though it is whole, nor 3000000000, which is above the
    // 32-bit limit of 2147483647 and must not wrap. A gradientStops value that is not a list falls
    // back, but once it is a list, a bad entry in it is an error.
    const Case cases[] = {
        {R"({"linesPerSlide": 4.0})", "\"linesPerSlide\" must be an integer"},
        {R"({"linesPerSlide": 3000000000})", "\"linesPerSlide\""},
        {R"({"bgHex": 5})", "\"bgHex\" must be text"},
        {R"({"fontFamily": ["Inter"]})", "\"fontFamily\" must be text"},
        {R"({"fontSize": "30"})", "\"fontSize\" must be a number"},
        {R"({"isBold": "yes"})", "\"isBold\" must be a boolean"},
        {R"({"footerTextColorHex": 0})", "\"footerTextColorHex\" must be text"},
        {R"({"gradientStops": [1]})", "gradient stop"},
        {R"({"gradientStops": [{"colorHex": 255}]})", "\"colorHex\" must be text"},
        {R"([])", "slide style"},
    };
    for (const Case& c : cases) {
        // The input is read twice: errorOf gives the message text to search, and the second read
        // checks the exception type, which the text alone does not show.
        const std::string message = errorOf([&] { slideStyleFromJson(Json::parse(c.json)); });
        EXPECT_NE(message.find(c.messagePart), std::string::npos) << c.json << " -> " << message;
        EXPECT_THROW(slideStyleFromJson(Json::parse(c.json)), JsonTypeError) << c.json;
    }
}

TEST(SlideStyle, EveryFieldRoundTrips)
{
    // The values differ from the defaults, so a field that is lost on writing or reading shows up
    // as a mismatch. The single stop 111111 at 0.25 also differs from the end colours 202020 and
    // 303030, which exposes a reader that rebuilds stops it was given.
    const SlideStyle style{
        .bgType = BackgroundType::gradient,
        .bgHex = QStringLiteral("101010"),
        .gradientStartHex = QStringLiteral("202020"),
        .gradientEndHex = QStringLiteral("303030"),
        .gradientType = GradientType::radial,
        .gradientAngle = 12.5,
        .gradientRadialAlignment = QStringLiteral("topRight"),
        .gradientStops = {{.colorHex = QStringLiteral("111111"), .position = 0.25}},
        .bgImageUrl = QStringLiteral("C:/Users/me/pictures/bg.png"),
        .bgImageFit = QStringLiteral("contain"),
        .bgDimOpacity = 0.4,
        .fontSize = 41.5,
        .fontFamily = QStringLiteral("Lora"),
        .isBold = false,
        .isItalic = true,
        .textAlignment = QStringLiteral("left"),
        .textColorHex = QStringLiteral("EEEEEE"),
        .linesPerSlide = 6,
        .footerTextColorHex = QStringLiteral("123456"),
    };
    EXPECT_EQ(slideStyleFromJson(toJson(style)), style);
    EXPECT_EQ(slideStyleFromJson(Json::parse(toJson(style).dump())), style);
}

TEST(SlideStyle, CopyWithKeepsWhatItCannotChange)
{
    // The fields set here are the ones copyWith must carry over, each moved off its default so
    // that a reset would be noticed.
    SlideStyle base;
    base.gradientStartHex = QStringLiteral("AAAAAA");
    base.gradientEndHex = QStringLiteral("BBBBBB");
    base.bgDimOpacity = 0.3;
    base.fontFamily = QStringLiteral("Lora");
    base.footerTextColorHex = QStringLiteral("CCCCCC");

    const SlideStyle bigger = base.copyWith({.fontSize = 40.0});
    EXPECT_EQ(bigger, edited([&](SlideStyle& s) {
                  // Replaces the default style that edited passes in, so the expected value is
                  // base with one change.
                  s = base;
                  s.fontSize = 40.0;
              }));

    // Every replaceable field given at once still leaves the four kept fields alone, and a
    // footer colour once set cannot be cleared.
    const SlideStyle all = base.copyWith({
        .bgType = BackgroundType::image,
        .bgHex = QStringLiteral("000000"),
        .gradientType = GradientType::sweep,
        .gradientAngle = 10.0,
        .gradientRadialAlignment = QStringLiteral("bottomLeft"),
        .gradientStops = std::vector<GradientStopData>{},
        .bgImageUrl = QStringLiteral("x.png"),
        .bgImageFit = QStringLiteral("none"),
        .fontSize = 20.0,
        .isBold = false,
        .isItalic = true,
        .textAlignment = QStringLiteral("right"),
        .textColorHex = QStringLiteral("111111"),
        .linesPerSlide = 2,
    });
    EXPECT_EQ(all.gradientStartHex, base.gradientStartHex);
    EXPECT_EQ(all.gradientEndHex, base.gradientEndHex);
    EXPECT_EQ(all.bgDimOpacity, base.bgDimOpacity);
    EXPECT_EQ(all.fontFamily, base.fontFamily);
    EXPECT_EQ(all.footerTextColorHex, base.footerTextColorHex);
    EXPECT_EQ(all.linesPerSlide, 2);
    // An empty list that is given counts as a real value and clears the stops; leaving the field
    // out would have kept them.
    EXPECT_TRUE(all.gradientStops.empty());

    // Empty text replaces CCCCCC but is still a set value, which is different from having no
    // footer colour.
    EXPECT_EQ(base.copyWith({.footerTextColorHex = QString()}).footerTextColorHex, QString());
}

TEST(SlideStyle, EffectiveGradientStops)
{
    SlideStyle style;
    style.gradientStartHex = QStringLiteral("000001");
    style.gradientEndHex = QStringLiteral("000002");
    // A default style already has two stops, so they must be cleared before the fallback to the
    // end colours can be seen.
    style.gradientStops.clear();
    const std::vector<GradientStopData> fromEnds{{.colorHex = QStringLiteral("000001"), .position = 0.0},
                                                 {.colorHex = QStringLiteral("000002"), .position = 1.0}};
    EXPECT_EQ(style.effectiveGradientStops(), fromEnds);

    // One stop is enough to switch the fallback off: the list is returned as it stands, with no
    // stops added at 0.0 or 1.0.
    style.gradientStops = {{.colorHex = QStringLiteral("ABCDEF"), .position = 0.3}};
    EXPECT_EQ(style.effectiveGradientStops(), style.gradientStops);
}

TEST(GradientStopData, ReadWriteAndCopy)
{
    EXPECT_EQ(gradientStopFromJson(Json::object()), GradientStopData{});
    EXPECT_EQ(toJson(GradientStopData{.colorHex = QStringLiteral("AA00FF"), .position = 1}).dump(),
              R"({"colorHex":"AA00FF","position":1.0})");
    const GradientStopData stop{.colorHex = QStringLiteral("AA00FF"), .position = 0.5};
    EXPECT_EQ(gradientStopFromJson(toJson(stop)), stop);
    // The extra parentheses keep the comma inside the braces from splitting the macro argument.
    // The colour was not given to copyWith, so it stays AA00FF.
    EXPECT_EQ(stop.copyWith({.position = 0.75}),
              (GradientStopData{.colorHex = QStringLiteral("AA00FF"), .position = 0.75}));
}

TEST(SheetMusicStyle, WriterReaderAndCopy)
{
    // Colour channels are stored as doubles, so 255 prints as 255.0, and a fraction such as the
    // 220.5 used below is kept.
    EXPECT_EQ(toJson(SheetMusicStyle{}).dump(),
              R"({"bgRed":255.0,"bgGreen":255.0,"bgBlue":255.0,"inkRed":0.0,"inkGreen":0.0,"inkBlue":0.0,)"
              R"("contrast":1.0,"invertColors":false,"objectFit":"fill"})");
    EXPECT_EQ(sheetMusicStyleFromJson(Json::object()), SheetMusicStyle{});

    const SheetMusicStyle style{.bgRed = 10,
                                .bgGreen = 20,
                                .bgBlue = 30,
                                .inkRed = 240,
                                .inkGreen = 230,
                                .inkBlue = 220.5,
                                .contrast = 1.4,
                                .invertColors = true,
                                .objectFit = QStringLiteral("contain")};
    EXPECT_EQ(sheetMusicStyleFromJson(toJson(style)), style);
    // An explicit 0 must win over the default of 255, so the reader has to tell a zero from a
    // missing key.
    EXPECT_EQ(sheetMusicStyleFromJson(Json::parse(R"({"bgRed": 0})")).bgRed, 0.0);

    // The values given here equal the defaults but differ from the source style, which shows that
    // copyWith goes by whether a field was given, not by whether its value looks special.
    const SheetMusicStyle copy = style.copyWith({.contrast = 1.0, .invertColors = false});
    EXPECT_EQ(copy.objectFit, QStringLiteral("contain"));
    EXPECT_EQ(copy.contrast, 1.0);
    EXPECT_FALSE(copy.invertColors);
    EXPECT_EQ(copy.inkBlue, 220.5);

    // Nothing is converted between kinds: "1" is not read as a number, nor 0 as false.
    EXPECT_THROW(sheetMusicStyleFromJson(Json::parse(R"({"contrast": "1"})")), JsonTypeError);
    EXPECT_THROW(sheetMusicStyleFromJson(Json::parse(R"({"objectFit": 1})")), JsonTypeError);
    EXPECT_THROW(sheetMusicStyleFromJson(Json::parse(R"({"invertColors": 0})")), JsonTypeError);
}

TEST(SlideStyleEnums, NamesTextFormsAndFallbacks)
{
    EXPECT_EQ(toName(BackgroundType::gradient), QStringLiteral("gradient"));
    EXPECT_EQ(textForm(GradientType::linear), QStringLiteral("GradientType.linear"));
    EXPECT_EQ(textForm(SlideTone::white), QStringLiteral("SlideTone.white"));
    EXPECT_EQ(backgroundTypeFromName(u"image"), BackgroundType::image);
    // Lookup is case-sensitive, and an unmatched background name gives solid rather than an error.
    EXPECT_EQ(backgroundTypeFromName(u"Image"), BackgroundType::solid);
    EXPECT_EQ(gradientTypeFromName(u"radial"), GradientType::radial);
    EXPECT_EQ(gradientTypeFromName(u""), GradientType::linear);
    EXPECT_EQ(slideToneFromName(u"black"), SlideTone::black);
    // Tones have no fallback value: an unmatched name gives nullopt, so the caller must handle the
    // empty result.
    EXPECT_EQ(slideToneFromName(u"Black"), std::nullopt);
}

TEST(SlideStyleEnums, ToneOfColor)
{
    struct Case {
        const char* color;
        SlideTone tone;
    };
    // A leading # and letter case are ignored, and the words black and white work as well as
    // six-digit hex. Three-digit hex is not expanded, so "000" counts as normal, as does empty
    // text.
    const Case cases[] = {
        {"000000", SlideTone::black},  {"#000000", SlideTone::black}, {"Black", SlideTone::black},
        {"FFFFFF", SlideTone::white},  {"#ffFFff", SlideTone::white}, {"#WHITE", SlideTone::white},
        {"0F172A", SlideTone::normal}, {"", SlideTone::normal},       {"000", SlideTone::normal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slideToneOfColor(QString::fromLatin1(c.color)), c.tone) << c.color;
    }
}

TEST(SlidePresets, GradientsAndPictures)
{
    const std::vector<PresetGradient>& gradients = presetGradients();
    // ASSERT stops the test on a wrong count, because the fixed indexes used below would otherwise
    // run past the end.
    ASSERT_EQ(gradients.size(), 7u);
    QStringList names;
    for (const PresetGradient& g : gradients) {
        names << g.name;
        // Linear presets carry an angle, radial ones a centre, never both.
        EXPECT_NE(g.angle.has_value(), g.radialAlign.has_value()) << g.name.toStdString();
        // Together with the check above, this ties each kind to its field: a linear preset has an
        // angle and no centre, and a non-linear one has a centre and no angle.
        EXPECT_EQ(g.type == GradientType::linear, g.angle.has_value()) << g.name.toStdString();
    }
    // The order is checked as well as the names, since later checks pick presets by position.
    EXPECT_EQ(names, QStringList({"Midnight Blue", "Royal Indigo", "Deep Crimson", "Emerald Forest",
                                  "Sunset Glow", "Charcoal Slate", "Nebula Burst"}));
    EXPECT_EQ(gradients[0],
              (PresetGradient{.name = QStringLiteral("Midnight Blue"),
                              .type = GradientType::linear,
                              .angle = 135.0,
                              .stops = {{.colorHex = QStringLiteral("090D16"), .position = 0.0},
                                        {.colorHex = QStringLiteral("1E293B"), .position = 1.0}}}));
    EXPECT_EQ(gradients[6].radialAlign, QStringLiteral("topLeft"));
    EXPECT_EQ(gradients[6].stops[1],
              (GradientStopData{.colorHex = QStringLiteral("3B0764"), .position = 0.55}));

    // This radial preset carries no angle, and the style ends up with 90.0, the same as the
    // default.
    const SlideStyle nebula = withPresetGradient(SlideStyle{}, gradients[6]);
    EXPECT_EQ(nebula.bgType, BackgroundType::gradient);
    EXPECT_EQ(nebula.gradientType, GradientType::radial);
    EXPECT_EQ(nebula.gradientAngle, 90.0);
    EXPECT_EQ(nebula.gradientRadialAlignment, QStringLiteral("topLeft"));
    EXPECT_EQ(nebula.gradientStops, gradients[6].stops);
    // Applied on top of the radial style to show that the old centre does not linger: the linear
    // preset has none, so topLeft goes back to center.
    const SlideStyle midnight = withPresetGradient(nebula, gradients[0]);
    EXPECT_EQ(midnight.gradientAngle, 135.0);
    EXPECT_EQ(midnight.gradientRadialAlignment, QStringLiteral("center"));

    const std::vector<PresetImage>& images = presetImages();
    ASSERT_EQ(images.size(), 5u);
    QStringList imageNames;
    for (const PresetImage& image : images) {
        imageNames << image.name;
        EXPECT_FALSE(image.url.isEmpty()) << image.name.toStdString();
    }
    EXPECT_EQ(imageNames,
              QStringList({"Starry Sky", "Mountain Sunrise", "Misty Pines", "Candle Glow", "Stained Glass"}));
    // Choosing a picture must also switch the background type, because a default style is solid.
    const SlideStyle pictured = withPresetImage(SlideStyle{}, images[2]);
    EXPECT_EQ(pictured.bgType, BackgroundType::image);
    EXPECT_EQ(pictured.bgImageUrl, images[2].url);
}

} // namespace
} // namespace vsp
