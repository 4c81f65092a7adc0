#pragma once

// The shapes through which the transition engine lets the incoming slide appear (wipe, split,
// blinds, checker, circle, diamond, plus, wedge). Each clipper is a small value: given the size
// of the slide box it returns the region where the incoming slide is visible; outside it the
// outgoing slide stays. Progress is clamped to 0..1; text options are trimmed and compared in
// lower case. Pure functions, callable from any thread.

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

namespace vsp {

/// A rectangle growing from one edge. "right" grows from the right edge leftward, "up" from the
/// bottom edge upward, "down" from the top edge downward, anything else (as "left") from the left
/// edge rightward. The engine clips to it with a hard edge.
struct WipeClipper {
    double progress = 0.0;
    QString direction = QStringLiteral("left");

    QRectF getClip(const QSizeF& size) const;
    QPainterPath getClipPath(const QSizeF& size) const;
    /// True when progress or direction differ.
    bool shouldReclip(const WipeClipper& previous) const;
    friend bool operator==(const WipeClipper&, const WipeClipper&) = default;
};

/// "horizontal" and "out": a full-height band opening from the vertical centre line;
/// "horizontal" and "in": two bands closing in from the left and right edges; any other
/// orientation is vertical (the same across the horizontal centre line); any in/out other than
/// "out" is "in".
struct SplitClipper {
    double progress = 0.0;
    QString orientation = QStringLiteral("horizontal");
    QString inOut = QStringLiteral("out");

    QPainterPath getClip(const QSizeF& size) const;
    /// The same region as rectangles (the path is made of them).
    std::vector<QRectF> getClipRects(const QSizeF& size) const;
    bool shouldReclip(const SplitClipper& previous) const;
    friend bool operator==(const SplitClipper&, const SplitClipper&) = default;
};

/// `bandCount` bands: "horizontal" bands each growing downward from its own top edge, else
/// vertical strips each growing rightward from its own left edge.
struct BlindsClipper {
    double progress = 0.0;
    QString orientation = QStringLiteral("horizontal");
    int bandCount = 8;

    QPainterPath getClip(const QSizeF& size) const;
    /// The same region as rectangles (the path is made of them).
    std::vector<QRectF> getClipRects(const QSizeF& size) const;
    bool shouldReclip(const BlindsClipper& previous) const;
    friend bool operator==(const BlindsClipper&, const BlindsClipper&) = default;
};

/// Cells opening from their centres in a diagonal wave from the top-left corner: the cell in
/// row r and column c has its own progress 1.6 p - 0.6 (r + c) / (columns + rows), clamped.
struct CheckerClipper {
    double progress = 0.0;
    int columns = 8;
    int rows = 6;

    QPainterPath getClip(const QSizeF& size) const;
    /// The same region as rectangles (the path is made of them).
    std::vector<QRectF> getClipRects(const QSizeF& size) const;
    bool shouldReclip(const CheckerClipper& previous) const;
    friend bool operator==(const CheckerClipper&, const CheckerClipper&) = default;
};

/// A circle about the centre whose radius reaches the corners at progress 1.
struct CircleRevealClipper {
    double progress = 0.0;

    QPainterPath getClip(const QSizeF& size) const;
    bool shouldReclip(const CircleRevealClipper& previous) const;
    friend bool operator==(const CircleRevealClipper&, const CircleRevealClipper&) = default;
};

/// A diamond about the centre whose tips reach 1.5 half-sizes; at progress 1 the corner
/// triangles with legs of a quarter of the width and height stay uncovered.
struct DiamondRevealClipper {
    double progress = 0.0;

    QPainterPath getClip(const QSizeF& size) const;
    bool shouldReclip(const DiamondRevealClipper& previous) const;
    friend bool operator==(const DiamondRevealClipper&, const DiamondRevealClipper&) = default;
};

/// A horizontal bar (1.2 p w by 0.45 p h) and a vertical bar (0.45 p w by 1.2 p h) about the
/// centre; their overlap stays visible (winding fill). At progress 1 the corner rectangles of
/// 0.275 w by 0.275 h stay uncovered.
struct PlusRevealClipper {
    double progress = 0.0;

    QPainterPath getClip(const QSizeF& size) const;
    /// The same region as rectangles (the path is made of them).
    std::vector<QRectF> getClipRects(const QSizeF& size) const;
    bool shouldReclip(const PlusRevealClipper& previous) const;
    friend bool operator==(const PlusRevealClipper&, const PlusRevealClipper&) = default;
};

/// A pie slice from twelve o'clock sweeping clockwise through progress x 360 degrees; from
/// progress 0.999 on the whole box.
struct WedgeRevealClipper {
    double progress = 0.0;

    QPainterPath getClip(const QSizeF& size) const;
    bool shouldReclip(const WedgeRevealClipper& previous) const;
    friend bool operator==(const WedgeRevealClipper&, const WedgeRevealClipper&) = default;
};

} // namespace vsp
