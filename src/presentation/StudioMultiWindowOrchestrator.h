#pragma once

// The root of the process's windows: it follows the orchestrator's list of active windows and
// shows each registered window with its content from the moment its handle is registered.
// Created once at start-up, right after initStudioWindows. UI thread only.

#include "model/Reactive.h"

namespace vsp {

class StudioWindowOrchestrator;

class StudioMultiWindowOrchestrator {
public:
    /// `windows` must outlive this object.
    explicit StudioMultiWindowOrchestrator(StudioWindowOrchestrator& windows);
    StudioMultiWindowOrchestrator(const StudioMultiWindowOrchestrator&) = delete;
    StudioMultiWindowOrchestrator& operator=(const StudioMultiWindowOrchestrator&) = delete;

private:
    reactive::Effect presentEffect_;
};

} // namespace vsp
