#pragma once

// The presenter's keyboard map: the keys that move through a presentation, switch blackout and
// whiteout, and start or end it, applied through a presentation controller. The presenter
// surfaces call it from their key handlers. UI thread only.

#include "model/PresentationControllerDelegate.h"
#include "model/RemotePresentationState.h"

class QKeyEvent;

namespace vsp {

/// Applies a key press to `controller`; returns whether the key is one of the presenter's (and
/// so handled). Only the first press counts: repeats and releases are left alone. The logical
/// key decides, whatever the modifiers:
/// - Page Down, Right, Down, Space, Enter (also on the keypad), N: next slide;
/// - Page Up, Left, Up, Backspace, P: previous slide;
/// - B or ".": blackout; W or ",": whiteout;
/// - Home: first slide; End: last slide;
/// - F5: start the presentation; Escape: end it, only while the snapshot is live.
bool handlePresenterKey(const QKeyEvent& event, PresentationControllerDelegate& controller,
                        const RemotePresentationState& snapshot);

} // namespace vsp
