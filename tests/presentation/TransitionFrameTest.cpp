/*
 * Paints transitions between two slide pictures into off-screen images and checks the pixels at
 * chosen progress values. Most tests go through frame(), which starts from a green canvas so that
 * an unpainted spot stays green, and read the result with at() for one point or shareOf() for the
 * whole image. settingsOf() builds the settings, with defaults for whatever a transition type does
 * not use. Later tests call paintTransitionFrame() directly because they need their own painter,
 * box, pixel ratio or clip cache. The easing curve is checked apart from the painting, against a
 * solver written here.
 */
#include "presentation/TransitionFrame.h"

#include "PresentationTestSupport.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::near;
using test::shareOf;
using test::solidImage;

/// cubic-bezier(0.645, 0.045, 0.355, 1) solved for y at x by bisection, independent of Qt.
double referenceEase(double x)
{
    // One coordinate of the curve at parameter s, with a and b as the two inner control values.
    // The ends are fixed at 0 and 1, so the term for the start point drops out and the one for the
    // end point is just s cubed.
    auto bezier = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    double lo = 0;
    double hi = 1;
    // Halving works because x only grows with s when both control values lie between 0 and 1.
    // Sixty rounds shrink the interval to about 2^-60, far below the tolerance used by the test.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(0.645, 0.355, mid) < x ? lo : hi) = mid;
    }
    // The parameter found from the x coordinate is put into the y coordinate, which has its own
    // control values.
    return bezier(0.045, 1.0, (lo + hi) / 2);
}

TEST(TransitionEasing, FollowsTheCubicBezierCurve)
{
    // The ends are compared exactly, so the first and last frame get no rounding residue. Progress
    // outside 0 to 1 is clamped: -0.3 gives 0 and 1.7 gives 1.
    EXPECT_EQ(easeTransitionProgress(0.0), 0.0);
    EXPECT_EQ(easeTransitionProgress(1.0), 1.0);
    EXPECT_EQ(easeTransitionProgress(-0.3), 0.0);
    EXPECT_EQ(easeTransitionProgress(1.7), 1.0);
    double previous = 0.0;
    for (double x = 0.05; x < 1.0; x += 0.05) {
        SCOPED_TRACE(x);
        const double eased = easeTransitionProgress(x);
        EXPECT_NEAR(eased, referenceEase(x), 2e-3);
        // Each sample is compared with the one before, so the curve may not step back even by less
        // than the tolerance above.
        EXPECT_GE(eased, previous);
        previous = eased;
    }
    // Not Qt's InOutCubic (x = 0.3 gives 0.108 there).
    EXPECT_GT(
        std::abs(easeTransitionProgress(0.3) - QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(0.3)),
        0.01);
}

// The slides use one channel each, red and blue, and neither uses green. A mix can therefore be
// read off per channel, and leftover canvas is not mistaken for a slide.
const QColor oldColour(200, 0, 0);
const QColor newColour(0, 0, 200);
const QSize frameSize(192, 108);

// Renders one frame at progress t. The pictures have the size of the box, so no scaling blurs
// their colours.
QImage frame(const TransitionFrameSettings& settings, double t, QSize size = frameSize)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::green);
    QPainter painter(&out);
    paintTransitionFrame(painter, QRectF(QPointF(0, 0), size), SlidePicture(solidImage(size, oldColour)),
                         SlidePicture(solidImage(size, newColour)), settings, t);
    return out;
}

// Reads a pixel by fractions of the image. Scaling by width - 1 keeps 1.0 on the last pixel: with
// 192 columns, 0.5 reads column 95 and 1.0 reads column 191.
QColor at(const QImage& image, double fx, double fy)
{
    return image.pixelColor(static_cast<int>(fx * (image.width() - 1)),
                            static_cast<int>(fy * (image.height() - 1)));
}

