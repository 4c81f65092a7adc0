/*
 * Runs the LAN remote-control server on a thread of its own, serving the web client, the studio's
 * state and slide pictures, and passing commands from controllers back to the studio.
 * RemoteServerWorkerThread starts the thread, which creates one Worker, calls entry() and then
 * runs the event loop until a stop has finished or terminate() ends it. The studio and the Worker
 * share no data: each posts messages through a channel, and what arrives for the Worker is queued
 * on its loop. A connection passes admit(), then route(), and from there is answered, upgraded to
 * a WebSocket or turned into an event stream. State changes go the other way, from
 * handleMainMessage() into the shared snapshot and through a debounce to every listener. Because
 * one thread runs all handlers, the members need no locks, but handlers that outlive a call must
 * hold the Worker and check that their timer is still the current one.
 */
#include "remote/RemoteServerWorker.h"

#include "model/DiscoveredServer.h"
#include "model/Logger.h"
#include "model/RemoteClientInfo.h"
#include "model/RemoteMessage.h"
#include "model/StateMachine.h"
#include "net/HttpClient.h"
#include "remote/ConnectionRules.h"
#include "remote/ControllerPin.h"
#include "remote/EventStreamText.h"
#include "remote/FrameGate.h"
#include "remote/LogBudget.h"
#include "remote/RemoteBuiltInPage.h"
#include "remote/RemoteRequest.h"
#include "remote/RemoteSessions.h"
#include "remote/SharedBody.h"
#include "remote/SnapshotFanOut.h"
#include "remote/SnapshotText.h"
#include "remote/WebClientCache.h"
#include "remote/WebClientDownloader.h"
#include "remote/WebSocketText.h"
#include "remote/WorkerServerState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ip/unicast.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <set>

#ifndef VSP_REMOTE_BEACON_TARGET
// A build may define its own target. The value has to be a string literal, because
// beaconTargetAddress() pastes it into QStringLiteral; without a definition the beacon goes to
// loopback.
#define VSP_REMOTE_BEACON_TARGET "127.0.0.1"
#endif

