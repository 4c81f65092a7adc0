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

// A decoder that works through every pixel costs time by the pixels the file declares, whatever
// size it is asked for (a 16000 x 16000 PNG of 1 MB took seconds of CPU at any target size):
// 2^26 pixels is 8192 x 8192, above every camera and eight times a 4K screen.
constexpr qint64 kMaxFullDecodePixels = qint64(1) << 26;

/// The smallest size a JPEG decoder reaches by its cheap reductions (1/2, 1/4, 1/8 of each side,
/// rounded up) that still covers `target` with the whole picture; `size` when none does. Those
/// sizes need no resampling after the decoder, so a normal photo keeps its quality and cost.
QSize reducedJpegSize(QSize size, QSize target)
{
    if (!target.isValid() || target.isEmpty()) {
        return size;
    }
    for (const int denominator : {8, 4, 2}) {
        const QSize reduced((size.width() + denominator - 1) / denominator,
                            (size.height() + denominator - 1) / denominator);
        if (reduced.width() >= target.width() && reduced.height() >= target.height()) {
            return reduced;
        }
    }
    return size;
}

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
    if (!size.isValid()) {
        QImage image;
        return reader.read(&image) ? image : QImage();
    }
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxDeclaredPixels) {
        return {};
    }
    // Only JPEG decodes fewer pixels when asked for a smaller size (a scaled inverse DCT).
    const bool decodesReduced = reader.format() == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize);
    if (!decodesReduced && pixels > kMaxFullDecodePixels) {
        return {};
    }
    // A format that cannot decode scaled decodes whole first: refuse what the allocation limit
    // would refuse anyway, before the decoder works through the data.
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) &&
        pixels * 4 > qint64(limits.allocationLimitMiB) * 1024 * 1024) {
        return {};
    }
    QSize target = size;
    if (decodesReduced) {
        // The declared size is before the EXIF turn: a picture turned by a quarter covers the
        // turned slide.
        QSize drawSize = limits.drawSize;
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
            drawSize.transpose();
        }
        target = reducedJpegSize(size, drawSize);
    }
    if (qint64(target.width()) * target.height() > limits.maxPixels) {
        const double k = std::sqrt(double(limits.maxPixels) / (double(size.width()) * size.height()));
        target = QSize(std::max(1, int(size.width() * k)), std::max(1, int(size.height() * k)));
    }
    if (target != size) {
        reader.setScaledSize(target);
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
