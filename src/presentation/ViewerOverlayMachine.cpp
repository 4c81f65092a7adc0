/*
 * Decides the viewer overlay's next state from the present state and one event, as a pure function
 * that holds no data and starts no timer. The two queries below derive from a state what is to be
 * shown. Whether the notes were pinned survives hiding inside the hidden state itself.
 */
#include "presentation/ViewerOverlayMachine.h"

#include "model/Overloaded.h"

namespace vsp {

namespace {

// Shared by both ways out of hiding that restore the earlier view: the controls toggle and the
// reveal.
ViewerOverlayState shownAgain(bool notesWerePinned)
{
    if (notesWerePinned) {
        return OverlayNotesPinned{};
    }
    return OverlayVisibleAutoHiding{};
}

} // namespace

ViewerOverlayState transitionViewerOverlay(const ViewerOverlayState& state, const ViewerOverlayEvent& event)
{
    // Picks a handler by the pair of state and event. A lambda naming both types wins over the
    // generic one at the end, which is left with four pairs, for example the timer expiring while
    // the notes are pinned.
    return std::visit(
        overloaded{
            [](const OverlayVisibleAutoHiding&, const OverlayToggleControlsRequested&) -> ViewerOverlayState {
                return OverlayHidden{.notesWerePinned = false};
            },
            [](const OverlayVisibleAutoHiding&, const OverlayHideTimerExpired&) -> ViewerOverlayState {
                return OverlayHidden{.notesWerePinned = false};
            },
            [](const OverlayVisibleAutoHiding&, const OverlayToggleNotesRequested&) -> ViewerOverlayState {
                return OverlayNotesPinned{};
            },
            [](const OverlayNotesPinned&, const OverlayToggleControlsRequested&) -> ViewerOverlayState {
                return OverlayHidden{.notesWerePinned = true};
            },
            [](const OverlayNotesPinned&, const OverlayToggleNotesRequested&) -> ViewerOverlayState {
                return OverlayVisibleAutoHiding{};
            },
            [](const OverlayHidden& hidden, const OverlayToggleControlsRequested&) -> ViewerOverlayState {
                return shownAgain(hidden.notesWerePinned);
            },
            [](const OverlayHidden&, const OverlayToggleNotesRequested&) -> ViewerOverlayState {
                // Asking for the notes while hidden pins them whatever the remembered flag says.
                return OverlayNotesPinned{};
            },
            [](const OverlayHidden& hidden, const OverlayRevealRequested&) -> ViewerOverlayState {
                return shownAgain(hidden.notesWerePinned);
            },
            // Every other pair leaves the overlay as it is.
            [&state](const auto&, const auto&) -> ViewerOverlayState { return state; },
        },
        state, event);
}

bool overlayControlsVisible(const ViewerOverlayState& state)
{
    return !std::holds_alternative<OverlayHidden>(state);
}

bool overlayNotesPinned(const ViewerOverlayState& state)
{
    if (std::holds_alternative<OverlayNotesPinned>(state)) {
        return true;
    }
    const auto* hidden = std::get_if<OverlayHidden>(&state);
    // Stays true while the controls are hidden, so this alone does not mean that the notes are on
    // screen.
    return hidden != nullptr && hidden->notesWerePinned;
}

} // namespace vsp
