#pragma once

// One slide as the transition engine moves it around: either a ready picture or a function that
// paints the slide into a box. Cheap to copy (QImage is shared, the function is copied).
// UI thread only for function pictures (they may read widgets' state); image pictures may be
// painted on any thread.

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <functional>

class QPainter;

namespace vsp {

class SlidePicture {
public:
    /// Paints the slide into a box of the given size whose top-left corner is the painter's origin.
    using PaintFunction = std::function<void(QPainter& painter, const QSizeF& size)>;

    /// No picture: nothing is drawn, so whatever lies below (the engine's black) shows.
    SlidePicture() = default;
    /// Stretched to the box. For the fastest frames give it the box's size in device pixels
    /// (and that device pixel ratio) in Format_ARGB32_Premultiplied or Format_RGB32.
    explicit SlidePicture(QImage image);
    explicit SlidePicture(PaintFunction paint);

    bool isEmpty() const;
    const QImage& image() const { return image_; }

    /// Draws the slide to fill `box`.
    void paint(QPainter& painter, const QRectF& box) const;
    /// Draws the slide to fill `box` at `opacity` as one layer: a painted slide is first drawn
    /// into a picture so that its overlapping parts do not show through each other.
    void paint(QPainter& painter, const QRectF& box, double opacity) const;

private:
    QImage image_;
    PaintFunction paint_;
};

} // namespace vsp
