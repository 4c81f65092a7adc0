#pragma once

// Which store mirrors the usage records besides the JSON-lines file: the DuckDB database, or
// nothing when DuckDB could not be opened. Moved once by the usage service's start-up.

#include "model/StateMachine.h"

#include <QString>
#include <cstdint>
#include <variant>

namespace vsp {

struct AnalyticsUninitialized {
    friend bool operator==(const AnalyticsUninitialized&, const AnalyticsUninitialized&) = default;
};

/// The handles are identities only: the database and connection belong to the store's
/// connection worker, and the UI thread never calls into them.
struct AnalyticsDuckDbReady {
    std::uintptr_t database = 0;
    std::uintptr_t connection = 0;
    friend bool operator==(const AnalyticsDuckDbReady&, const AnalyticsDuckDbReady&) = default;
};

struct AnalyticsJsonlFallback {
    /// Why DuckDB could not be opened.
    QString error;
    friend bool operator==(const AnalyticsJsonlFallback&, const AnalyticsJsonlFallback&) = default;
};

using AnalyticsBackendState =
    std::variant<AnalyticsUninitialized, AnalyticsDuckDbReady, AnalyticsJsonlFallback>;

struct AnalyticsDuckDbConnected {
    std::uintptr_t database = 0;
    std::uintptr_t connection = 0;
};

struct AnalyticsDuckDbUnavailable {
    QString error;
};

using AnalyticsBackendEvent = std::variant<AnalyticsDuckDbConnected, AnalyticsDuckDbUnavailable>;

/// Either event leads to its state from any state.
AnalyticsBackendState transitionAnalyticsBackend(const AnalyticsBackendState& state,
                                                 const AnalyticsBackendEvent& event);

using AnalyticsBackendMachine = SignalStateMachine<AnalyticsBackendState, AnalyticsBackendEvent>;

} // namespace vsp
