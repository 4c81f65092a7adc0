#pragma once

// The status of the hymn catalogue: built-in and custom entries loaded, then the remote sync
// running, done, or fallen back to what is there. Driven by StudioState::init only.

#include "model/DateTime.h"
#include "model/StateMachine.h"

#include <QString>
#include <variant>

namespace vsp {

struct CatalogUninitialized {
    friend bool operator==(const CatalogUninitialized&, const CatalogUninitialized&) = default;
};
struct CatalogLocalReady {
    int count = 0;
    friend bool operator==(const CatalogLocalReady&, const CatalogLocalReady&) = default;
};
struct CatalogSyncing {
    int count = 0;
    friend bool operator==(const CatalogSyncing&, const CatalogSyncing&) = default;
};
struct CatalogSynced {
    int count = 0;
    DateTime syncedAt;
    friend bool operator==(const CatalogSynced&, const CatalogSynced&) = default;
};
struct CatalogOfflineFallback {
    int count = 0;
    QString reason;
    friend bool operator==(const CatalogOfflineFallback&, const CatalogOfflineFallback&) = default;
};
using CatalogSyncState = std::variant<CatalogUninitialized, CatalogLocalReady, CatalogSyncing, CatalogSynced,
                                      CatalogOfflineFallback>;

struct CatalogLocalLoaded {
    int count = 0;
};
struct CatalogSyncStarted {};
struct CatalogSyncSucceeded {
    int count = 0;
    DateTime at;
};
struct CatalogSyncFallback {
    int count = 0;
    QString reason;
};
using CatalogSyncEvent =
    std::variant<CatalogLocalLoaded, CatalogSyncStarted, CatalogSyncSucceeded, CatalogSyncFallback>;

/// The number of entries the state knows (0 before the local load).
int catalogCount(const CatalogSyncState& state);

CatalogSyncState transitionCatalogSync(const CatalogSyncState& state, const CatalogSyncEvent& event);

using CatalogSyncMachine = SignalStateMachine<CatalogSyncState, CatalogSyncEvent>;

} // namespace vsp
