/*
 * Checks how colour texts become pixels, how gradient settings become Qt gradients and how a
 * picture is fitted into a box. Most tests run a table of inputs and expected results through one
 * function and name the failing input in the message. Gradients are mostly checked by their
 * geometry and stops; the sweep is painted into an image and judged by its pixels. The tests share
 * no state apart from a small helper that builds a red to blue gradient, so they can run in any
 * order.
 */
#include "render/ColorUtilities.h"

#include "LogCapture.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <gtest/gtest.h>

namespace vsp {
namespace {

TEST(ParseColorFromHex, ReadsSixAndEightDigitsAndFallsBack)
{
    struct Case {
        const char* text;
        QRgb expected;
    };
    const QRgb fallback = 0xFF123456u;
    // Spaces around the text and "#" signs are removed before the digits are counted. Six digits
    // get the alpha FF, so 1E1B4B becomes FF1E1B4B; eight are read as alpha, red, green, blue.
    // "-FFFFFFF" has eight characters and "12 456" six, so both have a valid length and must be
    // refused for their content.
    const Case cases[] = {
        {"1E1B4B", 0xFF1E1B4Bu},
        {"#1E1B4B", 0xFF1E1B4Bu},
        {"1e1b4b", 0xFF1E1B4Bu},
        {"  #1e1b4b  ", 0xFF1E1B4Bu},
        {"##1E1B4B", 0xFF1E1B4Bu}, // every "#" goes
        {"801E1B4B", 0x801E1B4Bu}, // alpha first
        {"#00FFFFFF", 0x00FFFFFFu},
        {"1E1B4", fallback}, // five digits
        {"", fallback},
        {"1E1B4B0", fallback},  // seven
        {"GGGGGG", fallback},   // right length, not hex
        {"-FFFFFFF", fallback}, // a sign is not a digit
        {"12 456", fallback},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseColorFromHex(QString::fromLatin1(c.text), fallback), c.expected) << c.text;
    }
    // Without a second argument the fallback is opaque white.
    EXPECT_EQ(parseColorFromHex(QStringLiteral("nothex")), kOpaqueWhite);
}

TEST(ParseColorFromHex, LogsOnlyUnreadableDigits)
{
    // The capture has to exist before the first call, since it is also used to show that the first
    // two calls log nothing.
    test::LogCapture capture(QStringLiteral("vsp.shared.color"));
    parseColorFromHex(QStringLiteral("12345"));
    parseColorFromHex(QString());
    EXPECT_TRUE(capture.records().empty());
    // Six characters remain without the "#", so the length is right and only the digits fail. That
    // is the case that gets logged, and the message quotes the text as it was passed in.
    parseColorFromHex(QStringLiteral("#XYZXYZ"));
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].level, log::Level::Fine);
    EXPECT_EQ(capture.records()[0].message,
              QStringLiteral("Failed to parse hex color \"#XYZXYZ\", using fallback"));
    EXPECT_TRUE(capture.records()[0].error.has_value());
}

GradientSettings twoStops(GradientType type)
{
    return {.type = type, .stops = {{QStringLiteral("FF0000"), 0.0}, {QStringLiteral("0000FF"), 1.0}}};
}

// The angle is measured clockwise from straight up. In this box the line ends at (sin a, -cos a)
// and starts at the opposite point, as y grows downwards: 90 degrees ends at (1, 0).
TEST(BuildGradient, LinearAngleRunsInsideTheBox)
{
    const QRectF unit(-1, -1, 2, 2); // box coordinates equal alignment fractions
    struct Case {
        double angle;
        QPointF start;
        QPointF end;
    };
    // Sine and cosine of 45 degrees, about 0.707. Reaching the corners would need 1, so the line
    // keeps its length of 2 at this angle too.
    const double s = std::sqrt(0.5);
    const Case cases[] = {
        {0, {0, 1}, {0, -1}},   // bottom to top
        {90, {-1, 0}, {1, 0}},  // left to right
        {180, {0, -1}, {0, 1}}, // top to bottom
        {270, {1, 0}, {-1, 0}}, // right to left
        {45, {-s, s}, {s, -s}}, // lower left towards upper right, not corner to corner
    };
    for (const Case& c : cases) {
        GradientSettings settings = twoStops(GradientType::linear);
        settings.angleDegrees = c.angle;
        const QGradient g = buildGradient(settings, unit);
        // The type is asserted before the cast, because the start and final stop are only
        // meaningful in a linear gradient.
        ASSERT_EQ(g.type(), QGradient::LinearGradient);
        const auto& linear = static_cast<const QLinearGradient&>(g);
        // A tolerance is needed because the cosine of 90 degrees, for one, is not exactly zero in
        // floating point.
        EXPECT_NEAR(linear.start().x(), c.start.x(), 1e-9) << c.angle;
        EXPECT_NEAR(linear.start().y(), c.start.y(), 1e-9) << c.angle;
        EXPECT_NEAR(linear.finalStop().x(), c.end.x(), 1e-9) << c.angle;
        EXPECT_NEAR(linear.finalStop().y(), c.end.y(), 1e-9) << c.angle;
        EXPECT_EQ(g.spread(), QGradient::PadSpread);
    }
}

