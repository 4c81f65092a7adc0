/*
 * Draws one slide into a box from an image or a paint function; an image takes precedence. The
 * overload with an opacity hands over to the plain one at 1 and above and draws nothing at 0 and
 * below. In between, only a painted slide needs a temporary layer.
 */
#include "presentation/SlidePicture.h"

#include <QPainter>
#include <cmath>

namespace vsp {

SlidePicture::SlidePicture(QImage image)
    : image_(std::move(image))
{
}

SlidePicture::SlidePicture(PaintFunction paint)
    : paint_(std::move(paint))
{
}

bool SlidePicture::isEmpty() const { return image_.isNull() && !paint_; }

void SlidePicture::paint(QPainter& painter, const QRectF& box) const
{
    if (!image_.isNull()) {
        painter.drawImage(box, image_);
        return;
    }
    if (paint_) {
        painter.save();
        painter.translate(box.topLeft());
        paint_(painter, box.size());
        painter.restore();
    }
}

void SlidePicture::paint(QPainter& painter, const QRectF& box, double opacity) const
{
    if (opacity <= 0.0 || isEmpty()) {
        return;
    }
    if (opacity >= 1.0) {
        paint(painter, box);
        return;
    }
    // The given opacity multiplies the painter's own: 0.5 on a painter already at 0.5 draws at
    // 0.25.
    const double previousOpacity = painter.opacity();
    if (!image_.isNull()) {
        painter.setOpacity(previousOpacity * opacity);
        painter.drawImage(box, image_);
        painter.setOpacity(previousOpacity);
        return;
    }
    // The layer is drawn at the painter's scale so that it stays sharp on high-density screens.
    const QTransform& t = painter.deviceTransform();
    // The root of the determinant averages the two axes' scales: doubling both gives 4, hence 2,
    // and a 960 by 540 box gets a 1920 by 1080 layer.
    const double scale = std::max(1.0, std::sqrt(std::abs(t.determinant())));
    QImage layer(QSize(static_cast<int>(std::ceil(box.width() * scale)),
                       static_cast<int>(std::ceil(box.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) {
        return;
    }
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        // This painter must end before the layer is drawn, hence the inner scope.
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        paint_(layerPainter, box.size());
    }
    painter.setOpacity(previousOpacity * opacity);
    painter.drawImage(box, layer);
    painter.setOpacity(previousOpacity);
}

} // namespace vsp
