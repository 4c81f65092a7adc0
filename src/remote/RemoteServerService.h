#pragma once

// The studio's side of the LAN remote control: decides whether the server may run, starts and
// stops the server worker, makes the controller PIN, feeds the worker the presentation snapshot
// whenever the studio state changes, and applies the commands that controller clients send.
//
// UI thread only. The worker lives on its own thread; the two exchange copied messages, and
// every message from the worker is handled here on the UI thread.

#include "model/Reactive.h"
#include "model/RemoteClientInfo.h"
#include "model/StateMachine.h"
#include "remote/LogBudget.h"
#include "remote/RemoteServerMachine.h"
#include "remote/RemoteServerWorker.h"
#include "remote/WorkerMessage.h"
#include "studio/DesktopPresentationControllerDelegate.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace vsp {
class PreferenceStore;
class StudioState;
} // namespace vsp

namespace vsp::remote {

/// The server version every snapshot reports.
inline const QString remoteSnapshotVersion = QStringLiteral("2026.12.13+65");

/// The things the service works with. Empty members mean the process-wide objects.
struct RemoteServiceDeps {
    StudioState* state = nullptr;
    std::function<PreferenceStore*()> preferences = {};
    /// Whether the flag "lan_remote_server" is on; a reactive read, so the service follows it.
    std::function<bool()> isFlagEnabled = {};
    /// Opening and closing the presentation windows.
    LivePresentationActions live = {};
    /// True while a presenter or audience window is registered; a reactive read.
    std::function<bool()> hasLiveWindows = {};
    /// The application-support folder; the web-client copy goes under it.
    std::optional<QString> applicationSupport = std::nullopt;
};

/// Settings the program does not vary; tests move the server to 127.0.0.1 and a free port.
struct RemoteServiceSettings {
    int port = 4848;
    RemoteServerOptions worker = {};
    std::chrono::milliseconds startLimit{15'000};
    /// Download the web client before listening.
    bool syncAssets = true;
};

class RemoteServerService {
    // First: the values below are derived from them.
    SignalStateMachine<RemoteServerState, RemoteServerEvent> server_{RemoteServerUninitialized{},
                                                                     transitionRemoteServer};
    SignalStateMachine<AssetSyncState, AssetSyncEvent> assetSync_{AssetSyncIdle{}, transitionAssetSync};

public:
    static inline const QString serverNameKey = QStringLiteral("vsp_remote_server_name");

    explicit RemoteServerService(RemoteServiceDeps deps = {}, RemoteServiceSettings settings = {});
    ~RemoteServerService();
    RemoteServerService(const RemoteServerService&) = delete;
    RemoteServerService& operator=(const RemoteServerService&) = delete;

    /// What the server is doing; the pane and the left rail show it.
    const reactive::Value<RemoteServerState>& serverState() const { return server_.stateSignal(); }
    /// The web-client download.
    const reactive::Value<AssetSyncState>& assetSyncState() const { return assetSync_.stateSignal(); }
    /// The running server's port, else 4848.
    reactive::Derived<int> serverPort;
    /// The running server's primary address, else "127.0.0.1".
    reactive::Derived<QString> primaryIp;
    reactive::Value<QString> serverName;
    reactive::Value<std::vector<RemoteClientInfo>> clients;
    reactive::Value<QString> controllerPin;
    /// True once too many wrong PINs (from all addresses together) closed pairing: no PIN is
    /// accepted until reopenPairing() makes a new one. False again at every start.
    reactive::Value<bool> pairingClosed{false};

    bool isRunning() const { return std::holds_alternative<RemoteServerRunning>(serverState().get()); }

    /// Reads the saved name, then starts the server when the flag is on, or waits for the flag
    /// to come on. Acts only once.
    void init();
    /// `done` (optional) gets true when the server runs (already or now).
    void startServer(std::function<void(bool)> done = {}, bool isAutoStart = false);
    void stopServer();
    /// Trimmed; an empty name changes nothing.
    void setServerName(const QString& name);
    void updateClientRole(const QString& clientId, RemoteRole role);
    void disconnectClient(const QString& clientId);
    /// The address a phone opens to become a controller.
    QString qrConnectionPayload() const;
    /// When pairing is closed: makes a new PIN, gives it to the worker and opens pairing again.
    /// Does nothing otherwise (the PIN stays as it is) or when no worker is attached.
    void reopenPairing();

    /// Posts a fresh snapshot while the server runs.
    void broadcastStateSync();
    /// The snapshot and the slide pictures of the studio state now.
    std::pair<Json, SlideImages> buildStateAndImages() const;
    /// Applies one client command, then posts a fresh snapshot. A payload value of the wrong
    /// type abandons the command (no change, no snapshot) and throws JsonTypeError.
    void executeRemoteCommand(const std::optional<QString>& action, const Json& payload);

    /// Changes the settings of the next start (tests).
    void setSettings(RemoteServiceSettings settings) { settings_ = std::move(settings); }

private:
    StudioState& state() const;
    template <class S> bool isIn() const { return server_.isIn<S>(); }
    bool flagEnabled() const;
    QString presentationTitle() const;
    bool isLivePresenting() const;
    QString webCacheFolder();
    void reportWorkerError(const QString& error);
    void handleWorkerMessage(quint64 generation, const WorkerMessage& message);
    void finishStart(bool ok);
    void cleanupWorker();
    void bindStudioState();

    RemoteServiceDeps deps_;
    RemoteServiceSettings settings_;
    std::unique_ptr<QObject> context_;
    std::shared_ptr<RemoteServerWorkerThread> worker_;
    WorkerChannel toWorker_;
    quint64 generation_ = 0;
    std::vector<std::function<void(bool)>> pendingStarts_;
    QTimer* startTimer_ = nullptr;
    reactive::Effect studioWatcher_;
    /// True while a client command is applied; the studio watcher then posts nothing.
    bool applyingCommand_ = false;
    reactive::Effect autoStartWatcher_;
    reactive::Effect flagShutdownWatcher_;
    std::optional<QString> webCache_;
    // What every snapshot repeats until the service changes; built once per service change.
    struct SlideListCache;
    mutable std::unique_ptr<SlideListCache> slideListCache_;
    // The worker's errors become SEVERE lines and telemetry errors: budgeted, the rest counted.
    LogBudget workerErrorLog_{5, std::chrono::minutes(1)};
    QTimer* heldBackTimer_ = nullptr;
};

/// The process-wide service, made on first use with the process-wide objects.
RemoteServerService& remoteServerService();
/// Replaces what the process-wide service is made with; call before its first use.
void configureRemoteServerService(RemoteServiceDeps deps, RemoteServiceSettings settings = {});

} // namespace vsp::remote