// Settings not named here, such as transitionThroughBlack, keep their own defaults, and a test
// that needs them sets them afterwards.
TransitionFrameSettings settingsOf(const char* type, const char* direction = "left",
                                   const char* orientation = "horizontal", const char* inOut = "out")
{
    return {.transitionType = type,
            .transitionDirection = direction,
            .transitionOrientation = orientation,
            .transitionInOut = inOut};
}

TEST(TransitionFrame, EveryTransitionStartsOnTheOldSlideAndEndsOnTheNew)
{
    // "spin" is in the list as a type the engine does not know; it takes the cross-fade fallback
    // and has to obey the same start and end rules.
    const char* types[] = {"fade",    "push",   "wipe",    "split", "zoom",  "dissolve",  "blinds",
                           "checker", "circle", "diamond", "plus",  "wedge", "newsflash", "spin"};
    for (const char* type : types) {
        SCOPED_TRACE(type);
        const QImage start = frame(settingsOf(type), 0.0);
        // A share of exactly 1.0 means that not one pixel may show the new slide yet.
        EXPECT_EQ(shareOf(start, oldColour), 1.0);
        const QImage end = frame(settingsOf(type), 1.0);
        const QString t = QString::fromLatin1(type);
        if (t == "diamond" || t == "plus") {
            // Their corners stay old until the engine goes idle.
            EXPECT_TRUE(near(at(end, 0, 0), oldColour));
            EXPECT_TRUE(near(at(end, 0.5, 0.5), newColour));
            // A diamond whose points touch the middles of the box edges covers only half the box,
            // so a share above 0.6 asks for a shape that has grown past the edges while the
            // corners are still old.
            EXPECT_GT(shareOf(end, newColour), 0.6);
        } else {
            EXPECT_EQ(shareOf(end, newColour), 1.0);
        }
        const QImage middle = frame(settingsOf(type), 0.5);
        EXPECT_EQ(shareOf(middle, Qt::green), 0.0) << "the frame covers its box";
        // Halfway, neither slide may fill the frame alone: the transition has begun but is not
        // over. Blended pixels count for neither.
        EXPECT_LT(shareOf(middle, oldColour), 1.0);
        EXPECT_LT(shareOf(middle, newColour), 1.0);
    }
    // "cut" and "none" show the new slide from the first frame.
    for (const char* type : {"cut", "none", " NONE "}) {
        // " NONE " checks that case and surrounding spaces are ignored. Taken as an unknown type
        // it would cross-fade and still show the old slide at t = 0.
        SCOPED_TRACE(type);
        for (double t : {0.0, 0.5, 1.0}) {
            EXPECT_EQ(shareOf(frame(settingsOf(type), t), newColour), 1.0);
        }
    }
}

// One row of the table below: the settings to paint with, and a few spots that tell this variant
// from its siblings.
struct MiddleCase {
    const char* name;
    TransitionFrameSettings settings;
    // Points (as fractions of the box) and the colour expected there at t = 0.5.
    std::vector<std::tuple<double, double, QColor>> points;
};

