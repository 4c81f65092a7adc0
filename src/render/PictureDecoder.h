#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace vsp {

/// Limits on decoding a picture that came from outside (a service file, a web address).
struct DecodeLimits {
    /// The largest size the picture is drawn at. A JPEG much larger is decoded at a reduced size
    /// (a half, a quarter or an eighth of each side) that still covers it, so no fit mode
    /// enlarges a pixel and the cost follows the slide, not the file. The default is a slide on a
    /// 4K screen (the slide canvas is 1920 x 1080, exports too).
    QSize drawSize{3840, 2160};
    /// Pictures with more pixels are decoded scaled down, aspect kept, to at most this many:
    /// 2^25 pixels (128 MiB at 4 bytes a pixel) is still above an 8K screen.
    qint64 maxPixels = qint64(1) << 25;
    /// The decoder's own allocation ceiling in MiB, for formats that cannot decode scaled.
    int allocationLimitMiB = 256;
};

/// The first frame of an encoded picture (EXIF orientation applied), decoded within `limits`;
/// a null image when the bytes do not decode. JPEG decodes at a reduced size for what it costs;
/// every other format decodes all its pixels (also when asked for fewer), so a picture of those
/// formats declaring more than 2^26 pixels (8192 x 8192) is refused by its header, and one within
/// that bound is decoded whole (scaled only to maxPixels). Pure; any thread.
QImage decodePicture(const QByteArray& bytes, const DecodeLimits& limits = {});

/// The picture as PNG bytes (RGBA when the picture's format has alpha); empty when encoding
/// fails. Uses a light zlib level: as small as the default within a few per cent for slide and
/// sheet pictures, at two thirds of the time. Pure; any thread.
QByteArray encodePng(const QImage& image);

} // namespace vsp
