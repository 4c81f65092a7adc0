#pragma once

// Blackout and whiteout of the live presentation. The state is the DisplayOverrideMode itself.

#include "model/RemotePresentationState.h"
#include "model/StateMachine.h"

#include <variant>

namespace vsp {

struct SetDisplayOverrideMode {
    DisplayOverrideMode mode = DisplayOverrideMode::normal;
};
struct ToggleBlackoutRequested {};
struct ToggleWhiteoutRequested {};
struct ClearDisplayOverride {};
using DisplayOverrideEvent = std::variant<SetDisplayOverrideMode, ToggleBlackoutRequested,
                                          ToggleWhiteoutRequested, ClearDisplayOverride>;

/// A toggle switches its override on (also straight from the other one) or back to normal.
DisplayOverrideMode transitionDisplayOverride(const DisplayOverrideMode& mode,
                                              const DisplayOverrideEvent& event);

using DisplayOverrideMachine = SignalStateMachine<DisplayOverrideMode, DisplayOverrideEvent>;

} // namespace vsp