namespace vsp::remote {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;
using namespace std::chrono_literals;

QString beaconTargetAddress() { return QStringLiteral(VSP_REMOTE_BEACON_TARGET); }

QString defaultWebOrigin() { return net::BaseUrls::fromBuildSettings().makerService; }

namespace {

log::Logger workerLog() { return log::Logger::get(QStringLiteral("vsp.remote.server")); }

// Reported by /health and /status only. The snapshots carry a version of their own,
// remoteSnapshotVersion.
constexpr const char* kServerVersion = "1.0.25";

QString fromStd(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// How the common cross-origin headers are answered. Read-only routes allow every origin; the
// routes that can drive the studio only ever name the page's own origin.
struct CorsPolicy {
    // False answers with the origin "*". True names sameOrigin instead, and when that is empty no
    // allow-origin header is sent, so a browser keeps the answer from the page that asked.
    bool controlRoute = false;
    QByteArray sameOrigin = {};
    const char* methods = "GET, POST, OPTIONS";
};

// Declared early because answerFull(), which skips answer(), needs it before its definition among
// the routes.
void applyCors(Response& response, const CorsPolicy& cors);

// The server itself, used from the worker thread alone. It must be owned by a shared_ptr before
// entry() is called: pending handlers keep it alive through shared_from_this(), while the channels
// given to the studio and the downloader hold it weakly, so that they cannot prolong its life.
class Worker : public SessionHost, public std::enable_shared_from_this<Worker> {
public:
    // rules_ and snapshot_ are built from options_, so options_ must stay declared before them:
    // members are initialised in the order of their declaration, not in the order of this list.
    Worker(asio::io_context& io, std::weak_ptr<asio::io_context> ioRef, WorkerErrorChannel errors,
           RemoteServerOptions options)
        : io_(io)
        , ioRef_(std::move(ioRef))
        , errors_(std::move(errors))
        , options_(std::move(options))
        , work_(asio::make_work_guard(io))
        , machine_(WorkerServerIdle{}, transitionWorkerServer)
        , rules_(options_)
        , snapshot_(options_.deflateLevel)
    {
    }

    void entry(WorkerMessage startMap);
    void closeEverything();

    // Router and client registry, used by the sessions.
    void route(const std::shared_ptr<HttpSession>& session, Request request) override;
    void registerWebSocket(const std::shared_ptr<WebSocketSession>& session) override;
    void webSocketClosed(const WebSocketSession* session) override;
    void webSocketMessage(const std::shared_ptr<WebSocketSession>& session, const std::string& text) override;
    void eventStreamClosed(const EventStreamSession* session) override;
    // The list is weak and does not keep a session alive. It exists so that the stall sweep and
    // the shutdown can reach every kind of connection; admit() clears out the expired entries.
    void trackSession(const std::weak_ptr<Session>& session) override { sessions_.push_back(session); }
    void logClientCaused(log::Level level, const QString& text) override
    {
        logClientCaused(level, text, workerLog());
    }
    void logClientCaused(log::Level level, const QString& text, const log::Logger& to);
    const RemoteServerOptions& options() const override { return options_; }
    // Stays true once a stop has begun. The code that arms timers or registers clients asks this
    // first, since stop() has by then already walked those lists and would not come back for a
    // latecomer.
    bool isStopping() const override
    {
        return machine_.isIn<WorkerServerStopping>() || machine_.isIn<WorkerServerStopped>();
    }

private:
    // A connected WebSocket and what the studio is told about it. The id in info can change when
    // the client identifies itself, so a connection is looked up by its session, not by its id.
    struct Client {
        std::shared_ptr<WebSocketSession> session;
        RemoteClientInfo info;
    };

    // finishStop() and closeEverything() clear the channel; from then on a message is dropped here
    // without a trace, which makes "stopped" the last thing the studio hears.
    void post(WorkerMessage message)
    {
        if (toStudio_) {
            toStudio_(std::move(message));
        }
    }
    // A dropped message or request goes to the studio's error channel (which logs it), or to the
    // log when there is none; never both. Outside clients decide how often this happens, so it
    // is budgeted and the rest counted.
    void reportFailure(const QString& what, const std::exception& e)
    {
        const QString text = what + QStringLiteral(": ") + QString::fromUtf8(e.what());
        // The budget is asked before either way out, so the studio's error channel and the log are
        // held to the same five reports a minute. With eight failures in one minute, five are
        // reported and the other three appear as a count in the summary.
        if (!failureLog_.admit()) {
            scheduleHeldBackSummary();
            return;
        }
        if (errors_) {
            errors_(text);
        } else {
            workerLog().severe(text);
        }
    }
    void scheduleHeldBackSummary();
    void clientMisbehaved(const std::shared_ptr<WebSocketSession>& session, const QString& what,
                          const std::exception* error);
    void notePinFailure();
    bool cacheUsable();
    void handleMainMessage(WorkerMessage message);
    void start(bool syncAssets);
    void bindAndListen();
    void accept();
    void admit(tcp::socket socket, const QString& address);
    // Closes the connection whose place a newcomer takes, when it takes one.
    void makeRoom(const Admission& admission);
    // Gives a request's connection a place among the served; false when it was refused (and
    // answered 503).
    bool admitRequest(const std::shared_ptr<HttpSession>& session, const Request& request,
                      const RequestTarget& target, bool controlPath);
    void answerFull(const std::shared_ptr<HttpSession>& session, const Request& request, const char* error,
                    const CorsPolicy& cors = {});
    // What a crowd causes is counted, and logged summed (logCrowd).
    enum class CrowdEvent { RefusedFull, RefusedShare, PushedOut };
    void noteCrowd(CrowdEvent event);
    void logCrowd();
    void startBeacon(const WorkerServerRunning*);
    void beaconTick();
    void heartbeatTick();
    void stallSweep();
    void stop(std::optional<QString> error);
    void finishStop();
    QStringList networkIps() const;

    // Web client download.
    void syncWebClient(std::function<void()> then, bool force);

    // Clients.
    void notifyClientsChanged();
    void postClients();
    void broadcastStateSync();
    void fanOut();
    std::vector<std::shared_ptr<WebSocketSession>> webSockets() const;
    void updateClientRole(const QString& clientId, RemoteRole role);
    void disconnectClient(const QString& clientId);
    void handleClientMessage(const std::shared_ptr<WebSocketSession>& session, const RemoteMessage& message);
    void handleIdentify(Client& client, const IdentifyMessage& message);
    Client* findClient(const WebSocketSession* session);
    void pruneIdRecords();
    static constexpr std::size_t kMaxIdRecords = 4096;
    QString newClientId() const;

    // Routes.
    void answer(const std::shared_ptr<HttpSession>& session, const Request& request, Response response,
                const CorsPolicy& cors = {});
    void answerJson(const std::shared_ptr<HttpSession>& session, const Request& request, http::status status,
                    const Json& body, const CorsPolicy& cors = {});
    void answerJsonText(const std::shared_ptr<HttpSession>& session, const Request& request,
                        http::status status, std::string body, const CorsPolicy& cors = {});
    void answerJsonPieces(const std::shared_ptr<HttpSession>& session, const Request& request,
                          http::status status, SharedBody::value_type body, const CorsPolicy& cors = {});
    void answerUnauthorized(const std::shared_ptr<HttpSession>& session, const Request& request,
                            const CorsPolicy& cors);
    void answerThrottled(const std::shared_ptr<HttpSession>& session, const Request& request,
                         const CorsPolicy& cors, PinThrottle::Clock::duration wait);
    void answerPairingClosed(const std::shared_ptr<HttpSession>& session, const Request& request,
                             const CorsPolicy& cors);
    // Checks the PIN of an HTTP request; a wrong one counts towards the address's throttle.
    // A request without a PIN is only refused: it guesses nothing, so it costs no attempt.
    enum class PinCheck { Valid, Missing, Wrong, Throttled, Closed };
    PinCheck checkRequestPin(const Request& request, const RequestTarget& target, const QString& address);
    // A PIN of a client message; counts towards the same throttle.
    bool checkPin(const std::optional<QString>& pin, const QString& address);
    void routeControl(const std::shared_ptr<HttpSession>& session, const Request& request,
                      const RequestTarget& target, const CorsPolicy& cors);
    void routeStatic(const std::shared_ptr<HttpSession>& session, const Request& request, const QString& path,
                     bool afterDownload);
    void answerFile(const std::shared_ptr<HttpSession>& session, const Request& request,
                    const std::filesystem::path& file, const QByteArray& type, const char* cacheControl);

    asio::io_context& io_;
    // For code that may run on another thread: locking this first shows whether the loop still
    // exists, which the plain reference io_ cannot tell.
    std::weak_ptr<asio::io_context> ioRef_;
    WorkerErrorChannel errors_;
    RemoteServerOptions options_;
    // Keeps run() from returning while nothing is pending. finishStop() drops it, and that is what
    // lets the thread end by itself.
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    StateMachine<WorkerServerState, WorkerServerEvent> machine_;
    ConnectionRules rules_;
    SnapshotFanOut snapshot_;

    // The way to the studio; empty before entry() and again once the server has stopped.
    WorkerChannel toStudio_;
    int requestedPort_ = 4848;
    QString cachePath_;
    QString webOrigin_;
    QString serverName_ = QStringLiteral("Vesperline");
    QString presentationTitle_ = QStringLiteral("Sunday Vespra Service");
    bool isLive_ = false;
    // Looked up by slide index. An update without pictures leaves the map as it is; one with
    // pictures replaces the whole map.
    SlideImages slideImages_;
    // The PIN that requests and client messages are compared with. entry() and "updatePin" both
    // put a generated PIN in place of a blank one.
    QString pin_;

    std::unique_ptr<tcp::acceptor> acceptor_;
    std::shared_ptr<udp::socket> beacon_;
    std::shared_ptr<asio::steady_timer> beaconTimer_;
    std::shared_ptr<asio::steady_timer> heartbeatTimer_;
    std::shared_ptr<asio::steady_timer> stallTimer_;
    std::shared_ptr<asio::steady_timer> debounceTimer_;
    // Not among the timers stop() cancels: it is made at the end of stop() and leads to
    // finishStop().
    std::unique_ptr<asio::steady_timer> stopTimer_;
    // Set while a gathered "clients" message is waiting to go out; further changes in that time
    // need no timer of their own.
    std::shared_ptr<asio::steady_timer> clientsTimer_;
    std::optional<std::chrono::steady_clock::time_point> lastClientsPost_;
    // The list the studio last received. postClients() compares with it, so a change that cancels
    // itself out within the interval is never posted.
    std::optional<Json> lastClientsList_;

    std::vector<Client> clients_;
    std::vector<std::shared_ptr<EventStreamSession>> eventStreams_;
    // A line that begins with a colon is a comment in the event-stream format: it keeps the
    // connection busy, but the receiving page sees no event. The text is shared by all streams, so
    // a tick copies nothing per client.
    std::shared_ptr<const std::string> heartbeat_ = std::make_shared<const std::string>(": ping\n\n");
    // Made at the first heartbeat that finds a gzip stream and kept from then on.
    std::shared_ptr<const std::string> gzipHeartbeat_;
    // The last role of each client id, kept after the client has gone, so that a phone that
    // reconnects under its old id gets its role back without the studio granting it again.
    std::map<QString, RemoteRole> roleOverrides_;
    // The address each client id was last used from: a reconnect from elsewhere needs the PIN.
    std::map<QString, QString> idAddresses_;
    // Addresses of the ids the studio made controllers (or that presented the PIN): the built-in
    // page reconnects as a plain WebSocket and says who it is only after its handshake.
    std::set<QString> controllerAddresses_;
    void refreshControllerAddresses();
    PinThrottle throttle_;
    // Wrong PINs from every address together since the PIN was made; at the budget, pairing
    // closes until the studio sends a new PIN.
    int pinFailures_ = 0;
    // While this is set, no PIN is compared at all, not even the right one. Only "updatePin"
    // clears it, together with the count above.
    bool pairingClosed_ = false;
    std::vector<std::weak_ptr<Session>> sessions_;
    LogBudget failureLog_{5, std::chrono::minutes(1)};
    LogBudget refusalLog_{5, std::chrono::minutes(1)};
    std::shared_ptr<asio::steady_timer> summaryTimer_;
    // Counted here by hand, whereas the failures are counted by failureLog_ itself; the summary
    // reads both.
    int heldBackRefusals_ = 0;
    std::shared_ptr<asio::steady_timer> crowdTimer_;
    std::optional<std::chrono::steady_clock::time_point> lastCrowdLine_;
    int refusedFull_ = 0;
    int refusedShare_ = 0;
    int pushedOut_ = 0;
    // The problem already logged. cacheUsable() runs for each static request and would otherwise
    // repeat the same line every time.
    std::optional<QString> reportedCacheProblem_;

    std::unique_ptr<WebClientDownloader> downloader_;
    bool downloading_ = false;
    // Run once the current download ends, whether it succeeded or not. They hold shared pointers
    // to the Worker and to sessions, so they must be cleared at shutdown, or the Worker would keep
    // itself alive through its own member.
    std::vector<std::function<void()>> downloadWaiters_;
    std::optional<std::chrono::steady_clock::time_point> lastDownloadEnd_;
};

// --- Worker: lifecycle ------------------------------------------------------------------------

void Worker::entry(WorkerMessage startMap)
{
    // Taken before anything else, because every later step, the reading of the map included, may
    // need to post.
    toStudio_ = std::move(startMap.sendPort);
    // The worker's inbound channel: copies posted onto this loop; dropped once the loop is gone.
    std::weak_ptr<asio::io_context> ioRef = ioRef_;
    // Weak on purpose: the studio may keep the channel long after the server has stopped, and must
    // not hold the Worker through it.
    std::weak_ptr<Worker> self = weak_from_this();
    WorkerMessage init = WorkerMessage::ofType("init");
    init.sendPort = [ioRef, self](WorkerMessage message) {
        if (auto io = ioRef.lock()) {
            asio::post(*io, [self, message = std::move(message)]() mutable {
                if (auto worker = self.lock()) {
                    worker->handleMainMessage(std::move(message));
                }
            });
        }
    };
    // Sent before the start-up map is read and before the port is bound, so the studio can already
    // send "stop" while the web client is still downloading.
    post(std::move(init));

    const Json& map = startMap.body;
    bool syncAssets = true;
    // One wrong value ends the reading at that point: what was read before it stays, and the rest
    // keeps its defaults. If "serverName" has the wrong type, the port is already taken over, but
    // the cache path stays empty, so the server runs on the built-in page, with a generated PIN
    // and no initial state.
    try {
        requestedPort_ = int(json::integer(map, "port", 4848));
        serverName_ = json::strictText(map, "serverName", serverName_);
        cachePath_ = json::strictText(map, "webCachePath");
        webOrigin_ = json::strictText(map, "prodWebOriginUrl", defaultWebOrigin());
        if (const Json* state = json::object(map, "initialState")) {
            snapshot_.set(*state);
        }
        if (startMap.slideImages) {
            slideImages_ = *startMap.slideImages;
        }
        presentationTitle_ = json::strictText(map, "presentationTitle", presentationTitle_);
        isLive_ = json::flag(map, "isLivePresenting", false);
        syncAssets = json::flag(map, "syncAssets", true);
        pin_ = json::strictText(map, "controllerPin").trimmed();
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Malformed start-up map"), e);
    }
    // Covers a missing and a blank PIN as well as a map whose reading broke off earlier. "started"
    // carries the PIN in use back to the studio.
    if (pin_.isEmpty()) {
        pin_ = generateControllerPin();
    }
    // Without a private folder for the web client the server still runs, on the built-in page.
    if (!cacheUsable()) {
        syncAssets = false;
    }
    start(syncAssets);
}

// Applies one studio message on the loop. An unknown type is ignored, and a value of the wrong
// type drops the whole message with a report, leaving the server running. Each branch therefore
// reads all its values before it changes a member.
void Worker::handleMainMessage(WorkerMessage message)
{
    try {
        if (!message.body.is_object()) {
            return;
        }
        const QString type = message.type();
        if (type == QStringLiteral("stop")) {
            stop(std::nullopt);
        } else if (type == QStringLiteral("updateState")) {
            std::optional<Json> state;
            if (const Json* value = json::find(message.body, "state")) {
                if (!value->is_object()) {
                    throw JsonTypeError("\"state\" must be a map or null");
                }
                state = std::move(message.body["state"]);
            }
            // Read before the snapshot is set, so that a wrong title or live flag throws while
            // nothing has changed. Otherwise the clients could be shown a new state under an old
            // title.
            const std::optional<QString> title = json::optionalStrictText(message.body, "presentationTitle");
            const std::optional<bool> live = json::optionalFlag(message.body, "isLivePresenting");
            snapshot_.set(std::move(state));
            // Pictures are sent only when the studio attaches them. No pictures means no change,
            // not an empty set.
            if (message.slideImages) {
                slideImages_ = std::move(*message.slideImages);
            }
            if (title) {
                presentationTitle_ = *title;
            }
            if (live) {
                isLive_ = *live;
            }
            broadcastStateSync();
        } else if (type == QStringLiteral("updateRole")) {
            const QString clientId = json::strictText(message.body, "clientId");
            const std::optional<QString> role = json::optionalStrictText(message.body, "role");
            updateClientRole(clientId, remoteRoleFromString(role));
        } else if (type == QStringLiteral("disconnectClient")) {
            disconnectClient(json::strictText(message.body, "clientId"));
        } else if (type == QStringLiteral("updateServerName")) {
            // Without a name in the message the current one stays. The beacon and /health read the
            // member each time, so they follow without further steps.
            serverName_ = json::strictText(message.body, "serverName", serverName_);
            broadcastStateSync();
        } else if (type == QStringLiteral("syncAssets")) {
            if (cacheUsable()) {
                // Nothing waits for this download. Being forced, it skips the cool-down, but it
                // still joins a download that is already running.
                syncWebClient({}, true);
            }
        } else if (type == QStringLiteral("updatePin")) {
            const QString pin = json::strictText(message.body, "controllerPin").trimmed();
            // A new PIN gives all addresses together a fresh budget. The throttle of each address
            // is left alone, so an address that has to wait after wrong guesses goes on waiting.
            pin_ = pin.isEmpty() ? generateControllerPin() : pin;
            pinFailures_ = 0;
            pairingClosed_ = false;
            workerLog().info(QStringLiteral("Pairing is open again with a new controller PIN"));
        }
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Dropped a studio message that could not be handled"), e);
    }
}

// Listening begins at once without a download, and otherwise when the download has ended. A failed
// download does not keep the server from starting: the waiter runs in either case, and whatever is
// cached, or else the built-in page, is served.
void Worker::start(bool syncAssets)
{
    if (!machine_.dispatch(WorkerStartRequested{.port = requestedPort_, .syncAssets = syncAssets})) {
        return;
    }
    if (!syncAssets) {
        bindAndListen();
        return;
    }
    syncWebClient(
        [self = shared_from_this()] {
            // A "stop" may have arrived during the download; the machine has then left this state
            // and no port must be opened any more.
            if (!self->machine_.isIn<WorkerServerSyncingAssets>()) {
                return;
            }
            self->machine_.dispatch(WorkerAssetSyncCompleted{});
            self->bindAndListen();
        },
        true);
}

QStringList Worker::networkIps() const
{
    QStringList ips;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            const QString text = address.toString();
            if (address.isLoopback() || address.isLinkLocal() || !text.contains(QLatin1Char('.'))) {
                continue;
            }
            ips.append(text);
        }
    }
    if (ips.isEmpty()) {
        ips.append(QStringLiteral("127.0.0.1"));
    }
    return ips;
}

// Opens the port, then the beacon, then the periodic timers, and last declares the server running.
// Any exception that reaches the outer catch becomes an "error" message followed by an orderly
// stop, so a half-opened server is taken down by the same path as a running one.
void Worker::bindAndListen()
{
    try {
        if (!machine_.isIn<WorkerServerBinding>()) {
            return;
        }
        const QStringList ips = networkIps();
        const QString primary = ips.first();

        auto acceptor = std::make_unique<tcp::acceptor>(io_);
        const tcp::endpoint endpoint(asio::ip::make_address_v4(options_.bindAddress),
                                     std::uint16_t(requestedPort_));
        acceptor->open(endpoint.protocol());
        // Must come before bind(). It lets a restarted server take its port again while
        // connections of the previous run are still winding down in the system.
        acceptor->set_option(tcp::acceptor::reuse_address(true));
        // Caught separately just to put the port number into the text, since this message is what
        // the studio receives; the outer catch then handles it like any other failure.
        try {
            acceptor->bind(endpoint);
            acceptor->listen();
        } catch (const boost::system::system_error& e) {
            throw std::runtime_error(QStringLiteral("Cannot listen on port %1: %2")
                                         .arg(requestedPort_)
                                         .arg(fromStd(e.code().message()))
                                         .toStdString());
        }
        // Asked back from the socket because port 0 means that the system picks a free one. The
        // studio and the beacon must name the port actually opened.
        const int boundPort = acceptor->local_endpoint().port();
        acceptor_ = std::move(acceptor);
        // The empty deleter makes this a mere reference: the state machine can show the acceptor,
        // while acceptor_ remains its only owner.
        const WorkerHandle serverHandle(acceptor_.get(), [](const void*) {});
        // Handlers run on this same thread, so no connection can be handled before this function
        // has returned. A request therefore never meets a server that is only half set up.
        accept();
        machine_.dispatch(WorkerBindingUpdated{.httpServer = serverHandle});

        // The beacon is optional. If its socket cannot be made, a warning is logged, both members
        // are emptied and the server runs without announcing itself.
        try {
            auto socket = std::make_shared<udp::socket>(io_);
            socket->open(udp::v4());
            socket->set_option(udp::socket::reuse_address(true));
            // One hop: a router does not pass the datagram on, so the announcement stays in the
            // local network.
            socket->set_option(asio::ip::unicast::hops(1));
            // Without this option the system refuses to send to a broadcast address, which the
            // configured target may be.
            socket->set_option(asio::socket_base::broadcast(true));
            // Port 0, because this socket only sends and no one needs to know where from.
            socket->bind(udp::endpoint(asio::ip::address_v4::any(), 0));
            beacon_ = std::move(socket);
            beaconTimer_ = std::make_shared<asio::steady_timer>(io_);
        } catch (const std::exception& e) {
            workerLog().warning(QStringLiteral("Failed to start UDP discovery beacon"), log::ErrorInfo::from(e));
            beacon_.reset();
            beaconTimer_.reset();
        }
        machine_.dispatch(WorkerBindingUpdated{.beaconSocket = WorkerHandle(beacon_),
                                               .beaconTimer = WorkerHandle(beaconTimer_)});
        if (beaconTimer_) {
            beaconTick();
        }
        heartbeatTimer_ = std::make_shared<asio::steady_timer>(io_);
        heartbeatTick();
        stallTimer_ = std::make_shared<asio::steady_timer>(io_);
        stallSweep();
        // Dispatched after everything it names exists. The beacon and the state broadcasts look
        // for the running state and do nothing before it.
        machine_.dispatch(WorkerBindSucceeded{
            .port = boundPort,
            .primaryIp = primary,
            .serverIps = ips,
            .httpServer = serverHandle,
            .beaconSocket = beacon_,
            .beaconTimer = beaconTimer_,
            .heartbeatTimer = heartbeatTimer_,
        });
        Json ipList = Json::array();
        for (const QString& ip : ips) {
            ipList.push_back(ip);
        }
        post(WorkerMessage::ofType("started", Json{{"port", boundPort},
                                                   {"primaryIp", primary},
                                                   {"serverIps", ipList},
                                                   {"controllerPin", pin_}}));
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        // Posted before stop(), so the studio learns the reason first and receives "stopped" after
        // it.
        post(WorkerMessage::ofType("error", Json{{"error", text}}));
        stop(text);
    }
}

// Waits for one connection, hands it to admit() and waits for the next. Each connection gets a
// strand of its own. Closing the acceptor in stop() ends the chain: the pending handler then runs,
// finds it closed and does not wait again.
void Worker::accept()
{
    acceptor_->async_accept(
        asio::make_strand(io_), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
            if (ec || !self->acceptor_ || !self->acceptor_->is_open()) {
                return;
            }
            beast::error_code endpointError;
            // The client may have hung up already, and then there is no address to read. The empty
            // text is still counted by the rules, and a WebSocket from it is listed as "LAN".
            const auto endpoint = socket.remote_endpoint(endpointError);
            const QString address =
                endpointError ? QString() : QString::fromStdString(endpoint.address().to_string());
            self->admit(std::move(socket), address);
            self->accept();
        });
}

