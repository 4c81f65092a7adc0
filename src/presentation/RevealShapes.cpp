/*
 * Turns a transition's progress and the size of a box into the region that is revealed. Progress
 * is clamped first, then each shape places its edges as plain fractions of the width and height.
 * For split, blinds, checker and plus, getClipRects does the arithmetic and getClip only wraps its
 * rectangles in a path, so both describe the same region; circle, diamond and wedge build their
 * paths directly. Nothing is kept between calls: a caller holds the previous value and asks
 * shouldReclip whether the new one differs.
 */
#include "presentation/RevealShapes.h"

#include <algorithm>
#include <cmath>

namespace vsp {

namespace {

double clampProgress(double progress)
{
    // NaN would slip through std::clamp; treat it as "not started".
    if (std::isnan(progress)) {
        return 0.0;
    }
    return std::clamp(progress, 0.0, 1.0);
}

QString normalised(const QString& text) { return text.trimmed().toLower(); }

bool isHorizontal(const QString& orientation)
{
    return normalised(orientation) == QLatin1String("horizontal");
}

bool isOut(const QString& inOut) { return normalised(inOut) == QLatin1String("out"); }

QPainterPath rectanglesPath(const std::vector<QRectF>& rects)
{
    // An empty list gives an empty path, which is what the checker yields at progress 0.
    QPainterPath path;
    // Rectangles that overlap (the plus) must stay inside where they overlap; under the default
    // odd-even rule the overlap would be a hole.
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& r : rects) {
        path.addRect(r);
    }
    return path;
}

} // namespace

QRectF WipeClipper::getClip(const QSizeF& size) const
{
    const double p = clampProgress(progress);
    const double w = size.width();
    const double h = size.height();
    const QString dir = normalised(direction);
    if (dir == QLatin1String("right")) {
        // The right edge stays fixed and the left one moves: with w = 1920 and p = 0.25 the
        // rectangle runs from 1440 to 1920.
        return QRectF(QPointF((1.0 - p) * w, 0.0), QPointF(w, h));
    }
    if (dir == QLatin1String("up")) {
        return QRectF(QPointF(0.0, (1.0 - p) * h), QPointF(w, h));
    }
    if (dir == QLatin1String("down")) {
        return QRectF(QPointF(0.0, 0.0), QPointF(w, p * h));
    }
    return QRectF(QPointF(0.0, 0.0), QPointF(p * w, h));
}

QPainterPath WipeClipper::getClipPath(const QSizeF& size) const { return rectanglesPath({getClip(size)}); }

bool WipeClipper::shouldReclip(const WipeClipper& previous) const
{
    // The direction is compared as raw text, so "Up" and "up" count as a change although they give
    // the same rectangle.
    return previous.progress != progress || previous.direction != direction;
}

QPainterPath SplitClipper::getClip(const QSizeF& size) const { return rectanglesPath(getClipRects(size)); }

std::vector<QRectF> SplitClipper::getClipRects(const QSizeF& size) const
{
    const double p = clampProgress(progress);
    const double w = size.width();
    const double h = size.height();
    if (isHorizontal(orientation)) {
        if (isOut(inOut)) {
            // The band reaches p * w / 2 to each side of the centre: w = 1000 and p = 0.5 give 250
            // to 750.
            return {QRectF(QPointF(w / 2 - p * w / 2, 0.0), QPointF(w / 2 + p * w / 2, h))};
        }
        // Each band is p * w / 2 wide, so w = 1000 and p = 0.5 give 0 to 250 and 750 to 1000. At p
        // = 1 they meet at the centre line and fill the box.
        return {QRectF(QPointF(0.0, 0.0), QPointF(p * w / 2, h)),
                QRectF(QPointF(w - p * w / 2, 0.0), QPointF(w, h))};
    }
    if (isOut(inOut)) {
        return {QRectF(QPointF(0.0, h / 2 - p * h / 2), QPointF(w, h / 2 + p * h / 2))};
    }
    return {QRectF(QPointF(0.0, 0.0), QPointF(w, p * h / 2)),
            QRectF(QPointF(0.0, h - p * h / 2), QPointF(w, h))};
}

bool SplitClipper::shouldReclip(const SplitClipper& previous) const { return previous.progress != progress; }

QPainterPath BlindsClipper::getClip(const QSizeF& size) const { return rectanglesPath(getClipRects(size)); }

std::vector<QRectF> BlindsClipper::getClipRects(const QSizeF& size) const
{
    const double p = clampProgress(progress);
    const double w = size.width();
    const double h = size.height();
    // A count of zero or less becomes one band, which keeps the divisions by n valid.
    const int n = std::max(bandCount, 1);
    std::vector<QRectF> rects;
    const bool horizontal = isHorizontal(orientation);
    for (int i = 0; i < n; ++i) {
        if (horizontal) {
            // The product i * h is a double, so nothing is rounded to whole bands: h = 1080, n = 8
            // and i = 3 give a top of 405, and at p = 0.5 the band ends at 472.5.
            const double top = i * h / n;
            rects.emplace_back(QRectF(QPointF(0.0, top), QPointF(w, top + p * h / n)));
        } else {
            const double left = i * w / n;
            rects.emplace_back(QRectF(QPointF(left, 0.0), QPointF(left + p * w / n, h)));
        }
    }
    return rects;
}