TEST(TransitionFrame, MiddleFramesPlaceTheSlidesAsTheirTypeSays)
{
    // Half of each slide: 200 * 0.5 in red from the old one and the same in blue from the new one.
    const QColor blend(100, 0, 100);
    // Direction does not mean the same for each type. For push it is the way the slides move, so
    // "left" brings the new slide in from the right. For wipe, "left" and "right" name the edge
    // where the new slide starts, while "up" and "down" name the way it grows, so "up" starts at
    // the bottom. The points keep clear of the dividing line at the middle.
    const MiddleCase cases[] = {
        {"push left: old leaves left, new comes from the right",
         settingsOf("push", "left"),
         {{0.2, 0.5, oldColour}, {0.8, 0.5, newColour}}},
        {"push right", settingsOf("push", "right"), {{0.2, 0.5, newColour}, {0.8, 0.5, oldColour}}},
        {"push up: new comes from below",
         settingsOf("push", "up"),
         {{0.5, 0.2, oldColour}, {0.5, 0.8, newColour}}},
        {"push down", settingsOf("push", "down"), {{0.5, 0.2, newColour}, {0.5, 0.8, oldColour}}},
        {"wipe left grows from the left edge",
         settingsOf("wipe", "left"),
         {{0.2, 0.5, newColour}, {0.8, 0.5, oldColour}}},
        {"wipe right", settingsOf("wipe", "right"), {{0.2, 0.5, oldColour}, {0.8, 0.5, newColour}}},
        {"wipe up grows from the bottom",
         settingsOf("wipe", "up"),
         {{0.5, 0.2, oldColour}, {0.5, 0.8, newColour}}},
        {"wipe down", settingsOf("wipe", "down"), {{0.5, 0.2, newColour}, {0.5, 0.8, oldColour}}},
        {"split horizontal out",
         settingsOf("split", "left", "horizontal", "out"),
         {{0.5, 0.5, newColour}, {0.1, 0.5, oldColour}}},
        {"split vertical in",
         settingsOf("split", "left", "vertical", "in"),
         {{0.5, 0.1, newColour}, {0.5, 0.5, oldColour}}},
        {"circle", settingsOf("circle"), {{0.5, 0.5, newColour}, {0.0, 0.0, oldColour}}},
        {"wedge", settingsOf("wedge"), {{0.75, 0.25, newColour}, {0.25, 0.25, oldColour}}},
        {"fade blends", settingsOf("fade"), {{0.5, 0.5, blend}, {0.0, 0.0, blend}}},
        {"unknown types cross-fade", settingsOf("spin"), {{0.5, 0.5, blend}}},
        {"zoom out is faded and covers the box",
         settingsOf("zoom", "left", "horizontal", "out"),
         {{0.0, 0.0, blend}, {0.5, 0.5, blend}}},
        {"zoom in grows from the centre",
         settingsOf("zoom", "left", "horizontal", "in"),
         {{0.5, 0.5, blend}, {0.05, 0.05, oldColour}}},
        {"newsflash is small and faded",
         settingsOf("newsflash"),
         {{0.5, 0.5, blend}, {0.05, 0.05, oldColour}}},
    };
    for (const MiddleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = frame(c.settings, 0.5);
        for (const auto& [x, y, colour] : c.points) {
            EXPECT_TRUE(near(at(image, x, y), colour, 4))
                << "at " << x << "," << y << " got " << at(image, x, y).name().toStdString();
        }
    }
}

TEST(TransitionFrame, ThroughBlackPassesThroughBlack)
{
    TransitionFrameSettings fade = settingsOf("fade");
    fade.transitionThroughBlack = true;
    // Black is reached at t = 0.5, so at 0.25 the old slide has half its strength, 200 * 0.5 =
    // 100. Progress is used as given: eased first, 0.25 would become about 0.09 and leave red near
    // 165.
    EXPECT_TRUE(near(at(frame(fade, 0.25), 0.5, 0.5), QColor(100, 0, 0), 4));
    EXPECT_EQ(shareOf(frame(fade, 0.5), Qt::black), 1.0);
    EXPECT_TRUE(near(at(frame(fade, 0.75), 0.5, 0.5), QColor(0, 0, 100), 4));
    TransitionFrameSettings cut = settingsOf("cut");
    cut.transitionThroughBlack = true;
    // A cut through black does not blend: the old slide is already gone at 0.3, and the new one
    // stands complete at 0.6.
    EXPECT_EQ(shareOf(frame(cut, 0.3), Qt::black), 1.0);
    EXPECT_EQ(shareOf(frame(cut, 0.6), newColour), 1.0);
}