// Who may wait for its request and whose place a newcomer takes is ConnectionRules' to say; who
// is served is decided once the request is known (admitRequest).
void Worker::admit(tcp::socket socket, const QString& address)
{
    const Admission admission = rules_.connections().arrival(address);
    if (!admission.admitted) {
        // No answer is sent here, because no request has been read yet: the connection is just
        // closed and counted. A refusal at this point costs no session and no log line of its own.
        noteCrowd(admission.full ? CrowdEvent::RefusedFull : CrowdEvent::RefusedShare);
        beast::error_code ignored;
        socket.close(ignored);
        return;
    }
    makeRoom(admission);
    // State frames are written as soon as they are ready; without this the tail of a large frame
    // can wait for the viewer's delayed acknowledgement.
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // The kernel's own buffer grows to megabytes for a client that does not read, and every slide
    // change is then copied into it in full: a crowd of idle streams cost each change seconds. A
    // fixed buffer, still far above what a LAN's round trip needs, lets such a write wait instead
    // (and the stall sweep close it).
    if (options_.sendBuffer > 0) {
        socket.set_option(asio::socket_base::send_buffer_size(int(options_.sendBuffer)), ignored);
    }
    // Sessions end without telling this list, so each arrival clears the dead entries. That keeps
    // the list close to the number of open connections.
    std::erase_if(sessions_, [](const std::weak_ptr<Session>& s) { return s.expired(); });
    std::unique_ptr<ConnectionSlot> slot = rules_.connections().take(address);
    // The slot moves into the session on the next lines, yet it can be told its owner only once
    // the session exists, hence the plain pointer kept aside. makeRoom() uses that owner to find
    // the connection it has to close.
    ConnectionSlot* held = slot.get();
    auto session =
        std::make_shared<HttpSession>(std::move(socket), shared_from_this(), address, std::move(slot));
    held->setOwner(session);
    // Tracked before it starts, so that the stall sweep and a shutdown can reach the session from
    // its first read on.
    trackSession(session);
    session->start();
}

void Worker::makeRoom(const Admission& admission)
{
    ConnectionSlot* place = admission.pushOut;
    if (!place) {
        return;
    }
    noteCrowd(CrowdEvent::PushedOut);
    // The owner is fetched before the place is released and closed after it. The place is thus
    // free for the newcomer however the closing proceeds, and the shared pointer keeps the session
    // alive until it is closed.
    const std::shared_ptr<Session> pushedOut = place->owner();
    place->release();
    if (pushedOut) {
        pushedOut->forceClose();
    }
}

// A request that finds every place served is refused: a small answer and nothing else, no line
// of its own and nothing for the studio. A controller's request goes on to its PIN check, and
// with the right PIN is served beyond the places (ConnectionSlot::markPaired); so is a WebSocket
// from the address of a controller, which says who it is only once it is connected.
bool Worker::admitRequest(const std::shared_ptr<HttpSession>& session, const Request& request,
                          const RequestTarget& target, bool controlPath)
{
    // A session without a slot takes part in no counting and goes straight on.
    ConnectionSlot* slot = session->slot();
    if (!slot) {
        return true;
    }
    const Admission admission = rules_.connections().serve(*slot);
    if (admission.admitted) {
        return true;
    }
    if (controlPath) {
        const auto header = request.find("x-remote-pin");
        const QByteArray pin = header == request.end()
                                   ? QByteArray()
                                   : QByteArray(header->value().data(), qsizetype(header->value().size()));
        // Only the presence of a PIN matters here. checkRequestPin() judges it later; if it were
        // judged here as well, one wrong PIN would count as two failures.
        if (extractRequestPin(target, pin)) {
            return true;
        }
        if (target.path == QStringLiteral("/ws") && controllerAddresses_.contains(session->address())) {
            slot->markPaired();
            return true;
        }
    }
    noteCrowd(CrowdEvent::RefusedFull);
    answerFull(session, request, "The server is full; try again later");
    return false;
}

// Calls respond() itself instead of answer(), which would follow the request's wish to keep the
// connection. Here the answer is the last thing sent, so the refused client does not hold a
// connection open, and Retry-After tells it when to come back.
void Worker::answerFull(const std::shared_ptr<HttpSession>& session, const Request& request,
                        const char* error, const CorsPolicy& cors)
{
    Response response{http::status::service_unavailable, request.version()};
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.set(http::field::retry_after, std::to_string(ConnectionRules::kRetryAfter.count()));
    response.body().append(dumpJson(Json{{"status", "error"}, {"error", error}}));
    applyCors(response, cors);
    session->respond(std::move(response), false);
}

