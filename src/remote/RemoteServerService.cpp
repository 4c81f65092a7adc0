/*
 * Runs the studio's end of the remote server: it owns the worker thread, drives the state machine
 * and carries messages both ways. startServer() sends the worker a full snapshot; the worker's
 * answers are queued to the UI thread, where handleWorkerMessage() turns them into state changes,
 * client lists or studio commands. Once the server runs, a watcher posts a new snapshot when the
 * studio changes. Each start takes a new generation number and cleanupWorker() raises it again, so
 * that messages of an earlier worker are ignored.
 */
#include "remote/RemoteServerService.h"

#include "diagnostics/FeatureFlagService.h"
#include "diagnostics/VspFlag.h"
#include "hymns/SlideCompiler.h"
#include "model/Logger.h"
#include "model/PreferenceStore.h"
#include "remote/ControllerPin.h"
#include "remote/WebClientCache.h"
#include "studio/PresentationSnapshot.h"
#include "studio/StudioState.h"

#include <QDateTime>
#include <QDir>
#include <QHostInfo>
#include <QTimer>
#include <cmath>

namespace vsp::remote {

namespace {

log::Logger serviceLog() { return log::Logger::get(QStringLiteral("vsp.remote.server")); }

std::optional<RemoteServiceDeps>& configuredDeps()
{
    // Built on first use, so configuring does not depend on the order in which global objects are
    // initialised.
    static std::optional<RemoteServiceDeps> deps;
    return deps;
}
RemoteServiceSettings& configuredSettings()
{
    static RemoteServiceSettings settings;
    return settings;
}

// A slide index sent by a client: truncated towards zero; none when it is not finite or does
// not fit an int. A value that is not a number is a type error.
std::optional<int> clientSlideIndex(const Json& payload, std::string_view key)
{
    const std::optional<double> value = json::optionalNumber(payload, key);
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    // Truncated before the range check: 2.9 becomes 2 and -0.5 becomes 0. A result of -1 passes
    // here and is refused by the callers' own `>= 0` test. The bounds keep the cast defined, since
    // converting a double that does not fit an int is undefined behaviour.
    const double truncated = std::trunc(*value);
    if (truncated < -1.0 || truncated > 1'000'000'000.0) {
        return std::nullopt;
    }
    return int(truncated);
}

} // namespace

RemoteServerService::RemoteServerService(RemoteServiceDeps deps, RemoteServiceSettings settings)
    : serverPort([this] {
        // Derived from the server state, so the port follows each transition; outside Running it
        // falls back to the default.
        const auto* running = std::get_if<RemoteServerRunning>(&serverState().get());
        return running ? running->port : defaultRemoteServerPort;
    })
    , primaryIp([this] {
        const auto* running = std::get_if<RemoteServerRunning>(&serverState().get());
        return running ? running->primaryIp : QStringLiteral("127.0.0.1");
    })
    , deps_(std::move(deps))
    , settings_(std::move(settings))
    , context_(std::make_unique<QObject>())
{
    serverName.set(QStringLiteral("Vesperline (") + QHostInfo::localHostName() + QStringLiteral(")"));
}

RemoteServerService::~RemoteServerService()
{
    // The watchers capture `this` and read its members, so they are disposed before anything is
    // torn down.
    studioWatcher_.dispose();
    autoStartWatcher_.dispose();
    flagShutdownWatcher_.dispose();
    if (worker_) {
        worker_->terminate();
    }
}

StudioState& RemoteServerService::state() const { return deps_.state ? *deps_.state : studioState(); }

bool RemoteServerService::flagEnabled() const
{
    // The watchers in init() call this to follow the flag, so an injected function has to read a
    // reactive value if they are to run again.
    if (deps_.isFlagEnabled) {
        return deps_.isFlagEnabled();
    }
    return featureFlagService().isEnabled(QString(VspFlag::lanRemoteServer));
}

void RemoteServerService::init()
{
    // Both ways through this method leave Uninitialized, so a second call returns here and the
    // watchers are set up once.
    if (!isIn<RemoteServerUninitialized>()) {
        return;
    }
    try {
        PreferenceStore* store = deps_.preferences ? deps_.preferences() : &preferenceStore();
        if (store) {
            // A blank saved name is ignored, which keeps the default made from the computer's
            // name.
            if (const auto saved = store->getString(serverNameKey); saved && !saved->trimmed().isEmpty()) {
                serverName.set(saved->trimmed());
            }
        }
    } catch (...) {
        serviceLog().warning(QStringLiteral("Could not read the remote server name"),
                         log::ErrorInfo::from(std::current_exception()));
    }
    // The flag turning off stops a running or starting server, for the life of the process.
    flagShutdownWatcher_ = reactive::effect([this] {
        if (!flagEnabled()) {
            // Untracked, so that the effect depends on the flag alone and not on what stopServer()
            // reads.
            reactive::untracked([this] {
                if (isIn<RemoteServerRunning>() || isIn<RemoteServerStarting>()) {
                    stopServer();
                }
            });
        }
    });
    if (reactive::untracked([this] { return flagEnabled(); })) {
        startServer({}, true);
        return;
    }
    // Moves the machine to Stopped, the one state in which the deferred start below goes ahead.
    server_.dispatch(RemoteServerAutoStartSkipped{});
    // The first time the flag is seen on, the server starts by itself once.
    autoStartWatcher_ = reactive::effect([this] {
        if (!flagEnabled()) {
            return;
        }
        // Deferred to the event loop so that the effect is not disposed from within its own run.
        // By then someone may have started the server by hand, hence the state check.
        QTimer::singleShot(0, context_.get(), [this] {
            autoStartWatcher_.dispose();
            if (isIn<RemoteServerStopped>()) {
                startServer({}, true);
            }
        });
    });
}

// `done` is called right away when the answer is already known. Otherwise it waits in
// pendingStarts_ until finishStart() runs, after the worker has reported, the start has failed or
// timed out, or the server has been stopped.
void RemoteServerService::startServer(std::function<void(bool)> done, bool isAutoStart)
{
    auto answer = [&done](bool ok) {
        if (done) {
            done(ok);
        }
    };
    if (!reactive::untracked([this] { return flagEnabled(); })) {
        // A refused automatic start stays quiet and leaves no error, while a refused request by
        // the user ends in Failed with a reason that can be shown.
        if (isAutoStart) {
            server_.dispatch(RemoteServerAutoStartSkipped{});
        } else {
            serviceLog().info(
                QStringLiteral("Cannot start remote server: lan_remote_server feature flag is disabled"));
            server_.dispatch(
                RemoteServerStartFailed{QStringLiteral("Mobile app remote control is disabled")});
        }
        answer(false);
        return;
    }
    if (isIn<RemoteServerRunning>()) {
        answer(true);
        return;
    }
    if (isIn<RemoteServerStarting>()) {
        // One start at a time: a second caller joins the first one's result.
        if (done) {
            pendingStarts_.push_back(std::move(done));
        }
        return;
    }
    // The shared int serves only as a token: its identity names this start, and the 0 has no
    // meaning.
    if (!server_.dispatch(RemoteServerStartRequested{.port = defaultRemoteServerPort,
                                                     .completer = std::make_shared<int>(0)})) {
        answer(false);
        return;
    }
    // Stored only once the start is accepted; a refused one was answered directly above and must
    // not be answered again by finishStart().
    if (done) {
        pendingStarts_.push_back(std::move(done));
    }
    try {
        const QString cache = webCacheFolder();
        // Code that watches the state may have stopped the server since the dispatch. No worker
        // exists yet, so answering the waiting callers is enough.
        if (!isIn<RemoteServerStarting>()) {
            finishStart(false);
            return;
        }
        auto [snapshot, images] = buildStateAndImages();

        // Captured by the callbacks below. They compare it on delivery, so what they bring counts
        // only while this start is the current one.
        const quint64 generation = ++generation_;
        // Each start gets a new PIN, set before the start message is built so that the worker and
        // the QR payload agree on it.
        controllerPin.set(generateControllerPin());
        pairingClosed.set(false);
        // Only a token for the state machine; the channel itself is the sendPort callback set
        // below.
        server_.dispatch(RemoteServerWorkerAttached{.receivePort = std::make_shared<quint64>(generation)});
        QPointer<QObject> context(context_.get());
        WorkerMessage startMap;
        startMap.body = Json{{"type", "start"},
                             {"port", settings_.port},
                             {"serverName", serverName.peek()},
                             {"webCachePath", cache},
                             {"prodWebOriginUrl", defaultWebOrigin()},
                             {"initialState", std::move(snapshot)},
                             {"presentationTitle", presentationTitle()},
                             {"isLivePresenting", reactive::untracked([this] { return isLivePresenting(); })},
                             {"syncAssets", settings_.syncAssets},
                             {"controllerPin", controllerPin.peek()}};
        // The pictures travel beside the JSON body, which refers to them by address.
        startMap.slideImages = std::move(images);
        // Called on the worker's thread: the copy is handed to the UI thread.
        startMap.sendPort = [this, context, generation](WorkerMessage message) {
            if (!context) {
                return;
            }
            // Qt discards queued calls whose context object has been destroyed, so a message still
            // in the queue does not reach a service that is gone.
            QMetaObject::invokeMethod(
                context.data(),
                [this, generation, message = std::move(message)] {
                    handleWorkerMessage(generation, message);
                },
                Qt::QueuedConnection);
        };
        // Called on the worker's thread: logged on the UI thread, within the budget.
        WorkerErrorChannel errors = [this, context, generation](QString error) {
            if (!context) {
                return;
            }
            QMetaObject::invokeMethod(
                context.data(),
                [this, generation, error = std::move(error)] {
                    // Compared at delivery and not when the error was raised, which also drops
                    // errors queued before a stop.
                    if (generation == generation_) {
                        reportWorkerError(error);
                    }
                },
                Qt::QueuedConnection);
        };
        worker_ = std::make_shared<RemoteServerWorkerThread>(std::move(startMap), std::move(errors),
                                                             settings_.worker);
        // The same check as above, but now worker_ is set, so the thread has to be taken down as
        // well.
        if (!isIn<RemoteServerStarting>()) {
            cleanupWorker();
            return;
        }
        server_.dispatch(RemoteServerWorkerAttached{.worker = WorkerHandle(worker_)});
        // A timer left from an earlier start is replaced, since its callback captured that start's
        // generation.
        delete startTimer_;
        startTimer_ = new QTimer(context_.get());
        startTimer_->setSingleShot(true);
        QObject::connect(startTimer_, &QTimer::timeout, context_.get(), [this, generation] {
            // The state test spares a server that is already running; the generation test spares a
            // newer start.
            if (generation == generation_ && isIn<RemoteServerStarting>()) {
                server_.dispatch(RemoteServerStartTimedOut{});
                cleanupWorker();
            }
        });
        // Started last, so the time spent on building the snapshot does not count against the
        // limit.
        startTimer_->start(settings_.startLimit);
    } catch (...) {
        const log::ErrorInfo error = log::ErrorInfo::from(std::current_exception());
        serviceLog().severe(QStringLiteral("Failed to start RemoteServerService"), error);
        // An exception without text gets a fixed one, so that the Failed state has something to
        // show.
        const QString text = error.text;
        server_.dispatch(
            RemoteServerStartFailed{text.isEmpty() ? QStringLiteral("Failed to start remote server") : text});
        cleanupWorker();
    }
}

void RemoteServerService::handleWorkerMessage(quint64 generation, const WorkerMessage& message)
{
    // Example: the first start is generation 1 and its cleanup makes it 2. A message the first
    // worker had queued still carries 1 and is dropped, also after the next start, which is 3.
    if (generation != generation_ || !message.body.is_object()) {
        return;
    }
    const QString type = message.type();
    // One malformed message is logged and dropped; the messages after it are still handled.
    try {
        if (type == QStringLiteral("init")) {
            // Until this message arrives toWorker_ is empty and posts to the worker are skipped.
            // It must come before "started", or the first snapshot from bindStudioState() would
            // not go out.
            toWorker_ = message.sendPort;
            server_.dispatch(RemoteServerWorkerAttached{.sendPort = std::make_shared<int>(0)});
        } else if (type == QStringLiteral("started")) {
            // A repeated "started" would otherwise bind the studio and log a second time.
            if (!isIn<RemoteServerStarting>()) {
                return;
            }
            const int port = int(json::number(message.body, "port", 4848));
            const QString ip = json::text(message.body, "primaryIp", QStringLiteral("127.0.0.1"));
            QStringList ips;
            if (const Json* list = json::array(message.body, "serverIps")) {
                for (const Json& entry : *list) {
                    if (entry.is_string()) {
                        ips.append(QString::fromStdString(entry.get<std::string>()));
                    }
                }
            }
            // The order matters: broadcastStateSync() does nothing unless the state is Running, so
            // the dispatch precedes bindStudioState(). The waiting callers come last and find a
            // server that is fully set up.
            server_.dispatch(RemoteServerStarted{.port = port, .primaryIp = ip, .serverIps = ips});
            serviceLog().info(QStringLiteral("Remote server listening on http://%1:%2").arg(ip).arg(port));
            bindStudioState();
            finishStart(true);
        } else if (type == QStringLiteral("stopped")) {
            studioWatcher_.dispose();
            clients.set({});
            server_.dispatch(RemoteServerStoppedByWorker{});
        } else if (type == QStringLiteral("error")) {
            // Not limited to the start: an error from a running worker also ends in Failed and
            // takes the worker down. The dispatch comes first, so that callers answered by
            // cleanupWorker() already read Failed.
            const QString error =
                json::text(message.body, "error", QStringLiteral("Failed to start remote server"));
            server_.dispatch(RemoteServerStartFailed{
                error.isEmpty() ? QStringLiteral("Failed to start remote server") : error});
            cleanupWorker();
        } else if (type == QStringLiteral("clients")) {
            // The new list is completed before it replaces the old one, so an entry that throws
            // leaves the shown clients unchanged.
            std::vector<RemoteClientInfo> list;
            if (const Json* entries = json::array(message.body, "clients")) {
                for (const Json& entry : *entries) {
                    list.push_back(remoteClientInfoFromJson(entry));
                }
            }
            clients.set(std::move(list));
        } else if (type == QStringLiteral("command")) {
            // A command without a payload gets an empty object, so that the key lookups behind it
            // need no special case.
            const Json* payload = json::object(message.body, "payload");
            executeRemoteCommand(json::optionalText(message.body, "action"),
                                 payload ? *payload : Json::object());
        } else if (type == QStringLiteral("pairingClosed")) {
            pairingClosed.set(true);
        } else if (type == QStringLiteral("assetSync")) {
            // Three outcomes from two keys: syncing means a start, an error text means a failure,
            // and neither means success, stamped with the studio's clock.
            if (json::flag(message.body, "isSyncing", false)) {
                assetSync_.dispatch(AssetSyncStarted{});
            } else if (const std::optional<QString> error = json::optionalText(message.body, "error")) {
                assetSync_.dispatch(AssetSyncErrored{*error});
            } else {
                assetSync_.dispatch(AssetSyncSucceeded{QDateTime::currentDateTime()});
            }
        }
    } catch (...) {
        serviceLog().severe(QStringLiteral("Dropped a remote server message that could not be handled"),
                        log::ErrorInfo::from(std::current_exception()));
    }
}

void RemoteServerService::finishStart(bool ok)
{
    if (startTimer_) {
        startTimer_->stop();
    }
    // Taken out before the calls, because a callback may call startServer() and append to
    // pendingStarts_ while this loop runs. With nothing pending the method only stops the timer,
    // so cleanupWorker() can call it after a successful start too.
    auto pending = std::move(pendingStarts_);
    pendingStarts_.clear();
    for (auto& done : pending) {
        done(ok);
    }
}

void RemoteServerService::cleanupWorker()
{
    studioWatcher_.dispose();
    // Raised before the callers are answered and the worker is stopped, so whatever the worker
    // still has in the queue is already stale.
    ++generation_;
    if (startTimer_) {
        startTimer_->stop();
    }
    // The pending start ends with false; the state the callers read is already final.
    finishStart(false);
    // The worker is asked to stop before terminate() is called on it. Emptying toWorker_
    // afterwards turns later posts into no-ops.
    if (toWorker_) {
        toWorker_(WorkerMessage::ofType("stop"));
        toWorker_ = {};
    }
    if (worker_) {
        worker_->terminate();
        worker_.reset();
    }
    clients.set({});
}

void RemoteServerService::stopServer()
{
    // An explicit stop also gives up the watcher that waits to start the server by itself.
    autoStartWatcher_.dispose();
    // The state is Stopped before a pending start hears its false.
    server_.dispatch(RemoteServerStopRequested{});
    cleanupWorker();
    // The worker that would have reported the end of the download is gone, so without the reset
    // the state would stay at Running. A finished or failed download keeps its result.
    if (std::holds_alternative<AssetSyncRunning>(assetSync_.state())) {
        assetSync_.dispatch(AssetSyncReset{});
    }
    serviceLog().info(QStringLiteral("Remote Server stopped"));
}

void RemoteServerService::setServerName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    serverName.set(trimmed);
    // A failed save is only logged: the new name still applies to this session and still reaches
    // the worker.
    try {
        PreferenceStore* store = deps_.preferences ? deps_.preferences() : &preferenceStore();
        if (store) {
            store->setString(serverNameKey, trimmed);
        }
    } catch (...) {
        serviceLog().warning(QStringLiteral("Could not save the remote server name"),
                         log::ErrorInfo::from(std::current_exception()));
    }
    // Without a worker nothing needs sending, as the next start puts the current name into its
    // start message.
    if (toWorker_) {
        toWorker_(WorkerMessage::ofType("updateServerName", Json{{"serverName", trimmed}}));
    }
}

