#pragma once

// Whether an export runs, with its progress text; driven through StudioState.isExportingPptx and
// StudioState.exportProgressText by the export flows.

#include "model/StateMachine.h"

#include <QString>
#include <variant>

namespace vsp {

struct StudioExportIdle {
    friend bool operator==(const StudioExportIdle&, const StudioExportIdle&) = default;
};
struct StudioExportRunning {
    QString progressText;
    friend bool operator==(const StudioExportRunning&, const StudioExportRunning&) = default;
};
using StudioExportState = std::variant<StudioExportIdle, StudioExportRunning>;

struct StudioExportStarted {
    QString progressText;
};
struct StudioExportProgressUpdated {
    QString progressText;
};
struct StudioExportFinished {};
using StudioExportEvent =
    std::variant<StudioExportStarted, StudioExportProgressUpdated, StudioExportFinished>;

/// A start (re)starts with the empty text; progress and finish act only while running.
StudioExportState transitionStudioExport(const StudioExportState& state, const StudioExportEvent& event);

using StudioExportMachine = SignalStateMachine<StudioExportState, StudioExportEvent>;

} // namespace vsp
