/*
 * Works out the export pane's next state from the current one and an event, with no side effects.
 * The function splits by state: resting, preparing, then in progress, and each part answers only
 * the events that make sense there. The format is taken from the state once an export is under
 * way, so progress and ending events need not carry it.
 */
#include "export/ui/ExportLifecycle.h"

namespace vsp::exportui {

bool isExportResting(const ExportLifecycleState& state)
{
    return !std::holds_alternative<ExportPreparing>(state) &&
           !std::holds_alternative<ExportInProgress>(state);
}

ExportLifecycleState transitionExportLifecycle(const ExportLifecycleState& state, const ExportEvent& event)
{
    if (isExportResting(state)) {
        if (const auto* requested = std::get_if<ExportRequested>(&event)) {
            return ExportPreparing{.type = requested->type};
        }
        if (const auto* started = std::get_if<ExportStarted>(&event)) {
            return ExportInProgress{.type = started->type, .message = QString()};
        }
        // Late events end here: a second cancel leaves ExportCancelled as it was.
        return state;
    }
    if (const auto* preparing = std::get_if<ExportPreparing>(&state)) {
        if (const auto* started = std::get_if<ExportStarted>(&event)) {
            return ExportInProgress{.type = started->type, .message = QString()};
        }
        if (std::holds_alternative<ExportEmptyService>(event)) {
            return ExportIdle{};
        }
        if (std::holds_alternative<ExportCancelRequested>(event)) {
            return ExportCancelled{.type = preparing->type};
        }
        if (const auto* failed = std::get_if<ExportFailedEvent>(&event)) {
            return ExportFailed{.type = preparing->type, .error = failed->error};
        }
        return state;
    }
    // Resting and preparing states have returned by now, so std::get cannot throw.
    const auto& running = std::get<ExportInProgress>(state);
    if (const auto* progress = std::get_if<ExportProgressUpdated>(&event)) {
        return ExportInProgress{.type = running.type, .message = progress->message};
    }
    if (const auto* completed = std::get_if<ExportCompleted>(&event)) {
        return ExportSucceeded{.type = running.type, .filePath = completed->filePath};
    }
    if (std::holds_alternative<ExportCancelRequested>(event)) {
        return ExportCancelled{.type = running.type};
    }
    if (const auto* failed = std::get_if<ExportFailedEvent>(&event)) {
        return ExportFailed{.type = running.type, .error = failed->error};
    }
    // A repeated ExportStarted lands here, which keeps the progress text already shown.
    return state;
}

} // namespace vsp::exportui