void RemoteServerService::updateClientRole(const QString& clientId, RemoteRole role)
{
    // The studio's own list is not touched here; `clients` changes when the worker sends a new
    // one.
    if (toWorker_) {
        toWorker_(WorkerMessage::ofType("updateRole",
                                        Json{{"clientId", clientId}, {"role", remoteRoleName(role)}}));
    }
}

void RemoteServerService::disconnectClient(const QString& clientId)
{
    if (toWorker_) {
        toWorker_(WorkerMessage::ofType("disconnectClient", Json{{"clientId", clientId}}));
    }
}

QString RemoteServerService::qrConnectionPayload() const
{
    // Read with get(), so a view that shows the QR code follows a change of address, port or PIN.
    // Before the first start the PIN is empty and is left out.
    QString payload =
        QStringLiteral("http://%1:%2/remote?role=controller").arg(primaryIp.get()).arg(serverPort.get());
    const QString pin = controllerPin.get();
    if (!pin.isEmpty()) {
        payload += QStringLiteral("&pin=") + pin;
    }
    return payload;
}

void RemoteServerService::reopenPairing()
{
    if (!pairingClosed.peek() || !toWorker_) {
        return;
    }
    const QString pin = generateControllerPin();
    // Sent before the studio shows the new PIN, so that the worker has been told of it by the time
    // a user can read it.
    toWorker_(WorkerMessage::ofType("updatePin", Json{{"controllerPin", pin}}));
    controllerPin.set(pin);
    pairingClosed.set(false);
}

