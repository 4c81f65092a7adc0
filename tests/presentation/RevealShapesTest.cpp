/*
 * Checks the clip shapes that uncover a box step by step: a clipper is built with a progress, and
 * getClip turns the box size into a rectangle or a painter path. The tests look at these shapes
 * from four sides: exact wipe rectangles, the covered share of the box, single points with known
 * answers, and whether a changed clipper asks for a new clip. One table of path shapes feeds both
 * share tests, so a row added there is checked at the ends of the progress range and for steady
 * growth in between.
 */
#include "presentation/RevealShapes.h"

#include "PresentationTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::coverage;

// The box must stay above w and h, which are computed from it in order of declaration. Its sides
// differ, so a shape that mixed up width and height would miss the expected values.
const QSizeF box(1920, 1080);
const double w = box.width();
const double h = box.height();

struct WipeCase {
    const char* direction;
    // Fraction of the reveal. Some rows go below 0 and above 1, because the clipper has to clamp.
    double progress;
    QRectF expected;
};

TEST(RevealShapes, WipeGrowsFromTheNamedEdge)
{
    // At 0.25 "right" must start at x = 1440 and be 480 wide, and "up" must start at y = 810 and
    // be 270 high. "up" and "down" name the way the edge moves: up grows from the bottom, down
    // from the top. Spaces around the name and its case are ignored, an unknown name acts as
    // "left", and progress is clamped: -0.5 gives a rectangle of no width, 1.5 the whole box.
    const WipeCase cases[] = {
        {"left", 0.25, QRectF(0, 0, 0.25 * w, h)},
        {"right", 0.25, QRectF(0.75 * w, 0, 0.25 * w, h)},
        {"up", 0.25, QRectF(0, 0.75 * h, w, 0.25 * h)},
        {"down", 0.25, QRectF(0, 0, w, 0.25 * h)},
        {" Right ", 0.5, QRectF(0.5 * w, 0, 0.5 * w, h)},
        {"sideways", 0.5, QRectF(0, 0, 0.5 * w, h)},
        {"left", -0.5, QRectF(0, 0, 0, h)},
        {"down", 1.5, QRectF(0, 0, w, h)},
    };
    for (const WipeCase& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + " " + std::to_string(c.progress));
        EXPECT_EQ(
            WipeClipper({.progress = c.progress, .direction = QString::fromLatin1(c.direction)}).getClip(box),
            c.expected);
    }
}

struct ShapeCase {
    const char* name;
    // Puts the differing clipper types behind one signature. The rows build a new clipper on every
    // call, so no state passes from one progress to the next.
    std::function<QPainterPath(double)> shape;
    // Share of the box, from 0 to 1, that is covered at progress 1.
    double coverageAtOne;
};

// Wipe has no row because its getClip yields a rectangle, not a path; its path form is checked
// separately below. For the plus the expected share works out as 1 - 4 * 0.275 * 0.275 = 0.6975.
const ShapeCase pathShapes[] = {
    {"split horizontal out",
     [](double p) {
         return SplitClipper{p, "horizontal", "out"}.getClip(box);
     },
     1.0},
    {"split horizontal in",
     [](double p) {
         return SplitClipper{p, "horizontal", "in"}.getClip(box);
     },
     1.0},
    {"split vertical out",
     [](double p) {
         return SplitClipper{p, "vertical", "out"}.getClip(box);
     },
     1.0},
    {"split vertical in",
     [](double p) {
         return SplitClipper{p, "vertical", "in"}.getClip(box);
     },
     1.0},
    {"blinds horizontal",
     [](double p) {
         return BlindsClipper{p, "horizontal", 8}.getClip(box);
     },
     1.0},
    {"blinds vertical",
     [](double p) {
         return BlindsClipper{p, "vertical", 8}.getClip(box);
     },
     1.0},
    {"checker",
     [](double p) {
         return CheckerClipper{p, 8, 6}.getClip(box);
     },
     1.0},
    {"circle", [](double p) { return CircleRevealClipper{p}.getClip(box); }, 1.0},
    // The diamond leaves four corner triangles with legs w/4 and h/4: 1/8 of the box.
    {"diamond", [](double p) { return DiamondRevealClipper{p}.getClip(box); }, 0.875},
    // The plus leaves four corner rectangles of 0.275 w by 0.275 h.
    {"plus", [](double p) { return PlusRevealClipper{p}.getClip(box); }, 1.0 - 4 * 0.275 * 0.275},
    {"wedge", [](double p) { return WedgeRevealClipper{p}.getClip(box); }, 1.0},
};

