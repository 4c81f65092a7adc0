/*
 * Converts between QColor values, stored hex text and sheet-music channel numbers, and gathers a
 * service's colours into one list. Candidates of every kind go through normalizeServiceColor
 * before they are compared, so one colour written in different forms ends up as a single entry.
 * Apart from the constant palette, nothing is kept between calls.
 */
#include "editing/ColorPickerRules.h"

#include "render/ColorUtilities.h"

#include <algorithm>
#include <cmath>

namespace vsp::editing {

namespace {

// The width of 2 only pads (10 gives "0A"); a value above 255 would give three digits, so callers
// clamp or wrap first.
QString twoHexDigits(int value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

// Rounds to nearest, halves away from zero: 0.5 is 127.5, which becomes 128, "80" in hex.
int channelOf(double fraction) { return std::clamp(int(std::lround(fraction * 255.0)), 0, 255); }

int sheetChannel(double value)
{
    // Truncated, then wrapped into 0..255 (negative values wrap too). fmod is exact for every
    // finite double, where a cast to an integer is undefined beyond its range; NaN and the
    // infinities have no channel and show as 0.
    if (!std::isfinite(value)) {
        return 0;
    }
    // fmod keeps the sign of its first argument, hence the correction on the next line: 300.7
    // gives 44, while -1.5 is cut to -1 and becomes 255.
    const double wrapped = std::fmod(std::trunc(value), 256.0);
    return int(wrapped < 0 ? wrapped + 256.0 : wrapped);
}

// Keeps first-seen order with a linear search of the list; only normalised codes are stored, so
// plain text comparison finds the duplicates.
class OrderedColorSet {
public:
    void add(const std::optional<QString>& candidate)
    {
        if (const std::optional<QString> code = normalizeServiceColor(candidate)) {
            if (!colors_.contains(*code)) {
                colors_.append(*code);
            }
        }
    }
    void addStyle(const SlideStyle& style)
    {
        add(style.bgHex);
        add(style.textColorHex);
        for (const GradientStopData& stop : style.effectiveGradientStops()) {
            add(stop.colorHex);
        }
    }
    // Moves the list out, so this is the last call on the set.
    QStringList take() { return std::move(colors_); }

private:
    QStringList colors_;
};

} // namespace

const QStringList& colorPickerPresetPalette()
{
    static const QStringList palette{
        QStringLiteral("181825"), QStringLiteral("000000"), QStringLiteral("FFFFFF"),
        QStringLiteral("18181B"), QStringLiteral("27272A"), QStringLiteral("3F3F46"),
        QStringLiteral("0F172A"), QStringLiteral("1E1B4B"), QStringLiteral("1E3A8A"),
        QStringLiteral("0284C7"), QStringLiteral("0F766E"), QStringLiteral("047857"),
        QStringLiteral("D97706"), QStringLiteral("EA580C"), QStringLiteral("DC2626"),
        QStringLiteral("7C3AED"), QStringLiteral("DB2777"), QStringLiteral("475569"),
    };
    return palette;
}

QString colorToHex(const QColor& color)
{
    return twoHexDigits(channelOf(color.redF())) + twoHexDigits(channelOf(color.greenF())) +
           twoHexDigits(channelOf(color.blueF()));
}

// fromRgba keeps the alpha byte, which QColor's constructor from a QRgb would ignore.
QColor colorFromHex(const QString& hex) { return QColor::fromRgba(parseColorFromHex(hex)); }

std::optional<QColor> colorFromSubmittedHex(const QString& text)
{
    QString cleaned = text;
    cleaned.remove(QLatin1Char('#'));
    cleaned = cleaned.trimmed();
    if (cleaned.size() != 6 && cleaned.size() != 8) {
        return std::nullopt;
    }
    return colorFromHex(cleaned);
}

std::optional<QString> normalizeServiceColor(const std::optional<QString>& candidate)
{
    if (!candidate || candidate->trimmed().isEmpty()) {
        return std::nullopt;
    }
    // The marks go before the trim, so blanks between "#" and the digits are removed too.
    QString code = *candidate;
    code.remove(QLatin1Char('#'));
    code = code.trimmed().toUpper();
    // The length test keeps a six-digit code such as "FF8800" whole. "#ffdc2626" becomes "DC2626"
    // and so equals the plain form, while "80DC2626" keeps its alpha.
    if (code.size() == 8 && code.startsWith(QLatin1String("FF"))) {
        code = code.mid(2);
    }
    if (code.size() != 6 && code.size() != 8) {
        return std::nullopt;
    }
    return code;
}

QString sheetChannelsHex(double red, double green, double blue)
{
    return twoHexDigits(sheetChannel(red)) + twoHexDigits(sheetChannel(green)) +
           twoHexDigits(sheetChannel(blue));
}

QStringList extractPresentationColors(const SlideStyle& slideStyle, const SheetMusicStyle& sheetMusicStyle,
                                      const std::vector<ServiceItem>& items)
{
    // The order of the calls below is the order of the result; a later repeat does not move a
    // colour.
    OrderedColorSet colors;
    colors.addStyle(slideStyle);
    colors.add(sheetChannelsHex(sheetMusicStyle.inkRed, sheetMusicStyle.inkGreen, sheetMusicStyle.inkBlue));
    colors.add(sheetChannelsHex(sheetMusicStyle.bgRed, sheetMusicStyle.bgGreen, sheetMusicStyle.bgBlue));
    for (const ServiceItem& item : items) {
        if (const std::optional<SlideStyle>& own = itemCustomSlideStyle(item)) {
            colors.addStyle(*own);
        }
        if (const auto* text = std::get_if<ServiceTextItem>(&item)) {
            // Unset fields need no test here, since add drops an empty optional.
            colors.add(text->customBgColorHex);
            colors.add(text->customGradientStartHex);
            colors.add(text->customGradientEndHex);
            for (const SlideElementData& element :
                 text->customElements.value_or(std::vector<SlideElementData>{})) {
                if (const auto* textElement = std::get_if<TextElementData>(&element)) {
                    colors.add(textElement->textColorHex);
                }
            }
        }
    }
    return colors.take();
}

// Alpha plays no part on the picked side: a half-transparent DC2626 still marks the swatch
// "dc2626".
bool swatchMatches(const QString& swatchHex, const QColor& picked)
{
    return colorToHex(picked) == swatchHex.toUpper();
}

} // namespace vsp::editing