TEST(TransitionFrame, DrawsOnlyInsideItsBoxAndLeavesThePainterAsFound)
{
    QImage out(QSize(300, 200), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::green);
    const QRectF box(50, 40, 192, 108);
    QPainter painter(&out);
    painter.setOpacity(1.0);
    const QTransform before = painter.transform();
    // One painter serves all four types, so state left behind by one would reach the next and the
    // checks after the loop. Push needs the clip to the box: halfway, the old slide is shifted
    // left by 96 and would otherwise start at x = -46.
    for (const char* type : {"push", "circle", "newsflash", "zoom"}) {
        paintTransitionFrame(painter, box, SlidePicture(solidImage(frameSize, oldColour)),
                             SlidePicture(solidImage(frameSize, newColour)), settingsOf(type), 0.5);
    }
    EXPECT_EQ(painter.transform(), before);
    EXPECT_FALSE(painter.hasClipping());
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
    painter.end();
    // The box covers columns 50 to 241 and rows 40 to 147, so these four pixels lie directly
    // outside its left, right, top and bottom edge. The last check reads the centre, (50 + 96, 40
    // + 54), to prove that something was painted.
    EXPECT_EQ(out.pixelColor(49, 90), QColor(Qt::green));
    EXPECT_EQ(out.pixelColor(242, 90), QColor(Qt::green));
    EXPECT_EQ(out.pixelColor(100, 39), QColor(Qt::green));
    EXPECT_EQ(out.pixelColor(100, 148), QColor(Qt::green));
    EXPECT_FALSE(near(out.pixelColor(146, 94), Qt::green));
}

TEST(TransitionFrame, PaintedSlidesFadeAsOneLayer)
{
    // Two overlapping squares: without a layer the overlap would be more opaque than the rest.
    const SlidePicture painted([](QPainter& p, const QSizeF& size) {
        p.fillRect(QRectF(0, 0, size.width() * 0.6, size.height()), newColour);
        p.fillRect(QRectF(size.width() * 0.4, 0, size.width() * 0.6, size.height()), newColour);
    });
    QImage out(frameSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    paintTransitionFrame(painter, QRectF(QPointF(0, 0), frameSize),
                         SlidePicture(solidImage(frameSize, oldColour)), painted, settingsOf("fade"), 0.5);
    painter.end();
    // The middle lies where the squares overlap, from 0.4 to 0.6 of the width, and 0.1 lies under
    // one square only. Faded one by one at half opacity, the overlap would be three quarters new,
    // (50, 0, 150), instead of (100, 0, 100).
    EXPECT_TRUE(near(at(out, 0.5, 0.5), at(out, 0.1, 0.5), 1));
    EXPECT_TRUE(near(at(out, 0.5, 0.5), QColor(100, 0, 100), 4));
}

/// A picture whose colour changes across it, so that a misplaced copy shows.
QImage gradientImage(QSize size, QColor from, QColor to)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // Runs from corner to corner, so a shift along either axis changes the colour at a pixel.
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    p.fillRect(image.rect(), gradient);
    return image;
}

/// The same picture drawn by a function: the engine then has to clip it the plain way.
SlidePicture paintedFrom(const QImage& image)
{
    // The function holds its own QImage, so the picture stays valid after the caller's argument is
    // gone.
    return SlidePicture(
        [image](QPainter& p, const QSizeF& size) { p.drawImage(QRectF(QPointF(0, 0), size), image); });
}