void RemoteServerService::reportWorkerError(const QString& error)
{
    // With a limit of 5, for example, eight errors in one window give five lines at once and one
    // later line that counts the other three.
    if (workerErrorLog_.admit()) {
        serviceLog().severe(QStringLiteral("Remote server worker error: ") + error);
        return;
    }
    if (!heldBackTimer_) {
        heldBackTimer_ = new QTimer(context_.get());
        heldBackTimer_->setSingleShot(true);
        QObject::connect(heldBackTimer_, &QTimer::timeout, context_.get(), [this] {
            if (const int held = workerErrorLog_.takeHeldBack(); held > 0) {
                serviceLog().warning(QStringLiteral("%1 more remote server worker errors were not logged").arg(held));
            }
        });
    }
    // One pending timer covers the whole window; further errors only raise the count it will
    // report.
    if (!heldBackTimer_->isActive()) {
        // Rounded up, so the timer does not fire before the window ends: 10.2 ms becomes 11. A
        // window that is already over would give a negative wait, which is raised to zero.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(workerErrorLog_.windowEnd() -
                                                                      LogBudget::Clock::now());
        heldBackTimer_->start(std::max(wait, std::chrono::milliseconds(0)));
    }
}

QString RemoteServerService::presentationTitle() const
{
    return presentationTitleForFile(reactive::untracked([this] { return state().currentOpenedFile.get(); }));
}

