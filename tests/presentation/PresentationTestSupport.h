#pragma once

// Helpers shared by the presentation tests: coverage of a clip shape and pixels of frames.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSizeF>

namespace vsp::test {

/// The share of a box of `size` that `path` covers, measured on a grid of 192 x 108 sample points
/// (pixel centres of a tenth-scale picture of a 1920 x 1080 box).
inline double coverage(const QPainterPath& path, const QSizeF& size)
{
    const int columns = 192;
    const int rows = 108;
    int inside = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const QPointF point((x + 0.5) * size.width() / columns, (y + 0.5) * size.height() / rows);
            if (path.contains(point)) {
                ++inside;
            }
        }
    }
    return static_cast<double>(inside) / (columns * rows);
}

/// A picture of one colour.
inline QImage solidImage(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

/// True when the two colours differ by at most `tolerance` in every channel.
inline bool near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

/// The share of the pixels of `image` close to `colour`.
inline double shareOf(const QImage& image, QColor colour, int tolerance = 3)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixelColor(x, y), colour, tolerance)) {
                ++count;
            }
        }
    }
    return static_cast<double>(count) / (image.width() * image.height());
}

} // namespace vsp::test
