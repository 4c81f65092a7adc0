/*
 * Converts the text and image elements of a custom slide to and from JSON and makes changed copies
 * of them. Both kinds share a frame of id, position and size, handled by one pair of templates,
 * and each then adds its own keys. Writing picks the kind from the variant, reading from the
 * "type" key. The frame is required while the other keys may be missing, and an error in one
 * element ends the reading of the whole list.
 */
#include "model/SlideElementData.h"

#include "model/CopyWith.h"

namespace vsp {

namespace {

// The key is copied into a std::string because a literal and a string_view cannot be joined with
// +. Being noreturn tells the compiler that the callers' dereference is reached only with a value.
[[noreturn]] void throwMissing(std::string_view key)
{
    throw JsonTypeError("type error: \"" + std::string(key) + "\" is required");
}

QString requiredText(const Json& json, std::string_view key)
{
    // The test below asks whether the optional holds a value, not what the text is, so a held
    // empty string is returned.
    std::optional<QString> value = json::optionalStrictText(json, key);
    if (!value) {
        throwMissing(key);
    }
    return *value;
}

double requiredNumber(const Json& json, std::string_view key)
{
    // A held 0 counts as present, so an element at x = 0 is accepted. No range is checked:
    // negative or huge numbers are returned as read.
    std::optional<double> value = json::optionalNumber(json, key);
    if (!value) {
        throwMissing(key);
    }
    return *value;
}

// Serves any struct with these five fields. The type names passed in must match those
// slideElementFromJson compares, or a written element cannot be read back.
template <class E> void writeFrame(Json& j, const char* type, const E& element)
{
    j["type"] = type;
    j["id"] = element.id;
    j["x"] = element.x;
    j["y"] = element.y;
    j["width"] = element.width;
    j["height"] = element.height;
}

// Reads in a fixed order and stops at the first gap: with "y" and "height" both missing, the error
// names "y". The "type" key is not looked at, so the readers of the single kinds accept an object
// without one.
template <class E> void readFrame(const Json& json, E& element)
{
    element.id = requiredText(json, "id");
    element.x = requiredNumber(json, "x");
    element.y = requiredNumber(json, "y");
    element.width = requiredNumber(json, "width");
    element.height = requiredNumber(json, "height");
}

} // namespace

// The id and fontFamily take no part in the changes and come over from the original, so a copy
// meant to stand beside it still needs an id of its own.
TextElementData TextElementData::copyWith(const Changes& changes) const
{
    TextElementData copy = *this;
    applyChange(copy.x, changes.x);
    applyChange(copy.y, changes.y);
    applyChange(copy.width, changes.width);
    applyChange(copy.height, changes.height);
    applyChange(copy.text, changes.text);
    applyChange(copy.fontSize, changes.fontSize);
    applyChange(copy.textColorHex, changes.textColorHex);
    applyChange(copy.isBold, changes.isBold);
    applyChange(copy.isItalic, changes.isItalic);
    applyChange(copy.textAlignment, changes.textAlignment);
    return copy;
}

// The id and the three border fields are kept as they are.
ImageElementData ImageElementData::copyWith(const Changes& changes) const
{
    ImageElementData copy = *this;
    applyChange(copy.x, changes.x);
    applyChange(copy.y, changes.y);
    applyChange(copy.width, changes.width);
    applyChange(copy.height, changes.height);
    applyChange(copy.imagePath, changes.imagePath);
    return copy;
}

const QString& elementId(const SlideElementData& element)
{
    // The return type is spelled out because a plain lambda would return a copy and leave the
    // caller with a dangling reference. The result points into the element and is valid only while
    // that element lives and keeps its kind.
    return std::visit([](const auto& e) -> const QString& { return e.id; }, element);
}

Json toJson(const TextElementData& element)
{
    Json j = Json::object();
    writeFrame(j, "text", element);
    j["text"] = element.text;
    j["fontSize"] = element.fontSize;
    j["textColorHex"] = element.textColorHex;
    j["isBold"] = element.isBold;
    j["isItalic"] = element.isItalic;
    j["textAlignment"] = element.textAlignment;
    // Left out when unset, so that reading finds no key and leaves the field unset again.
    if (element.fontFamily) {
        j["fontFamily"] = *element.fontFamily;
    }
    return j;
}

Json toJson(const ImageElementData& element)
{
    Json j = Json::object();
    writeFrame(j, "image", element);
    j["imagePath"] = element.imagePath;
    j["borderRadius"] = element.borderRadius;
    j["borderWidth"] = element.borderWidth;
    j["borderColorHex"] = element.borderColorHex;
    return j;
}

Json toJson(const SlideElementData& element)
{
    // Each kind needs its own toJson overload: without one, the call would convert the element
    // back to the variant and recurse without end.
    return std::visit([](const auto& e) { return toJson(e); }, element);
}

Json toJson(const std::vector<SlideElementData>& elements)
{
    Json list = Json::array();
    for (const SlideElementData& element : elements) {
        list.push_back(toJson(element));
    }
    return list;
}

TextElementData textElementFromJson(const Json& json)
{
    json::requireObject(json, "text element");
    TextElementData element;
    readFrame(json, element);
    // This fallback is given here, while the keys below fall back to the struct's own defaults.
    element.text = json::strictText(json, "text", QStringLiteral("Header Text"));
    element.fontSize = json::number(json, "fontSize", element.fontSize);
    element.textColorHex = json::strictText(json, "textColorHex", element.textColorHex);
    element.isBold = json::flag(json, "isBold", element.isBold);
    element.isItalic = json::flag(json, "isItalic", element.isItalic);
    element.textAlignment = json::strictText(json, "textAlignment", element.textAlignment);
    element.fontFamily = json::optionalStrictText(json, "fontFamily");
    return element;
}

ImageElementData imageElementFromJson(const Json& json)
{
    json::requireObject(json, "image element");
    ImageElementData element;
    readFrame(json, element);
    element.imagePath = json::strictText(json, "imagePath");
    element.borderRadius = json::number(json, "borderRadius", element.borderRadius);
    element.borderWidth = json::number(json, "borderWidth", element.borderWidth);
    element.borderColorHex = json::strictText(json, "borderColorHex", element.borderColorHex);
    return element;
}

SlideElementData slideElementFromJson(const Json& json)
{
    json::requireObject(json, "slide element");
    const Json* type = json::find(json, "type");
    // The kind is tested first because get_ref throws its own error on a value that is not a
    // string; such a type goes to the error at the end instead.
    if (type != nullptr && type->is_string()) {
        const std::string& name = type->get_ref<const std::string&>();
        if (name == "text") {
            return textElementFromJson(json);
        }
        if (name == "image") {
            return imageElementFromJson(json);
        }
    }
    // A missing type has no value to show and is reported as "Unknown element type: null".
    const QString shown = type == nullptr ? QStringLiteral("null") : json::textForm(*type);
    throw JsonTypeError("Unknown element type: " + shown.toStdString());
}

std::vector<SlideElementData> slideElementsFromJson(const Json& array)
{
    // Without this check an object would pass too, since looping over it yields its values as if
    // they were elements.
    if (!array.is_array()) {
        json::throwTypeError("customElements", "a list", array);
    }
    std::vector<SlideElementData> elements;
    elements.reserve(array.size());
    for (const Json& entry : array) {
        elements.push_back(slideElementFromJson(entry));
    }
    return elements;
}

} // namespace vsp