bool RemoteServerService::isLivePresenting() const
{
    // The second source is not asked when the first is true, so it may go untracked. For that
    // reason bindStudioState() reads both by itself.
    return state().isPresenting.get() || (deps_.hasLiveWindows && deps_.hasLiveWindows());
}

QString RemoteServerService::webCacheFolder()
{
    if (webCache_) {
        return *webCache_;
    }
    try {
        webCache_ = resolveWebCacheFolder(deps_.applicationSupport);
    } catch (const std::exception& e) {
        // The server still runs; the worker serves the built-in page and says so.
        serviceLog().warning(QStringLiteral("No private folder for the web client"), log::ErrorInfo::from(e));
        // The failure is remembered as an empty path, so the folder is tried and the warning
        // logged once per service.
        webCache_ = QString();
    }
    return *webCache_;
}

// The slide list as clients get it (pictures by address) and the pictures themselves, for the
// compiled slides and summaries they were made from: a key press changes neither.
struct RemoteServerService::SlideListCache {
    // Compared by address to detect a change. Holding the list keeps it alive, so a new list
    // cannot turn up at the same address and look unchanged.
    std::shared_ptr<const CompiledSlideList> compiled;
    SlideImages images;
    /// Held so that the address of its items names this list and no later one.
    RemoteSlideList summaries;
    Json slides = Json::array();
};