// A crowd may cause thousands of refusals a second: they are counted, and the first after a
// quiet period is logged at once with the rest summed at most once per period after it.
void Worker::noteCrowd(CrowdEvent event)
{
    switch (event) {
    case CrowdEvent::RefusedFull:
        ++refusedFull_;
        break;
    case CrowdEvent::RefusedShare:
        ++refusedShare_;
        break;
    case CrowdEvent::PushedOut:
        ++pushedOut_;
        break;
    }
    // While a timer is waiting, counting is enough, as its line will include this event. During a
    // stop no new timer may be armed.
    if (crowdTimer_ || isStopping()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // With a period of 60 seconds and a last line at 0, an event at 20 is logged at 60, together
    // with all others up to then, while an event at 200 is due at once. Even then the line is
    // written from the loop, after the handler that caused it.
    const auto due = lastCrowdLine_ ? std::max(now, *lastCrowdLine_ + options_.crowdLogPeriod) : now;
    crowdTimer_ = std::make_shared<asio::steady_timer>(io_, due);
    // Cancelling cannot call back a handler that is already queued with a success code. Comparing
    // the captured timer with the member catches that case, since stop() empties the member. The
    // other timers here follow the same pattern.
    crowdTimer_->async_wait([self = shared_from_this(), timer = crowdTimer_](beast::error_code ec) {
        if (ec || self->crowdTimer_ != timer) {
            return;
        }
        self->crowdTimer_.reset();
        self->logCrowd();
    });
}

void Worker::logCrowd()
{
    // Nothing to report writes no line and leaves the time of the last line as it was.
    if (refusedFull_ == 0 && refusedShare_ == 0 && pushedOut_ == 0) {
        return;
    }
    workerLog().warning(QStringLiteral("The LAN server turned newcomers away: %1 refused with every place "
                                       "taken, %2 refused beyond their address's share, %3 that sent no "
                                       "request closed to make room (nobody served was pushed out)")
                            .arg(refusedFull_)
                            .arg(refusedShare_)
                            .arg(pushedOut_));
    refusedFull_ = 0;
    refusedShare_ = 0;
    pushedOut_ = 0;
    lastCrowdLine_ = std::chrono::steady_clock::now();
}

// Lines that outside clients decide the number of share one budget; what it holds back is
// counted and logged once a minute.
void Worker::logClientCaused(log::Level level, const QString& text, const log::Logger& to)
{
    // Asked first, so that a line the log would drop anyway neither uses up the budget nor appears
    // in the summary as held back.
    if (!to.isLoggable(level)) {
        return;
    }
    if (refusalLog_.admit()) {
        to.log(level, text);
    } else {
        ++heldBackRefusals_;
        scheduleHeldBackSummary();
    }
}

// Waits one period, sends one announcement and starts over, so the first goes out a full period
// after the server has started. A send that fails is ignored, as the next tick repeats the same
// news.
void Worker::beaconTick()
{
    beaconTimer_->expires_after(options_.beaconPeriod);
    beaconTimer_->async_wait([self = shared_from_this(), timer = beaconTimer_](beast::error_code ec) {
        if (ec || self->beaconTimer_ != timer) {
            return;
        }
        // The port and the address come from the running state, while the name, title and live
        // flag are read at each tick. A change of any of them thus reaches listeners with the next
        // announcement and needs no message of its own.
        const auto* running = std::get_if<WorkerServerRunning>(&self->machine_.state());
        if (running && self->beacon_) {
            const DiscoveredServer server =
                DiscoveredServer::make(running->primaryIp, self->serverName_, running->primaryIp,
                                       running->port, self->presentationTitle_, self->isLive_);
            // The send finishes after this handler has returned and its buffer merely points at
            // the bytes. The completion handler holds the payload, so the bytes last until then.
            auto payload = std::make_shared<QByteArray>(toBroadcastPayload(server));
            beast::error_code addressError;
            const auto address = asio::ip::make_address_v4(self->options_.beaconAddress, addressError);
            if (!addressError) {
                self->beacon_->async_send_to(asio::buffer(payload->constData(), std::size_t(payload->size())),
                                             udp::endpoint(address, self->options_.beaconPort),
                                             [payload](beast::error_code, std::size_t) {});
            }
        }
        self->beaconTick();
    });
}

// Writes a small piece to every event stream once per period, so that quiet streams stay open and
// dead ones are noticed. WebSockets are not part of it.
void Worker::heartbeatTick()
{
    heartbeatTimer_->expires_after(options_.heartbeatPeriod);
    heartbeatTimer_->async_wait([self = shared_from_this(), timer = heartbeatTimer_](beast::error_code ec) {
        if (ec || self->heartbeatTimer_ != timer) {
            return;
        }
        if (!self->gzipHeartbeat_ && anyGzip(self->eventStreams_)) {
            self->gzipHeartbeat_ = std::make_shared<const std::string>(
                gzipEventPiece(*self->heartbeat_, self->options_.deflateLevel));
        }
        // The loop runs over the list of failed streams that writeToEach() returns. Closing one
        // may lead to eventStreamClosed(), which removes it from eventStreams_, so that list must
        // not be the one walked here.
        for (const auto& stream : writeToEach(self->eventStreams_, self->heartbeat_, self->gzipHeartbeat_)) {
            self->logClientCaused(log::Level::Fine,
                                  QStringLiteral("SSE heartbeat write failed; marking client dead"));
            stream->forceClose();
        }
        self->heartbeatTick();
    });
}

// Connections whose client has not taken a write for the write time-out are closed, whatever
// the client sends meanwhile: answers, event streams and WebSockets alike. One sweep over all of
// them rather than a timer per write: a slide change writes to every client at once.
void Worker::stallSweep()
{
    stallTimer_->expires_after(rules_.sweepPeriod());
    stallTimer_->async_wait([self = shared_from_this(), timer = stallTimer_](beast::error_code ec) {
        if (ec || self->stallTimer_ != timer) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // The stalled sessions are gathered first and closed afterwards, so that the callbacks of
        // a closing session do not run in the middle of the walk. The shared pointers keep each
        // one alive until its turn.
        std::vector<std::shared_ptr<Session>> stalled;
        for (const auto& weak : self->sessions_) {
            const std::shared_ptr<Session> session = weak.lock();
            if (session && self->rules_.stalled(*session, now)) {
                stalled.push_back(session);
            }
        }
        for (const auto& session : stalled) {
            self->logClientCaused(
                log::Level::Fine,
                QStringLiteral("Closed a connection whose client does not read what it is sent"));
            session->forceClose();
        }
        self->stallSweep();
    });
}

// First half of the shutdown: timers, beacon, clients, streams and the listening socket go now,
// and finishStop() drops what is left half a second later. A second call does nothing. The error,
// when there is one, is handed to the state machine.
void Worker::stop(std::optional<QString> error)
{
    if (isStopping()) {
        return;
    }
    if (!machine_.dispatch(WorkerStopRequested{.error = error})) {
        return;
    }
    // Emptying the members matters as much as cancelling: a handler that is already queued
    // compares its timer with the member and gives up.
    for (auto* timer : {&beaconTimer_, &heartbeatTimer_, &stallTimer_, &debounceTimer_, &clientsTimer_,
                        &summaryTimer_, &crowdTimer_}) {
        if (*timer) {
            (*timer)->cancel();
            timer->reset();
        }
    }
    if (beacon_) {
        beast::error_code ignored;
        beacon_->close(ignored);
        beacon_.reset();
    }
    // Forget the clients first: their closing must not post "clients" any more.
    std::vector<Client> clients = std::move(clients_);
    // A moved-from vector is valid, but its content is not specified. Clearing it makes sure that
    // the closing callbacks find no client and that nothing is sent to one.
    clients_.clear();
    for (Client& client : clients) {
        client.session->closeWith(1000, "Server stopped");
    }
    std::vector<std::shared_ptr<EventStreamSession>> streams = std::move(eventStreams_);
    eventStreams_.clear();
    for (const auto& stream : streams) {
        stream->forceClose();
    }
    // Only closed here, not destroyed, because the state machine still refers to it through a
    // handle that owns nothing. finishStop() releases it.
    if (acceptor_) {
        beast::error_code ignored;
        acceptor_->close(ignored);
    }
    // Give the WebSocket close handshakes a moment, then drop whatever is still open.
    stopTimer_ = std::make_unique<asio::steady_timer>(io_, 500ms);
    stopTimer_->async_wait([self = shared_from_this()](beast::error_code) { self->finishStop(); });
}

// Second half of the shutdown, and its order counts: the remaining sessions are closed, "stopped"
// is posted as the last message, and then the channel is dropped. Clearing the waiters releases
// the shared pointers they hold to this Worker, and giving up the work guard lets run() return.
void Worker::finishStop()
{
    for (const auto& weak : sessions_) {
        if (auto session = weak.lock()) {
            session->forceClose();
        }
    }
    sessions_.clear();
    acceptor_.reset();
    machine_.dispatch(WorkerStopCompleted{});
    post(WorkerMessage::ofType("stopped"));
    toStudio_ = nullptr;
    downloadWaiters_.clear();
    work_.reset();
}

// Runs on the worker thread after the loop has ended. After a regular stop little is left to do.
// When terminate() cut the loop short, this is the whole clean-up: no close frames are exchanged
// and the studio gets no "stopped".
void Worker::closeEverything()
{
    clients_.clear();
    eventStreams_.clear();
    for (const auto& weak : sessions_) {
        if (auto session = weak.lock()) {
            session->forceClose();
        }
    }
    sessions_.clear();
    if (acceptor_) {
        beast::error_code ignored;
        acceptor_->close(ignored);
    }
    if (beacon_) {
        beast::error_code ignored;
        beacon_->close(ignored);
    }
    toStudio_ = nullptr;
    downloadWaiters_.clear();
    downloader_.reset();
}

// --- Worker: web client download ------------------------------------------------------------

void Worker::syncWebClient(std::function<void()> then, bool force)
{
    // Registered before the check for a running download, so a caller who comes during one is
    // released when it ends and no second download begins. Ten requests for a missing index.html
    // thus cause one download.
    if (then) {
        downloadWaiters_.push_back(std::move(then));
    }
    if (downloading_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Without force, a recent download is not repeated, even if it failed. The waiters run at once
    // with what the cache holds, so that requests for a file the origin does not have cannot start
    // one download after another.
    if (!force && lastDownloadEnd_ && now - *lastDownloadEnd_ < options_.downloadCooldown) {
        // Taken out of the member before the loop, because a waiter may ask for a sync again; it
        // then adds to a fresh list and not to the one being walked.
        auto waiters = std::move(downloadWaiters_);
        downloadWaiters_.clear();
        for (auto& waiter : waiters) {
            waiter();
        }
        return;
    }
    downloading_ = true;
    // Each download is framed by two "assetSync" messages, this one and the one in the completion
    // below, which carries the error or null.
    post(WorkerMessage::ofType("assetSync", Json{{"isSyncing", true}, {"error", nullptr}}));
    if (!downloader_) {
        downloader_ = std::make_unique<WebClientDownloader>();
    }
    std::weak_ptr<asio::io_context> ioRef = ioRef_;
    std::weak_ptr<Worker> weak = weak_from_this();
    downloader_->start(
        WebClientDownload{.cacheFolder = cachePath_, .origin = webOrigin_, .budget = options_.downloadBudget},
        [ioRef, weak](WebClientDownloadResult result) {
            // The result may be reported from another thread, so nothing of the Worker is touched
            // here. Both weak references are checked, since the loop or the Worker may have gone
            // while the download ran.
            auto io = ioRef.lock();
            if (!io) {
                return;
            }
            asio::post(*io, [weak, result = std::move(result)] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                // Cleared before the waiters run, so that a waiter which asks for a sync meets the
                // cool-down check instead of waiting for a download that is already over.
                self->downloading_ = false;
                self->lastDownloadEnd_ = std::chrono::steady_clock::now();
                Json error = nullptr;
                if (result.error) {
                    error = *result.error;
                }
                self->post(WorkerMessage::ofType("assetSync", Json{{"isSyncing", false}, {"error", error}}));
                auto waiters = std::move(self->downloadWaiters_);
                self->downloadWaiters_.clear();
                for (auto& waiter : waiters) {
                    waiter();
                }
            });
        });
}

// --- Worker: clients --------------------------------------------------------------------------

QString Worker::newClientId() const
{
    // Four random words give 128 bits from the system's generator. An id leads to a recorded role,
    // so it should be neither repeated nor guessable.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString id = QStringLiteral("client_");
    for (const quint32 word : words) {
        // Padded to eight hex digits per word, so that every id has the same length: the word 42
        // becomes 0000002a.
        id += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    }
    return id;
}

// The result points into clients_ and is good only until that vector changes. handleIdentify() for
// this reason looks its client up again after it has removed others.
Worker::Client* Worker::findClient(const WebSocketSession* session)
{
    for (Client& client : clients_) {
        if (client.session.get() == session) {
            return &client;
        }
    }
    return nullptr;
}

// The studio redraws its list of devices for every "clients": at most one per interval, the
// first at once and the rest gathered into one at the interval's end.
void Worker::notifyClientsChanged()
{
    if (isStopping() || clientsTimer_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!lastClientsPost_ || now - *lastClientsPost_ >= options_.clientsUpdateInterval) {
        postClients();
        return;
    }
    // Timed from the last post, not from this change. With an interval of one second, a post at 0
    // and changes at 0.2 and 0.5 lead to a single further post at 1.0.
    clientsTimer_ =
        std::make_shared<asio::steady_timer>(io_, *lastClientsPost_ + options_.clientsUpdateInterval);
    clientsTimer_->async_wait([self = shared_from_this(), timer = clientsTimer_](beast::error_code ec) {
        if (ec || self->clientsTimer_ != timer) {
            return;
        }
        self->clientsTimer_.reset();
        if (!self->isStopping()) {
            self->postClients();
        }
    });
}

void Worker::postClients()
{
    Json list = Json::array();
    for (const Client& client : clients_) {
        list.push_back(toJson(client.info));
    }
    // Before the first post there is nothing to compare with, so even an empty list is sent once.
    // Skipping an equal list also leaves the time of the last post alone, and the next real change
    // is not delayed by it.
    if (lastClientsList_ == list) {
        return;
    }
    lastClientsList_ = list;
    lastClientsPost_ = std::chrono::steady_clock::now();
    post(WorkerMessage::ofType("clients", Json{{"clients", std::move(list)}}));
}

// Called when a handshake is complete. The client is listed at once under a random id and a name
// made from its address, both of which a later identify may replace, and it receives the current
// snapshot without waiting for the next change.
void Worker::registerWebSocket(const std::shared_ptr<WebSocketSession>& session)
{
    // The handshake may have begun before the stop. stop() has already walked the list of clients,
    // so this one has to be closed here.
    if (isStopping()) {
        session->closeWith(1000, "Server stopped");
        return;
    }
    const QString& address = session->address();
    RemoteClientInfo info{
        .id = newClientId(),
        .name = QStringLiteral("Remote Device (%1)").arg(address.isEmpty() ? QStringLiteral("LAN") : address),
        .platform = QStringLiteral("unknown"),
        .role = session->grantedRole(),
        .connectedAt = DateTime::now(),
        .ipAddress = address.isEmpty() ? std::nullopt : std::optional<QString>(address),
    };
    // The role was settled in route(), before the upgrade, where the PIN was checked.
    if (info.role == RemoteRole::Controller) {
        session->markPaired();
    }
    clients_.push_back(Client{.session = session, .info = std::move(info)});
    notifyClientsChanged();
    if (snapshot_.has()) {
        session->send(snapshot_.frame());
    }
}

void Worker::webSocketClosed(const WebSocketSession* session)
{
    const auto it = std::find_if(clients_.begin(), clients_.end(),
                                 [session](const Client& client) { return client.session.get() == session; });
    // Already gone when the server itself ended the connection: stop(), disconnectClient() and a
    // takeover of the id all remove the entry before they close the session. The studio then hears
    // of the change once, not twice.
    if (it == clients_.end()) {
        return;
    }
    clients_.erase(it);
    notifyClientsChanged();
}

// The studio is not told, since event streams never appear in its list of clients.
void Worker::eventStreamClosed(const EventStreamSession* session)
{
    std::erase_if(eventStreams_, [session](const auto& stream) { return stream.get() == session; });
}

void Worker::webSocketMessage(const std::shared_ptr<WebSocketSession>& session, const std::string& text)
{
    // Messages already on their way when the server decided to close are ignored; otherwise a
    // client just disconnected by the host could still get a command through.
    if (session->isClosing()) {
        return;
    }
    const std::optional<RemoteMessage> message =
        deserializeRemoteMessage(QByteArray(text.data(), qsizetype(text.size())));
    if (!message) {
        clientMisbehaved(session, QStringLiteral("Ignoring malformed remote message"), nullptr);
        return;
    }
    try {
        handleClientMessage(session, *message);
    } catch (const std::exception& e) {
        clientMisbehaved(session, QStringLiteral("Dropped a client message that could not be handled"), &e);
    }
}

// A client's malformed messages are reported once (within the worker's budget) and then only
// counted; one that keeps sending them is closed as a policy violation.
void Worker::clientMisbehaved(const std::shared_ptr<WebSocketSession>& session, const QString& what,
                              const std::exception* error)
{
    // Every malformed message is recorded, the reported and the silent ones alike. Once the
    // session's limit is reached it is closed with 1008, the WebSocket code for a policy
    // violation.
    if (session->malformed().record()) {
        logClientCaused(log::Level::Warning,
                        QStringLiteral("Closed a client from %1 after %2 malformed messages")
                            .arg(session->address())
                            .arg(session->malformed().total()));
        session->closeWith(1008, "Too many malformed messages");
        return;
    }
    if (!session->firstMalformed()) {
        return;
    }
    // An exception goes to the studio's error channel, as it shows a readable message that could
    // not be handled. Text that could not be read at all is just a fine-level log line.
    if (error) {
        reportFailure(what, *error);
    } else {
        logClientCaused(log::Level::Fine, what, log::Logger::get(QStringLiteral("vsp.shared.protocol")));
    }
}

// What the budgets held back is logged once, as a count, when their minute is over.
void Worker::scheduleHeldBackSummary()
{
    if (summaryTimer_ || isStopping()) {
        return;
    }
    // The later of the two ends, so that both budgets are over when the line is written. If one
    // window ends in 20 seconds and the other in 50, the line comes in 50 and covers both.
    summaryTimer_ =
        std::make_shared<asio::steady_timer>(io_, std::max(failureLog_.windowEnd(), refusalLog_.windowEnd()));
    summaryTimer_->async_wait([self = shared_from_this(), timer = summaryTimer_](beast::error_code ec) {
        if (ec || self->summaryTimer_ != timer) {
            return;
        }
        self->summaryTimer_.reset();
        const int failures = self->failureLog_.takeHeldBack();
        const int refusals = std::exchange(self->heldBackRefusals_, 0);
        if (failures > 0 || refusals > 0) {
            workerLog().warning(QStringLiteral("Not logged in the last minute: %1 dropped client messages or "
                                            "requests, %2 refused or closed connections and other lines "
                                            "about clients")
                                 .arg(failures)
                                 .arg(refusals));
        }
    });
}

// Gives a plain yes or no, where checkRequestPin() also names the reason. A missing or blank PIN
// and a closed pairing cost no attempt. During the wait after wrong guesses even the right PIN is
// refused, uncompared and uncounted.
bool Worker::checkPin(const std::optional<QString>& pin, const QString& address)
{
    if (!pin || pin->trimmed().isEmpty() || pairingClosed_) {
        return false;
    }
    if (throttle_.retryAfter(address) > PinThrottle::Clock::duration::zero()) {
        return false;
    }
    if (isValidControllerPin(pin, pin_)) {
        throttle_.recordSuccess(address);
        return true;
    }
    throttle_.recordFailure(address);
    notePinFailure();
    return false;
}

// The per-address throttle cannot stop guesses spread over many addresses; the budget over all
// of them can.
void Worker::notePinFailure()
{
    ++pinFailures_;
    // With a budget of 20, the twentieth wrong PIN closes pairing, as 20 is no longer below it.
    // Both callers stop comparing once pairing is closed, so the studio gets a single
    // "pairingClosed" for each PIN.
    if (pairingClosed_ || pinFailures_ < options_.pinFailureBudget) {
        return;
    }
    pairingClosed_ = true;
    workerLog().warning(
        QStringLiteral("Pairing closed after %1 wrong controller PINs; the studio must make a new PIN")
            .arg(pinFailures_));
    post(WorkerMessage::ofType("pairingClosed", Json{{"failures", pinFailures_}}));
}

// The web client may be served only from a folder of this user that nobody else can read or
// write; a missing one is fine (a download makes it private). Otherwise the built-in page is
// served, and the log says why once.
bool Worker::cacheUsable()
{
    std::optional<QString> problem;
    if (cachePath_.isEmpty()) {
        problem = QStringLiteral("No private folder for the web client could be made");
    } else {
        const QFileInfo info(cachePath_);
        // The link test is needed as well: exists() follows a link and says no when its target is
        // missing, which would let a dangling link pass for a folder that is simply not there yet.
        if (info.exists() || info.isSymLink()) {
            if (const auto why = privateFolderProblem(cachePath_)) {
                problem = QStringLiteral("The web client folder %1 %2").arg(cachePath_, *why);
            }
        }
    }
    if (!problem) {
        // Forgotten as soon as the folder is fine, so that the same problem is logged again if it
        // comes back.
        reportedCacheProblem_.reset();
        return true;
    }
    if (reportedCacheProblem_ != problem) {
        reportedCacheProblem_ = problem;
        workerLog().warning(*problem + QStringLiteral("; serving the built-in remote page"));
    }
    return false;
}

// Acts on one readable message of a connected client. Commands go to the studio unanswered; their
// effect comes back as the next state broadcast. A client that has been removed from the list
// meanwhile is ignored.
void Worker::handleClientMessage(const std::shared_ptr<WebSocketSession>& session,
                                 const RemoteMessage& message)
{
    Client* client = findClient(session.get());
    if (!client) {
        return;
    }
    const ClientMessage read = readClientMessage(message);
    if (const auto* identify = std::get_if<IdentifyMessage>(&read)) {
        handleIdentify(*client, *identify);
    } else if (const auto* command = std::get_if<CommandMessage>(&read)) {
        // The role is read for every command and not remembered from the handshake, so a client
        // the studio has turned back into a viewer loses control with its very next message.
        if (client->info.role != RemoteRole::Controller) {
            return;
        }
        Json actionJson = nullptr;
        if (command->action) {
            actionJson = *command->action;
        }
        post(WorkerMessage::ofType("command", Json{{"action", actionJson}, {"payload", command->payload}}));
    } else if (std::holds_alternative<PingMessage>(read)) {
        session->send(serialize(RemoteMessage::pong(client->info.id)).toStdString());
    }
}

// Settles who a connection is, in this order: the id, the older connections under that id, the
// role, and then the records for the next reconnect. What a client asks for is not always granted,
// so the reply names the id and role it really has.
void Worker::handleIdentify(Client& client, const IdentifyMessage& message)
{
    const std::optional<QString>& requestedId = message.id;
    const std::optional<QString>& name = message.name;
    const std::optional<QString>& platform = message.platform;
    const std::optional<QString>& roleText = message.role;
    const std::optional<QString>& pin = message.pin;
    const QString address = client.session->address();
    const bool wantsController = roleText && roleText->trimmed().toLower() == QStringLiteral("controller");

    // Remembers the outcome, because both the id and the role may ask for it: one message with a
    // wrong PIN counts as one failure, not two. The PIN is not looked at unless one of them needs
    // it.
    std::optional<bool> pinResult;
    auto pinValid = [&] {
        if (!pinResult) {
            pinResult = checkPin(pin, address);
        }
        return *pinResult;
    };

    QString id = requestedId.value_or(client.info.id);
    if (id != client.info.id) {
        // An id already in use from another address is only taken over with the PIN; without
        // it the connection keeps its own id and gains nothing from the other one.
        const auto known = idAddresses_.find(id);
        if (known != idAddresses_.end() && known->second != address && !pinValid()) {
            logClientCaused(log::Level::Warning,
                            QStringLiteral("Refused a client id already used from another address"));
            id = client.info.id;
        }
    }
    // Removing other clients below shifts the vector, and the client reference may then name
    // another entry. The session pointer remains valid and serves to find the right one again.
    const std::shared_ptr<WebSocketSession> self = client.session;
    bool changed = false;
    if (id != client.info.id) {
        // The newest connection wins. A phone that lost its network and came back would otherwise
        // appear twice, once as a connection that is already dead.
        std::vector<std::shared_ptr<WebSocketSession>> stale;
        for (const Client& other : clients_) {
            if (other.session != self && other.info.id == id) {
                stale.push_back(other.session);
            }
        }
        if (!stale.empty()) {
            // Removed from the list before they are closed, so that webSocketClosed() finds
            // nothing and the change is announced once, further below.
            std::erase_if(clients_, [&](const Client& other) {
                return std::find(stale.begin(), stale.end(), other.session) != stale.end();
            });
            for (const auto& session : stale) {
                session->closeWith(1000, "Reconnected from new connection");
            }
            changed = true;
        }
    }
    Client* current = findClient(self.get());
    if (!current) {
        return;
    }
    // A controller stays one, whatever role the message names. Others become controllers with the
    // right PIN, and otherwise get the role recorded for their id. A phone the studio made a
    // controller thus returns as one from the same address without a PIN, and a wrong PIN does not
    // take a recorded role away.
    RemoteRole role = current->info.role;
    if (role != RemoteRole::Controller) {
        if (wantsController && pinValid()) {
            role = RemoteRole::Controller;
        } else if (const auto it = roleOverrides_.find(id); it != roleOverrides_.end()) {
            role = it->second;
        }
    }
    if (role == RemoteRole::Controller) {
        self->markPaired();
    }
    // Recorded for viewers too. The address stored here is the one the next identify under this id
    // is compared with, so it moves along when an id is taken over with the PIN.
    roleOverrides_[id] = role;
    idAddresses_[id] = address;
    pruneIdRecords();
    // Rebuilding goes through all records, so it is left out when the address is already known.
    if (role == RemoteRole::Controller && !controllerAddresses_.contains(address)) {
        refreshControllerAddresses();
    }
    const RemoteClientInfo updated = current->info.copyWith(role, id, name.value_or(current->info.name),
                                                            platform.value_or(current->info.platform));
    // An identify that repeats what the studio already knows tells it nothing.
    if (changed || !(updated == current->info)) {
        current->info = updated;
        notifyClientsChanged();
    }
    // Sent even when nothing has changed, since the client learns only from this whether its id
    // and role were accepted.
    self->send(serialize(RemoteMessage::permissionUpdate(id, role)).toStdString());
}

// Every identify may name a new id; without a bound, a client that keeps inventing ids would
// grow these records for as long as the server runs. Over the bound, viewer records of ids that
// are not connected go first; roles the studio granted and connected clients stay.
void Worker::pruneIdRecords()
{
    if (roleOverrides_.size() <= kMaxIdRecords && idAddresses_.size() <= kMaxIdRecords) {
        return;
    }
    const auto connected = [this](const QString& id) {
        return std::any_of(clients_.begin(), clients_.end(),
                           [&](const Client& c) { return c.info.id == id; });
    };
    // Roles go first, because the address of an id is dropped only when its role is gone. The
    // other way round, the addresses of the viewers removed here would stay behind.
    std::erase_if(roleOverrides_, [&](const auto& entry) {
        return entry.second == RemoteRole::Viewer && !connected(entry.first);
    });
    std::erase_if(idAddresses_, [&](const auto& entry) {
        return !roleOverrides_.contains(entry.first) && !connected(entry.first);
    });
}

void Worker::refreshControllerAddresses()
{
    // Built anew from the records instead of adjusted, so that an address disappears when its last
    // controller has been turned into a viewer. An id without a known address adds nothing.
    controllerAddresses_.clear();
    for (const auto& [id, role] : roleOverrides_) {
        const auto address = idAddresses_.find(id);
        if (role == RemoteRole::Controller && address != idAddresses_.end()) {
            controllerAddresses_.insert(address->second);
        }
    }
}

// Works for an id that is not connected as well: the role is recorded and takes effect when a
// client next identifies with that id. Connected clients are told at once.
void Worker::updateClientRole(const QString& clientId, RemoteRole role)
{
    roleOverrides_[clientId] = role;
    for (const Client& client : clients_) {
        // A client that never identified itself has no address on record. It is added here, before
        // the refresh, or the refresh would not count this controller's address.
        if (client.info.id == clientId && !idAddresses_.contains(clientId)) {
            idAddresses_[clientId] = client.session->address();
        }
    }
    refreshControllerAddresses();
    for (Client& client : clients_) {
        if (client.info.id == clientId) {
            if (role == RemoteRole::Controller) {
                client.session->markPaired();
            }
            client.info = client.info.copyWith(role);
            client.session->send(serialize(RemoteMessage::permissionUpdate(clientId, role)).toStdString());
        }
    }
    notifyClientsChanged();
}

// Ends the connection but keeps the recorded role, so the same device may come back with it. The
// session pointer is copied first because the erase destroys the entry that holds it.
void Worker::disconnectClient(const QString& clientId)
{
    const auto it = std::find_if(clients_.begin(), clients_.end(),
                                 [&](const Client& client) { return client.info.id == clientId; });
    if (it == clients_.end()) {
        return;
    }
    const std::shared_ptr<WebSocketSession> session = it->session;
    clients_.erase(it);
    session->closeWith(1000, "Disconnected by host");
    notifyClientsChanged();
}

void Worker::broadcastStateSync()
{
    // With no one listening nothing is prepared. Nothing is lost by that, as each new client gets
    // the current snapshot when it connects.
    if (!machine_.isIn<WorkerServerRunning>() || (clients_.empty() && eventStreams_.empty()) ||
        !snapshot_.has()) {
        return;
    }
    // Every change starts the wait again. With a debounce of 50 ms, changes at 0, 30 and 60 are
    // sent once, at 110, and since the snapshot is read at that moment, it is the latest one.
    if (debounceTimer_) {
        debounceTimer_->cancel();
    }
    debounceTimer_ = std::make_shared<asio::steady_timer>(io_, options_.stateSyncDebounce);
    machine_.dispatch(WorkerStateSyncScheduled{.timer = debounceTimer_});
    debounceTimer_->async_wait([self = shared_from_this(), timer = debounceTimer_](beast::error_code ec) {
        if (ec || self->debounceTimer_ != timer || !self->machine_.isIn<WorkerServerRunning>()) {
            return;
        }
        self->fanOut();
    });
    // Written out and compressed now, while the debounce runs, so that its end only sends.
    snapshot_.prepare(webSockets(), eventStreams_);
}

std::vector<std::shared_ptr<WebSocketSession>> Worker::webSockets() const
{
    std::vector<std::shared_ptr<WebSocketSession>> sockets;
    sockets.reserve(clients_.size());
    for (const Client& client : clients_) {
        sockets.push_back(client.session);
    }
    return sockets;
}

void Worker::fanOut()
{
    // Sending may drop a client that does not keep up, which changes the lists: send to copies.
    const std::vector<std::shared_ptr<EventStreamSession>> streams = eventStreams_;
    for (const auto& stream : snapshot_.send(webSockets(), streams)) {
        logClientCaused(log::Level::Fine, QStringLiteral("SSE state sync write failed; marking client dead"));
        stream->forceClose();
    }
}

// --- Worker: routes -------------------------------------------------------------------------

void applyCors(Response& response, const CorsPolicy& cors)
{
    if (!cors.controlRoute) {
        response.set(http::field::access_control_allow_origin, "*");
    } else {
        if (!cors.sameOrigin.isEmpty()) {
            response.set(http::field::access_control_allow_origin, cors.sameOrigin.toStdString());
        }
        // The answer depends on who asks, so a cache must not give one origin's copy to another.
        // That holds equally when no origin is allowed.
        response.set(http::field::vary, "Origin");
    }
    response.set(http::field::access_control_allow_methods, cors.methods);
    response.set(http::field::access_control_allow_headers, "*");
}

// The way out for ordinary answers: it adds the cross-origin headers and keeps the connection open
// if the request asked for that.
void Worker::answer(const std::shared_ptr<HttpSession>& session, const Request& request, Response response,
                    const CorsPolicy& cors)
{
    response.version(request.version());
    applyCors(response, cors);
    session->respond(std::move(response), request.keep_alive());
}

void Worker::answerJson(const std::shared_ptr<HttpSession>& session, const Request& request,
                        http::status status, const Json& body, const CorsPolicy& cors)
{
    answerJsonText(session, request, status, dumpJson(body), cors);
}

void Worker::answerJsonText(const std::shared_ptr<HttpSession>& session, const Request& request,
                            http::status status, std::string body, const CorsPolicy& cors)
{
    SharedBody::value_type pieces;
    pieces.append(std::move(body));
    answerJsonPieces(session, request, status, std::move(pieces), cors);
}

// The other JSON answers end up here. The body is a list of pieces, so a large snapshot can go in
// as the shared text, next to small pieces made for this one answer.
void Worker::answerJsonPieces(const std::shared_ptr<HttpSession>& session, const Request& request,
                              http::status status, SharedBody::value_type body, const CorsPolicy& cors)
{
    Response response{status, request.version()};
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.body() = std::move(body);
    answer(session, request, std::move(response), cors);
}

// A missing and a wrong PIN get the same words, although just the wrong one counts as an attempt.
void Worker::answerUnauthorized(const std::shared_ptr<HttpSession>& session, const Request& request,
                                const CorsPolicy& cors)
{
    answerJson(session, request, http::status::unauthorized,
               Json{{"status", "error"}, {"error", "Invalid or missing Controller PIN"}}, cors);
}

void Worker::answerThrottled(const std::shared_ptr<HttpSession>& session, const Request& request,
                             const CorsPolicy& cors, PinThrottle::Clock::duration wait)
{
    // Rounded up: a wait of 1.2 seconds is announced as 2. Rounded down, it would invite a retry
    // that is refused again.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    Response response{http::status::too_many_requests, request.version()};
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.set(http::field::retry_after, std::to_string(seconds));
    response.body().append(
        dumpJson(Json{{"status", "error"}, {"error", "Too many wrong PIN attempts; try again later"}}));
    answer(session, request, std::move(response), cors);
}

void Worker::answerPairingClosed(const std::shared_ptr<HttpSession>& session, const Request& request,
                                 const CorsPolicy& cors)
{
    answerJson(
        session, request, http::status::forbidden,
        Json{{"status", "error"},
             {"error", "Pairing is closed after too many wrong PINs; show the PIN in the studio again"}},
        cors);
}

Worker::PinCheck Worker::checkRequestPin(const Request& request, const RequestTarget& target,
                                         const QString& address)
{
    const auto header = request.find("x-remote-pin");
    const QByteArray headerValue =
        header == request.end() ? QByteArray()
                                : QByteArray(header->value().data(), qsizetype(header->value().size()));
    const std::optional<QString> presented = extractRequestPin(target, headerValue);
    if (!presented) {
        return PinCheck::Missing;
    }
    // Tested before the PIN is compared, so guessing during the wait teaches a client nothing. It
    // also comes before the closed pairing, so an address that has to wait is told to wait even
    // while pairing is closed.
    if (throttle_.retryAfter(address) > PinThrottle::Clock::duration::zero()) {
        return PinCheck::Throttled;
    }
    if (pairingClosed_) {
        return PinCheck::Closed;
    }
    if (isValidControllerPin(presented, pin_)) {
        throttle_.recordSuccess(address);
        return PinCheck::Valid;
    }
    throttle_.recordFailure(address);
    notePinFailure();
    return PinCheck::Wrong;
}

// Decides what a request gets. The order of the checks matters: the target must be readable, then
// the connection needs a place, then preflights are answered, then foreign origins are refused,
// and only after that is a PIN looked at. A page from elsewhere therefore cannot use up PIN
// attempts through a visitor's browser.
void Worker::route(const std::shared_ptr<HttpSession>& session, Request request)
{
    try {
        const QByteArray rawTarget(request.target().data(), qsizetype(request.target().size()));
        const std::optional<RequestTarget> target = parseRequestTarget(rawTarget);
        if (!target) {
            Response response{http::status::bad_request, request.version()};
            response.set(http::field::content_type, "text/plain; charset=utf-8");
            response.body().append("Bad request target");
            answer(session, request, std::move(response));
            return;
        }
        const QString& path = target->path;
        const QString address = session->address();
        const auto headerValue = [&](http::field field) {
            const auto it = request.find(field);
            return it == request.end() ? QByteArray()
                                       : QByteArray(it->value().data(), qsizetype(it->value().size()));
        };
        const QByteArray origin = headerValue(http::field::origin);
        const bool sameOrigin = isSameOrigin(origin, headerValue(http::field::host));
        const bool isControlPath = path == QStringLiteral("/ws") || path == QStringLiteral("/api/v1/control");
        CorsPolicy cors{.controlRoute = isControlPath, .sameOrigin = sameOrigin ? origin : QByteArray()};
        if (!admitRequest(session, request, *target, isControlPath)) {
            return;
        }

        // A preflight is answered before the origin check. The browser decides by the headers,
        // which for a control route name an origin only if it is the page's own.
        if (request.method() == http::verb::options) {
            answer(session, request, Response{http::status::ok, request.version()}, cors);
            return;
        }
        // Browsers do not apply the cross-origin rules to WebSocket handshakes, so the server has
        // to refuse them itself. For the control path POST is enough, as other methods never reach
        // routeControl().
        if (isControlPath && !sameOrigin &&
            (path == QStringLiteral("/ws") || request.method() == http::verb::post)) {
            logClientCaused(log::Level::Warning,
                            QStringLiteral("Refused a request to %1 from another origin").arg(path));
            answerJson(session, request, http::status::forbidden,
                       Json{{"status", "error"}, {"error", "Requests from other origins are not allowed"}},
                       cors);
            return;
        }
        if (path == QStringLiteral("/ws")) {
            // A missing role means viewer, and so does any word other than "controller"; case and
            // surrounding blanks do not matter.
            const auto roleIt = target->query.find(QStringLiteral("role"));
            const QString roleText =
                roleIt == target->query.end() ? QStringLiteral("viewer") : roleIt->second.trimmed().toLower();
            RemoteRole role = RemoteRole::Viewer;
            if (roleText == QStringLiteral("controller")) {
                switch (checkRequestPin(request, *target, address)) {
                case PinCheck::Throttled:
                    answerThrottled(session, request, cors, throttle_.retryAfter(address));
                    return;
                case PinCheck::Closed:
                    answerPairingClosed(session, request, cors);
                    return;
                case PinCheck::Missing:
                    answerUnauthorized(session, request, cors);
                    return;
                case PinCheck::Wrong:
                    logClientCaused(log::Level::Warning,
                                    QStringLiteral("Rejected unauthorized Controller WebSocket upgrade"));
                    answerUnauthorized(session, request, cors);
                    return;
                case PinCheck::Valid:
                    // Never pushed out or refused from here on, its handshake included.
                    session->markPaired();
                    break;
                }
                role = RemoteRole::Controller;
            }
            // Comes after the PIN check, so a plain request that asks for the controller role with
            // a wrong PIN has already been counted as an attempt.
            if (!websocket::is_upgrade(request)) {
                Response response{http::status::bad_request, request.version()};
                response.set(http::field::content_type, "text/plain; charset=utf-8");
                response.body().append("Expected WebSocket upgrade");
                answer(session, request, std::move(response), cors);
                return;
            }
            if (isStopping()) {
                session->forceClose();
                return;
            }
            // The role travels with the session and returns as grantedRole() in
            // registerWebSocket() when the handshake is done.
            session->upgrade(std::move(request), role);
            return;
        }
        if (isSlidePicturePath(path)) {
            const std::optional<int> index = slideIndexFromPath(path);
            const auto it = index ? slideImages_.find(*index) : slideImages_.end();
            // A path without a readable index, an unknown slide and an empty picture all give 404.
            if (it == slideImages_.end() || it->second.isEmpty()) {
                answer(session, request, Response{http::status::not_found, request.version()});
                return;
            }
            Response response{http::status::ok, request.version()};
            response.set(http::field::content_type, "image/png");
            response.set(http::field::cache_control, "public, max-age=3600");
            response.body().append(it->second);
            answer(session, request, std::move(response));
            return;
        }
        if (path == QStringLiteral("/api/v1/stream")) {
            // One gzip copy of each event serves every client that accepts it (EventStreamText).
            const bool gzip = options_.deflateLevel > 0 &&
                              acceptsGzip(headerValue(http::field::accept_encoding).toStdString());
            if (isStopping()) {
                session->forceClose();
                return;
            }
            // Streams without gzip need a second place, from a smaller circle of their own rules,
            // besides the place of the connection. It is handed to the stream, which holds it from
            // then on.
            std::unique_ptr<ConnectionSlot> plainPlace;
            if (!gzip) {
                // Served at once when a place is free; full places refuse the newcomer and push
                // out no one.
                Admission admission = rules_.plainStreams().arrival(address);
                if (admission.admitted) {
                    makeRoom(admission);
                    plainPlace = rules_.plainStreams().take(address);
                    admission = rules_.plainStreams().serve(*plainPlace);
                }
                if (!admission.admitted) {
                    noteCrowd(admission.full ? CrowdEvent::RefusedFull : CrowdEvent::RefusedShare);
                    answerFull(session, request,
                               "Too many event streams without compression; accept gzip or use the WebSocket",
                               CorsPolicy{.methods = "GET, OPTIONS"});
                    return;
                }
            }
            // Never sent. It merely collects the cross-origin fields from applyCors(), which the
            // loop below copies into the hand-written text, so that the rules stay in one
            // function.
            Response header{http::status::ok, request.version()};
            applyCors(header, CorsPolicy{.methods = "GET, OPTIONS"});
            // Written by hand because this answer has no length and no end: the session sends this
            // head and then goes on writing events to the same connection.
            std::string text = "HTTP/1.1 200 OK\r\n"
                               "Content-Type: text/event-stream; charset=utf-8\r\n"
                               "Cache-Control: no-cache, no-transform\r\n"
                               "Connection: keep-alive\r\n"
                               "X-Accel-Buffering: no\r\n"
                               "Vary: Accept-Encoding\r\n";
            if (gzip) {
                text += "Content-Encoding: gzip\r\n";
            }
            for (const auto& field : header.base()) {
                text += std::string(field.name_string()) + ": " + std::string(field.value()) + "\r\n";
            }
            text += "\r\n";
            // The gzip header belongs at the very start of the body, once per stream. The events
            // that follow are compressed pieces of that same stream, which is why one copy of a
            // piece fits every client.
            if (gzip) {
                text += gzipStreamHeader();
            }
            // The snapshot follows as the copy every stream shares.
            SharedText first;
            if (snapshot_.has()) {
                first = gzip ? snapshot_.gzipEvent() : snapshot_.event();
            }
            // From here on heartbeats and state broadcasts reach the stream. Without a snapshot
            // the first piece is empty, and the client waits for the next change.
            eventStreams_.push_back(session->startEventStream(std::move(text), first, std::move(plainPlace)));
            return;
        }
        if (path == QStringLiteral("/api/v1/control") && request.method() == http::verb::post) {
            routeControl(session, request, *target, cors);
            return;
        }
        if (path == QStringLiteral("/api/v1/remote/state")) {
            // A large service's state is a megabyte; a phone that accepts gzip gets the shared
            // compressed copy, a tenth of it.
            SharedBody::value_type body;
            const SharedText packed =
                snapshot_.has() && acceptsGzip(headerValue(http::field::accept_encoding).toStdString())
                    ? snapshot_.gzipText()
                    : SharedText();
            // Content-Encoding is set further down under this same condition; the two must agree,
            // or the client would try to read compressed bytes as JSON. Without a snapshot the
            // answer is an empty object and not an error.
            if (packed) {
                body.append(packed);
            } else if (snapshot_.has()) {
                body.append(snapshot_.text());
            } else {
                body.append("{}");
            }
            Response response{http::status::ok, request.version()};
            response.set(http::field::content_type, "application/json; charset=utf-8");
            response.set(http::field::vary, "Accept-Encoding");
            if (packed) {
                response.set(http::field::content_encoding, "gzip");
            }
            response.body() = std::move(body);
            answer(session, request, std::move(response));
            return;
        }
        if (path == QStringLiteral("/health") || path == QStringLiteral("/status")) {
            answerJson(session, request, http::status::ok,
                       Json{{"status", "ok"}, {"server", serverName_}, {"version", kServerVersion}});
            return;
        }
        if (path == QStringLiteral("/favicon.png") || path == QStringLiteral("/favicon.ico")) {
            // The first candidate that exists wins, so the order of the list is the order of
            // preference. Relative paths are taken from the configured folder, or from the current
            // one when none is set.
            const QDir base(options_.faviconFolder.isEmpty() ? QDir::currentPath() : options_.faviconFolder);
            for (const char* candidate : {"packages/vsp_desktop/web/favicon.png", "web/favicon.png",
                                          "assets/icon.png", "packages/vsp_desktop/assets/icon.png"}) {
                const QString file = base.filePath(QLatin1String(candidate));
                if (QFileInfo(file).isFile()) {
                    answerFile(session, request, std::filesystem::path(file.toStdU16String()), "image/png",
                               "public, max-age=86400");
                    return;
                }
            }
            answer(session, request, Response{http::status::not_found, request.version()});
            return;
        }
        routeStatic(session, request, path, false);
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("A request could not be handled"), e);
        answer(session, request, Response{http::status::internal_server_error, request.version()});
    }
}

