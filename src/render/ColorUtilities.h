#pragma once

// Reading stored colours, turning gradient settings into a paintable gradient, and picture fit.
// Pure functions; any thread (logging is thread-safe).

#include "model/SlideStyle.h"

#include <QGradient>
#include <QList>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <vector>

namespace vsp {

inline constexpr QRgb kOpaqueWhite = 0xFFFFFFFFu;

/// The ARGB colour of a stored hex text: every "#" removed and white space trimmed, six hex
/// digits give an opaque RRGGBB colour and eight give AARRGGBB (case-insensitive). Any other
/// length gives `fallback` silently; a text of the right length that is not all hex digits gives
/// `fallback` and a FINE line on "vsp.shared.color".
QRgb parseColorFromHex(const QString& hex, QRgb fallback = kOpaqueWhite);

/// Gradient settings as `buildGradient` reads them: a slide style's, or a preset's.
struct GradientSettings {
    GradientType type = GradientType::linear;
    /// Linear only: 0 runs bottom to top, 90 left to right, 180 top to bottom.
    double angleDegrees = 90.0;
    /// Radial only: "topLeft", "topRight", "bottomLeft", "bottomRight" (exact); anything else
    /// is the centre.
    QString radialAlignment = QStringLiteral("center");
    /// In stored order (never sorted here).
    std::vector<GradientStopData> stops{};
    friend bool operator==(const GradientSettings&, const GradientSettings&) = default;
};

/// A gradient filling `box` (in the painter's coordinates), edges clamped (pad):
/// - linear from the box point (-cos a, -sin a) to (cos a, sin a), a = angle - 90 degrees, where
///   (-1, -1) is the top-left and (1, 1) the bottom-right corner;
/// - radial around the aligned point with radius 0.85 of the box's shorter side;
/// - sweep clockwise around the centre, starting at three o'clock.
/// Colours are read with `parseColorFromHex` (white fallback), positions clamped to 0..1.
QGradient buildGradient(const GradientSettings& settings, const QRectF& box);

/// buildGradient of the style's gradient type, angle, radial alignment and effective stops.
QGradient buildGradientFromStyle(const SlideStyle& style, const QRectF& box);

/// How a picture is fitted into a box.
enum class BoxFit {
    Fill,      ///< stretched to the box
    Cover,     ///< fills the box, cropped, aspect kept
    Contain,   ///< inside the box, aspect kept
    FitWidth,  ///< the box's width, aspect kept, cropped or letterboxed vertically
    FitHeight, ///< the box's height, aspect kept, cropped or letterboxed horizontally
    ScaleDown, ///< like Contain but never enlarged
    None,      ///< natural size, centred, cropped to the box
};

/// The fit named by "fill", "cover", "contain", "fitWidth", "fitHeight", "scaleDown" or "none"
/// (any case); an empty or unknown name gives `fallback`.
BoxFit parseBoxFit(const QString& name, BoxFit fallback = BoxFit::Cover);

/// The part of the picture to draw and where to draw it, both centred.
struct FittedRects {
    QRectF source{};      ///< in picture pixels
    QRectF destination{}; ///< in box coordinates
    friend bool operator==(const FittedRects&, const FittedRects&) = default;
};

/// Places a picture of `pictureSize` into `box` by `fit`. An empty picture or box gives empty
/// rectangles.
FittedRects applyBoxFit(BoxFit fit, const QSizeF& pictureSize, const QRectF& box);

} // namespace vsp
