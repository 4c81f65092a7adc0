#pragma once

// The LAN server: HTTP routes, WebSocket and event-stream clients, the discovery beacon and the
// web client's local copy, on a thread of its own.
//
// The studio talks to it only through copied messages (WorkerMessage): it starts the thread with
// the start-up map, receives "init" (with the worker's inbound channel) on the map's "sendPort",
// and posts its own messages to that channel. The worker runs one Asio event loop; its sockets,
// timers and clients never leave that thread, so nothing is locked.

#include "remote/WorkerMessage.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace boost::asio {
class io_context;
}

namespace vsp::remote {

/// Where the beacon goes in this build: 127.0.0.1 unless a release build was configured to
/// broadcast (VSP_REMOTE_BEACON_BROADCAST), then 255.255.255.255.
QString beaconTargetAddress();

/// The maker's web-service origin this build was configured with; empty when none.
QString defaultWebOrigin();

/// Settings of the worker that the studio does not vary; tests shorten times and move the server
/// to 127.0.0.1.
struct RemoteServerOptions {
    /// The listening address: every IPv4 interface by default.
    std::string bindAddress = "0.0.0.0";
    std::string beaconAddress = beaconTargetAddress().toStdString();
    unsigned short beaconPort = 48489;
    std::chrono::milliseconds beaconPeriod{2'000};
    std::chrono::milliseconds heartbeatPeriod{15'000};
    std::chrono::milliseconds stateSyncDebounce{50};
    /// The whole web-client download, inside the studio's 15 s start limit.
    std::chrono::milliseconds downloadBudget{10'000};
    /// After a download, a missing start page does not start another for this long.
    std::chrono::milliseconds downloadCooldown{60'000};
    /// Connections served at once (answers, event streams, WebSockets). A served connection
    /// keeps its place until it ends; a newcomer that finds them all taken is answered 503.
    std::size_t maxConnections = 512;
    /// Open connections of one client address (event streams and unfinished requests
    /// included): one device can never hold the whole server.
    std::size_t maxConnectionsPerAddress = 16;
    /// New connections waiting for their first request, beyond the served ones; a newcomer
    /// beyond these takes the place of one of them, never of a served one.
    std::size_t maxWaitingConnections = 128;
    /// A request's header and body must arrive within this, and an idle connection between
    /// requests is closed after it.
    std::chrono::milliseconds requestTimeout{10'000};
    /// The first request of a new connection must arrive within this (or `requestTimeout` when
    /// shorter): a connect that sends nothing waits only so long.
    std::chrono::milliseconds firstRequestTimeout{5'000};
    /// Refusals and push-outs of a crowd reach the log summed, one line per this period.
    std::chrono::milliseconds crowdLogPeriod{60'000};
    /// A connection whose client takes no byte of what it is sent for this long is closed.
    std::chrono::milliseconds writeTimeout{10'000};
    /// Event streams open at once that are sent uncompressed (their client does not accept gzip,
    /// or `deflateLevel` is 0). Each costs every slide change the whole snapshot, some thirty
    /// times a gzip stream; browsers always accept gzip.
    std::size_t maxPlainEventStreams = 8;
    /// The send buffer of each client connection (the system doubles it); 0 leaves the system's.
    std::size_t sendBuffer = 64 * 1024;
    /// "clients" reaches the studio at most once per this interval.
    std::chrono::milliseconds clientsUpdateInterval{100};
    /// Malformed messages one client may send within `malformedWindow`; the next one closes it
    /// with 1008 (policy violation).
    int malformedAllowance = 20;
    std::chrono::milliseconds malformedWindow{10'000};
    /// Wrong PINs, from all addresses together, after which pairing closes until the studio
    /// makes a new PIN ("updatePin").
    int pinFailureBudget = 20;
    /// Compression level of WebSocket clients that offer permessage-deflate (0 turns it off).
    int deflateLevel = 1;
    /// Frames waiting for one client; a client that lets more pile up is dropped.
    std::size_t maxQueuedFrames = 64;
    std::size_t maxRequestBody = 64 * 1024;
    std::size_t maxRequestHeader = 8 * 1024;
    std::size_t maxWebSocketMessage = 64 * 1024;
    /// Folder the favicon candidates are looked up in; the working folder when empty.
    QString faviconFolder = {};
};

/// Reports a message that the worker dropped because its handling failed. Called on the
/// worker's thread.
using WorkerErrorChannel = std::function<void(QString error)>;

/// One run of the server worker on its own thread. The thread runs until the worker's orderly
/// stop has finished (after the "stop" message) or until terminate().
class RemoteServerWorkerThread {
public:
    /// Starts the thread with the start-up map ("sendPort" required; the other keys as the
    /// worker's entry reads them). `errors` may be empty.
    RemoteServerWorkerThread(WorkerMessage startMap, WorkerErrorChannel errors,
                             RemoteServerOptions options = {});
    /// Ends the worker at once (as terminate()).
    ~RemoteServerWorkerThread();
    RemoteServerWorkerThread(const RemoteServerWorkerThread&) = delete;
    RemoteServerWorkerThread& operator=(const RemoteServerWorkerThread&) = delete;

    /// Ends the worker at once, without its orderly stop: its event loop stops, and its
    /// listening socket, beacon socket and client connections close. Returns when the thread
    /// has ended. Call from the thread that made this object.
    void terminate();
    /// True once the worker's thread has ended by itself or by terminate().
    bool isFinished() const;

private:
    std::shared_ptr<boost::asio::io_context> io_;
    std::shared_ptr<std::atomic<bool>> finished_;
    std::thread thread_;
};

} // namespace vsp::remote
