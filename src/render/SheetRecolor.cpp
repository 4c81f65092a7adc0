/*
 * Recolours a picture by reducing each pixel to one brightness value and placing that value on a
 * straight line from ink to paper, channel by channel. The line is worked out once per picture,
 * either as a matrix or directly from the style, and one shared pixel loop applies it. The matrix
 * route rounds paper and ink to whole bytes first while the direct route keeps the style's
 * fractions, so fractional or out-of-range channels can give slightly different pixels. The
 * byte-level entry point wraps decoding and PNG encoding around the direct route.
 */
#include "render/SheetRecolor.h"

#include "render/PictureDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace vsp {
namespace {

// The weights add up to 1, so white has luma 255 and a grey of value g has luma g.
constexpr double kLumaR = 0.2126;
constexpr double kLumaG = 0.7152;
constexpr double kLumaB = 0.0722;

int roundToByte(double v)
{
    // Halves away from zero, as std::round does; NaN reads as 0.
    if (!(v > 0.0)) {
        return 0;
    }
    // Testing the upper bound first keeps huge values and infinity away from the int cast, where
    // they would be undefined: 254.5 and 300 both give 255.
    return v >= 255.0 ? 255 : int(std::round(v));
}

// Sheet-music pages hold few distinct colours (paper, ink and the grey levels of anti-aliasing),
// so a small direct-mapped memo of pixel -> result skips nearly all of the per-pixel arithmetic.
// It is exact: a hit returns what the computation gave for that very pixel value.
template <class Compute> QImage mapPixels(QImage picture, Compute compute)
{
    if (picture.isNull()) {
        return {};
    }
    if (picture.format() != QImage::Format_ARGB32) {
        // The conversion yields a picture of its own, so such input is rewritten in place below
        // even when the caller's picture is shared.
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        if (picture.isNull()) {
            return {};
        }
    }
    // A picture nobody else holds is rewritten in place; a shared one (a cached decode) is read
    // while a new picture is written, so it is never copied first.
    const bool inPlace = picture.isDetached();
    QImage out = inPlace ? std::move(picture) : QImage(picture.size(), QImage::Format_ARGB32);
    if (out.isNull()) {
        return {};
    }
    // After the move, picture no longer holds the pixels, so the in-place case must read through
    // out. Source and destination are then the same row, which works because each pixel is read
    // before it is written.
    const QImage& in = inPlace ? out : picture;
    constexpr int memoSize = 4096;
    std::array<QRgb, memoSize> keys{};
    std::array<QRgb, memoSize> values{};
    // A separate flag is needed because 0 is a real pixel value (transparent black) and would
    // otherwise match an unfilled key.
    std::array<bool, memoSize> used{};
    const int width = out.width();
    for (int y = 0; y < out.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = src[x];
            // The product wraps at 32 bits and the shift leaves its top 12, a slot number in
            // 0..4095. Two colours that share a slot replace each other, which costs time but not
            // correctness.
            const std::uint32_t slot = ((p * 0x9E3779B1u) >> 20) & (memoSize - 1);
            if (used[slot] && keys[slot] == p) {
                dst[x] = values[slot];
                continue;
            }
            const QRgb result = compute(p);
            used[slot] = true;
            keys[slot] = p;
            values[slot] = result;
            dst[x] = result;
        }
    }
    return out;
}

} // namespace

bool isNeutralSheetStyle(const SheetMusicStyle& s)
{
    return s.inkRed == 0.0 && s.inkGreen == 0.0 && s.inkBlue == 0.0 && s.bgRed == 255.0 &&
           s.bgGreen == 255.0 && s.bgBlue == 255.0 && s.contrast == 1.0 && !s.invertColors;
}

QRgb sheetPaperColor(const SheetMusicStyle& s)
{
    return qRgb(roundToByte(s.bgRed), roundToByte(s.bgGreen), roundToByte(s.bgBlue));
}

QRgb sheetInkColor(const SheetMusicStyle& s)
{
    return qRgb(roundToByte(s.inkRed), roundToByte(s.inkGreen), roundToByte(s.inkBlue));
}

ColorMatrix sheetRecolorMatrix(const SheetMusicStyle& s)
{
    return getRecolorMatrix(sheetPaperColor(s), sheetInkColor(s), s.contrast);
}

ColorMatrix getRecolorMatrix(QRgb background, QRgb ink, double contrast)
{
    ColorMatrix m{};
    const int bg[3] = {qRed(background), qGreen(background), qBlue(background)};
    const int in[3] = {qRed(ink), qGreen(ink), qBlue(ink)};
    for (int c = 0; c < 3; ++c) {
        // White paper, black ink and contrast 0.5 give d = 1, slope 0.5 and offset 64: luma 0
        // becomes 64, 128 stays 128 and 255 becomes 191.5, rounded to 192. Black paper with white
        // ink at contrast 1 gives d = -1 and offset 255, a negative.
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

QImage applyColorMatrix(QImage picture, const ColorMatrix& m)
{
    return mapPixels(std::move(picture), [&m](QRgb p) {
        const double r = qRed(p);
        const double g = qGreen(p);
        const double b = qBlue(p);
        const double a = qAlpha(p);
        // i is the index of a row's first entry, hence the steps of five in the calls below.
        auto row = [&](int i) {
            return roundToByte(m[i] * r + m[i + 1] * g + m[i + 2] * b + m[i + 3] * a + m[i + 4]);
        };
        return qRgba(row(0), row(5), row(10), row(15));
    });
}

QImage recolorSheetMusicImage(QImage picture, const SheetMusicStyle& s)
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
    return mapPixels(std::move(picture), [&](QRgb p) {
        const double luma = kLumaR * qRed(p) + kLumaG * qGreen(p) + kLumaB * qBlue(p);
        auto channel = [&](int c) {
            return roundToByte(std::clamp(luma * d[c] * contrast + offset[c], 0.0, 255.0));
        };
        return qRgba(channel(0), channel(1), channel(2), qAlpha(p));
    });
}

QByteArray recolorSheetMusicImageBytes(const QByteArray& bytes, const SheetMusicStyle& style)
{
    if (isNeutralSheetStyle(style)) {
        return bytes;
    }
    QImage decoded = decodePicture(bytes);
    if (decoded.isNull()) {
        return bytes;
    }
    // An encoding that yields nothing falls back to the input, so the caller still gets a picture,
    // in its old colours.
    const QByteArray png = encodePng(recolorSheetMusicImage(std::move(decoded), style));
    return png.isEmpty() ? bytes : png;
}

} // namespace vsp
