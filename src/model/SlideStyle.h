#pragma once

// The look of a slide (SlideStyle) and the recolouring of sheet-music pages (SheetMusicStyle),
// with the preset gradients and background pictures the style editor offers.
//
// Colours are six hexadecimal digits without "#" ("181825"). Nothing here validates them: the
// renderer parses colours, and wherever a tone is derived from a colour "#" is dropped and letter
// case ignored (slideToneOfColor).
//
// Readers take a default for every missing or null key and refuse a value of the wrong JSON kind
// with JsonTypeError; in these records a number is never accepted where text is expected.

#include "model/Json.h"

#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace vsp {

enum class BackgroundType { solid, gradient, image };
enum class GradientType { linear, radial, sweep };
/// Whether a slide counts as a blackout, a whiteout or an ordinary slide.
enum class SlideTone { normal, black, white };

inline constexpr std::array<std::string_view, 3> backgroundTypeNames{"solid", "gradient", "image"};
inline constexpr std::array<std::string_view, 3> gradientTypeNames{"linear", "radial", "sweep"};
inline constexpr std::array<std::string_view, 3> slideToneNames{"normal", "black", "white"};

/// The value name as written to JSON ("gradient").
QString toName(BackgroundType value);
QString toName(GradientType value);
QString toName(SlideTone value);
/// The text form "<Enum>.<name>" ("GradientType.linear").
QString textForm(BackgroundType value);
QString textForm(GradientType value);
QString textForm(SlideTone value);
/// The value whose name equals `name` exactly (case counts); anything else gives the default.
BackgroundType backgroundTypeFromName(QStringView name);
GradientType gradientTypeFromName(QStringView name);
/// Exact name match; no match gives std::nullopt (callers differ in what they fall back to).
std::optional<SlideTone> slideToneFromName(QStringView name);

/// The tone a background colour stands for: "#" removed and case ignored, "000000" or "black" is
/// black, "ffffff" or "white" is white, anything else normal.
SlideTone slideToneOfColor(QStringView color);

struct GradientStopData {
    QString colorHex = QStringLiteral("000000");
    double position = 0.0;

    struct Changes {
        std::optional<QString> colorHex{};
        std::optional<double> position{};
    };
    GradientStopData copyWith(const Changes& changes) const;

    friend bool operator==(const GradientStopData&, const GradientStopData&) = default;
};

/// The address of the default background picture (a build setting; the "Starry Sky" preset
/// unless the build names another).
QString defaultBackgroundImageUrl();

struct SlideStyle {
    BackgroundType bgType = BackgroundType::solid;
    QString bgHex = QStringLiteral("181825");
    QString gradientStartHex = QStringLiteral("1E1B4B");
    QString gradientEndHex = QStringLiteral("311042");
    GradientType gradientType = GradientType::linear;
    /// Degrees; 90 runs from the left edge to the right edge, more turns clockwise.
    double gradientAngle = 90.0;
    /// "center", "topLeft", "topRight", "bottomLeft" or "bottomRight" (others draw as "center").
    QString gradientRadialAlignment = QStringLiteral("center");
    std::vector<GradientStopData> gradientStops = {
        {.colorHex = QStringLiteral("1E1B4B"), .position = 0.0},
        {.colorHex = QStringLiteral("311042"), .position = 1.0},
    };
    /// Picture address or file path; checked where the picture is loaded, not here.
    QString bgImageUrl = defaultBackgroundImageUrl();
    /// "cover", "contain", "fill", "fitWidth", "fitHeight", "scaleDown" or "none".
    QString bgImageFit = QStringLiteral("cover");
    /// Stored and written, drawn by no renderer.
    double bgDimOpacity = 0.0;
    double fontSize = 28.0;
    QString fontFamily = QStringLiteral("Inter");
    bool isBold = true;
    bool isItalic = false;
    QString textAlignment = QStringLiteral("center");
    QString textColorHex = QStringLiteral("FFFFFF");
    int linesPerSlide = 4;
    /// Absent or empty: the renderer picks its own footer colour.
    std::optional<QString> footerTextColorHex{};

