/*
 * Computes the values behind the style controls: edited gradient stop lists, title palette
 * candidates, contrast choices for a colour, and sheet-music colour changes. The functions keep no
 * state; they take a value and return a new one, leaving it to the caller to store the result.
 * Gradient edits address stops by row, so an edit that can change the order either reports the new
 * row or respaces the positions to match the order. Colour helpers go through parseColorFromHex
 * before doing arithmetic on channels.
 */
#include "editing/StyleEdits.h"

#include "render/ColorUtilities.h"
#include "render/Palette.h"

#include <QColor>
#include <algorithm>
#include <cmath>

namespace vsp::editing {

namespace {

bool validIndex(const GradientStops& stops, int index) { return index >= 0 && index < int(stops.size()); }

// Stable, so stops sharing a position keep their relative order and rows do not swap needlessly.
void sortByPosition(GradientStops& stops)
{
    std::stable_sort(stops.begin(), stops.end(), [](const GradientStopData& a, const GradientStopData& b) {
        return a.position < b.position;
    });
}

// Makes "#3b82f6" and "3B82F6" compare equal.
QString strippedUpper(QString hex)
{
    hex.remove(QLatin1Char('#'));
    return hex.toUpper();
}

// Undoes the sRGB transfer curve for a channel in 0 to 1, as the relative luminance formula needs
// linear light.
double linearised(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

GradientStops addGradientStop(GradientStops stops)
{
    // Halfway between the last stop and the middle: a last stop at 1.0 gives 0.75, and an empty
    // list gives 0.5. The last row counts as the end of the gradient, so the list is expected in
    // position order.
    const double position = stops.empty() ? 0.5 : std::clamp((stops.back().position + 0.5) / 2.0, 0.0, 1.0);
    stops.push_back(GradientStopData{.colorHex = QStringLiteral("3B82F6"), .position = position});
    sortByPosition(stops);
    return stops;
}

// An index out of range returns the list unchanged. No minimum is kept here: removing the only
// stop leaves an empty list.
GradientStops removeGradientStop(GradientStops stops, int index)
{
    if (validIndex(stops, index)) {
        stops.erase(stops.begin() + index);
    }
    return stops;
}

GradientStops withGradientStopColor(GradientStops stops, int index, const QString& colorHex)
{
    if (validIndex(stops, index)) {
        stops[std::size_t(index)] = stops[std::size_t(index)].copyWith({.colorHex = colorHex});
    }
    return stops;
}

// Returns the sorted list and the row where the moved stop landed, so the caller can keep it
// selected. With stops at 0, 0.5 and 1, moving row 0 to 0.7 gives the order 1, 0, 2 and returns
// row 1. The position is stored as given, without clamping.
std::pair<GradientStops, int> withGradientStopPosition(GradientStops stops, int index, double position)
{
    if (!validIndex(stops, index)) {
        return {std::move(stops), index};
    }
    // Sort a list of indices, so the moved stop can be followed to its new row.
    stops[std::size_t(index)] = stops[std::size_t(index)].copyWith({.position = position});
    std::vector<int> order(stops.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = int(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return stops[std::size_t(a)].position < stops[std::size_t(b)].position;
    });
    GradientStops sorted;
    int landed = index;
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(stops[std::size_t(order[i])]);
        if (order[i] == index) {
            landed = int(i);
        }
    }
    return {std::move(sorted), landed};
}

// Here `to` is a gap in the list before the move, from 0 to the size inclusive, not a row.
GradientStops reorderGradientStops(GradientStops stops, int from, int to)
{
    if (!validIndex(stops, from) || to < 0 || to > int(stops.size())) {
        return stops;
    }
    const GradientStopData moved = stops[std::size_t(from)];
    stops.erase(stops.begin() + from);
    // Erasing a row above the gap shifts the gap up by one: in a list of three, moving row 0 to
    // gap 3 inserts at 2.
    const int target = from < to ? to - 1 : to;
    stops.insert(stops.begin() + target, moved);
    const std::size_t n = stops.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Positions are spread evenly so that they agree with the new order; three stops get 0,
        // 0.5 and 1, and earlier custom spacing is lost. A single stop gets 0, which avoids
        // dividing by zero.
        stops[k] = stops[k].copyWith({.position = n > 1 ? double(k) / double(n - 1) : 0.0});
    }
    return stops;
}

QStringList titlePaletteCandidates(const std::optional<ServiceHymnItem>& hymn,
                                   const std::optional<CompiledSlide>& slide)
{
    if (!hymn) {
        return {};
    }
    const QString slideMode = slide ? slide->viewMode : QString();
    const bool lyrics = hymn->viewMode == QLatin1String("lyrics") || slideMode == QLatin1String("lyrics");
    auto isPages = [](const QString& mode) {
        return mode == QLatin1String("images") || mode == QLatin1String("score");
    };
    // Either the hymn or the slide may ask for lyrics, but a page mode on either one wins and
    // yields no candidates.
    if (!lyrics || isPages(hymn->viewMode) || isPages(slideMode)) {
        return {};
    }
    QByteArray picture;
    // The compiled title slide's own picture comes first; otherwise the hymn's portions are
    // searched.
    if (slide && slide->isTitle && !slide->imageBytes.isEmpty()) {
        picture = slide->imageBytes;
    } else {
        auto firstTitle = [](const std::vector<PortionItem>& parts) -> const PortionItem* {
            for (const PortionItem& part : parts) {
                if (part.isTitle) {
                    return &part;
                }
            }
            return nullptr;
        };
        const PortionItem* title = firstTitle(hymn->portions);
        // The supported portions are consulted only when the main ones hold no title at all, not
        // when their title lacks a picture.
        if (title == nullptr) {
            title = firstTitle(hymn->supportedPortions);
        }
        if (title != nullptr && !title->assets.isEmpty()) {
            picture = title->assets.first();
        }
    }
    if (picture.isEmpty()) {
        return {};
    }
    return extractTopColorsFromImage(picture);
}

bool titlePaletteSelected(const SlideStyle& style, const QString& candidate)
{
    return style.bgType == BackgroundType::solid && strippedUpper(style.bgHex) == strippedUpper(candidate);
}

// Weighs the gamma-encoded channels directly, unlike readableTextColorOn, so the two can disagree:
// a grey of 168 scores about 0.66 and is light here, yet its linear luminance of about 0.39 gets
// white text there.
bool isLightPaletteColor(const QString& candidate)
{
    const QColor c = QColor::fromRgba(parseColorFromHex(candidate));
    return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF() > 0.6;
}

QString readableTextColorOn(const QString& candidate)
{
    const QColor c = QColor::fromRgba(parseColorFromHex(candidate));
    const double luminance =
        0.2126 * linearised(c.redF()) + 0.7152 * linearised(c.greenF()) + 0.0722 * linearised(c.blueF());
    return luminance > 0.45 ? QStringLiteral("000000") : QStringLiteral("FFFFFF");
}

// Both colours are read from the untouched input, so the swap needs no temporary. Applying it
// twice restores the original, flag included.
SheetMusicStyle invertedSheetMusic(const SheetMusicStyle& style)
{
    return style.copyWith({.bgRed = style.inkRed,
                           .bgGreen = style.inkGreen,
                           .bgBlue = style.inkBlue,
                           .inkRed = style.bgRed,
                           .inkGreen = style.bgGreen,
                           .inkBlue = style.bgBlue,
                           .invertColors = !style.invertColors});
}

SheetChannels sheetChannelsOfHex(const QString& hex)
{
    const QColor c = QColor::fromRgba(parseColorFromHex(hex));
    // Rounding brings each channel back to a whole number from 0 to 255, removing the fraction
    // left by the floating-point form. Alpha is dropped.
    return {.red = double(std::lround(c.redF() * 255.0)),
            .green = double(std::lround(c.greenF() * 255.0)),
            .blue = double(std::lround(c.blueF() * 255.0))};
}

} // namespace vsp::editing
