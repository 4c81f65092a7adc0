/*
 * Computes the next catalogue status from the current one and an event, without side effects. No
 * event is refused in any state, and only the start of a sync looks at the old state, to carry its
 * count over.
 */
#include "studio/CatalogSyncMachine.h"

#include "model/Overloaded.h"

namespace vsp {

int catalogCount(const CatalogSyncState& state)
{
    return std::visit(overloaded{
                          [](const CatalogUninitialized&) { return 0; },
                          [](const auto& s) { return s.count; },
                      },
                      state);
}

CatalogSyncState transitionCatalogSync(const CatalogSyncState& state, const CatalogSyncEvent& event)
{
    return std::visit(
        overloaded{
            [](const CatalogLocalLoaded& e) -> CatalogSyncState { return CatalogLocalReady{e.count}; },
            [&](const CatalogSyncStarted&) -> CatalogSyncState {
                // The sync event brings no count, so the known one stays: 120 local entries remain
                // 120 while syncing, and an uninitialized state gives 0.
                return CatalogSyncing{catalogCount(state)};
            },
            [](const CatalogSyncSucceeded& e) -> CatalogSyncState {
                return CatalogSynced{e.count, e.at};
            },
            [](const CatalogSyncFallback& e) -> CatalogSyncState {
                return CatalogOfflineFallback{e.count, e.reason};
            },
        },
        event);
}

} // namespace vsp
