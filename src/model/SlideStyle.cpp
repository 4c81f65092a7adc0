/*
 * Turns slide and sheet-music styles into JSON and back, makes changed copies of them, and
 * supplies the built-in gradients and pictures. The name tables in the header tie enum values to
 * text in both directions, with the enumerator's number as the table index. Readers take their
 * fallbacks from a default-constructed style, so the member initialisers decide what a missing key
 * means. Presets are applied through copyWith, which returns a new style and leaves the argument
 * as it was. The only shared state is a few function-local statics, built on first use and only
 * read afterwards.
 */
#include "model/SlideStyle.h"

#include "ModelBuildSettings.h"
#include "model/CopyWith.h"

#include <limits>

namespace vsp {

namespace {

// The enumerator's number picks the entry, so a table must list names in the enum's order:
// GradientType::sweep is 2 and gives "sweep". A number past the end, possible after a cast from an
// integer, gives the first name instead of reading outside the array.
template <std::size_t N> QString nameIn(std::size_t index, const std::array<std::string_view, N>& names)
{
    const std::string_view name = index < N ? names[index] : names[0];
    // A string_view need not end in a null character, so the length is passed along.
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The reverse of nameIn: the index of the matching name is cast back to the enum. For
// backgroundTypeNames "image" matches at index 2 and gives BackgroundType::image, while "Image"
// matches nothing and gives the fallback.
template <class E, std::size_t N>
E fromNameIn(QStringView name, const std::array<std::string_view, N>& names, E fallback)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i].data(), qsizetype(names[i].size()))) {
            return static_cast<E>(i);
        }
    }
    return fallback;
}

// Reads the number as 64 bits and checks the range before narrowing, so 2147483648 is refused as a
// type error and cannot turn into a different int.
int intFromJson(const Json& json, std::string_view key, int fallback)
{
    const std::int64_t value = json::integer(json, key, fallback);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        // The key is certain to be present here: the fallback is itself an int, so only a value
        // read from the JSON can fall outside the range.
        json::throwTypeError(key, "an integer that fits 32 bits", json.at(std::string(key)));
    }
    return static_cast<int>(value);
}

QString buildSetting(const char* value) { return QString::fromUtf8(value); }

} // namespace

QString toName(BackgroundType value) { return nameIn(std::size_t(value), backgroundTypeNames); }
QString toName(GradientType value) { return nameIn(std::size_t(value), gradientTypeNames); }
QString toName(SlideTone value) { return nameIn(std::size_t(value), slideToneNames); }
QString textForm(BackgroundType value) { return QStringLiteral("BackgroundType.") + toName(value); }
QString textForm(GradientType value) { return QStringLiteral("GradientType.") + toName(value); }
QString textForm(SlideTone value) { return QStringLiteral("SlideTone.") + toName(value); }

BackgroundType backgroundTypeFromName(QStringView name)
{
    // Same fallback as the bgType initialiser in SlideStyle, so an unknown name ends up as solid
    // by this route and through slideStyleFromJson alike. Change the two together.
    return fromNameIn(name, backgroundTypeNames, BackgroundType::solid);
}

GradientType gradientTypeFromName(QStringView name)
{
    return fromNameIn(name, gradientTypeNames, GradientType::linear);
}

// Does its own search because fromNameIn must return some tone, and a caller could then not tell
// an unknown name from a real "normal".
std::optional<SlideTone> slideToneFromName(QStringView name)
{
    for (std::size_t i = 0; i < slideToneNames.size(); ++i) {
        if (name == QLatin1String(slideToneNames[i].data(), qsizetype(slideToneNames[i].size()))) {
            return static_cast<SlideTone>(i);
        }
    }
    return std::nullopt;
}

SlideTone slideToneOfColor(QStringView color)
{
    // Works on an owned copy, since remove edits in place, and drops every "#", not just a leading
    // one. "#FFFFFF" becomes "ffffff" and counts as white; a short form such as "#000" becomes
    // "000", matches neither spelling and stays normal.
    const QString normalised = color.toString().remove(QLatin1Char('#')).toLower();
    if (normalised == QLatin1String("000000") || normalised == QLatin1String("black")) {
        return SlideTone::black;
    }
    if (normalised == QLatin1String("ffffff") || normalised == QLatin1String("white")) {
        return SlideTone::white;
    }
    return SlideTone::normal;
}

GradientStopData GradientStopData::copyWith(const Changes& changes) const
{
    GradientStopData copy = *this;
    applyChange(copy.colorHex, changes.colorHex);
    applyChange(copy.position, changes.position);
    return copy;
}