namespace {

QString slideImageAddress(int index) { return QStringLiteral("/api/slides/%1/image").arg(index); }

// Pictures reach clients by address only.
template <class Slide> void addressPicture(Slide& slide)
{
    // Cleared before the slide becomes JSON, so the bytes do not end up in the text; `hasImage`
    // decides whether there is an address instead.
    slide.imageBytes.clear();
    slide.imageUrl = slide.hasImage ? std::optional<QString>(slideImageAddress(slide.index)) : std::nullopt;
}

} // namespace

std::pair<Json, SlideImages> RemoteServerService::buildStateAndImages() const
{
    // Untracked, because this also runs on behalf of watchers, which should depend only on the
    // values they name themselves.
    return reactive::untracked([this] {
        StudioState& s = state();
        // The studio keeps the compiled service; it is compiled again only when the service changes.
        const std::shared_ptr<const CompiledSlideList> compiled = s.presentationSlides.get();
        RemotePresentationState snapshot = buildDesktopPresentationState(s);
        snapshot.presentationTitle = presentationTitle();
        snapshot.isLivePresenting = isLivePresenting();
        snapshot.transitionOrientation = QStringLiteral("horizontal");
        snapshot.transitionInOut = QStringLiteral("out");
        snapshot.transitionThroughBlack = false;
        snapshot.advanceOnClick = true;
        snapshot.serverVersion = remoteSnapshotVersion;
        snapshot.timestamp = QDateTime::currentMSecsSinceEpoch();

        if (!slideListCache_) {
            slideListCache_ = std::make_unique<SlideListCache>();
        }
        SlideListCache& cache = *slideListCache_;
        if (cache.compiled != compiled) {
            cache.compiled = compiled;
            cache.images.clear();
            for (std::size_t i = 0; i < compiled->size(); ++i) {
                if (!(*compiled)[i].imageBytes.isEmpty()) {
                    // Keyed by position in the list. Slides without a picture leave a gap:
                    // pictures on the first and third slide give the keys 0 and 2.
                    cache.images.emplace(int(i), (*compiled)[i].imageBytes);
                }
            }
        }
        // The address of the items decides, which avoids comparing slide by slide. An empty cached
        // list counts as outdated and is filled again.
        if (cache.summaries.empty() || &cache.summaries.items() != &snapshot.slides.items()) {
            cache.summaries = snapshot.slides;
            cache.slides = Json::array();
            // The loop variable is a copy on purpose: addressPicture() strips the bytes, and the
            // summaries kept in the cache must stay as they were.
            for (RemoteSlideSummary summary : snapshot.slides) {
                addressPicture(summary);
                cache.slides.push_back(toJson(summary));
            }
        }
        // The next and active slides are held apart from the list, so their pictures have to be
        // replaced by addresses separately.
        if (snapshot.nextSlide) {
            addressPicture(*snapshot.nextSlide);
        }
        if (snapshot.activeSlide) {
            addressPicture(*snapshot.activeSlide);
        }
        // The list goes in as its kept JSON, in its own place among the keys.
        snapshot.slides = RemoteSlideList();
        Json json = toJson(snapshot);
        json["slides"] = cache.slides;
        return std::make_pair(std::move(json), cache.images);
    });
}

