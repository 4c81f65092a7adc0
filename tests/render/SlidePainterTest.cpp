/*
 * Checks how a slide is laid out and painted, and how slide descriptions are built from other
 * records. The place functions return rectangles, lines and styles in canvas units, and paintOnto
 * runs the real painter into an image whose pixels are then probed; several tests do both and
 * compare the drawn glyphs with the computed place. Slides are composed from small helpers with
 * plain colours, so one probe is enough to tell which layer won. Each picture is read right after
 * a single paint, so the resources are created with test::synchronous() and pictures come from
 * data addresses or bytes, not from a network.
 */
#include "SlideTestSupport.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::near;
using test::kBlack;
using test::kWhite;
using test::kRed;
using test::kGreen;
using test::kBlue;
using test::inkRect;
using test::paintOnto;

// The 16:9 canvas that all sizes below refer to. The other canvas, slideCanvasSize(false), has the
// same width but is 1440 high.
const QSizeF kWide{1920.0, 1080.0};

// Styles keep colours as six hex digits without alpha. The mask drops the alpha byte and the
// padding keeps leading zeros: 0xFF0000FF becomes "0000FF".
QString hex(QRgb c) { return QStringLiteral("%1").arg(c & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper(); }

// Visits every pixel of the image, so an expected count of 0 holds for the whole slide and not
// just for a few probes.
int countPixels(const QImage& image, const std::function<bool(QRgb)>& test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += test(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

SlideStyle solidStyle(QRgb bg, QRgb text = kWhite)
{
    SlideStyle style;
    style.bgType = BackgroundType::solid;
    style.bgHex = hex(bg);
    style.textColorHex = hex(text);
    return style;
}

// The usual starting point: a lyrics slide, white on dark blue unless a style is given. With an
// empty text it shows the background and whatever a test adds to it.
SlideComposition lyrics(const QString& text, const SlideStyle& style = solidStyle(0xFF102030u))
{
    return {.slideId = QStringLiteral("s1"),
            .viewMode = QStringLiteral("lyrics"),
            .text = text,
            .slideStyle = style};
}

// Everything that could be drawn is set except the slide's own text: elements, footer, notice,
// background picture and slide picture. A black or white slide without text must ignore them all,
// down to the last pixel.
TEST(SlidePainter, BlackOrWhiteSlideWithoutTextIsOnePlainRectangle)
{
    SlideResources resources(test::synchronous());
    for (const bool black : {true, false}) {
        SlideComposition slide{
            .slideId = QStringLiteral("blank"),
            .isBlack = black,
            .isWhite = !black,
            .viewMode = QStringLiteral("custom"),
            .footerText = QStringLiteral("End of Song"),
            .brandingNoticeText = QStringLiteral("notice"),
            .customBgImageUrl = test::dataUrl(test::solidPicture(16, 16, kRed)),
            .elements = std::vector<SlideElementData>{TextElementData{.id = QStringLiteral("t"),
                                                                      .x = 0.1,
                                                                      .y = 0.1,
                                                                      .width = 0.8,
                                                                      .height = 0.8,
                                                                      .text = QStringLiteral("X")}},
            .imageBytes = test::pngBytes(test::solidPicture(16, 16, kRed)),
        };
        const QRgb expected = black ? kBlack : kWhite;
        const QImage image = paintOnto(slide, resources);
        EXPECT_EQ(countPixels(image, [expected](QRgb c) { return c != expected; }), 0) << black;
    }
}

// The grey fill stands for what was in the target before. It must survive above and below the
// canvas, because the painter only owns the fitted part.
TEST(SlidePainter, CanvasIsScaledToFitTheTargetAndLeavesTheRestAlone)
{
    SlideResources resources(test::synchronous());
    const SlideComposition black{.isBlack = true};
    const QImage image = paintOnto(black, resources, {400, 400}, 0xFF808080u);
    // 1920 x 1080 scaled to 400 x 225, centred: rows 87.5 .. 312.5.
    EXPECT_EQ(image.pixel(200, 200), kBlack);
    EXPECT_EQ(image.pixel(0, 90), kBlack);
    EXPECT_EQ(image.pixel(200, 80), 0xFF808080u);
    EXPECT_EQ(image.pixel(200, 320), 0xFF808080u);
    // The 4:3 canvas of 1920 x 1440 shrinks to 400 x 300 here, which leaves 50 rows above and
    // below.
    EXPECT_EQ(slideFrameRect(QRectF(0, 0, 400, 400), slideCanvasSize(false)), QRectF(0, 50, 400, 300));
}

// Text keeps a black slide from being drawn as a bare rectangle, but the style's own text colour,
// red here, is replaced by white.
TEST(SlidePainter, BlackSlideWithTextIsWhiteTextOnBlack)
{
    SlideResources resources(test::synchronous());
    SlideComposition slide = lyrics(QStringLiteral("Amen"), solidStyle(0xFF000000u, kRed));
    slide.isBlack = true;
    const QImage image = paintOnto(slide, resources);
    EXPECT_EQ(image.pixel(5, 5), kBlack);
    EXPECT_GT(countPixels(image, [](QRgb c) { return c == kWhite; }), 100);
    // The margin of 40 lets anti-aliased edges differ slightly between channels and still catches
    // red glyphs.
    EXPECT_EQ(countPixels(image, [](QRgb c) { return qRed(c) > qGreen(c) + 40; }), 0) << "no red text";
}

TEST(SlidePainter, WhiteSlideTextIsBlackWithoutShadow)
{
    SlideResources resources(test::synchronous());
    SlideComposition white = lyrics(QStringLiteral("Amazing grace"), solidStyle(kWhite, kRed));
    white.isWhite = true;
    const QImage image = paintOnto(white, resources);
    // Equal channels everywhere also mean that the style's red has left no trace in the soft edges
    // of the letters.
    EXPECT_EQ(countPixels(image, [](QRgb c) { return qRed(c) != qGreen(c) || qGreen(c) != qBlue(c); }), 0)
        << "only greys: black text, anti-aliased, on white";
    EXPECT_GT(countPixels(image, [](QRgb c) { return c == kBlack; }), 100);
    const SlideTextPlacement placed = placeSlideText(white, kWide);
    EXPECT_TRUE(placed.style.shadows.isEmpty());
    // Anything darker than 250 counts as ink, so the box takes in the soft edges too.
    const QRect ink = inkRect(image, [](QRgb c) { return test::grey(c) < 250; });

    // The same text on an ordinary near-white slide has the shadow, which reaches further.
    const SlideComposition shadowed =
        lyrics(QStringLiteral("Amazing grace"), solidStyle(0xFFFEFEFEu, kBlack));
    const QRect shadowInk =
        inkRect(paintOnto(shadowed, resources), [](QRgb c) { return test::grey(c) < 250; });
    // Both boxes hold the same text at the same place, so the extra three pixels or more to the
    // right and below can only come from the shadow.
    EXPECT_GE(shadowInk.right() - ink.right(), 3);
    EXPECT_GE(shadowInk.bottom() - ink.bottom(), 3);
}

// Ties computed places to drawn pixels. In numbers, the footer size 28.08 is 0.026 of the height
// and also the gap below it, 1862.4 is 0.97 of the width, and the notice is 0.67 of the footer
// size. The slide text is empty, so the bright pixels belong to these two lines alone.
TEST(SlidePainter, FooterAndBrandingSitWhereTheyAreMeasured)
{
    SlideComposition slide = lyrics(QString());
    slide.footerText = QStringLiteral("END OF VERSE 1");
    slide.brandingNoticeText = QStringLiteral("NOTICE");
    slide.slideStyle.footerTextColorHex = QStringLiteral("FFFFFF");

    const auto footer = placeSlideFooter(slide, kWide);
    // The placement is optional, and reading it when absent would be undefined, so the test has to
    // stop here if there is none.
    ASSERT_TRUE(footer);
    EXPECT_DOUBLE_EQ(footer->style.fontSize, 28.08);
    EXPECT_EQ(footer->style.weight, 400);
    EXPECT_DOUBLE_EQ(footer->letterSpacing, 0.2);
    EXPECT_EQ(footer->style.family, QStringLiteral("CNM"));
    EXPECT_EQ(footer->style.fallbacks, (QStringList{"CNM", "Georgia", "serif"}));
    EXPECT_NEAR(footer->rect.right(), 1862.4, 1e-9);
    EXPECT_NEAR(footer->rect.bottom(), 1080.0 - 28.08, 1e-9);

    const auto branding = placeSlideBranding(slide, kWide);
    ASSERT_TRUE(branding);
    EXPECT_NEAR(branding->style.fontSize, 18.8136, 1e-9);
    EXPECT_EQ(branding->style.weight, 300);
    EXPECT_DOUBLE_EQ(branding->letterSpacing, 0.1);
    EXPECT_NEAR(branding->rect.left(), 57.6, 1e-9);
    EXPECT_NEAR(branding->rect.bottom(), 1051.92, 1e-9);

    // The drawn glyphs: capitals and a digit, so the ink runs from the cap height down to the
    // baseline, and the last glyph ends just inside the right edge.
    SlideResources resources(test::synchronous());
    const QImage image = paintOnto(slide, resources);
    // The footer is in the right half and the notice in the left, so each half is searched alone.
    // translated() brings the box back to canvas coordinates.
    const QImage right = image.copy(960, 900, 960, 180);
    const QRect ink = inkRect(right, [](QRgb c) { return test::grey(c) > 160; }).translated(960, 900);
    // Measured against the image, so that the font metrics use the same resolution as the painting
    // did.
    const QFontMetricsF metrics(footer->style.font(96.0), &image);
    // The last glyph's advance ends at 1862.4 less the letter spacing after it; its ink ends its
    // right side bearing before that.
    EXPECT_NEAR(ink.right() + 1.0, 1862.4 - 0.2 - metrics.rightBearing(QLatin1Char('1')), 1.0);
    EXPECT_NEAR(ink.height(), metrics.capHeight(), 1.5);
    // The line's rectangle ends at the descent, and capitals and digits stop at the baseline, so
    // the ink ends one descent higher.
    EXPECT_NEAR(ink.bottom() + 1.0, 1051.92 - metrics.descent(), 1.0);

    const QImage left = image.copy(0, 900, 960, 180);
    const QRect brandingInk = inkRect(left, [](QRgb c) { return test::grey(c) > 160; }).translated(0, 900);
    // The line starts at 57.6, inside pixel column 57; the first letter may add a few pixels of
    // its own side bearing.
    EXPECT_GE(brandingInk.left(), 57);
    EXPECT_LE(brandingInk.left(), 57 + 4);
}

// The footer is light with a shadow on dark slides, and dark without one on a sheet page in its
// original colours. A recoloured page counts as dark again. An own colour replaces the colour but
// not the shadow rule, and an empty one counts as not set.
TEST(SlidePainter, FooterColourAndShadowFollowTheSheetAndTheStyle)
{
    const QColor light = QColor::fromRgba(0xFFE2E8F0u);
    const QColor dark = QColor::fromRgba(0xFF0F172Au);
    struct Case {
        const char* name;
        QString viewMode;
        bool invert;
        std::optional<QString> custom;
        QColor colour;
        bool shadow;
    };
    const Case cases[] = {
        {"lyrics", QStringLiteral("lyrics"), false, std::nullopt, light, true},
        {"sheet page", QStringLiteral("images"), false, std::nullopt, dark, false},
        {"recoloured sheet page", QStringLiteral("images"), true, std::nullopt, light, true},
        {"own colour", QStringLiteral("images"), false, QStringLiteral("#FFAA00"), QColor(0xFF, 0xAA, 0x00),
         false},
        {"empty own colour", QStringLiteral("lyrics"), false, QString(), light, true},
    };
    for (const Case& c : cases) {
        SlideComposition slide = lyrics(QString());
        slide.viewMode = c.viewMode;
        slide.sheetMusicStyle.invertColors = c.invert;
        slide.slideStyle.footerTextColorHex = c.custom;
        slide.footerText = QStringLiteral("End of Song");
        const auto footer = placeSlideFooter(slide, kWide);
        ASSERT_TRUE(footer) << c.name;
        EXPECT_EQ(footer->style.color, c.colour) << c.name;
        // Must stop on a wrong count, because the next check reads the first shadow.
        ASSERT_EQ(footer->style.shadows.size(), c.shadow ? 1 : 0) << c.name;
        if (c.shadow) {
            EXPECT_EQ(footer->style.shadows[0],
                      (TextShadow{QColor::fromRgba(0x88000000u), QPointF(0, 1), 4.0}))
                << c.name;
        }
    }
    // A title slide shows neither footer nor notice even when both texts are set, and an empty
    // footer text counts the same as a missing one.
    SlideComposition title = lyrics(QStringLiteral("Hymn"));
    title.isTitle = true;
    title.footerText = QStringLiteral("End of Song");
    title.brandingNoticeText = QStringLiteral("notice");
    EXPECT_FALSE(placeSlideFooter(title, kWide));
    EXPECT_FALSE(placeSlideBranding(title, kWide));
    SlideComposition empty = lyrics(QString());
    empty.footerText = QString();
    EXPECT_FALSE(placeSlideFooter(empty, kWide));
}

TEST(SlidePainter, LyricsLinesAreCentredWithTheirLineHeight)
{
    const SlideComposition slide = lyrics(
        QStringLiteral("Holy, holy, holy!\nLord God Almighty!\nEarly in the morning\nour song shall rise"));
    const SlideTextPlacement placed = placeSlideText(slide, kWide);
    EXPECT_DOUBLE_EQ(placed.style.fontSize, 28.0 * 1.8);
    EXPECT_EQ(placed.style.weight, 700);
    EXPECT_EQ(placed.style.height, 1.55);
    ASSERT_EQ(placed.lines.size(), 4u);
    const double lineHeight = 1.55 * 28.0 * 1.8;
    for (std::size_t i = 0; i < placed.lines.size(); ++i) {
        EXPECT_NEAR(placed.lines[i].height(), lineHeight, 1e-9);
        // Lines follow each other without gaps, each starting where the one before ends.
        EXPECT_NEAR(placed.lines[i].top(), placed.rect.top() + double(i) * lineHeight, 1e-9);
        EXPECT_NEAR(placed.lines[i].center().x(), 960.0, 1e-6);
    }
    EXPECT_NEAR(placed.rect.height(), 4 * lineHeight, 1e-9);
    EXPECT_NEAR(placed.rect.center().x(), 960.0, 1e-6);
    EXPECT_NEAR(placed.rect.center().y(), 540.0, 1e-6);
    // The 4:3 canvas centres it lower.
    EXPECT_NEAR(placeSlideText(slide, slideCanvasSize(false)).rect.center().y(), 720.0, 1e-6);

    // The glyphs lie inside the block (the shadow is darker than the text and not counted).
    SlideResources resources(test::synchronous());
    const QRect ink = inkRect(paintOnto(slide, resources), [](QRgb c) { return test::grey(c) > 200; });
    // One pixel of slack on each side covers anti-aliasing and the rounding of fractional
    // positions.
    EXPECT_TRUE(placed.rect.adjusted(-1, -1, 1, 1).contains(QRectF(ink))) << ink.x() << "," << ink.y();
}

// Alignment works inside the text block, while the block itself stays centred on the slide. That
// is why left-aligned lines start at the block's edge and not at the margin.
TEST(SlidePainter, LyricsAlignAndWrapWithinTheMargins)
{
    SlideStyle style = solidStyle(0xFF102030u);
    style.textAlignment = QStringLiteral("left");
    const QString text = QStringLiteral("Short\nA rather longer second line");
    const SlideTextPlacement left = placeSlideText(lyrics(text, style), kWide);
    ASSERT_EQ(left.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(left.lines[0].left(), left.rect.left());
    EXPECT_DOUBLE_EQ(left.lines[1].left(), left.rect.left());
    EXPECT_NEAR(left.rect.center().x(), 960.0, 1e-6);

    style.textAlignment = QStringLiteral("right");
    const SlideTextPlacement right = placeSlideText(lyrics(text, style), kWide);
    EXPECT_NEAR(right.lines[0].right(), right.rect.right(), 1e-6);
    EXPECT_NEAR(right.lines[1].right(), right.rect.right(), 1e-6);

    style.textAlignment = QStringLiteral("Right"); // names are exact: anything else centres
    const SlideTextPlacement centred = placeSlideText(lyrics(text, style), kWide);
    // The shorter first line is checked, because that is where the alignments differ most.
    EXPECT_NEAR(centred.lines[0].center().x(), 960.0, 1e-6);

    const QString longLine =
        QStringLiteral("Holy, holy, holy! Lord God Almighty! Early in the morning our song shall rise "
                       "to Thee; holy, holy, holy! merciful and mighty");
    const SlideTextPlacement wrapped = placeSlideText(lyrics(longLine), kWide);
    EXPECT_GT(wrapped.lines.size(), 1u);
    // Both sides keep a margin of 48, so 1824 of the 1920 units are left for a line before it has
    // to wrap.
    EXPECT_LE(wrapped.rect.width(), 1920.0 - 96.0);
    EXPECT_GE(wrapped.rect.left(), 48.0);

    SlideComposition title = lyrics(QStringLiteral("205"));
    title.isTitle = true;
    // A title takes the factor 2.2 in place of 1.8, so 28 becomes 61.6.
    EXPECT_DOUBLE_EQ(placeSlideText(title, kWide).style.fontSize, 28.0 * 2.2);
}

// Positions and sizes are fractions of the canvas: 0.25 * 1920 = 480 and 0.5 * 1080 = 540. On the
// taller canvas the same element starts at 720 and is 360 high, while its horizontal numbers stay
// the same.
TEST(SlidePainter, ElementsArePlacedByFractionsOfTheSlide)
{
    const TextElementData text{.id = QStringLiteral("t"),
                               .x = 0.25,
                               .y = 0.5,
                               .width = 0.5,
                               .height = 0.25,
                               .text = QStringLiteral("Welcome"),
                               .fontSize = 40.0};
    EXPECT_EQ(slideElementRect(text, kWide), QRectF(480, 540, 960, 270));
    EXPECT_EQ(slideElementRect(text, slideCanvasSize(false)), QRectF(480, 720, 960, 360));
    SlideComposition slide{.slideId = QStringLiteral("c"),
                           .viewMode = QStringLiteral("custom"),
                           .slideStyle = solidStyle(0xFF102030u),
                           .elements = std::vector<SlideElementData>{text}};
    const SlideTextPlacement placed = placeTextElement(text, slide, kWide);
    // An element brings its own size, which is used as it is and without the 1.8 of slide text.
    // Its text is centred in its box: 540 + 270 / 2 = 675.
    EXPECT_DOUBLE_EQ(placed.style.fontSize, 40.0);
    EXPECT_NEAR(placed.rect.center().x(), 960.0, 1e-6);
    EXPECT_NEAR(placed.rect.center().y(), 675.0, 1e-6);
    EXPECT_EQ(placed.style.shadows.size(), 1);
    // On a canvas half as large in both directions the text shrinks along with it, from 40 to 20.
    EXPECT_EQ(placeTextElement(text, slide, QSizeF(960, 540)).style.fontSize, 20.0);
    slide.isTitle = true;
    // Elements have their own title factor: 40 * 1.4 = 56.
    EXPECT_DOUBLE_EQ(placeTextElement(text, slide, kWide).style.fontSize, 56.0);
}

// Covers four rules at once: pictures fill their boxes, borders lie inside them, later elements
// hide earlier ones, and a slide with elements does not show its own text.
TEST(SlidePainter, PictureElementsCoverTheirBoxesWithBorderInsideLaterOnTop)
{
    SlideResources resources(test::synchronous());
    const QString red = test::dataUrl(test::solidPicture(30, 10, kRed));
    const QString green = test::dataUrl(test::solidPicture(10, 10, kGreen));
    const SlideComposition slide{
        .slideId = QStringLiteral("c"),
        .viewMode = QStringLiteral("custom"),
        .text = QStringLiteral("NOT DRAWN"),
        .slideStyle = solidStyle(0xFF000000u),
        .elements = std::vector<SlideElementData>{
            ImageElementData{.id = QStringLiteral("a"),
                             .x = 0.1,
                             .y = 0.1,
                             .width = 0.2,
                             .height = 0.2,
                             .imagePath = red,
                             .borderWidth = 8.0,
                             .borderColorHex = QStringLiteral("0000FF")},
            ImageElementData{.id = QStringLiteral("b"),
                             .x = 0.25,
                             .y = 0.25,
                             .width = 0.1,
                             .height = 0.1,
                             .imagePath = green},
            ImageElementData{.id = QStringLiteral("empty"), .x = 0.6, .y = 0.6, .width = 0.2, .height = 0.2},
        }};
    const QImage image = paintOnto(slide, resources);
    // Box a: (192, 108) 384 x 216.
    EXPECT_TRUE(near(image.pixel(300, 150), kRed));
    // The box starts at 192 and the border is 8 wide, so 195 is within it and 188 lies outside the
    // box.
    EXPECT_TRUE(near(image.pixel(195, 200), kBlue)) << "border inside the box";
    EXPECT_TRUE(near(image.pixel(188, 200), kBlack)) << "nothing outside the box";
    // Box b starts at (480, 270) and box a reaches to (576, 324), so this point is in both.
    EXPECT_TRUE(near(image.pixel(500, 300), kGreen)) << "the later element on top";
    // The element without a picture shows only its symbol, centred in box (1152, 648) 384 x 216.
    const QRect symbol = inkRect(image.copy(1152, 648, 384, 216), [](QRgb c) { return test::grey(c) > 40; });
    // The symbol has a fixed small size and does not grow with the box. Its centre is measured
    // inside the cut-out, where the middle is (192, 108).
    EXPECT_LE(symbol.width(), 24);
    EXPECT_NEAR(symbol.center().x(), 192, 2);
    EXPECT_NEAR(symbol.center().y(), 108, 2);
    EXPECT_EQ(countPixels(image, [](QRgb c) { return test::grey(c) > 230; }), 0)
        << "the slide text is not drawn";
}

// A flat 4:1 picture makes the fits easy to tell apart: wherever it does not reach, the green of
// the style shows. An unknown name must fill the slide, corner included.
TEST(SlidePainter, BackgroundPictureFitsOverTheStyleColour)
{
    SlideResources resources(test::synchronous());
    const QString wide = test::dataUrl(test::solidPicture(400, 100, kRed));
    struct Case {
        const char* fit;
        QPoint probe;
        QRgb expected;
    };
    // contain: 1920 x 480, rows 300 .. 780; scaleDown: 400 x 100 in the middle.
    const Case cases[] = {
        {"contain", {960, 540}, kRed},   {"contain", {960, 100}, kGreen},
        {"cover", {960, 100}, kRed},     {"cover", {5, 5}, kRed},
        {"fill", {5, 5}, kRed},          {"fitHeight", {5, 5}, kRed},
        {"scaleDown", {960, 540}, kRed}, {"scaleDown", {700, 540}, kGreen},
        {"bogus", {5, 5}, kRed},
    };
    for (const Case& c : cases) {
        SlideStyle style = solidStyle(kGreen);
        style.bgType = BackgroundType::image;
        style.bgImageUrl = wide;
        style.bgImageFit = QString::fromLatin1(c.fit);
        const QImage image = paintOnto(lyrics(QString(), style), resources);
        EXPECT_TRUE(near(image.pixel(c.probe), c.expected))
            << c.fit << " at " << c.probe.x() << "," << c.probe.y();
    }
    // An address that is refused must leave the colour of the style and not a gap or an error
    // mark.
    for (const char* refused :
         {"ftp://pictures.example/a.png", "file://server/share/a.png", "relative/a.png"}) {
        SlideStyle style = solidStyle(kGreen);
        style.bgType = BackgroundType::image;
        style.bgImageUrl = QString::fromLatin1(refused);
        const QImage image = paintOnto(lyrics(QString(), style), resources);
        EXPECT_EQ(image.pixel(960, 540), kGreen) << refused;
    }
}

// Each case sets two or more possible backgrounds in different colours, so one probe near the
// corner tells which came out on top.
TEST(SlidePainter, BackgroundFollowsItsPrecedence)
{
    SlideResources resources(test::synchronous());
    const QString red = test::dataUrl(test::solidPicture(16, 9, kRed));
    SlideStyle gradient = solidStyle(kBlue);
    gradient.bgType = BackgroundType::gradient;
    // Both stops have the same colour, so the result does not depend on direction or position,
    // which another test covers.
    gradient.gradientStops = {{.colorHex = QStringLiteral("00FF00"), .position = 0.0},
                              {.colorHex = QStringLiteral("00FF00"), .position = 1.0}};
    SlideStyle imageWithoutAddress = solidStyle(kBlue);
    imageWithoutAddress.bgType = BackgroundType::image;
    imageWithoutAddress.bgImageUrl = QString();

    struct Case {
        const char* name;
        SlideComposition slide;
        QRgb expected;
    };
    std::vector<Case> cases;
    {
        SlideComposition s = lyrics(QString(), solidStyle(kRed));
        s.customBgColorHex = QStringLiteral("00FF00");
        cases.push_back({"custom colour over the style's", s, kGreen});
    }
    {
        SlideComposition s = lyrics(QString(), solidStyle(kRed));
        s.customGradientStartHex = QStringLiteral("0000FF");
        s.customGradientEndHex = QStringLiteral("0000FF");
        cases.push_back({"custom gradient pair over a solid style", s, kBlue});
    }
    {
        // With only one end given the pair is ignored completely and the solid colour of the style
        // is used.
        SlideComposition s = lyrics(QString(), solidStyle(kRed));
        s.customGradientStartHex = QStringLiteral("0000FF");
        cases.push_back({"one custom gradient colour is not a gradient", s, kRed});
    }
    cases.push_back(
        {"image style without an address, gradient falls through", lyrics(QString(), gradient), kGreen});
    cases.push_back({"image style without an address, solid", lyrics(QString(), imageWithoutAddress), kBlue});
    // Text that is not a colour must still give a defined background, the dark default, and not
    // black or nothing.
    cases.push_back({"unreadable colour",
                     lyrics(QString(),
                            [] {
                                SlideStyle s;
                                s.bgHex = QStringLiteral("zzzzzz");
                                return s;
                            }()),
                     0xFF0F172Au});
    {
        SlideComposition s = lyrics(QString(), solidStyle(kRed));
        s.viewMode = QStringLiteral("images");
        // The paper colour is used behind a sheet page even though invertColors is not set; that
        // switch decides about the picture and not about the area around it.
        s.sheetMusicStyle = SheetMusicStyle{.bgRed = 10, .bgGreen = 20, .bgBlue = 30};
        cases.push_back({"sheet page: the sheet colour", s, qRgb(10, 20, 30)});
        // The case above already holds its own copy of the slide, so changing it now affects only
        // the next one. A title slide is not treated as a sheet page.
        s.isTitle = true;
        cases.push_back({"title slide of a sheet: the style", s, kRed});
    }
    {
        // A picture slide shows its picture whatever kind of background the style has.
        SlideComposition s = lyrics(QString(), solidStyle(kBlue));
        s.customBgImageUrl = red;
        cases.push_back({"picture slide on a solid style", s, kRed});
    }
    {
        SlideComposition s = lyrics(QStringLiteral("text"), solidStyle(kRed));
        s.isBlack = true;
        cases.push_back({"black slide with text", s, kBlack});
    }
    for (const Case& c : cases) {
        const QImage image = paintOnto(c.slide, resources);
        EXPECT_TRUE(near(image.pixel(5, 5), c.expected, 1))
            << c.name << ": " << std::hex << image.pixel(5, 5);
    }
}

// Linear angles turn clockwise with 0 pointing up, so 90 runs to the right and 180 down. The names
// give the start corner of radial gradients, and a name that is not known, such as "middle" here,
// starts in the centre. Radial slides are given an angle too, which must have no effect.
TEST(SlidePainter, GradientsRunTheWayTheirSettingsSay)
{
    SlideResources resources(test::synchronous());
    auto gradientSlide = [](GradientType type, double angle, const char* alignment) {
        SlideStyle style = solidStyle(kBlack);
        style.bgType = BackgroundType::gradient;
        style.gradientType = type;
        style.gradientAngle = angle;
        style.gradientRadialAlignment = QString::fromLatin1(alignment);
        style.gradientStops = {{.colorHex = QStringLiteral("FF0000"), .position = 0.0},
                               {.colorHex = QStringLiteral("0000FF"), .position = 1.0}};
        return lyrics(QString(), style);
    };
    // The style is solid and black, so the colours and the downward direction must come from the
    // pair alone. Hex colours are accepted with a leading # as well.
    SlideComposition customPair = lyrics(QString(), solidStyle(kBlack));
    customPair.customGradientStartHex = QStringLiteral("#FF0000");
    customPair.customGradientEndHex = QStringLiteral("#0000FF");
    struct Case {
        const char* name;
        SlideComposition slide;
        QPoint startProbe;
        QPoint endProbe;
    };
    const Case cases[] = {
        {"linear 90: left to right",
         gradientSlide(GradientType::linear, 90, "center"),
         {1, 540},
         {1918, 540}},
        {"linear 180: top to bottom",
         gradientSlide(GradientType::linear, 180, "center"),
         {960, 1},
         {960, 1078}},
        {"linear 0: bottom to top", gradientSlide(GradientType::linear, 0, "center"), {960, 1078}, {960, 1}},
        {"linear 270: right to left",
         gradientSlide(GradientType::linear, 270, "center"),
         {1918, 540},
         {1, 540}},
        {"radial from the top left",
         gradientSlide(GradientType::radial, 90, "topLeft"),
         {0, 0},
         {1919, 1079}},
        {"radial from the centre", gradientSlide(GradientType::radial, 90, "middle"), {960, 540}, {0, 0}},
        {"custom pair: top to bottom", customPair, {960, 0}, {960, 1079}},
    };
    for (const Case& c : cases) {
        const QImage image = paintOnto(c.slide, resources);
        // Probes lie at or next to the edges, where the gradient has barely moved from its end
        // colour: one pixel of 1920 changes a channel by about 0.13. The tolerance of 8 leaves
        // room for that and for rounding.
        EXPECT_TRUE(near(image.pixel(c.startProbe), kRed, 8))
            << c.name << std::hex << " " << image.pixel(c.startProbe);
        EXPECT_TRUE(near(image.pixel(c.endProbe), kBlue, 8))
            << c.name << std::hex << " " << image.pixel(c.endProbe);
    }
}

// Uses one page, half white and half black, in three states. White must become the paper colour
// and black the ink colour only when inverting is on and the slide is no title; in the other
// states the page keeps its own colours.
TEST(SlidePainter, SheetPagesAreRecolouredOnlyWhenInvertedAndNotOnTitles)
{
    SlideResources resources(test::synchronous());
    QImage page(1920, 1080, QImage::Format_RGB32);
    page.fill(Qt::white);
    // The unnamed painter ends with this statement. It has to, because the page is encoded just
    // below and must not have a painter active on it.
    QPainter(&page).fillRect(960, 0, 960, 1080, Qt::black);
    const SheetMusicStyle night{.bgRed = 10,
                                .bgGreen = 20,
                                .bgBlue = 30,
                                .inkRed = 240,
                                .inkGreen = 230,
                                .inkBlue = 220,
                                .contrast = 1.0,
                                .invertColors = true};
    SlideComposition slide{.slideId = QStringLiteral("p"),
                           .viewMode = QStringLiteral("images"),
                           .sheetMusicStyle = night,
                           .imageBytes = test::pngBytes(page),
                           .imageFit = QStringLiteral("fill")};
    QImage image = paintOnto(slide, resources);
    EXPECT_TRUE(near(image.pixel(400, 540), qRgb(10, 20, 30), 1)) << std::hex << image.pixel(400, 540);
    EXPECT_TRUE(near(image.pixel(1500, 540), qRgb(240, 230, 220), 1)) << std::hex << image.pixel(1500, 540);

    slide.sheetMusicStyle.invertColors = false;
    // These pixels are compared exactly: without recolouring, black and white must pass through
    // unchanged.
    image = paintOnto(slide, resources);
    EXPECT_EQ(image.pixel(400, 540), kWhite);
    EXPECT_EQ(image.pixel(1500, 540), kBlack);

    slide.sheetMusicStyle.invertColors = true;
    slide.isTitle = true;
    image = paintOnto(slide, resources);
    EXPECT_EQ(image.pixel(400, 540), kWhite);
    EXPECT_EQ(image.pixel(1500, 540), kBlack);
}

// A slide can carry its picture as raw bytes, as base64 text or as an address. Each one is removed
// before the next is tried, so every stage depends on a single source. While a picture is there it
// is shown in place of the caption.
TEST(SlidePainter, SlidePictureFitsAndFallsBackToTextWhenItsAddressFails)
{
    SlideResources resources(test::synchronous());
    SlideComposition slide = lyrics(QStringLiteral("Caption"), solidStyle(kGreen));
    slide.viewMode = QStringLiteral("custom");
    slide.imageBytes = test::pngBytes(test::solidPicture(100, 100, kRed));
    slide.imageFit = QStringLiteral("contain");
    QImage image = paintOnto(slide, resources);
    EXPECT_TRUE(near(image.pixel(960, 540), kRed));
    // The square becomes 1080 x 1080 and spans columns 420 to 1500, so column 100 shows the green
    // background.
    EXPECT_TRUE(near(image.pixel(100, 540), kGreen)) << "contained square leaves the sides";

    slide.imageBytes.clear();
    slide.imageBytesBase64 =
        QString::fromLatin1(test::pngBytes(test::solidPicture(100, 100, kBlue)).toBase64());
    image = paintOnto(slide, resources);
    EXPECT_TRUE(near(image.pixel(960, 540), kBlue));

    slide.imageBytesBase64.reset();
    slide.imageUrl = QStringLiteral("ftp://pictures.example/a.png");
    const QImage failed = paintOnto(slide, resources);
    // Placed with the third argument that the painter must match for a caption standing in for a
    // picture; the drawn letters are then compared with this rectangle.
    const SlideTextPlacement fallback = placeSlideText(slide, kWide, 32.0);
    const QRect ink = inkRect(failed, [](QRgb c) { return test::grey(c) > 200; });
    // Checked first because an empty box could pass the test for lying inside the rectangle.
    EXPECT_FALSE(ink.isEmpty()) << "the caption is shown instead";
    EXPECT_TRUE(fallback.rect.adjusted(-1, -1, 1, 1).contains(QRectF(ink)));
}

TEST(SlidePainter, AbsurdSizesFromAServiceFileStillDraw)
{
    // Service files come from anyone: a huge text size or an element reaching far beyond the
    // slide must neither exhaust memory nor leave the slide undrawn.
    SlideResources resources(test::synchronous());
    SlideStyle style = solidStyle(0xFF102030u);
    style.fontSize = 1.0e6;
    const SlideComposition slide{
        .slideId = QStringLiteral("huge"),
        .viewMode = QStringLiteral("custom"),
        .slideStyle = style,
        .elements = std::vector<SlideElementData>{
            TextElementData{.id = QStringLiteral("t"),
                            .x = 1.0e9,
                            .y = -1.0e9,
                            .width = 1.0e12,
                            .height = 1.0,
                            .text = QStringLiteral("far away"),
                            .fontSize = 1.0e6},
            ImageElementData{.id = QStringLiteral("i"),
                             .x = -1.0e6,
                             .y = -1.0e6,
                             .width = 2.0e6,
                             .height = 2.0e6,
                             .imagePath = test::dataUrl(test::solidPicture(64, 64, kRed)),
                             .borderRadius = 1.0e6}}};
    const QImage image = paintOnto(slide, resources);
    EXPECT_TRUE(near(image.pixel(960, 540), kRed));
    SlideComposition text = lyrics(QStringLiteral("Huge"), style);
    // The exact background colour in the corner shows that the slide was painted at all and that
    // the huge letters did not flood it.
    EXPECT_EQ(paintOnto(text, resources).pixel(2, 2), 0xFF102030u);
}

// Walks through the choice of picture fit by changing one record step by step. A sheet page takes
// the fit of the sheet style, other slides take the one for backgrounds in the service style, and
// "fill" is used when that is empty.
TEST(SlideCompositions, FromACompiledSlide)
{
    SlideStyle service;
    service.bgImageFit = QStringLiteral("contain");
    const SheetMusicStyle sheet{.objectFit = QStringLiteral("fitWidth")};
    CompiledSlide compiled{.uniqueId = QStringLiteral("hymn_1_img_1"),
                           .label = QStringLiteral("Verse 1"),
                           .text = QStringLiteral("text"),
                           .imageBytes = QByteArray("png"),
                           .viewMode = QStringLiteral("images"),
                           .footerText = QStringLiteral("End of Verse 1"),
                           .brandingNoticeText = QStringLiteral("notice")};
    SlideComposition c = compositionFromCompiledSlide(compiled, service, sheet, true);
    EXPECT_EQ(c.slideId, compiled.uniqueId);
    EXPECT_EQ(c.imageFit, QStringLiteral("fitWidth"));
    EXPECT_EQ(c.slideStyle, service);
    EXPECT_EQ(c.sheetMusicStyle, sheet);
    EXPECT_TRUE(c.usePdfRenderer);
    EXPECT_EQ(c.brandingNoticeText, compiled.brandingNoticeText);
    EXPECT_FALSE(c.isBlack || c.isWhite);

    compiled.viewMode = QStringLiteral("lyrics");
    EXPECT_EQ(compositionFromCompiledSlide(compiled, service, sheet).imageFit, QStringLiteral("contain"));
    compiled.isTitle = true;
    EXPECT_EQ(compositionFromCompiledSlide(compiled, service, sheet).imageFit, QStringLiteral("fitWidth"))
        << "a title slide with a page picture takes the sheet's fit";
    // Without page bytes the title no longer counts as carrying a page, so the fit goes back to
    // the service style, which has just been emptied.
    compiled.imageBytes.clear();
    service.bgImageFit.clear();
    EXPECT_EQ(compositionFromCompiledSlide(compiled, service, sheet).imageFit, QStringLiteral("fill"));

    // Nothing else in the record says black, so isBlack must be worked out from the slide's own
    // style. That style also replaces the service style as a whole.
    compiled.slideStyle = resolveCompiledSlideStyle(std::nullopt, true);
    c = compositionFromCompiledSlide(compiled, service, sheet);
    EXPECT_TRUE(c.isBlack);
    EXPECT_EQ(c.slideStyle.bgHex, QStringLiteral("000000")) << "the slide's own style wins";
}

// Both records are smaller than a compiled slide, so the id is made from index and label, as in
// "3_Verse 2", and fields they do not have must stay unset instead of being filled with empty
// values.
TEST(SlideCompositions, FromTheSnapshotRecords)
{
    RemoteSlideData data{.index = 3,
                         .label = QStringLiteral("Verse 2"),
                         .content = QStringLiteral("words"),
                         .footerText = QStringLiteral("End of Verse 2"),
                         .backgroundColorHex = QStringLiteral("000000")};
    SlideComposition c = compositionFromSlideData(data);
    EXPECT_EQ(c.slideId, QStringLiteral("3_Verse 2"));
    EXPECT_EQ(c.text, QStringLiteral("words"));
    EXPECT_EQ(c.customBgColorHex, QStringLiteral("000000"));
    EXPECT_EQ(c.footerText, data.footerText);
    EXPECT_FALSE(c.brandingNoticeText);
    EXPECT_TRUE(c.pdfBytes.isEmpty());
    // The plain background colour was used only because no custom one was there. Once set, the
    // custom colour wins, and pure white also marks the slide as a white one.
    data.customBgColorHex = QStringLiteral("FFFFFF");
    EXPECT_EQ(compositionFromSlideData(data).customBgColorHex, QStringLiteral("FFFFFF"));
    EXPECT_TRUE(compositionFromSlideData(data).isWhite);

    const RemoteSlideSummary summary{.index = 4,
                                     .label = QStringLiteral("Blank"),
                                     .previewText = QStringLiteral("preview"),
                                     .isBlack = true};
    // A summary holds only a preview, which takes the place of the text. Its black mark is passed
    // on directly, without any colour to derive it from.
    c = compositionFromSlideSummary(summary);
    EXPECT_EQ(c.slideId, QStringLiteral("4_Blank"));
    EXPECT_EQ(c.text, QStringLiteral("preview"));
    EXPECT_TRUE(c.isBlack);
    EXPECT_FALSE(c.customBgColorHex);
    EXPECT_FALSE(c.footerText);
}

} // namespace
} // namespace vsp