TEST(RevealShapes, EmptyAtZeroAndCoverAtOneExceptDiamondAndPlusCorners)
{
    for (const ShapeCase& c : pathShapes) {
        SCOPED_TRACE(c.name);
        // Zero is compared exactly, since not even a sliver may show before the reveal starts.
        // Progress -1 and 2 must give the same shares as 0 and 1, which holds only while the
        // clippers clamp.
        EXPECT_EQ(coverage(c.shape(0.0), box), 0.0);
        EXPECT_EQ(coverage(c.shape(-1.0), box), 0.0);
        EXPECT_NEAR(coverage(c.shape(1.0), box), c.coverageAtOne, 0.01);
        EXPECT_NEAR(coverage(c.shape(2.0), box), c.coverageAtOne, 0.01);
    }
    // The path form of the wipe has to be exact at both ends, with no tolerance even for the full
    // box.
    EXPECT_EQ(coverage(WipeClipper{0.0, "left"}.getClipPath(box), box), 0.0);
    EXPECT_EQ(coverage(WipeClipper{1.0, "up"}.getClipPath(box), box), 1.0);
}

struct PointCase {
    const char* name;
    // Built while the table is filled, so each row already carries its finished clip.
    QPainterPath path;
    QPointF point;
    bool inside;
};

TEST(RevealShapes, WorkedPointsInsideAndOutside)
{
    // One checker cell is 240 by 180, which puts the centre of the bottom-right cell at (1800,
    // 990).
    const double cw = w / 8;
    const double ch = h / 6;
    // The points sit close to the expected edges. Split "out" at 0.5 opens x from 480 to 1440, so
    // 576 is inside and 384 outside. Band 3 of the blinds runs from y = 405 to 540 and is filled
    // down to 472.5, so 415 is inside and 530 outside. The last wedge point lies 5 left of twelve
    // o'clock, at about 0.9985 of a turn, which a hand at 0.998 has not reached.
    const PointCase cases[] = {
        // Split at half way: the opening band is the middle half, the closing bands the outer quarters.
        {"split h out: centre band",
         SplitClipper{0.5, "horizontal", "out"}.getClip(box),
         {0.3 * w, h / 2},
         true},
        {"split h out: outside band",
         SplitClipper{0.5, "horizontal", "out"}.getClip(box),
         {0.2 * w, h / 2},
         false},
        {"split h in: left edge", SplitClipper{0.5, "horizontal", "in"}.getClip(box), {0.1 * w, h / 2}, true},
        {"split h in: right edge",
         SplitClipper{0.5, "horizontal", "in"}.getClip(box),
         {0.9 * w, h / 2},
         true},
        {"split h in: centre", SplitClipper{0.5, "horizontal", "in"}.getClip(box), {0.5 * w, h / 2}, false},
        {"split v out: centre band",
         SplitClipper{0.5, "vertical", "out"}.getClip(box),
         {w / 2, 0.3 * h},
         true},
        {"split v out: top", SplitClipper{0.5, "vertical", "out"}.getClip(box), {w / 2, 0.1 * h}, false},
        {"split v in: top", SplitClipper{0.5, "vertical", "in"}.getClip(box), {w / 2, 0.1 * h}, true},
        {"split v in: centre", SplitClipper{0.5, "VERTICAL", "In"}.getClip(box), {w / 2, 0.5 * h}, false},
        // Blinds: each of the 8 bands grows from its own top (or left) edge.
        {"blinds h: top of band 3",
         BlindsClipper{0.5, "horizontal", 8}.getClip(box),
         {w / 2, 3 * h / 8 + 10},
         true},
        {"blinds h: bottom of band 3",
         BlindsClipper{0.5, "horizontal", 8}.getClip(box),
         {w / 2, 4 * h / 8 - 10},
         false},
        {"blinds v: left of strip 5",
         BlindsClipper{0.5, "vertical", 8}.getClip(box),
         {5 * w / 8 + 10, h / 2},
         true},
        {"blinds v: right of strip 5",
         BlindsClipper{0.5, "vertical", 8}.getClip(box),
         {6 * w / 8 - 10, h / 2},
         false},
        // Checker: the top-left cell is full at 0.625 and not before; the bottom-right cell starts
        // after 0.321 and is full at 0.946.
        {"checker top-left corner at 0.625", CheckerClipper{0.625, 8, 6}.getClip(box), {1, 1}, true},
        {"checker top-left corner at 0.6", CheckerClipper{0.6, 8, 6}.getClip(box), {1, 1}, false},
        {"checker bottom-right centre at 0.32",
         CheckerClipper{0.32, 8, 6}.getClip(box),
         {7.5 * cw, 5.5 * ch},
         false},
        {"checker bottom-right centre at 0.33",
         CheckerClipper{0.33, 8, 6}.getClip(box),
         {7.5 * cw, 5.5 * ch},
         true},
        {"checker bottom-right corner at 0.94",
         CheckerClipper{0.94, 8, 6}.getClip(box),
         {w - 1, h - 1},
         false},
        {"checker bottom-right corner at 0.95",
         CheckerClipper{0.95, 8, 6}.getClip(box),
         {w - 1, h - 1},
         true},
        // Circle: radius p times half the diagonal (550.7 at half way).
        {"circle at 0.5, radius 540", CircleRevealClipper{0.5}.getClip(box), {w / 2 + 540, h / 2}, true},
        {"circle at 0.5, radius 560", CircleRevealClipper{0.5}.getClip(box), {w / 2 + 560, h / 2}, false},
        {"circle at 1 reaches the corner", CircleRevealClipper{1.0}.getClip(box), {2, 2}, true},
        // Diamond at 1: the edge from the top tip (w/2, -h/4) to the left tip (-w/4, h/2) crosses
        // y = 50 at x = 391.
        {"diamond corner", DiamondRevealClipper{1.0}.getClip(box), {300, 50}, false},
        {"diamond beside the corner", DiamondRevealClipper{1.0}.getClip(box), {480, 50}, true},
        // Plus: the overlap of the two bars stays inside (winding fill), the corners outside.
        {"plus centre", PlusRevealClipper{0.5}.getClip(box), {w / 2, h / 2}, true},
        {"plus arm", PlusRevealClipper{1.0}.getClip(box), {w / 2, 5}, true},
        {"plus corner", PlusRevealClipper{1.0}.getClip(box), {0.25 * w, 0.25 * h}, false},
        // Wedge: a clock hand from twelve; a quarter covers the upper right quarter.
        {"wedge quarter: upper right", WedgeRevealClipper{0.25}.getClip(box), {0.75 * w, 0.25 * h}, true},
        {"wedge quarter: upper left", WedgeRevealClipper{0.25}.getClip(box), {0.25 * w, 0.25 * h}, false},
        {"wedge quarter: lower right", WedgeRevealClipper{0.25}.getClip(box), {0.75 * w, 0.75 * h}, false},
        {"wedge just short of 0.999", WedgeRevealClipper{0.998}.getClip(box), {w / 2 - 5, 2}, false},
        {"wedge from 0.999 the whole box", WedgeRevealClipper{0.999}.getClip(box), {w / 2 - 5, 2}, true},
    };
    for (const PointCase& c : cases) {
        // QPainterPath::contains follows the fill rule of the path: with odd-even filling the
        // overlap of the two plus bars would count as outside and the "plus centre" row would
        // fail.
        EXPECT_EQ(c.path.contains(c.point), c.inside) << c.name;
    }
}