// Passes one command to the studio if the PIN is right. Each outcome of the check has its own
// status: 429 while the address must wait, 403 when pairing is closed, and 401 for a missing or
// wrong PIN.
void Worker::routeControl(const std::shared_ptr<HttpSession>& session, const Request& request,
                          const RequestTarget& target, const CorsPolicy& cors)
{
    switch (checkRequestPin(request, target, session->address())) {
    case PinCheck::Throttled:
        answerThrottled(session, request, cors, throttle_.retryAfter(session->address()));
        return;
    case PinCheck::Closed:
        answerPairingClosed(session, request, cors);
        return;
    case PinCheck::Missing:
        answerUnauthorized(session, request, cors);
        return;
    case PinCheck::Wrong:
        logClientCaused(log::Level::Warning,
                        QStringLiteral("Rejected unauthorized POST /api/v1/control request"));
        answerUnauthorized(session, request, cors);
        return;
    case PinCheck::Valid:
        // From now on the connection counts as a controller's and is served beyond the limited
        // places.
        session->markPaired();
        break;
    }
    CommandMessage command;
    // A body that cannot be read is the client's mistake, so it gets 400 with the reason. Without
    // this catch it would end in route() as a server error and use up the studio's error budget.
    try {
        command = readControlBody(request.body());
    } catch (const std::exception& e) {
        answerJson(session, request, http::status::bad_request,
                   Json{{"status", "error"}, {"message", e.what()}}, cors);
        return;
    }
    const std::optional<QString>& action = command.action;
    const Json& body = command.payload;
    Json actionJson = nullptr;
    if (action) {
        actionJson = *action;
    }
    post(WorkerMessage::ofType("command", Json{{"action", actionJson}, {"payload", body}}));
    // {"status","action","state"}, with the snapshot's text as it is kept and shared.
    std::string head = dumpJson(Json{{"status", "ok"}, {"action", actionJson}});
    // Drops the closing brace so that the state can be added as text. With no snapshot the answer
    // then ends in ,"state":null} and is a complete object again. Parsing and writing the whole
    // state for every command is avoided this way.
    head.pop_back();
    SharedBody::value_type text;
    text.append(head + R"(,"state":)");
    // The command has only been posted at this point. The state sent back is therefore the one
    // from before it, and its effect arrives with the next broadcast.
    text.append(snapshot_.has() ? snapshot_.text() : std::make_shared<const std::string>("null"));
    text.append("}");
    answerJsonPieces(session, request, http::status::ok, std::move(text), cors);
}

