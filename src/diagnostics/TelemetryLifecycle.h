#pragma once

// The telemetry service's lifecycle: not started, idle with its periodic upload timer, or
// uploading. Flushes never overlap: a flush starts only from a state that is not uploading.

#include "model/Scheduler.h"
#include "model/StateMachine.h"

#include <memory>
#include <variant>

namespace vsp {

/// The periodic upload timer a state carries; shared so that states stay copyable values.
using TelemetryFlushTimer = std::shared_ptr<TimerHandle>;

struct TelemetryUninitialized {
    friend bool operator==(const TelemetryUninitialized&, const TelemetryUninitialized&) = default;
};
struct TelemetryIdle {
    TelemetryFlushTimer flushTimer = nullptr;
    friend bool operator==(const TelemetryIdle&, const TelemetryIdle&) = default;
};
struct TelemetryUploading {
    TelemetryFlushTimer flushTimer = nullptr;
    /// Back to idle (started) after the flush; false for a flush before start-up.
    bool returnsToIdle = false;
    friend bool operator==(const TelemetryUploading&, const TelemetryUploading&) = default;
};
using TelemetryLifecycleState = std::variant<TelemetryUninitialized, TelemetryIdle, TelemetryUploading>;

struct TelemetryInitialized {
    TelemetryFlushTimer flushTimer = nullptr;
};
struct TelemetryFlushStarted {};
struct TelemetryFlushFinished {};
using TelemetryEvent = std::variant<TelemetryInitialized, TelemetryFlushStarted, TelemetryFlushFinished>;

inline bool isUploading(const TelemetryLifecycleState& state)
{
    return std::holds_alternative<TelemetryUploading>(state);
}

/// The state's upload timer; none before start-up.
inline TelemetryFlushTimer flushTimerOf(const TelemetryLifecycleState& state)
{
    if (const auto* idle = std::get_if<TelemetryIdle>(&state)) {
        return idle->flushTimer;
    }
    if (const auto* uploading = std::get_if<TelemetryUploading>(&state)) {
        return uploading->flushTimer;
    }
    return nullptr;
}

/// Pure; pairs not listed leave the state as it is.
inline TelemetryLifecycleState transitionTelemetryLifecycle(const TelemetryLifecycleState& state,
                                                            const TelemetryEvent& event)
{
    if (const auto* init = std::get_if<TelemetryInitialized>(&event)) {
        if (isUploading(state)) {
            return TelemetryUploading{.flushTimer = init->flushTimer, .returnsToIdle = true};
        }
        return TelemetryIdle{.flushTimer = init->flushTimer};
    }
    if (std::holds_alternative<TelemetryFlushStarted>(event)) {
        if (std::holds_alternative<TelemetryUninitialized>(state)) {
            return TelemetryUploading{.flushTimer = nullptr, .returnsToIdle = false};
        }
        if (const auto* idle = std::get_if<TelemetryIdle>(&state)) {
            return TelemetryUploading{.flushTimer = idle->flushTimer, .returnsToIdle = true};
        }
        return state;
    }
    if (const auto* uploading = std::get_if<TelemetryUploading>(&state)) {
        if (uploading->returnsToIdle) {
            return TelemetryIdle{.flushTimer = uploading->flushTimer};
        }
        return TelemetryUninitialized{};
    }
    return state;
}

using TelemetryLifecycleMachine = StateMachine<TelemetryLifecycleState, TelemetryEvent>;

} // namespace vsp
