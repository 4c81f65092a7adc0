/*
 * Checks the overlay state machine against its full table, four start states times four events,
 * where each row is one independent call of transitionViewerOverlay() whose returned state is
 * compared with the expected one.
 */
#include "presentation/ViewerOverlayMachine.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

TEST(ViewerOverlayMachine, EveryStateAndEventAsTheTableSays)
{
    const ViewerOverlayState visible = OverlayVisibleAutoHiding{};
    const ViewerOverlayState pinned = OverlayNotesPinned{};
    // The hidden states differ only in this flag. It carries the pinned notes through hiding, so
    // pinned, toggle, toggle ends at pinned again and not at visible.
    const ViewerOverlayState hidden = OverlayHidden{.notesWerePinned = false};
    const ViewerOverlayState hiddenPinned = OverlayHidden{.notesWerePinned = true};
    const ViewerOverlayEvent toggle = OverlayToggleControlsRequested{};
    const ViewerOverlayEvent expired = OverlayHideTimerExpired{};
    const ViewerOverlayEvent notes = OverlayToggleNotesRequested{};
    const ViewerOverlayEvent reveal = OverlayRevealRequested{};
    // The timer hides only the unpinned overlay. Asking for notes while hidden shows them pinned,
    // even if they were pinned before, rather than switching them off.
    const struct {
        const char* name;
        ViewerOverlayState from;
        ViewerOverlayEvent event;
        ViewerOverlayState to;
    } cases[] = {
        {"visible, toggle", visible, toggle, hidden},
        {"visible, expired", visible, expired, hidden},
        {"visible, notes", visible, notes, pinned},
        {"visible, reveal", visible, reveal, visible},
        {"pinned, toggle", pinned, toggle, hiddenPinned},
        {"pinned, expired", pinned, expired, pinned},
        {"pinned, notes", pinned, notes, visible},
        {"pinned, reveal", pinned, reveal, pinned},
        {"hidden, toggle", hidden, toggle, visible},
        {"hidden, expired", hidden, expired, hidden},
        {"hidden, notes", hidden, notes, pinned},
        {"hidden, reveal", hidden, reveal, visible},
        {"hidden pinned, toggle", hiddenPinned, toggle, pinned},
        {"hidden pinned, expired", hiddenPinned, expired, hiddenPinned},
        {"hidden pinned, notes", hiddenPinned, notes, pinned},
        {"hidden pinned, reveal", hiddenPinned, reveal, pinned},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transitionViewerOverlay(c.from, c.event), c.to) << c.name;
    }
    // Equality has to look at the flag, or the rows above would accept the wrong hidden state.
    EXPECT_NE(hidden, hiddenPinned);
    EXPECT_TRUE(overlayControlsVisible(pinned));
    EXPECT_FALSE(overlayControlsVisible(hiddenPinned));
    EXPECT_TRUE(overlayNotesPinned(hiddenPinned));
    EXPECT_FALSE(overlayNotesPinned(hidden));
}

} // namespace
} // namespace vsp