// Reads the whole file into memory and sends it. A file that vanished after it was found throws:
// route() turns that into a 500, and a request that had waited for a download has its connection
// closed.
void Worker::answerFile(const std::shared_ptr<HttpSession>& session, const Request& request,
                        const std::filesystem::path& file, const QByteArray& type, const char* cacheControl)
{
    QFile input(QString::fromStdU16String(file.u16string()));
    if (!input.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("A file of the web client cannot be read");
    }
    const QByteArray bytes = input.readAll();
    Response response{http::status::ok, request.version()};
    response.set(http::field::content_type, type.toStdString());
    response.set(http::field::cache_control, cacheControl);
    response.body().append(bytes);
    answer(session, request, std::move(response));
}

// Tries in turn the cached file, a download followed by a second pass, the cached index.html for
// page paths, an empty source map, the built-in page, and finally 404. The steps that use the
// cache are skipped when its folder is not usable.
void Worker::routeStatic(const std::shared_ptr<HttpSession>& session, const Request& request,
                         const QString& path, bool afterDownload)
{
    const std::optional<QString> name = cacheFileName(path);
    const std::filesystem::path root(cachePath_.toStdU16String());
    if (name && cacheUsable()) {
        std::optional<std::filesystem::path> file = resolveCacheFile(root, *name);
        // The flag marks the second pass: a file still missing after the download does not start
        // another but falls through to the steps below. Only the start page and the loader script
        // are worth a download; other missing files are not.
        if (!file && !afterDownload &&
            (*name == QStringLiteral("index.html") || *name == webClientLoaderScript())) {
            // Wait for a download (at most one at a time, and not again within the cool-down).
            syncWebClient(
                [self = shared_from_this(), session, request, path] {
                    // This runs from the loop after route() has returned, outside its catch. An
                    // exception that got away here would leave run() and end the server for
                    // everyone.
                    try {
                        self->routeStatic(session, request, path, true);
                    } catch (const std::exception& e) {
                        self->reportFailure(QStringLiteral("A request could not be handled"), e);
                        session->forceClose();
                    }
                },
                false);
            return;
        }
        if (file) {
            // The start page is checked again on each visit, so a newly downloaded client shows up
            // at once, while the other files may be kept for a day.
            answerFile(session, request, *file, mediaTypeForName(*name),
                       *name == QStringLiteral("index.html") ? "no-cache" : "public, max-age=86400");
            return;
        }
        // A name without a dot is taken for a page address within the web client, not for a file.
        // It gets index.html, and the client itself then shows the right page.
        if (!name->contains(QLatin1Char('.'))) {
            if (auto index = resolveCacheFile(root, QStringLiteral("index.html"))) {
                answerFile(session, request, *index, "text/html; charset=utf-8", "no-cache");
                return;
            }
        }
        // Developer tools ask for source maps that may not be there; an empty object keeps them
        // from reporting an error.
        if (name->endsWith(QStringLiteral(".map"))) {
            Response response{http::status::ok, request.version()};
            response.set(http::field::content_type, "application/json; charset=utf-8");
            response.body().append("{}");
            answer(session, request, std::move(response));
            return;
        }
    }
    // Reached when the cache is unusable or holds no index.html, even after a download. These four
    // addresses then still show a working remote.
    if (path == QStringLiteral("/remote") || path == QStringLiteral("/") ||
        path == QStringLiteral("/viewer") || path == QStringLiteral("/controller")) {
        Response response{http::status::ok, request.version()};
        response.set(http::field::content_type, "text/html; charset=utf-8");
        const QByteArray page = remoteBuiltInPage();
        response.body().append(page);
        answer(session, request, std::move(response));
        return;
    }
    answer(session, request, Response{http::status::not_found, request.version()});
}

} // namespace

