/*
 * Supplies test pictures, paints slides onto a known background and measures the resulting pixels.
 * A picture from `solidPicture` or `sheetMusicPage` can be encoded by `pngBytes` or `dataUrl` and
 * put into a slide, which `paintOnto` then renders; `near`, `grey` and `inkRect` judge the
 * outcome. No state is kept between calls: the caller owns the SlideResources and passes them in,
 * built from `synchronous()` when the image must be finished on return. The functions are inline,
 * so several test sources can include the header.
 */
#pragma once

#include "render/SlideComposition.h"
#include "render/SlidePainter.h"
#include "render/SlideResources.h"
#include "support/ImageBytes.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <functional>

namespace vsp::test {

// The alpha byte is always FF, so these compare equal to pixels read from an opaque image.
inline constexpr QRgb kBlack = 0xFF000000u;
inline constexpr QRgb kWhite = 0xFFFFFFFFu;
inline constexpr QRgb kRed = 0xFFFF0000u;
inline constexpr QRgb kGreen = 0xFF00FF00u;
inline constexpr QRgb kBlue = 0xFF0000FFu;

/// Whether two colours differ by at most `tolerance` in each channel.
inline bool near(QRgb a, QRgb b, int tolerance = 6)
{
    // The limit is inclusive and alpha is ignored. With the default of 6, channel values 249 and
    // 255 still match, while 248 and 255 do not.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline QByteArray pngBytes(const QImage& image) { return testing::encodedImage(image, "PNG"); }

inline QImage solidPicture(int w, int h, QRgb rgb)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(rgb);
    return image;
}

inline QString dataUrl(const QImage& image)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(image).toBase64());
}

/// A sheet-music page: white paper, five-line staves, note heads and stems in black ink.
inline QImage sheetMusicPage(QSize size = {1240, 1754})
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    // All measures follow from the page size, so the drawing scales with it. At 1240 by 1754 the
    // margin is about 99 pixels and the staff gap about 16.
    const double margin = w * 0.08;
    const double gap = h / 110.0;
    QFont title;
    title.setPixelSize(int(gap * 3.2));
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, h * 0.025, w, gap * 5), Qt::AlignHCenter, QStringLiteral("Praise to the Lord"));
    QFont lyric;
    lyric.setPixelSize(int(gap * 1.7));
    for (int system = 0; system < 7; ++system) {
        // The staves start at 0.1 of the height and repeat every 0.125, so the seventh starts at
        // 0.85 and still has room for its lyrics.
        const double top = h * 0.1 + system * h * 0.125;
        // Lines never get thinner than one pixel, so staves stay visible on small pages.
        p.setPen(QPen(Qt::black, std::max(1.0, gap * 0.12)));
        for (int line = 0; line < 5; ++line) {
            p.drawLine(QPointF(margin, top + line * gap), QPointF(w - margin, top + line * gap));
        }
        p.drawLine(QPointF(margin, top), QPointF(margin, top + 4 * gap));
        p.drawLine(QPointF(w - margin, top), QPointF(w - margin, top + 4 * gap));
        for (int note = 0; note < 16; ++note) {
            const double x = margin + gap * 4 + note * (w - 2 * margin - gap * 6) / 16.0;
            // Steps of half a gap: the remainders run 0, 5, 1, 6, 2, 7, 3, 8, 4 and repeat, which
            // spreads the heads from the top line to the bottom line, the same on every run.
            const double y = top + ((note * 5) % 9) * gap / 2.0;
            p.setBrush(Qt::black);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(x, y), gap * 0.65, gap * 0.5);
            // Brings the pen back after the outline-free note head. The stem needs it, and so does
            // the lyric text after the loop, which sets no pen itself.
            p.setPen(QPen(Qt::black, std::max(1.0, gap * 0.12)));
            p.drawLine(QPointF(x + gap * 0.6, y), QPointF(x + gap * 0.6, y - gap * 3.2));
        }
        p.setFont(lyric);
        p.drawText(QPointF(margin + gap * 3, top + gap * 7.5),
                   QStringLiteral("Praise to the Lord, the Al - migh - ty, the King of cre - a - tion"));
    }
    return page;
}

/// The smallest rectangle holding every pixel for which `isInk` holds (empty when none does).
inline QRect inkRect(const QImage& image, const std::function<bool(QRgb)>& isInk)
{
    // In plain ARGB32 each row can be read as QRgb values with channels not multiplied by alpha,
    // whatever format came in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // The bounds start inside out, so the first ink pixel sets all four, and `right` still at -1
    // means none was found. Both corners are inclusive: a single pixel at (3, 4) gives a 1 by 1
    // rectangle.
    int left = argb.width();
    int top = argb.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (isInk(row[x])) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Plain average, rounded down, with alpha ignored: pure red gives 255 / 3 = 85.
inline int grey(QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3; }

/// Renders with synchronous resources onto a canvas-sized picture pre-filled with `under`.
inline QImage paintOnto(const SlideComposition& slide, SlideResources& resources, QSize size = {1920, 1080},
                        QRgb under = 0xFF808080u, const SlidePaintOptions& options = {})
{
    // Pixels the slide leaves untouched keep `under`; the default mid grey is distinct from both
    // black and white.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(under);
    QPainter p(&image);
    paintSlide(p, QRectF(QPointF(0, 0), QSizeF(size)), slide, resources, options);
    p.end();
    return image;
}

inline SlideResources::Settings synchronous() { return {.loading = SlideResources::Loading::Synchronous}; }

} // namespace vsp::test
