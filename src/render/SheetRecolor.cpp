#include "render/SheetRecolor.h"

#include "render/PictureDecoder.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vsp {
namespace {

constexpr double kLumaR = 0.2126;
constexpr double kLumaG = 0.7152;
constexpr double kLumaB = 0.0722;

int roundToByte(double v)
{
    // Halves away from zero, as std::round does; NaN reads as 0.
    if (!(v > 0.0)) {
        return 0;
    }
    return v >= 255.0 ? 255 : int(std::round(v));
}

// Sheet-music pages hold few distinct colours (paper, ink and the grey levels of anti-aliasing),
// so a small direct-mapped memo of pixel -> result skips nearly all of the per-pixel arithmetic.
// It is exact: a hit returns what the computation gave for that very pixel value.
template <class Compute>
QImage mapPixels(const QImage& picture, Compute compute)
{
    if (picture.isNull()) {
        return {};
    }
    // Shares the pixels when the picture already is ARGB32; writing a scan line detaches.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        return {};
    }
    constexpr int memoSize = 4096;
    std::array<QRgb, memoSize> keys{};
    std::array<QRgb, memoSize> values{};
    std::array<bool, memoSize> used{};
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            const std::uint32_t slot = ((p * 0x9E3779B1u) >> 20) & (memoSize - 1);
            if (used[slot] && keys[slot] == p) {
                row[x] = values[slot];
                continue;
            }
            const QRgb out = compute(p);
            used[slot] = true;
            keys[slot] = p;
            values[slot] = out;
            row[x] = out;
        }
    }
    return image;
}

} // namespace

bool SheetRecolor::isNeutral() const
{
    return inkRed == 0.0 && inkGreen == 0.0 && inkBlue == 0.0 && bgRed == 255.0 && bgGreen == 255.0 &&
           bgBlue == 255.0 && contrast == 1.0 && !invertColors;
}

ColorMatrix getRecolorMatrix(QRgb background, QRgb ink, double contrast)
{
    ColorMatrix m{};
    const int bg[3] = {qRed(background), qGreen(background), qBlue(background)};
    const int in[3] = {qRed(ink), qGreen(ink), qBlue(ink)};
    for (int c = 0; c < 3; ++c) {
        const double d = (bg[c] - in[c]) / 255.0;
        const double offset = std::clamp(d * (1.0 - contrast) * 128.0 + in[c], 0.0, 255.0);
        m[c * 5 + 0] = d * contrast * kLumaR;
        m[c * 5 + 1] = d * contrast * kLumaG;
        m[c * 5 + 2] = d * contrast * kLumaB;
        m[c * 5 + 3] = 0.0;
        m[c * 5 + 4] = offset;
    }
    m[15] = 0.0;
    m[16] = 0.0;
    m[17] = 0.0;
    m[18] = 1.0;
    m[19] = 0.0;
    return m;
}

QImage applyColorMatrix(const QImage& picture, const ColorMatrix& m)
{
    return mapPixels(picture, [&m](QRgb p) {
        const double r = qRed(p);
        const double g = qGreen(p);
        const double b = qBlue(p);
        const double a = qAlpha(p);
        auto row = [&](int i) { return roundToByte(m[i] * r + m[i + 1] * g + m[i + 2] * b + m[i + 3] * a + m[i + 4]); };
        return qRgba(row(0), row(5), row(10), row(15));
    });
}

QImage recolorSheetMusicImage(const QImage& picture, const SheetRecolor& s)
{
    const double bg[3] = {s.bgRed, s.bgGreen, s.bgBlue};
    const double in[3] = {s.inkRed, s.inkGreen, s.inkBlue};
    double d[3];
    double offset[3];
    for (int c = 0; c < 3; ++c) {
        d[c] = (bg[c] - in[c]) / 255.0;
        offset[c] = std::clamp(d[c] * (1.0 - s.contrast) * 128.0 + in[c], 0.0, 255.0);
    }
    const double contrast = s.contrast;
    return mapPixels(picture, [&](QRgb p) {
        const double luma = kLumaR * qRed(p) + kLumaG * qGreen(p) + kLumaB * qBlue(p);
        auto channel = [&](int c) { return roundToByte(std::clamp(luma * d[c] * contrast + offset[c], 0.0, 255.0)); };
        return qRgba(channel(0), channel(1), channel(2), qAlpha(p));
    });
}

QByteArray recolorSheetMusicImageBytes(const QByteArray& bytes, const SheetRecolor& style)
{
    if (style.isNeutral()) {
        return bytes;
    }
    const QImage decoded = decodePicture(bytes);
    if (decoded.isNull()) {
        return bytes;
    }
    const QImage recolored = recolorSheetMusicImage(decoded, style);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(recolored)) {
        return bytes;
    }
    return png;
}

} // namespace vsp