// The position -0.5 is raised to 0. A QGradient keeps one colour per position, so two stops at
// exactly 1 would merge into one; the size of 4 and the small tolerance for the third stop allow
// it to sit just below 1.
TEST(BuildGradient, StopsAreClampedAndKeepTheirColours)
{
    GradientSettings settings{.stops = {{QStringLiteral("FF0000"), -0.5},
                                        {QStringLiteral("00FF00"), 0.5},
                                        {QStringLiteral("0000FF"), 1.4},
                                        {QStringLiteral("not a colour"), 1.0}}};
    const QGradientStops stops = buildGradient(settings, QRectF(0, 0, 100, 100)).stops();
    ASSERT_EQ(stops.size(), 4);
    EXPECT_DOUBLE_EQ(stops[0].first, 0.0);
    EXPECT_EQ(stops[0].second, QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(stops[1].first, 0.5);
    // 1.4 is painted at 1; the stop after it, also at 1, keeps its colour (white fallback).
    EXPECT_NEAR(stops[2].first, 1.0, 1e-5);
    EXPECT_EQ(stops[2].second, QColor(0, 0, 255));
    EXPECT_DOUBLE_EQ(stops[3].first, 1.0);
    EXPECT_EQ(stops[3].second, QColor(255, 255, 255));
}

TEST(BuildGradient, FromAStyleWithoutStoredStopsUsesStartAndEndColours)
{
    SlideStyle style;
    // With no stored stops the two hex fields supply the colours at 0 and 1.
    style.gradientStops.clear();
    style.gradientStartHex = QStringLiteral("112233");
    style.gradientEndHex = QStringLiteral("#445566");
    style.gradientAngle = 180;
    const QGradient g = buildGradientFromStyle(style, QRectF(0, 0, 200, 100));
    ASSERT_EQ(g.type(), QGradient::LinearGradient);
    // At 180 degrees the line runs down through the centre (100, 50) of the 200 by 100 box, from
    // its top edge to its bottom edge.
    EXPECT_EQ(static_cast<const QLinearGradient&>(g).start(), QPointF(100, 0));
    EXPECT_EQ(static_cast<const QLinearGradient&>(g).finalStop(), QPointF(100, 100));
    const QGradientStops stops = g.stops();
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(stops[0], QGradientStop(0.0, QColor(0x11, 0x22, 0x33)));
    EXPECT_EQ(stops[1], QGradientStop(1.0, QColor(0x44, 0x55, 0x66)));

    // The same style is reused, so only the type and the alignment differ from the linear case.
    style.gradientType = GradientType::radial;
    style.gradientRadialAlignment = QStringLiteral("bottomRight");
    const QGradient radial = buildGradientFromStyle(style, QRectF(0, 0, 200, 100));
    ASSERT_EQ(radial.type(), QGradient::RadialGradient);
    EXPECT_EQ(static_cast<const QRadialGradient&>(radial).center(), QPointF(200, 100));
}

TEST(BuildGradient, RadialIsCentredOnTheAlignedPointWithRadiusOfTheShorterSide)
{
    const QRectF box(0, 0, 200, 100);
    struct Case {
        const char* alignment;
        QPointF centre;
    };
    // The names are case sensitive: "TopLeft" is not recognised and falls back to the centre,
    // unlike the fit names further down.
    const Case cases[] = {{"center", {100, 50}},    {"topLeft", {0, 0}},         {"topRight", {200, 0}},
                          {"bottomLeft", {0, 100}}, {"bottomRight", {200, 100}}, {"TopLeft", {100, 50}}};
    for (const Case& c : cases) {
        GradientSettings settings = twoStops(GradientType::radial);
        settings.radialAlignment = QString::fromLatin1(c.alignment);
        const QGradient g = buildGradient(settings, box);
        ASSERT_EQ(g.type(), QGradient::RadialGradient);
        const auto& radial = static_cast<const QRadialGradient&>(g);
        EXPECT_EQ(radial.center(), c.centre) << c.alignment;
        // This is 0.85 times the shorter side of 100, and it does not depend on the alignment.
        EXPECT_DOUBLE_EQ(radial.radius(), 85.0);
        EXPECT_EQ(radial.focalPoint(), c.centre);
        EXPECT_DOUBLE_EQ(radial.focalRadius(), 0.0);
    }
}

// Qt's own conical gradient runs counter-clockwise, so passing the stops on unchanged would swap
// the colours above and below the centre.
TEST(BuildGradient, SweepTurnsClockwiseFromThreeOClock)
{
    // Red at 0, green at 0.25, blue at 0.5: clockwise on screen puts green below the centre.
    GradientSettings settings{.type = GradientType::sweep,
                              .stops = {{QStringLiteral("FF0000"), 0.0},
                                        {QStringLiteral("00FF00"), 0.25},
                                        {QStringLiteral("0000FF"), 0.5},
                                        {QStringLiteral("0000FF"), 1.0}}};
    // With an odd size, pixel 50 is exactly in the middle, so both samples lie straight below and
    // above the centre.
    QImage image(101, 101, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QBrush(buildGradient(settings, QRectF(0, 0, 101, 101))));
    // Painting has to be finished before the pixels are read.
    painter.end();
    const QColor below = image.pixelColor(50, 95);
    const QColor above = image.pixelColor(50, 5);
    // The limits of 200 and 60 leave room for blending, since colours change gradually between
    // stops.
    EXPECT_GT(below.green(), 200) << below.name().toStdString();
    EXPECT_LT(below.blue(), 60);
    EXPECT_LT(above.green(), 60) << above.name().toStdString(); // 0.75: blue
    EXPECT_GT(above.blue(), 200);
}

TEST(BoxFitNames, ParseCaseInsensitivelyWithFallback)
{
    struct Case {
        const char* name;
        BoxFit expected;
    };
    // An empty or unknown name gives the fallback passed in, here Contain. When none is passed it
    // is Cover, as the last check shows.
    const Case cases[] = {{"fill", BoxFit::Fill},           {"COVER", BoxFit::Cover},
                          {"contain", BoxFit::Contain},     {"fitWidth", BoxFit::FitWidth},
                          {"fitheight", BoxFit::FitHeight}, {"scaleDown", BoxFit::ScaleDown},
                          {"none", BoxFit::None},           {"", BoxFit::Contain},
                          {"stretch", BoxFit::Contain}};
    for (const Case& c : cases) {
        EXPECT_EQ(parseBoxFit(QString::fromLatin1(c.name), BoxFit::Contain), c.expected) << c.name;
    }
    EXPECT_EQ(parseBoxFit(QStringLiteral("bogus")), BoxFit::Cover);
}

// The source is the part of the picture that is used, the destination the place where it is
// painted. Contain scales by the smaller of 100/400 and 200/200, so the picture becomes 100 by 50
// at y = 20 + (200 - 50) / 2 = 95. Cover scales by the larger, 1, and cuts a strip 100 wide from x
// = (400 - 100) / 2 = 150. None gives the same result as Cover here only because the picture is as
// tall as the box.
TEST(BoxFitGeometry, PlacesAWidePictureInATallBox)
{
    const QSizeF picture(400, 200);
    const QRectF box(10, 20, 100, 200);
    struct Case {
        BoxFit fit;
        QRectF source;
        QRectF destination;
    };
    const Case cases[] = {
        {BoxFit::Fill, {0, 0, 400, 200}, {10, 20, 100, 200}},
        {BoxFit::Contain, {0, 0, 400, 200}, {10, 95, 100, 50}},
        {BoxFit::Cover, {150, 0, 100, 200}, {10, 20, 100, 200}},
        {BoxFit::FitWidth, {0, 0, 400, 200}, {10, 95, 100, 50}},
        {BoxFit::FitHeight, {150, 0, 100, 200}, {10, 20, 100, 200}},
        {BoxFit::ScaleDown, {0, 0, 400, 200}, {10, 95, 100, 50}},
        {BoxFit::None, {150, 0, 100, 200}, {10, 20, 100, 200}},
    };
    for (const Case& c : cases) {
        const FittedRects r = applyBoxFit(c.fit, picture, box);
        EXPECT_EQ(r.source, c.source) << int(c.fit);
        EXPECT_EQ(r.destination, c.destination) << int(c.fit);
    }
    // Never enlarged: a small picture stays at its size, centred.
    EXPECT_EQ(applyBoxFit(BoxFit::ScaleDown, QSizeF(20, 10), box).destination, QRectF(50, 115, 20, 10));
    // A picture without width has no usable scale, so both rectangles stay empty.
    EXPECT_EQ(applyBoxFit(BoxFit::Cover, QSizeF(0, 10), box), FittedRects{});
}

} // namespace
} // namespace vsp
