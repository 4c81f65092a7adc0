#include "render/PictureDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

namespace vsp {

QImage decodePicture(const QByteArray& bytes, const DecodeLimits& limits)
{
    if (bytes.isEmpty()) {
        return {};
    }
    QByteArray data = bytes; // QBuffer needs a non-const array; this shares, never copies
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    reader.setAllocationLimit(limits.allocationLimitMiB);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > limits.maxPixels) {
        const double k = std::sqrt(double(limits.maxPixels) / (double(size.width()) * size.height()));
        reader.setScaledSize(QSize(std::max(1, int(size.width() * k)), std::max(1, int(size.height() * k))));
    }
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

QByteArray encodePng(const QImage& image)
{
    if (image.isNull()) {
        return {};
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(75); // zlib level 2
    if (!writer.write(image)) {
        return {};
    }
    return png;
}

} // namespace vsp