QString defaultBackgroundImageUrl()
{
    // Every default style asks for it, so it is built once and shared.
    static const QString url = [] {
        // An empty setting counts as not configured. The fallback is the same setting that
        // presetImages uses for its first entry, so in that case a default style and that preset
        // share one address.
        const QString configured = buildSetting(VSP_DEFAULT_BG_IMAGE_URL);
        return configured.isEmpty() ? buildSetting(VSP_PRESET_IMAGE_STARRY_SKY_URL) : configured;
    }();
    return url;
}

// Starts from a full copy, so whatever Changes does not carry stays as it was. A field added to
// Changes needs its own line here, or setting it has no effect.
SlideStyle SlideStyle::copyWith(const Changes& changes) const
{
    SlideStyle copy = *this;
    applyChange(copy.bgType, changes.bgType);
    applyChange(copy.bgHex, changes.bgHex);
    applyChange(copy.gradientType, changes.gradientType);
    applyChange(copy.gradientAngle, changes.gradientAngle);
    applyChange(copy.gradientRadialAlignment, changes.gradientRadialAlignment);
    applyChange(copy.gradientStops, changes.gradientStops);
    applyChange(copy.bgImageUrl, changes.bgImageUrl);
    applyChange(copy.bgImageFit, changes.bgImageFit);
    applyChange(copy.fontSize, changes.fontSize);
    applyChange(copy.isBold, changes.isBold);
    applyChange(copy.isItalic, changes.isItalic);
    applyChange(copy.textAlignment, changes.textAlignment);
    applyChange(copy.textColorHex, changes.textColorHex);
    applyChange(copy.linesPerSlide, changes.linesPerSlide);
    // The field is itself optional, so an unset change has to be skipped; assigning it would erase
    // the colour. An empty string is a set value and is stored, which hands the choice of colour
    // back to the renderer.
    if (changes.footerTextColorHex) {
        copy.footerTextColorHex = changes.footerTextColorHex;
    }
    return copy;
}

// Stops come back as stored, without sorting or range checks. While the list has entries, the two
// end colours have no influence on the result.
std::vector<GradientStopData> SlideStyle::effectiveGradientStops() const
{
    if (!gradientStops.empty()) {
        return gradientStops;
    }
    return {
        {.colorHex = gradientStartHex, .position = 0.0},
        {.colorHex = gradientEndHex, .position = 1.0},
    };
}

SheetMusicStyle SheetMusicStyle::copyWith(const Changes& changes) const
{
    SheetMusicStyle copy = *this;
    applyChange(copy.bgRed, changes.bgRed);
    applyChange(copy.bgGreen, changes.bgGreen);
    applyChange(copy.bgBlue, changes.bgBlue);
    applyChange(copy.inkRed, changes.inkRed);
    applyChange(copy.inkGreen, changes.inkGreen);
    applyChange(copy.inkBlue, changes.inkBlue);
    applyChange(copy.contrast, changes.contrast);
    applyChange(copy.invertColors, changes.invertColors);
    return copy;
}

Json toJson(const GradientStopData& stop)
{
    Json j = Json::object();
    j["colorHex"] = stop.colorHex;
    j["position"] = stop.position;
    return j;
}

// These fallbacks repeat the initialisers of GradientStopData and must be kept in step with them.
// A stop holding only "colorHex" lands at position 0.0, whatever its place in the list.
GradientStopData gradientStopFromJson(const Json& json)
{
    json::requireObject(json, "gradient stop");
    return {
        .colorHex = json::strictText(json, "colorHex", QStringLiteral("000000")),
        .position = json::number(json, "position", 0.0),
    };
}

Json toJson(const SlideStyle& style)
{
    // Stops are written as stored, even when there are none. The reader replaces an empty list
    // with the two end colours, so such a style reads back with two stops but has the same
    // effective gradient.
    Json stops = Json::array();
    for (const GradientStopData& stop : style.gradientStops) {
        stops.push_back(toJson(stop));
    }
    Json j = Json::object();
    j["bgType"] = toName(style.bgType);
    j["bgHex"] = style.bgHex;
    j["gradientStartHex"] = style.gradientStartHex;
    j["gradientEndHex"] = style.gradientEndHex;
    j["gradientType"] = toName(style.gradientType);
    j["gradientAngle"] = style.gradientAngle;
    j["gradientRadialAlignment"] = style.gradientRadialAlignment;
    j["gradientStops"] = std::move(stops);
    j["bgImageUrl"] = style.bgImageUrl;
    j["bgImageFit"] = style.bgImageFit;
    j["bgDimOpacity"] = style.bgDimOpacity;
    j["fontSize"] = style.fontSize;
    j["fontFamily"] = style.fontFamily;
    j["isBold"] = style.isBold;
    j["isItalic"] = style.isItalic;
    j["textAlignment"] = style.textAlignment;
    j["textColorHex"] = style.textColorHex;
    j["linesPerSlide"] = style.linesPerSlide;
    // Leaving the key out keeps an absent colour distinct from an empty one when the style is read
    // back.
    if (style.footerTextColorHex) {
        j["footerTextColorHex"] = *style.footerTextColorHex;
    }
    return j;
}