void RemoteServerService::broadcastStateSync()
{
    // Nothing is built without a running server and a channel, which spares the cost of a snapshot
    // nobody would receive.
    if (!isIn<RemoteServerRunning>() || !toWorker_) {
        return;
    }
    auto [snapshot, images] = buildStateAndImages();
    // The snapshot goes in last: the keys of a JSON map are held in a vector whose growth
    // copies its values, and a braced list copies them too.
    WorkerMessage message = WorkerMessage::ofType("updateState");
    message.body["presentationTitle"] = presentationTitle();
    message.body["isLivePresenting"] = reactive::untracked([this] { return isLivePresenting(); });
    message.body.get_ref<Json::object_t&>().reserve(message.body.size() + 1);
    message.body["state"] = std::move(snapshot);
    message.slideImages = std::move(images);
    toWorker_(std::move(message));
}

void RemoteServerService::bindStudioState()
{
    // Binding again replaces the earlier watcher, so one change does not post two snapshots.
    studioWatcher_.dispose();
    studioWatcher_ = reactive::effect([this] {
        StudioState& s = state();
        // The values the snapshot shows; any change posts a fresh one.
        (void)s.isPresenting.get();
        // Called for the dependency alone; the answer itself is read again when the snapshot is
        // built.
        if (deps_.hasLiveWindows) {
            (void)deps_.hasLiveWindows();
        }
        (void)s.activeSlideIndex.get();
        (void)s.isLiveBlackout.get();
        (void)s.isLiveWhiteout.get();
        (void)s.isWidescreen.get();
        (void)s.transitionType.get();
        (void)s.transitionSpeed.get();
        (void)s.transitionDirection.get();
        (void)s.advanceOnTime.get();
        (void)s.advanceTimeSec.get();
        (void)s.serviceItems.get();
        (void)s.slideStyle.get();
        // A client command posts its own snapshot once it is applied.
        if (!applyingCommand_) {
            // Untracked, so that what the broadcast reads does not widen the list of values above.
            reactive::untracked([this] { broadcastStateSync(); });
        }
    });
}

