#include "render/PictureDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

namespace vsp {

namespace {

// Pictures that declare more pixels than this are refused before decoding, also in formats that
// decode scaled: 2^28 pixels is a 16384 x 16384 picture, beyond any camera or scan.
constexpr qint64 kMaxDeclaredPixels = qint64(1) << 28;

} // namespace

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
    // The size the picture declares is checked before anything is decoded.
    const QSize size = reader.size();
    if (size.isValid()) {
        const qint64 pixels = qint64(size.width()) * size.height();
        if (pixels > kMaxDeclaredPixels) {
            return {};
        }
        // A format that cannot decode scaled decodes whole first: refuse what the allocation
        // limit would refuse anyway, before the decoder works through the data.
        const bool decodesScaled = reader.supportsOption(QImageIOHandler::ScaledSize);
        if (!decodesScaled && pixels * 4 > qint64(limits.allocationLimitMiB) * 1024 * 1024) {
            return {};
        }
    }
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
