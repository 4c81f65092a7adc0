/*
 * Computes the next export state from the current state and an event, changing nothing itself, so
 * the machine that owns the state decides what to do with the result.
 */
#include "studio/StudioExportMachine.h"

#include "model/Overloaded.h"

namespace vsp {

StudioExportState transitionStudioExport(const StudioExportState& state, const StudioExportEvent& event)
{
    const bool running = std::holds_alternative<StudioExportRunning>(state);
    return std::visit(
        overloaded{
            // The only sender starts with the empty text, whatever it passes.
            [](const StudioExportStarted&) -> StudioExportState { return StudioExportRunning{}; },
            [&](const StudioExportProgressUpdated& e) -> StudioExportState {
                // Progress that arrives after the finish finds the idle state and returns it
                // unchanged, so a late message cannot make the export look running again.
                return running ? StudioExportState(StudioExportRunning{e.progressText}) : state;
            },
            [&](const StudioExportFinished&) -> StudioExportState {
                return running ? StudioExportState(StudioExportIdle{}) : state;
            },
        },
        event);
}

} // namespace vsp
