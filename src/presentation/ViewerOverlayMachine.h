#pragma once

// Whether the audience viewer's controls (top bar and notes button) and its notes panel show:
// shown and hiding by themselves after a while, shown with the notes pinned, or hidden
// (remembering whether the notes were pinned). UI thread only.

#include "model/StateMachine.h"

#include <variant>

namespace vsp {

/// Controls shown; the hide timer runs.
struct OverlayVisibleAutoHiding {
    friend bool operator==(const OverlayVisibleAutoHiding&, const OverlayVisibleAutoHiding&) = default;
};
/// Controls and notes panel shown; nothing hides by itself.
struct OverlayNotesPinned {
    friend bool operator==(const OverlayNotesPinned&, const OverlayNotesPinned&) = default;
};
/// Controls hidden; they come back with the notes pinned when they were pinned.
struct OverlayHidden {
    bool notesWerePinned = false;
    friend bool operator==(const OverlayHidden&, const OverlayHidden&) = default;
};
using ViewerOverlayState = std::variant<OverlayVisibleAutoHiding, OverlayNotesPinned, OverlayHidden>;

/// A tap or click outside the buttons.
struct OverlayToggleControlsRequested {};
struct OverlayHideTimerExpired {};
/// The notes button.
struct OverlayToggleNotesRequested {};
/// The pointer entered or moved.
struct OverlayRevealRequested {};
using ViewerOverlayEvent = std::variant<OverlayToggleControlsRequested, OverlayHideTimerExpired,
                                        OverlayToggleNotesRequested, OverlayRevealRequested>;

ViewerOverlayState transitionViewerOverlay(const ViewerOverlayState& state, const ViewerOverlayEvent& event);

/// Any state but hidden.
bool overlayControlsVisible(const ViewerOverlayState& state);
/// Pinned, or hidden with the notes pinned.
bool overlayNotesPinned(const ViewerOverlayState& state);

using ViewerOverlayMachine = StateMachine<ViewerOverlayState, ViewerOverlayEvent>;

} // namespace vsp
