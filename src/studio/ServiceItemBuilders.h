#pragma once

// The service items that the command surfaces make from a catalogue entry or a blank-slide
// shorthand: the expert-entry runner, the quick-add dialog and the header search build them the
// same way, so a hymn added from any of them looks the same in the service order.
//
// Ids never repeat within the process (clock::uniqueMicros), so one line can make several items in
// the same microsecond. Pure functions apart from the clock; any thread.

#include "hymns/HymnPortionData.h"
#include "model/HymnMetadata.h"
#include "model/ServiceItem.h"

#include <QString>

namespace vsp {

class StudioState;

/// A hymn item of `hymn` with the parts the hymn service returned: id "hymn_<id>_<micros>", label
/// "<number> • <title>", the default sequence as its parts, every part as its supported parts.
/// `transition` gives the nine transition and advance settings (the item's defaults when not
/// given).
ServiceHymnItem buildServiceHymnItem(const HymnMetadata& hymn, const HymnPortionData& parts,
                                     const QString& viewMode, const ServiceItemTransition& transition = {});

/// A black or white blank slide with `text` on it (trimmed; empty gives "Blackout Slide" or
/// "Whiteout Slide" as its label), id "blank_<micros>".
ServiceBlankItem buildBlankSlideItem(bool isWhite, const QString& text);

/// The transition and advance settings the studio gives new items (read without subscribing).
/// UI thread.
ServiceItemTransition studioTransitionDefaults(const StudioState& studio);

} // namespace vsp
