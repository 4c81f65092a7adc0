#pragma once

// Recolouring sheet-music pictures: dark ink on light paper mapped, by luma, to a style's ink and
// paper colours. Views apply the colour matrix to a decoded picture while painting; exports bake
// the same mapping into PNG bytes. Pure functions; any thread.

#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <array>

namespace vsp {

/// A 4 x 5 colour matrix, row by row (red, green, blue, alpha); the fifth column is an offset on
/// the 0..255 scale. Applied to unpremultiplied colours.
using ColorMatrix = std::array<double, 20>;

/// The recolouring of a sheet-music style: paper (bg) and ink colours as reals 0..255, contrast
/// (1 keeps the luma's spread, larger steepens it) and whether the style was inverted (the
/// inversion itself is carried by swapped paper and ink colours).
struct SheetRecolor {
    double bgRed = 255.0;
    double bgGreen = 255.0;
    double bgBlue = 255.0;
    double inkRed = 0.0;
    double inkGreen = 0.0;
    double inkBlue = 0.0;
    double contrast = 1.0;
    bool invertColors = false;
    friend bool operator==(const SheetRecolor&, const SheetRecolor&) = default;

    /// Black ink on white paper at contrast 1, not inverted: recolouring changes nothing.
    bool isNeutral() const;
    /// The opaque paper and ink colours (channels rounded and clamped to 0..255), as
    /// getRecolorMatrix takes them.
    QRgb paperColor() const;
    QRgb inkColor() const;
    /// getRecolorMatrix(paperColor(), inkColor(), contrast).
    ColorMatrix matrix() const;
};

/// The recolouring fields of any sheet-music style record with the usual field names.
template <class SheetStyle>
SheetRecolor sheetRecolorOf(const SheetStyle& s)
{
    return {s.bgRed, s.bgGreen, s.bgBlue, s.inkRed, s.inkGreen, s.inkBlue, s.contrast, s.invertColors};
}

/// The matrix that maps a picture's luma L (Rec. 709) to ink + (paper - ink) * (128 +
/// contrast * (L - 128)) / 255 per channel, alpha unchanged. `background` and `ink` are ARGB.
ColorMatrix getRecolorMatrix(QRgb background, QRgb ink, double contrast);

/// The picture with `matrix` applied to every pixel (unpremultiplied, each channel rounded and
/// clamped to 0..255). The result is Format_ARGB32; a null picture gives a null picture. A
/// picture handed over with std::move and held nowhere else is recoloured in place.
QImage applyColorMatrix(QImage picture, const ColorMatrix& matrix);

/// The byte-level recolouring of a decoded picture: every pixel's red, green and blue become
/// round(clamp(L * d * contrast + offset, 0, 255)) with the style's paper and ink, alpha kept.
/// The result is Format_ARGB32; like applyColorMatrix, an unshared picture is recoloured in place.
QImage recolorSheetMusicImage(QImage picture, const SheetRecolor& style);

/// The encoded picture recoloured and re-encoded as PNG. A neutral style, or bytes that do not
/// decode, give the input bytes unchanged.
QByteArray recolorSheetMusicImageBytes(const QByteArray& bytes, const SheetRecolor& style);

} // namespace vsp
