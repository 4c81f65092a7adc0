#pragma once

// The edits of the background, typography and sheet-music controls as pure functions: each takes
// the value shown and gives the new one. Any thread.

#include "model/CompiledSlide.h"
#include "model/ServiceItem.h"
#include "model/SlideStyle.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace vsp::editing {

using GradientStops = std::vector<GradientStopData>;

/// Appends "3B82F6" halfway between the last stop and 1 (0.5 for an empty list), sorted.
GradientStops addGradientStop(GradientStops stops);
/// Without the stop at `index` (other positions kept); unchanged for an index out of range.
GradientStops removeGradientStop(GradientStops stops, int index);
GradientStops withGradientStopColor(GradientStops stops, int index, const QString& colorHex);
/// The stop at `index` moved to `position`, the list sorted by position (equal positions keep
/// their order); second: where the moved stop is now.
std::pair<GradientStops, int> withGradientStopPosition(GradientStops stops, int index, double position);
/// The stop at `from` dropped at `to` (counted before the move), then positions spread evenly.
GradientStops reorderGradientStops(GradientStops stops, int from, int to);

/// The colours offered from the hymn's title artwork: none unless the hymn is shown as lyrics
/// (and neither it nor the slide as pages); the picture is the title slide's own or the first
/// picture of the hymn's first title part.
QStringList titlePaletteCandidates(const std::optional<ServiceHymnItem>& hymn,
                                   const std::optional<CompiledSlide>& slide);
/// Whether a palette circle shows as selected for the style.
bool titlePaletteSelected(const SlideStyle& style, const QString& candidate);
/// 0.299 r + 0.587 g + 0.114 b above 0.6.
bool isLightPaletteColor(const QString& candidate);
/// "000000" when the colour's relative luminance is above 0.45, else "FFFFFF".
QString readableTextColorOn(const QString& candidate);

/// Page and ink exchanged, invertColors negated.
SheetMusicStyle invertedSheetMusic(const SheetMusicStyle& style);
/// The red, green and blue of a hex colour as whole numbers 0..255.
struct SheetChannels {
    double red = 0;
    double green = 0;
    double blue = 0;
};
SheetChannels sheetChannelsOfHex(const QString& hex);

} // namespace vsp::editing
