#pragma once

// Recolouring sheet-music pictures: dark ink on light paper mapped, by luma, to a style's ink and
// paper colours. Views apply the colour matrix to a decoded picture while painting; exports bake
// the same mapping into PNG bytes. Pure functions; any thread.

#include "model/SlideStyle.h"

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <array>

namespace vsp {

/// A 4 x 5 colour matrix, row by row (red, green, blue, alpha); the fifth column is an offset on
/// the 0..255 scale. Applied to unpremultiplied colours.
using ColorMatrix = std::array<double, 20>;

/// Black ink on white paper at contrast 1, not inverted: recolouring changes nothing.
bool isNeutralSheetStyle(const SheetMusicStyle& style);

/// The style's opaque paper (bg) and ink colours, channels rounded and clamped to 0..255.
QRgb sheetPaperColor(const SheetMusicStyle& style);
QRgb sheetInkColor(const SheetMusicStyle& style);

/// getRecolorMatrix(sheetPaperColor(style), sheetInkColor(style), style.contrast): the matrix the
/// slide views recolour a sheet page with.
ColorMatrix sheetRecolorMatrix(const SheetMusicStyle& style);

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
QImage recolorSheetMusicImage(QImage picture, const SheetMusicStyle& style);

/// The encoded picture recoloured and re-encoded as PNG. A neutral style, or bytes that do not
/// decode, give the input bytes unchanged. (`invertColors` changes nothing here beyond making
/// the style not neutral: the inversion is carried by the style's swapped paper and ink.)
QByteArray recolorSheetMusicImageBytes(const QByteArray& bytes, const SheetMusicStyle& style);

} // namespace vsp
