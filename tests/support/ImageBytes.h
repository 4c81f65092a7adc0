#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace vsp::testing {

/// `image` as the bytes of a file in `format` ("PNG", "JPG", ...), as a picture on disk holds them.
inline QByteArray encodedImage(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace vsp::testing
