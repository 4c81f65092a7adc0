#pragma once

// The song-part editor's edits of a hymn item's arranged parts, and the footer badge of each
// entry. Pure functions over copies; `micros` makes the new entries' ids unique. Any thread.

#include "model/PortionItem.h"
#include "model/ServiceItem.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vsp::editing {

using Portions = std::vector<PortionItem>;

/// Moves entry `from` to `to`, counted in the list before the move (the entry count drops it
/// last): it lands at to - 1 when to > from, else at to. Unchanged when an index is out of range.
Portions reorderPortions(Portions portions, int from, int to);
/// Entry `index` with isEnabled inverted.
Portions togglePortion(Portions portions, int index);
/// A copy of `part`, enabled, with the id "<part id>_add_<micros>", appended.
Portions addPortion(Portions portions, const PortionItem& part, std::int64_t micros);
/// Without entry `index`; unchanged when only one entry is left.
Portions removePortion(Portions portions, int index);
/// The hymn's default arrangement built from its supported parts, every entry enabled with a new
/// id "<part id>_reset_<i>_<micros>". None when the hymn offers no parts (nothing to build from).
std::optional<Portions> defaultPortions(const Portions& supported, std::int64_t micros);

/// Per entry of the hymn's arranged parts, the footer badge text, or none.
std::vector<std::optional<QString>> portionFooterBadges(const ServiceHymnItem& hymn);

} // namespace vsp::editing
