#pragma once

// Elements of a custom slide: text boxes and pictures placed by fractions of the slide
// (x = 0 is the left edge, y = 0 the top edge). A closed family: SlideElementData is a variant
// of the two kinds. Readers refuse a number where text is expected; a missing required key
// (id, x, y, width, height) is an error too.

#include "model/Json.h"

#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace vsp {

struct TextElementData {
    QString id{};
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    QString text{};
    /// Pixels on a slide 1920 pixels wide; the renderer scales it with the slide width.
    double fontSize = 32.0;
    QString textColorHex = QStringLiteral("FFFFFF");
    bool isBold = true;
    bool isItalic = false;
    /// "left", "center" or "right" (others draw centred).
    QString textAlignment = QStringLiteral("center");
    /// Absent: the slide style's font family applies.
    std::optional<QString> fontFamily{};

    /// What copyWith may replace; a copy always keeps id and fontFamily.
    struct Changes {
        std::optional<double> x{};
        std::optional<double> y{};
        std::optional<double> width{};
        std::optional<double> height{};
        std::optional<QString> text{};
        std::optional<double> fontSize{};
        std::optional<QString> textColorHex{};
        std::optional<bool> isBold{};
        std::optional<bool> isItalic{};
        std::optional<QString> textAlignment{};
    };
    TextElementData copyWith(const Changes& changes) const;

    friend bool operator==(const TextElementData&, const TextElementData&) = default;
};

struct ImageElementData {
    QString id{};
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    /// Picture address or file path; empty draws an empty frame. Checked where it is loaded.
    QString imagePath{};
    double borderRadius = 0.0;
    /// No frame line unless above 0.
    double borderWidth = 0.0;
    QString borderColorHex = QStringLiteral("FFFFFF");

    /// What copyWith may replace; a copy always keeps id and the three border fields.
    struct Changes {
        std::optional<double> x{};
        std::optional<double> y{};
        std::optional<double> width{};
        std::optional<double> height{};
        std::optional<QString> imagePath{};
    };
    ImageElementData copyWith(const Changes& changes) const;

    friend bool operator==(const ImageElementData&, const ImageElementData&) = default;
};

using SlideElementData = std::variant<TextElementData, ImageElementData>;

/// The id every element kind has.
const QString& elementId(const SlideElementData& element);

/// Keys "type" ("text"), "id", "x", "y", "width", "height", "text", "fontSize", "textColorHex",
/// "isBold", "isItalic", "textAlignment", then "fontFamily" only when set.
Json toJson(const TextElementData& element);
/// Keys "type" ("image"), "id", "x", "y", "width", "height", "imagePath", "borderRadius",
/// "borderWidth", "borderColorHex".
Json toJson(const ImageElementData& element);
Json toJson(const SlideElementData& element);
/// The elements' objects in list order.
Json toJson(const std::vector<SlideElementData>& elements);

/// The kind readers; JsonTypeError for a missing required key or a value of the wrong kind.
TextElementData textElementFromJson(const Json& json);
ImageElementData imageElementFromJson(const Json& json);
/// Chooses the kind by "type" ("text" or "image"); any other value, or none, throws
/// JsonTypeError "Unknown element type: <value>" ("null" when the key is missing).
SlideElementData slideElementFromJson(const Json& json);
/// Every entry must be an object, read by slideElementFromJson in order.
std::vector<SlideElementData> slideElementsFromJson(const Json& array);

} // namespace vsp