void RemoteServerService::executeRemoteCommand(const std::optional<QString>& action, const Json& payload)
{
    StudioState& s = state();
    DesktopPresentationControllerDelegate controller(s, deps_.live);
    // A missing or unknown action matches no branch and changes nothing, yet the current snapshot
    // is still posted at the end.
    const QString name = action.value_or(QString());
    const auto apply = [&] {
        const int count = int(s.presentationSlides.get()->size());
        const int index = s.activeSlideIndex.get();
        if (name == QStringLiteral("next")) {
            // With five slides the last index is 4, so "next" stops there instead of wrapping;
            // with none the limit is -1 and nothing moves.
            if (index < count - 1) {
                s.activeSlideIndex.set(index + 1);
            }
        } else if (name == QStringLiteral("prev")) {
            if (index > 0) {
                s.activeSlideIndex.set(index - 1);
            }
        } else if (name == QStringLiteral("goto")) {
            const std::optional<int> target = clientSlideIndex(payload, "slideIndex");
            // An index outside the list is ignored and not clamped to the nearest slide.
            if (target && *target >= 0 && *target < count) {
                s.activeSlideIndex.set(*target);
            }
        } else if (name == QStringLiteral("blackout") || name == QStringLiteral("whiteout")) {
            const std::optional<bool> value = json::optionalFlag(payload, "value");
            auto& override = name == QStringLiteral("blackout") ? s.isLiveBlackout : s.isLiveWhiteout;
            // Without a "value" the flag is toggled, with one it is set, so a repeated explicit
            // command has no further effect. The two overrides are independent here: setting one
            // does not clear the other.
            override.set(value.value_or(!override.get()));
        } else if (name == QStringLiteral("start_presentation")) {
            // Starting needs at least one slide, whereas ending has no such condition.
            if (count > 0 && deps_.live.startPresentation) {
                deps_.live.startPresentation();
            }
        } else if (name == QStringLiteral("end_presentation")) {
            if (deps_.live.endPresentation) {
                deps_.live.endPresentation();
            }
        } else if (name == QStringLiteral("update_notes")) {
            const QString notes = json::strictText(payload, "notes");
            // Keeps "no index sent" apart from "index not usable". A missing or null index means
            // the active slide, but one that is out of range must write nothing, or the notes
            // would land on the wrong slide.
            const bool hasIndex =
                json::find(payload, "slideIndex") != nullptr && !json::find(payload, "slideIndex")->is_null();
            const std::optional<int> target = hasIndex ? clientSlideIndex(payload, "slideIndex") : index;
            if (target && *target >= 0 && *target < count) {
                controller.updateSpeakerNotes(*target, notes);
            }
        } else if (name == QStringLiteral("set_aspect_ratio")) {
            if (const std::optional<bool> wide = json::optionalFlag(payload, "isWidescreen")) {
                s.isWidescreen.set(*wide);
            }
        } else if (name == QStringLiteral("set_transition")) {
            PresentationTransitionUpdate update;
            update.transitionType = json::optionalStrictText(payload, "type");
            update.transitionSpeed = json::optionalStrictText(payload, "speed");
            update.transitionDirection = json::optionalStrictText(payload, "direction");
            update.advanceOnTime = json::optionalFlag(payload, "advanceOnTime");
            const std::optional<double> seconds = json::optionalNumber(payload, "advanceTimeSec");
            // Zero, negative and non-finite times are left out of the update, while the other
            // fields of the same command still apply.
            if (seconds && std::isfinite(*seconds) && *seconds > 0) {
                update.advanceTimeSec = *seconds;
            }
            controller.updateTransition(update);
        }
    };
    {
        // The changes of one command reach the snapshot watcher together, and the watcher
        // leaves the posting to the command: one snapshot per command.
        struct CommandScope {
            bool& applying;
            // Reset in a destructor so that it also happens when a command throws; otherwise the
            // watcher would never post again.
            ~CommandScope() { applying = false; }
        };
        applyingCommand_ = true;
        const CommandScope scope{applyingCommand_};
        // The scope outlives the batch, so the flag is still set when the batch lets the watcher
        // run at its end.
        reactive::batch([&] { reactive::untracked(apply); });
    }
    // Sent even when the command changed nothing, so the clients still get the current state. A
    // command that throws does not get this far and is logged by handleWorkerMessage().
    broadcastStateSync();
}

RemoteServerService& remoteServerService()
{
    // Created on first use and not deleted, so its destructor does not run among those of other
    // global objects at exit.
    static RemoteServerService* service =
        new RemoteServerService(configuredDeps().value_or(RemoteServiceDeps{}), configuredSettings());
    return *service;
}

void configureRemoteServerService(RemoteServiceDeps deps, RemoteServiceSettings settings)
{
    // Takes effect only before the first call of remoteServerService(), which copies both values
    // when it creates the service.
    configuredDeps() = std::move(deps);
    configuredSettings() = std::move(settings);
}

} // namespace vsp::remote
