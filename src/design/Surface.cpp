/*
 * Paints rounded boxes, their blurred shadows and a one-pixel rule. Blurring is costly, so a
 * shadow is built in stages: shadowMask draws the box's coverage with room around it and blurs it
 * with boxBlur, then paintSoftShadow tints the result and keeps it in a cache shared by its
 * callers. The width of that room travels with the image as a text entry, because the final
 * drawing step needs it to line the shadow up with the box.
 */
#include "design/Surface.h"

#include <QCache>
#include <QImage>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace vsp::design {

void paintSurface(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
                  qreal borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hasBorder = border.alpha() > 0 && borderWidth > 0;
    // The fill covers the whole rectangle and the border is then stroked over its edge, so no gap
    // can show between them.
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, radius, radius);
    }
    if (hasBorder) {
        // A pen is centred on its path, so the path moves in by half the width. A 1 px border with
        // radius 6 runs 0.5 px inside with radius 5.5, and its outer edge then meets the fill's
        // corner.
        const qreal half = borderWidth / 2.0;
        QPen pen(border, borderWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal r = qMax<qreal>(0.0, radius - half);
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), r, r);
    }
    painter.restore();
}

namespace {

// One pass of a box blur over an 8-bit coverage buffer, along rows (stride 1) or columns.
void boxBlur(std::vector<float>& data, int width, int height, int box, bool horizontal)
{
    // The box counts samples on each side, so the window holds 2 * box + 1 of them; at 0 the data
    // stays as it is.
    if (box <= 0) {
        return;
    }
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    // Works from a copy of the line, since results overwrite samples that the window still has to
    // subtract.
    std::vector<float> line(length);
    const float scale = 1.0f / float(2 * box + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& { return horizontal ? data[l * width + i] : data[i * width + l]; };
        for (int i = 0; i < length; ++i) {
            line[i] = at(i);
        }
        float sum = 0;
        // Builds the window around position 0. Samples beyond the ends count as 0.
        for (int i = -box; i <= box; ++i) {
            sum += (i >= 0 && i < length) ? line[i] : 0.0f;
        }
        for (int i = 0; i < length; ++i) {
            at(i) = sum * scale;
            const int out = i - box;
            const int in = i + box + 1;
            sum -= (out >= 0 && out < length) ? line[out] : 0.0f;
            sum += (in >= 0 && in < length) ? line[in] : 0.0f;
        }
    }
}

QImage shadowMask(QSize size, qreal radius, qreal blurRadius, qreal dpr)
{
    // A blur radius r is a Gaussian of sigma r/2; three box passes approximate it.
    const qreal sigma = blurRadius * dpr / 2.0;
    // Three boxes of width 2b + 1 have a combined variance of ((2b + 1)² - 1) / 4; this solves for
    // b. Blur radius 12 at ratio 1 gives sigma 6, b = 5.52 and a box of 6.
    const int box = qMax(0, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    // Each pass spreads the shape by one box, so three need 3 * box; a box of 6 gives a margin of
    // 20.
    const int margin = 3 * box + 2;
    const int w = int(std::ceil(size.width() * dpr)) + 2 * margin;
    const int h = int(std::ceil(size.height() * dpr)) + 2 * margin;
    QImage shape(w, h, QImage::Format_Alpha8);
    shape.fill(0);
    {
        // The painter must end with this scope, before the pixels are read below.
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(margin, margin, size.width() * dpr, size.height() * dpr), radius * dpr, radius * dpr);
    }
    std::vector<float> data(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = shape.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            data[std::size_t(y) * w + x] = row[x];
        }
    }
    // Floats keep rounding errors from adding up over the six runs.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(data, w, h, box, true);
        boxBlur(data, w, h, box, false);
    }
    QImage out(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y) {
        uchar* row = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[x] = uchar(std::clamp(int(std::lround(data[std::size_t(y) * w + x])), 0, 255));
        }
    }
    out.setDevicePixelRatio(dpr);
    // Stored in logical pixels, the unit in which the shadow is positioned.
    out.setText(QStringLiteral("margin"), QString::number(margin / dpr));
    return out;
}

} // namespace

void paintSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal blurRadius,
                     QPointF offset)
{
    if (rect.isEmpty() || color.alpha() == 0) {
        return;
    }
    // Each image has the default cost of 1, so the limit is 48 images whatever their size.
    static QCache<QString, QImage> cache(48);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size = rect.size().toSize();
    // The key holds everything that shapes the pixels. Position and offset are left out because
    // they only move the finished image.
    const QString key = QStringLiteral("%1x%2:%3:%4:%5:%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(blurRadius)
                            .arg(dpr)
                            .arg(color.rgba(), 8, 16);
    QImage* tinted = cache.object(key);
    if (!tinted) {
        const QImage mask = shadowMask(size, radius, blurRadius, dpr);
        tinted = new QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
        tinted->setDevicePixelRatio(dpr);
        tinted->fill(Qt::transparent);
        {
            QPainter p(tinted);
            p.drawImage(0, 0, mask);
            // SourceIn keeps the mask's alpha and replaces its colour, so the colour's own alpha
            // is scaled by the blurred coverage.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRectF(QPointF(0, 0), QSizeF(tinted->size()) / dpr), color);
        }
        tinted->setText(QStringLiteral("margin"), mask.text(QStringLiteral("margin")));
        // The cache owns the image from here on and may delete it during a later insert, so the
        // pointer must not be kept beyond this call.
        cache.insert(key, tinted);
    }
    const qreal margin = tinted->text(QStringLiteral("margin")).toDouble();
    // Moves the image back by its margin: for a box at (20, 20), margin 20 and offset (0, 4), it
    // is drawn at (0, 4) and the shadow's box begins at (20, 24).
    painter.drawImage(rect.topLeft() + offset - QPointF(margin, margin), *tinted);
}

Divider::Divider(Qt::Orientation orientation, ThemeColor color, QWidget* parent) : QWidget(parent), color_(color)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The colour is resolved while painting, so a theme change needs only a repaint.
    bindTheme(this, [this](const Theme&) { update(); });
}

void Divider::setColor(ThemeColor color)
{
    color_ = color;
    update();
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A colour that was not given falls back to the theme's border.
    painter.fillRect(rect(), color_.orElse(ColorRole::Border).resolve(currentTheme()));
}

} // namespace vsp::design