SlideStyle slideStyleFromJson(const Json& json)
{
    json::requireObject(json, "slide style");
    const SlideStyle defaults;
    // Already holds the two default stops, which is why the list is cleared before stops from the
    // JSON are appended.
    SlideStyle style;
    style.bgType = json::enumValue(json, "bgType", backgroundTypeNames, defaults.bgType);
    style.bgHex = json::strictText(json, "bgHex", defaults.bgHex);
    style.gradientStartHex = json::strictText(json, "gradientStartHex", defaults.gradientStartHex);
    style.gradientEndHex = json::strictText(json, "gradientEndHex", defaults.gradientEndHex);
    style.gradientType = json::enumValue(json, "gradientType", gradientTypeNames, defaults.gradientType);
    style.gradientAngle = json::number(json, "gradientAngle", defaults.gradientAngle);
    style.gradientRadialAlignment =
        json::strictText(json, "gradientRadialAlignment", defaults.gradientRadialAlignment);

    // Only a non-empty list carries stops; anything else (missing, not a list, empty) falls back
    // to the two end colours as read above.
    style.gradientStops.clear();
    const Json* stops = json::find(json, "gradientStops");
    if (stops != nullptr && stops->is_array()) {
        for (const Json& stop : *stops) {
            // A malformed stop is not skipped: its exception ends the reading of the whole style.
            style.gradientStops.push_back(gradientStopFromJson(stop));
        }
    }
    // Relies on the end colours having been read already. JSON with just "gradientStartHex":
    // "FF0000" gives FF0000 at 0.0 and the default 311042 at 1.0. From here on the list has at
    // least one stop.
    if (style.gradientStops.empty()) {
        style.gradientStops = {
            {.colorHex = style.gradientStartHex, .position = 0.0},
            {.colorHex = style.gradientEndHex, .position = 1.0},
        };
    }

    style.bgImageUrl = json::strictText(json, "bgImageUrl", defaults.bgImageUrl);
    style.bgImageFit = json::strictText(json, "bgImageFit", defaults.bgImageFit);
    style.bgDimOpacity = json::number(json, "bgDimOpacity", defaults.bgDimOpacity);
    style.fontSize = json::number(json, "fontSize", defaults.fontSize);
    style.fontFamily = json::strictText(json, "fontFamily", defaults.fontFamily);
    style.isBold = json::flag(json, "isBold", defaults.isBold);
    style.isItalic = json::flag(json, "isItalic", defaults.isItalic);
    style.textAlignment = json::strictText(json, "textAlignment", defaults.textAlignment);
    style.textColorHex = json::strictText(json, "textColorHex", defaults.textColorHex);
    style.linesPerSlide = intFromJson(json, "linesPerSlide", defaults.linesPerSlide);
    style.footerTextColorHex = json::optionalStrictText(json, "footerTextColorHex");
    return style;
}

Json toJson(const SheetMusicStyle& style)
{
    Json j = Json::object();
    j["bgRed"] = style.bgRed;
    j["bgGreen"] = style.bgGreen;
    j["bgBlue"] = style.bgBlue;
    j["inkRed"] = style.inkRed;
    j["inkGreen"] = style.inkGreen;
    j["inkBlue"] = style.inkBlue;
    j["contrast"] = style.contrast;
    j["invertColors"] = style.invertColors;
    j["objectFit"] = style.objectFit;
    return j;
}

SheetMusicStyle sheetMusicStyleFromJson(const Json& json)
{
    json::requireObject(json, "sheet-music style");
    const SheetMusicStyle defaults;
    // Braced initialisers run in the order written, so of several bad values the first in field
    // order is the one reported.
    return {
        .bgRed = json::number(json, "bgRed", defaults.bgRed),
        .bgGreen = json::number(json, "bgGreen", defaults.bgGreen),
        .bgBlue = json::number(json, "bgBlue", defaults.bgBlue),
        .inkRed = json::number(json, "inkRed", defaults.inkRed),
        .inkGreen = json::number(json, "inkGreen", defaults.inkGreen),
        .inkBlue = json::number(json, "inkBlue", defaults.inkBlue),
        .contrast = json::number(json, "contrast", defaults.contrast),
        .invertColors = json::flag(json, "invertColors", defaults.invertColors),
        .objectFit = json::strictText(json, "objectFit", defaults.objectFit),
    };
}

