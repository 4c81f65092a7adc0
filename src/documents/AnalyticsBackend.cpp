/*
 * Turns the outcome of opening DuckDB into a backend state by copying over its handles or error
 * text.
 */
#include "documents/AnalyticsBackend.h"

namespace vsp {

AnalyticsBackendState transitionAnalyticsBackend(const AnalyticsBackendState&,
                                                 const AnalyticsBackendEvent& event)
{
    if (const auto* connected = std::get_if<AnalyticsDuckDbConnected>(&event)) {
        return AnalyticsDuckDbReady{.database = connected->database, .connection = connected->connection};
    }
    // With two alternatives, what is not connected is unavailable; a third would make std::get
    // throw.
    return AnalyticsJsonlFallback{.error = std::get<AnalyticsDuckDbUnavailable>(event).error};
}

} // namespace vsp
