#pragma once

// The studio side's two machines: the server (Uninitialized -> Starting -> Running | Failed ->
// Stopped) and the web-client download (Idle -> Running -> Idle | Failed). The worker, its two
// channels and the pending start are opaque tokens compared by identity; the service owns the
// objects behind them.

#include "remote/WorkerServerState.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace vsp::remote {

inline constexpr int defaultRemoteServerPort = 4848;

struct RemoteServerUninitialized {
    friend bool operator==(const RemoteServerUninitialized&, const RemoteServerUninitialized&) = default;
};
struct RemoteServerStarting {
    int port = defaultRemoteServerPort;
    WorkerHandle worker = {};
    WorkerHandle receivePort = {};
    WorkerHandle sendPort = {};
    /// The pending start; completed once with true or false.
    WorkerHandle startCompleter = {};
    // The port is not part of a start's identity.
    friend bool operator==(const RemoteServerStarting& a, const RemoteServerStarting& b)
    {
        return a.worker == b.worker && a.receivePort == b.receivePort && a.sendPort == b.sendPort &&
               a.startCompleter == b.startCompleter;
    }
};
struct RemoteServerRunning {
    int port = defaultRemoteServerPort;
    QString primaryIp = {};
    QStringList serverIps = {};
    WorkerHandle worker = {};
    WorkerHandle receivePort = {};
    WorkerHandle sendPort = {};
    friend bool operator==(const RemoteServerRunning&, const RemoteServerRunning&) = default;
};
struct RemoteServerFailed {
    QString error = {};
    friend bool operator==(const RemoteServerFailed&, const RemoteServerFailed&) = default;
};
struct RemoteServerStopped {
    friend bool operator==(const RemoteServerStopped&, const RemoteServerStopped&) = default;
};

using RemoteServerState = std::variant<RemoteServerUninitialized, RemoteServerStarting, RemoteServerRunning,
                                       RemoteServerFailed, RemoteServerStopped>;

/// The fields every state answers; absent (null) where the state has none.
WorkerHandle workerOf(const RemoteServerState& state);
WorkerHandle receivePortOf(const RemoteServerState& state);
WorkerHandle sendPortOf(const RemoteServerState& state);
WorkerHandle startCompleterOf(const RemoteServerState& state);

struct RemoteServerStartRequested {
    int port = defaultRemoteServerPort;
    WorkerHandle completer = {};
};
struct RemoteServerWorkerAttached {
    std::optional<WorkerHandle> worker = std::nullopt;
    std::optional<WorkerHandle> receivePort = std::nullopt;
    std::optional<WorkerHandle> sendPort = std::nullopt;
};
struct RemoteServerStarted {
    int port = defaultRemoteServerPort;
    QString primaryIp = {};
    QStringList serverIps = {};
};
struct RemoteServerStartFailed {
    QString error = {};
};
struct RemoteServerStartTimedOut {};
struct RemoteServerStopRequested {};
struct RemoteServerStoppedByWorker {};
struct RemoteServerAutoStartSkipped {};

using RemoteServerEvent =
    std::variant<RemoteServerStartRequested, RemoteServerWorkerAttached, RemoteServerStarted,
                 RemoteServerStartFailed, RemoteServerStartTimedOut, RemoteServerStopRequested,
                 RemoteServerStoppedByWorker, RemoteServerAutoStartSkipped>;

inline const QString remoteServerTimedOutText = QStringLiteral("Remote server startup timed out");

/// Pure; a pair that is not allowed returns `state` unchanged (and the dispatch is refused).
RemoteServerState transitionRemoteServer(const RemoteServerState& state, const RemoteServerEvent& event);

struct AssetSyncIdle {
    /// Local time of the last finished download.
    std::optional<QDateTime> lastSyncedAt = std::nullopt;
    friend bool operator==(const AssetSyncIdle&, const AssetSyncIdle&) = default;
};
struct AssetSyncRunning {
    friend bool operator==(const AssetSyncRunning&, const AssetSyncRunning&) = default;
};
struct AssetSyncFailed {
    QString error = {};
    friend bool operator==(const AssetSyncFailed&, const AssetSyncFailed&) = default;
};
using AssetSyncState = std::variant<AssetSyncIdle, AssetSyncRunning, AssetSyncFailed>;

struct AssetSyncStarted {};
struct AssetSyncSucceeded {
    QDateTime at = {};
};
struct AssetSyncErrored {
    QString error = {};
};
struct AssetSyncReset {};
using AssetSyncEvent = std::variant<AssetSyncStarted, AssetSyncSucceeded, AssetSyncErrored, AssetSyncReset>;

/// Pure; a pair that is not allowed returns `state` unchanged.
AssetSyncState transitionAssetSync(const AssetSyncState& state, const AssetSyncEvent& event);

} // namespace vsp::remote
