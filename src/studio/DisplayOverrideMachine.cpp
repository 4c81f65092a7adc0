/*
 * Computes the next display override from the current mode and an event. One enum holds the mode,
 * so blackout and whiteout exclude each other: toggling whiteout during blackout gives whiteout,
 * and toggling it again gives normal, not blackout.
 */
#include "studio/DisplayOverrideMachine.h"

#include "model/Overloaded.h"

namespace vsp {

DisplayOverrideMode transitionDisplayOverride(const DisplayOverrideMode& mode,
                                              const DisplayOverrideEvent& event)
{
    using M = DisplayOverrideMode;
    return std::visit(
        overloaded{
            [](const SetDisplayOverrideMode& e) { return e.mode; },
            [&](const ToggleBlackoutRequested&) { return mode == M::blackout ? M::normal : M::blackout; },
            [&](const ToggleWhiteoutRequested&) { return mode == M::whiteout ? M::normal : M::whiteout; },
            [](const ClearDisplayOverride&) { return M::normal; },
        },
        event);
}

} // namespace vsp