const std::vector<PresetGradient>& presetGradients()
{
    static const std::vector<PresetGradient> presets = [] {
        auto stop = [](const char* hex, double position) {
            return GradientStopData{.colorHex = QString::fromLatin1(hex), .position = position};
        };
        // Leaves radialAlign unset, as the radial helper leaves angle unset; withPresetGradient
        // fills the gap when the preset is applied.
        auto linear = [](const char* name, double angle, std::vector<GradientStopData> stops) {
            return PresetGradient{.name = QString::fromLatin1(name),
                                  .type = GradientType::linear,
                                  .angle = angle,
                                  .stops = std::move(stops)};
        };
        auto radial = [](const char* name, const char* align, std::vector<GradientStopData> stops) {
            return PresetGradient{.name = QString::fromLatin1(name),
                                  .type = GradientType::radial,
                                  .radialAlign = QString::fromLatin1(align),
                                  .stops = std::move(stops)};
        };
        // Each preset's stops ascend from 0.0 to 1.0; keep that when adding one, as nothing here
        // sorts them.
        return std::vector<PresetGradient>{
            linear("Midnight Blue", 135.0, {stop("090D16", 0.0), stop("1E293B", 1.0)}),
            linear("Royal Indigo", 90.0, {stop("1E1B4B", 0.0), stop("311042", 0.5), stop("4C1D95", 1.0)}),
            radial("Deep Crimson", "center", {stop("881337", 0.0), stop("3B0764", 0.7), stop("090D16", 1.0)}),
            linear("Emerald Forest", 45.0, {stop("062016", 0.0), stop("064E3B", 0.6), stop("0F172A", 1.0)}),
            linear("Sunset Glow", 90.0, {stop("78350F", 0.0), stop("831843", 0.5), stop("1E1B4B", 1.0)}),
            linear("Charcoal Slate", 180.0, {stop("18181B", 0.0), stop("27272A", 0.5), stop("09090B", 1.0)}),
            radial("Nebula Burst", "topLeft",
                   {stop("6366F1", 0.0), stop("3B0764", 0.55), stop("030712", 1.0)}),
        };
    }();
    return presets;
}

const std::vector<PresetImage>& presetImages()
{
    static const std::vector<PresetImage> presets{
        {.name = QStringLiteral("Starry Sky"), .url = buildSetting(VSP_PRESET_IMAGE_STARRY_SKY_URL)},
        {.name = QStringLiteral("Mountain Sunrise"),
         .url = buildSetting(VSP_PRESET_IMAGE_MOUNTAIN_SUNRISE_URL)},
        {.name = QStringLiteral("Misty Pines"), .url = buildSetting(VSP_PRESET_IMAGE_MISTY_PINES_URL)},
        {.name = QStringLiteral("Candle Glow"), .url = buildSetting(VSP_PRESET_IMAGE_CANDLE_GLOW_URL)},
        {.name = QStringLiteral("Stained Glass"), .url = buildSetting(VSP_PRESET_IMAGE_STAINED_GLASS_URL)},
    };
    return presets;
}

// Sets angle and centre even when the preset lacks one, so nothing lingers from an earlier
// gradient. "Nebula Burst" applied to a style at 45 degrees gives centre "topLeft" and angle 90.0;
// "Midnight Blue" after it gives angle 135.0 and centre "center". The style's two end colours keep
// their old values.
SlideStyle withPresetGradient(const SlideStyle& style, const PresetGradient& preset)
{
    return style.copyWith({
        .bgType = BackgroundType::gradient,
        .gradientType = preset.type,
        .gradientAngle = preset.angle.value_or(90.0),
        .gradientRadialAlignment = preset.radialAlign.value_or(QStringLiteral("center")),
        .gradientStops = preset.stops,
    });
}

// The gradient fields and bgImageFit stay untouched, so setting bgType back to gradient brings the
// earlier gradient back.
SlideStyle withPresetImage(const SlideStyle& style, const PresetImage& preset)
{
    return style.copyWith({.bgType = BackgroundType::image, .bgImageUrl = preset.url});
}

} // namespace vsp
