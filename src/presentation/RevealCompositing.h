#pragma once

// Fast ways to draw a slide picture inside a reveal shape with anti-aliased edges. Qt's
// anti-aliased clip sends every pixel of a clipped picture through its generic blend (5 to 15 ms
// a frame at 1920 x 1080, and it hands the work to a thread pool, which is slower still on a busy
// machine); these draw the same pixels through Qt's fast path for untransformed pictures.
// Each returns false, drawing nothing, when its conditions do not hold; the caller then clips.
// Image pictures may be painted on any thread, each with its own scratch layer.

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <vector>

class QPainter;

namespace vsp {

/// Draws `image`, stretched over `box`, inside the union of `rects` (box coordinates), each pixel
/// once at the share of it the union covers, so that rectangles that touch or overlap leave no
/// seam. Needs a painter that only scales and moves.
bool paintImageInRects(QPainter& painter, const QRectF& box, const QImage& image,
                       const std::vector<QRectF>& rects);

/// Draws `image` inside `path` (box coordinates), each pixel at the exact share of it the path
/// covers (non-zero winding). Needs a painter that only scales and moves, `image` in
/// Format_ARGB32_Premultiplied or Format_RGB32 at the box's size in device pixels, and the box
/// on whole device pixels. `scratch` is a layer kept between frames (transparent after each use).
bool paintImageInPath(QPainter& painter, const QRectF& box, const QImage& image, const QPainterPath& path,
                      QImage& scratch);

} // namespace vsp