TEST(TransitionFrame, FastRevealsMatchAntiAliasedClipping)
{
    // Pixels are counted on the device, while the box is in logical units; ratio converts between
    // them.
    struct Target {
        const char* name;
        QSize pixels;
        double ratio;
        QRectF box;
    };
    // The odd box size puts shape edges between pixels: half of 213 is 106.5. In the dense case
    // the offset 5.5 still falls on a whole device pixel, 11.
    const Target targets[] = {
        {"plain", {250, 150}, 1.0, {10, 10, 213, 121}},
        {"high density", {500, 300}, 2.0, {5.5, 7, 213, 121}},
    };
    for (const Target& target : targets) {
        // Gives one picture pixel per device pixel, 426 x 242 in the dense case, so scaling adds
        // no differences of its own.
        const QSize picturePixels = (target.box.size() * target.ratio).toSize();
        const QImage a = gradientImage(picturePixels, QColor(200, 30, 30), QColor(30, 200, 30));
        const QImage b = gradientImage(picturePixels, QColor(30, 30, 220), QColor(240, 240, 40));
        for (const char* type : {"split", "blinds", "checker", "circle", "diamond", "plus", "wedge"}) {
            for (const char* orientation : {"horizontal", "vertical"}) {
                for (double t : {0.0, 0.013, 0.37, 0.5, 0.81, 1.0}) {
                    SCOPED_TRACE(std::string(target.name) + " " + type + " " + orientation + " " +
                                 std::to_string(t));
                    const TransitionFrameSettings settings = settingsOf(type, "left", orientation, "in");
                    auto render = [&](const SlidePicture& from, const SlidePicture& to) {
                        QImage out(target.pixels, QImage::Format_ARGB32_Premultiplied);
                        // Set before the painter opens, so that the box can be given in logical
                        // units for both targets.
                        out.setDevicePixelRatio(target.ratio);
                        out.fill(Qt::green);
                        QPainter painter(&out);
                        paintTransitionFrame(painter, target.box, from, to, settings, t);
                        return out;
                    };
                    // Both renders share settings, box and progress. They differ only in the kind
                    // of picture, which decides how the engine clips.
                    const QImage fast = render(SlidePicture(a), SlidePicture(b));
                    const QImage clipped = render(paintedFrom(a), paintedFrom(b));
                    int worst = 0;
                    int differing = 0;
                    for (int y = 0; y < fast.height(); ++y) {
                        for (int x = 0; x < fast.width(); ++x) {
                            const QColor f = fast.pixelColor(x, y);
                            const QColor c = clipped.pixelColor(x, y);
                            const int diff =
                                std::max({std::abs(f.red() - c.red()), std::abs(f.green() - c.green()),
                                          std::abs(f.blue() - c.blue())});
                            worst = std::max(worst, diff);
                            // A difference of up to 6 in a channel passes as rounding. Of the
                            // pixels beyond that, one in 200 is tolerated: 187 of the 37500 in the
                            // plain target.
                            differing += diff > 6 ? 1 : 0;
                        }
                    }
                    // Nothing may be misplaced; edge pixels may differ by a rounding of their
                    // coverage. Shapes smaller than a pixel (checker cells at the start) are not
                    // compared pixel by pixel: there Qt's rasterizer is coarser than the exact
                    // coverage of the fast path.
                    EXPECT_LE(differing, fast.width() * fast.height() / 200);
                    // Leaves 0.0 and 0.013 out of the limit on the worst pixel; the limit on the
                    // number of differing pixels still holds for them.
                    if (t >= 0.1) {
                        EXPECT_LE(worst, 32);
                    }
                }
            }
        }
    }
}

TEST(TransitionFrame, ClipShapeIsComputedOncePerProgress)
{
    TransitionClipCache cache;
    QImage out(frameSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    const SlidePicture a(solidImage(frameSize, oldColour));
    const SlidePicture b(solidImage(frameSize, newColour));
    const QRectF box(QPointF(0, 0), frameSize);
    // The second, identical call has to reuse the shape, so the count stays at 1.
    paintTransitionFrame(painter, box, a, b, settingsOf("checker"), 0.4, &cache);
    paintTransitionFrame(painter, box, a, b, settingsOf("checker"), 0.4, &cache);
    EXPECT_EQ(cache.computeCount(), 1);
    // From here each step changes one thing against the call before: progress, then type, then
    // box. Each must cause one new computation, or a stale shape would be painted.
    paintTransitionFrame(painter, box, a, b, settingsOf("checker"), 0.5, &cache);
    EXPECT_EQ(cache.computeCount(), 2);
    paintTransitionFrame(painter, box, a, b, settingsOf("circle"), 0.5, &cache);
    EXPECT_EQ(cache.computeCount(), 3);
    paintTransitionFrame(painter, QRectF(0, 0, 100, 50), a, b, settingsOf("circle"), 0.5, &cache);
    EXPECT_EQ(cache.computeCount(), 4);
}

} // namespace
} // namespace vsp
