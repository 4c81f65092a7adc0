/*
 * Defines the states and events of the server worker as plain values, plus the function that maps
 * one state and one event to the next. Each state is a struct that carries just what is known in
 * that phase, and a variant holds the current one. States compare by value, so a caller can tell
 * whether an event changed anything.
 */
#pragma once

// The server worker's own machine: Idle -> (SyncingAssets) -> Binding -> Running -> Stopping ->
// Stopped. Handles (listening socket, beacon socket, timers) are opaque tokens compared by
// identity; the worker owns the objects behind them.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

namespace vsp::remote {

/// An object of the worker (socket, timer) named by identity only.
using WorkerHandle = std::shared_ptr<const void>;

struct WorkerServerIdle {
    friend bool operator==(const WorkerServerIdle&, const WorkerServerIdle&) = default;
};
// The port is kept only so that binding can use it once the sync ends.
struct WorkerServerSyncingAssets {
    int port = 0;
    friend bool operator==(const WorkerServerSyncingAssets&, const WorkerServerSyncingAssets&) = default;
};
// The handles start null and are filled in piece by piece by WorkerBindingUpdated.
struct WorkerServerBinding {
    int port = 0;
    WorkerHandle httpServer = {};
    WorkerHandle beaconSocket = {};
    WorkerHandle beaconTimer = {};
    friend bool operator==(const WorkerServerBinding&, const WorkerServerBinding&) = default;
};
struct WorkerServerRunning {
    int port = 0;
    QString primaryIp = {};
    QStringList serverIps = {};
    WorkerHandle httpServer = {};
    WorkerHandle beaconSocket = {};
    WorkerHandle beaconTimer = {};
    WorkerHandle heartbeatTimer = {};
    // Null until the first WorkerStateSyncScheduled; each later one replaces it.
    WorkerHandle stateSyncDebounce = {};

    WorkerServerRunning withStateSyncDebounce(WorkerHandle timer) const
    {
        WorkerServerRunning copy = *this;
        copy.stateSyncDebounce = std::move(timer);
        return copy;
    }
    friend bool operator==(const WorkerServerRunning&, const WorkerServerRunning&) = default;
};
// What is left to close; the port and addresses are no longer needed. A null handle means that the
// state before the stop held no such object.
struct WorkerServerStopping {
    WorkerHandle httpServer = {};
    WorkerHandle beaconSocket = {};
    WorkerHandle beaconTimer = {};
    WorkerHandle heartbeatTimer = {};
    WorkerHandle stateSyncDebounce = {};
    std::optional<QString> error = std::nullopt;
    friend bool operator==(const WorkerServerStopping&, const WorkerServerStopping&) = default;
};
struct WorkerServerStopped {
    std::optional<QString> error = std::nullopt;
    friend bool operator==(const WorkerServerStopped&, const WorkerServerStopped&) = default;
};

using WorkerServerState = std::variant<WorkerServerIdle, WorkerServerSyncingAssets, WorkerServerBinding,
                                       WorkerServerRunning, WorkerServerStopping, WorkerServerStopped>;

struct WorkerStartRequested {
    int port = 0;
    // False skips SyncingAssets and goes straight to Binding.
    bool syncAssets = true;
};
struct WorkerAssetSyncCompleted {};
struct WorkerBindingUpdated {
    // Two levels of absence: nullopt leaves the held handle alone, a null handle clears it.
    std::optional<WorkerHandle> httpServer = std::nullopt;
    std::optional<WorkerHandle> beaconSocket = std::nullopt;
    std::optional<WorkerHandle> beaconTimer = std::nullopt;
};
struct WorkerBindSucceeded {
    int port = 0;
    QString primaryIp = {};
    QStringList serverIps = {};
    WorkerHandle httpServer = {};
    WorkerHandle beaconSocket = {};
    WorkerHandle beaconTimer = {};
    WorkerHandle heartbeatTimer = {};
};
struct WorkerStateSyncScheduled {
    WorkerHandle timer = {};
};
struct WorkerStopRequested {
    // Empty for a stop without an error; the text ends up in WorkerServerStopped.
    std::optional<QString> error = std::nullopt;
};
struct WorkerStopCompleted {};

using WorkerServerEvent =
    std::variant<WorkerStartRequested, WorkerAssetSyncCompleted, WorkerBindingUpdated, WorkerBindSucceeded,
                 WorkerStateSyncScheduled, WorkerStopRequested, WorkerStopCompleted>;

/// Pure; a pair that is not allowed returns `state` unchanged.
WorkerServerState transitionWorkerServer(const WorkerServerState& state, const WorkerServerEvent& event);

} // namespace vsp::remote