// --- Thread ---------------------------------------------------------------------------------

RemoteServerWorkerThread::RemoteServerWorkerThread(WorkerMessage startMap, WorkerErrorChannel errors,
                                                   RemoteServerOptions options)
    : io_(std::make_shared<asio::io_context>(1))
    , finished_(std::make_shared<std::atomic<bool>>(false))
{
    // The thread gets a plain pointer to the loop, which is good because terminate() joins the
    // thread while io_ still holds the loop. The weak one is meant for the channels, which may be
    // used after both are gone.
    std::weak_ptr<asio::io_context> ioRef = io_;
    thread_ = std::thread([io = io_.get(), ioRef, finished = finished_, startMap = std::move(startMap),
                           errors = std::move(errors), options = std::move(options)]() mutable {
        {
            // Made on the worker thread, so its members are never used by another. The enclosing
            // block drops this reference before the finished flag is set.
            auto worker = std::make_shared<Worker>(*io, ioRef, std::move(errors), std::move(options));
            worker->entry(std::move(startMap));
            try {
                // Returns when finishStop() has given up the work guard and no handler is left, or
                // early when terminate() stops the loop.
                io->run();
            } catch (const std::exception& e) {
                workerLog().severe(QStringLiteral("The remote server worker ended after an error"),
                                log::ErrorInfo::from(e));
            }
            worker->closeEverything();
        }
        // The flag is shared with the thread instead of being a member it points to, and set last,
        // when the clean-up is done.
        finished->store(true);
    });
}

RemoteServerWorkerThread::~RemoteServerWorkerThread() { terminate(); }

// Ends the loop after the handler that is running; whatever is still queued, a "stop" included, is
// not carried out. For an orderly end send "stop" and wait for "stopped" first. It must be called
// from another thread, since it joins the worker. Calling it again does nothing, as the thread is
// no longer joinable.
void RemoteServerWorkerThread::terminate()
{
    if (io_) {
        io_->stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Never blocks, so the owner can ask this repeatedly and join once the answer is true, without
// waiting for a shutdown that is still under way.
bool RemoteServerWorkerThread::isFinished() const { return finished_->load(); }

} // namespace vsp::remote