    /// What copyWith may replace. gradientStartHex, gradientEndHex, bgDimOpacity and fontFamily
    /// are not among them: a copy always keeps them. A footer colour, once set, cannot be
    /// cleared through copyWith (std::nullopt means "keep").
    struct Changes {
        std::optional<BackgroundType> bgType{};
        std::optional<QString> bgHex{};
        std::optional<GradientType> gradientType{};
        std::optional<double> gradientAngle{};
        std::optional<QString> gradientRadialAlignment{};
        std::optional<std::vector<GradientStopData>> gradientStops{};
        std::optional<QString> bgImageUrl{};
        std::optional<QString> bgImageFit{};
        std::optional<double> fontSize{};
        std::optional<bool> isBold{};
        std::optional<bool> isItalic{};
        std::optional<QString> textAlignment{};
        std::optional<QString> textColorHex{};
        std::optional<int> linesPerSlide{};
        std::optional<QString> footerTextColorHex{};
    };
    SlideStyle copyWith(const Changes& changes) const;

    /// The stops every gradient is drawn with: gradientStops when there is at least one,
    /// otherwise gradientStartHex at 0.0 and gradientEndHex at 1.0.
    std::vector<GradientStopData> effectiveGradientStops() const;

    friend bool operator==(const SlideStyle&, const SlideStyle&) = default;
};

struct SheetMusicStyle {
    double bgRed = 255.0;
    double bgGreen = 255.0;
    double bgBlue = 255.0;
    double inkRed = 0.0;
    double inkGreen = 0.0;
    double inkBlue = 0.0;
    double contrast = 1.0;
    bool invertColors = false;
    /// How a page picture fills the slide (names as SlideStyle::bgImageFit).
    QString objectFit = QStringLiteral("fill");

    /// objectFit is not among them: a copy always keeps it.
    struct Changes {
        std::optional<double> bgRed{};
        std::optional<double> bgGreen{};
        std::optional<double> bgBlue{};
        std::optional<double> inkRed{};
        std::optional<double> inkGreen{};
        std::optional<double> inkBlue{};
        std::optional<double> contrast{};
        std::optional<bool> invertColors{};
    };
    SheetMusicStyle copyWith(const Changes& changes) const;

    friend bool operator==(const SheetMusicStyle&, const SheetMusicStyle&) = default;
};

Json toJson(const GradientStopData& stop);
/// Throws JsonTypeError for a value of the wrong kind (also when `json` is not an object).
GradientStopData gradientStopFromJson(const Json& json);

/// The 19 keys in field order; "footerTextColorHex" only when set.
Json toJson(const SlideStyle& style);
/// Throws JsonTypeError for a value of the wrong kind ("linesPerSlide": 4.0, "bgHex": 5, a stop
/// that is not an object). Unknown enum names fall back to the defaults.
SlideStyle slideStyleFromJson(const Json& json);

Json toJson(const SheetMusicStyle& style);
SheetMusicStyle sheetMusicStyleFromJson(const Json& json);

/// A named gradient of the style editor. Linear presets carry an angle, radial ones a centre.
struct PresetGradient {
    QString name{};
    GradientType type = GradientType::linear;
    std::optional<double> angle{};
    std::optional<QString> radialAlign{};
    std::vector<GradientStopData> stops{};
    friend bool operator==(const PresetGradient&, const PresetGradient&) = default;
};

/// A named background picture of the style editor.
struct PresetImage {
    QString name{};
    QString url{};
    friend bool operator==(const PresetImage&, const PresetImage&) = default;
};

/// The seven preset gradients, process-wide constants. Any thread.
const std::vector<PresetGradient>& presetGradients();
/// The five preset pictures ("Starry Sky" first); the addresses are build settings. Any thread.
const std::vector<PresetImage>& presetImages();

/// `style` with the preset's gradient: background kind gradient, the preset's type, angle (90.0
/// when it has none), centre ("center" when it has none) and stops.
SlideStyle withPresetGradient(const SlideStyle& style, const PresetGradient& preset);
/// `style` with the preset's picture as an image background.
SlideStyle withPresetImage(const SlideStyle& style, const PresetImage& preset);

} // namespace vsp