TEST(RevealShapes, CoverageGrowsWithProgress)
{
    EXPECT_NEAR(coverage(WedgeRevealClipper{0.25}.getClip(box), box), 0.25, 0.01);
    EXPECT_NEAR(coverage(WedgeRevealClipper{0.5}.getClip(box), box), 0.5, 0.01);
    // Half the progress uncovers half the area: the two outer bands of 480 make 960 of 1920, and
    // so do the eight blind strips of 120 on the next line.
    EXPECT_NEAR(coverage(SplitClipper{0.5, "horizontal", "in"}.getClip(box), box), 0.5, 0.01);
    EXPECT_NEAR(coverage(BlindsClipper{0.5, "vertical", 8}.getClip(box), box), 0.5, 0.01);
    for (const ShapeCase& c : pathShapes) {
        SCOPED_TRACE(c.name);
        double previous = 0.0;
        // Ten steps from 0.1 to 1. The slack in the bound keeps the last step in the loop
        // whichever way the repeated additions round.
        for (double p = 0.1; p <= 1.0001; p += 0.1) {
            const double now = coverage(c.shape(p), box);
            // Equal shares pass too; only shrinking is an error, and 1e-9 absorbs rounding noise.
            EXPECT_GE(now, previous - 1e-9);
            previous = now;
        }
    }
}

TEST(RevealShapes, ReclipOnlyWhenProgressOrWipeDirectionChanges)
{
    // The extra parentheses are needed because the preprocessor would otherwise take the comma
    // inside the braces as a separator between macro arguments.
    EXPECT_FALSE((WipeClipper{0.5, "left"}.shouldReclip(WipeClipper{0.5, "left"})));
    EXPECT_TRUE((WipeClipper{0.5, "left"}.shouldReclip(WipeClipper{0.5, "right"})));
    EXPECT_TRUE((WipeClipper{0.6, "left"}.shouldReclip(WipeClipper{0.5, "left"})));
    // Split sees no need to reclip although orientation and in/out both differ, because only its
    // progress counts. Wipe, above, compares its direction as well.
    EXPECT_FALSE((SplitClipper{0.5, "vertical", "in"}.shouldReclip(SplitClipper{0.5, "horizontal", "out"})));
    EXPECT_TRUE((SplitClipper{0.6}.shouldReclip(SplitClipper{0.5})));
    EXPECT_FALSE((BlindsClipper{0.5}.shouldReclip(BlindsClipper{0.5})));
    EXPECT_TRUE((CheckerClipper{0.5}.shouldReclip(CheckerClipper{0.4})));
    EXPECT_FALSE((CircleRevealClipper{0.5}.shouldReclip(CircleRevealClipper{0.5})));
    EXPECT_TRUE((DiamondRevealClipper{0.5}.shouldReclip(DiamondRevealClipper{0.4})));
    EXPECT_TRUE((PlusRevealClipper{0.5}.shouldReclip(PlusRevealClipper{0.4})));
    EXPECT_FALSE((WedgeRevealClipper{0.5}.shouldReclip(WedgeRevealClipper{0.5})));
}

} // namespace
} // namespace vsp