bool BlindsClipper::shouldReclip(const BlindsClipper& previous) const
{
    return previous.progress != progress;
}

QPainterPath CheckerClipper::getClip(const QSizeF& size) const { return rectanglesPath(getClipRects(size)); }

std::vector<QRectF> CheckerClipper::getClipRects(const QSizeF& size) const
{
    const double p = clampProgress(progress);
    // At least one column and one row keeps the cell sizes and the wave length free of division by
    // zero.
    const int cols = std::max(columns, 1);
    const int rowCount = std::max(rows, 1);
    const double cw = size.width() / cols;
    const double ch = size.height() / rowCount;
    const double wave = static_cast<double>(cols + rowCount);
    std::vector<QRectF> rects;
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < cols; ++c) {
            // With 8 columns and 6 rows the wave is 14. At p = 0.5 the top-left cell has q = 0.8
            // and the bottom-right one (r + c = 12) about 0.29. Since (r + c) / wave stays below
            // 1, the value at p = 1 is above 1 for each cell, so the clamp leaves them all fully
            // open.
            const double q = std::clamp(1.6 * p - 0.6 * (r + c) / wave, 0.0, 1.0);
            if (q <= 0.0) {
                continue;
            }
            // Half of the unopened part goes on each side: a cell 240 wide at q = 0.5 starts 60 in
            // and is 120 wide.
            rects.emplace_back(
                QRectF(c * cw + (cw - q * cw) / 2, r * ch + (ch - q * ch) / 2, q * cw, q * ch));
        }
    }
    return rects;
}

bool CheckerClipper::shouldReclip(const CheckerClipper& previous) const
{
    return previous.progress != progress;
}

QPainterPath CircleRevealClipper::getClip(const QSizeF& size) const
{
    const double p = clampProgress(progress);
    const double w = size.width();
    const double h = size.height();
    // Half the diagonal is the distance from the centre to a corner. For 800 by 600 that is 500,
    // so the circle touches the top and bottom at p = 0.6 and the corners at p = 1.
    const double radius = p * std::sqrt(w * w + h * h) / 2;
    QPainterPath path;
    path.addEllipse(QPointF(w / 2, h / 2), radius, radius);
    return path;
}

bool CircleRevealClipper::shouldReclip(const CircleRevealClipper& previous) const
{
    return previous.progress != progress;
}

QPainterPath DiamondRevealClipper::getClip(const QSizeF& size) const
{
    const double p = clampProgress(progress);
    const double w = size.width();
    const double h = size.height();
    // The factor 1.5 makes the tips touch the edges of the box at p = 2/3 and move outside it
    // after that.
    const double dx = 1.5 * p * w / 2;
    const double dy = 1.5 * p * h / 2;
    QPainterPath path;
    path.moveTo(w / 2, h / 2 - dy);
    path.lineTo(w / 2 + dx, h / 2);
    path.lineTo(w / 2, h / 2 + dy);
    path.lineTo(w / 2 - dx, h / 2);
    path.closeSubpath();
    return path;
}

bool DiamondRevealClipper::shouldReclip(const DiamondRevealClipper& previous) const
{
    return previous.progress != progress;
}

QPainterPath PlusRevealClipper::getClip(const QSizeF& size) const
{
    return rectanglesPath(getClipRects(size));
}

std::vector<QRectF> PlusRevealClipper::getClipRects(const QSizeF& size) const
{
    const double p = clampProgress(progress);
    const double w = size.width();
    const double h = size.height();
    const QPointF centre(w / 2, h / 2);
    auto centred = [&](double width, double height) {
        return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
    };
    // The bars reach the edges of the box at p = 1 / 1.2, about 0.83, and go on thickening until p
    // = 1.
    return {centred(1.2 * p * w, 0.45 * p * h), centred(0.45 * p * w, 1.2 * p * h)};
}

bool PlusRevealClipper::shouldReclip(const PlusRevealClipper& previous) const
{
    return previous.progress != progress;
}

QPainterPath WedgeRevealClipper::getClip(const QSizeF& size) const
{
    const double p = clampProgress(progress);
    const double w = size.width();
    const double h = size.height();
    // From a sweep of 359.64 degrees on, a plain rectangle replaces a slice whose two straight
    // edges nearly coincide.
    if (p >= 0.999) {
        return rectanglesPath({QRectF(0.0, 0.0, w, h)});
    }
    const QPointF centre(w / 2, h / 2);
    // The full diagonal is twice the distance to a corner, so the arc stays outside the box and
    // only the straight edges show.
    const double radius = std::sqrt(w * w + h * h);
    QPainterPath path;
    path.moveTo(centre);
    // This ends where the arc starts, so arcTo adds no extra edge. At p = 0.25 the slice covers
    // the top-right quarter.
    path.lineTo(centre.x(), centre.y() - radius);
    // Qt's arc angles run counter-clockwise on screen from three o'clock: twelve o'clock is 90
    // degrees, and a clockwise sweep is negative.
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90.0, -360.0 * p);
    path.closeSubpath();
    return path;
}

bool WedgeRevealClipper::shouldReclip(const WedgeRevealClipper& previous) const
{
    return previous.progress != progress;
}

} // namespace vsp
