// How fast the newest presentation snapshot reaches LAN clients: 50 WebSocket and 50 event-stream
// clients on 127.0.0.1, 100 state updates from the studio side, spaced just over the 50 ms
// debounce. Reports p50/p95/max of the time from posting an update until each client holds a
// snapshot at least that new (target: p95 within 100 ms).
//
// With the argument 1, 33 addresses first hold 16 idle event streams each (every connection the
// server has); it then also reports how long a client from another address waits for its first
// snapshot (target: under 1 s), and the clients above each take the place of an idle stream.
//
// BM_GzipEventStreamBytes: the bytes one event-stream client receives per slide change with 300
// slides, plain and gzip-encoded (target: gzip at most a quarter of plain).
//
// --soak_seconds=N adds a soak run (not run by CI): clients connect and leave for N seconds while
// updates flow; it reports the growth of resident memory and open files.

#include "remote/RemoteServerWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using vsp::Json;
using vsp::remote::WorkerMessage;

// Set by main() before the benchmarks run; at 0 the soak run isn't registered at all.
int soakSeconds = 0;

// The studio's side: the worker's inbound channel and its "started" message.
struct Studio {
    // Guards the fields below: the channel's callers write them while the benchmark's thread waits
    // for them or sends.
    std::mutex mutex;
    std::condition_variable changed;
    vsp::remote::WorkerChannel toWorker;
    int port = 0;
    bool stopped = false;

    // The returned function keeps a pointer to this object, so the Studio must stay in place and
    // outlive whoever holds the channel.
    vsp::remote::WorkerChannel channel()
    {
        return [this](WorkerMessage message) {
            std::lock_guard lock(mutex);
            const QString type = message.type();
            if (type == QStringLiteral("init")) {
                // The worker hands over its own inbound channel here; send() has nothing to call
                // before this.
                toWorker = message.sendPort;
            } else if (type == QStringLiteral("started")) {
                port = message.body.value("port", 0);
            } else if (type == QStringLiteral("stopped") || type == QStringLiteral("error")) {
                // An error counts as stopped, so a failed start ends the wait in waitStarted() at
                // once and not after the full 10 s.
                stopped = true;
            }
            changed.notify_all();
        };
    }
    // Port 0 means not started yet. The wait ends on a port, a stop or the timeout, and the port
    // is then checked again, so a stop without a port gives false.
    bool waitStarted()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return port != 0 || stopped; }) && port != 0;
    }
    // Call it only after waitStarted() has returned true. The lock is held during the call and
    // can't be taken twice by one thread, so the channel must not answer through channel() on the
    // calling thread.
    void send(WorkerMessage message)
    {
        std::lock_guard lock(mutex);
        toWorker(std::move(message));
    }
};

// Each client connects from a loopback address of its own, as phones on the network do: the
// server gives one address only a share of its connections.
void bindTo(tcp::socket& socket, const std::string& from)
{
    // The socket is opened by hand because bind() needs an open one; the later connect then keeps
    // this address. Port 0 lets the system choose a free local port.
    beast::error_code ec;
    socket.open(tcp::v4(), ec);
    socket.bind(tcp::endpoint(asio::ip::make_address(from), 0), ec);
}

// Arrivals of one client: (sequence number, time).
struct Arrivals {
    // The client thread adds entries while the benchmark's thread looks for the newest one.
    std::mutex mutex;
    std::vector<std::pair<int, Clock::time_point>> seen;
    void record(const std::string& text)
    {
        // One text can hold several snapshots, so every match is recorded. The 6 is the length of
        // the searched key with its quotes and colon: in "seq":17, the number starts right after
        // it, and atoi stops at the comma.
        for (std::size_t at = text.find("\"seq\":"); at != std::string::npos;
             at = text.find("\"seq\":", at + 1)) {
            const int seq = std::atoi(text.c_str() + at + 6);
            std::lock_guard lock(mutex);
            seen.emplace_back(seq, Clock::now());
        }
    }
    int newest()
    {
        std::lock_guard lock(mutex);
        // Stays -1 until something has arrived, which is below every number the benchmarks send.
        int n = -1;
        for (const auto& [seq, time] : seen) {
            n = std::max(n, seq);
        }
        return n;
    }
};

// Each pending handler holds a shared pointer to the client, so it lives as long as a connect,
// handshake or read is under way. It must therefore be made with make_shared. After start(), one
// read follows another until an error, such as the one close() causes, breaks the chain.
class WsClient : public std::enable_shared_from_this<WsClient> {
public:
    WsClient(asio::io_context& io, int port, Arrivals& arrivals, const std::string& from)
        : ws_(io)
        , port_(port)
        , arrivals_(arrivals)
    {
        bindTo(beast::get_lowest_layer(ws_).socket(), from);
    }
    // The counter goes up only after the WebSocket handshake. A client that fails is never
    // counted, so callers need a deadline of their own. The counter must outlive the handlers that
    // refer to it.
    void start(std::atomic<int>& ready)
    {
        auto self = shared_from_this();
        beast::get_lowest_layer(ws_).async_connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port_)),
            [self, &ready](beast::error_code ec) {
                if (ec) {
                    return;
                }
                self->ws_.async_handshake("127.0.0.1", "/ws", [self, &ready](beast::error_code ec2) {
                    if (!ec2) {
                        ++ready;
                        self->read();
                    }
                });
            });
    }
    // Drops the TCP connection without a WebSocket closing handshake. The pending read then ends
    // with an error and lets go of the client. Callers post this to the thread that runs the
    // io_context, because the stream must not be used from two threads at once.
    void close()
    {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

private:
    void read()
    {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                return;
            }
            self->arrivals_.record(beast::buffers_to_string(self->buffer_.data()));
            // Empties the buffer before the next read, which would otherwise append to it, and old
            // messages would be recorded again with a later time.
            self->buffer_.consume(self->buffer_.size());
            self->read();
        });
    }
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    int port_;
    Arrivals& arrivals_;
};

// Has the same lifetime rules as the WebSocket client, but reads the raw bytes of the HTTP answer
// and finds the events itself. It counts as ready once its request is written, which can be before
// the server has taken it up as a stream.
class SseClient : public std::enable_shared_from_this<SseClient> {
public:
    SseClient(asio::io_context& io, int port, Arrivals& arrivals, const std::string& from)
        : socket_(io)
        , port_(port)
        , arrivals_(arrivals)
    {
        bindTo(socket_, from);
    }
    void start(std::atomic<int>& ready)
    {
        auto self = shared_from_this();
        socket_.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port_)),
                              [self, &ready](beast::error_code ec) {
                                  if (ec) {
                                      return;
                                  }
                                  asio::async_write(self->socket_, asio::buffer(std::string_view(kRequest)),
                                                    [self, &ready](beast::error_code ec2, std::size_t) {
                                                        if (!ec2) {
                                                            ++ready;
                                                            self->read();
                                                        }
                                                    });
                              });
    }
    void close()
    {
        beast::error_code ec;
        socket_.close(ec);
    }

private:
    static constexpr const char* kRequest = "GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    void read()
    {
        socket_.async_read_some(asio::buffer(chunk_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec) {
                                        return;
                                    }
                                    self->pending_.append(self->chunk_.data(), n);
                                    // Only text up to the last blank line is complete; the rest
                                    // waits for more bytes, so a number cut in two is never read.
                                    // With "a\n\nb\n\nc" the last blank line is at 4: "a\n\nb" is
                                    // recorded, 6 characters are erased and "c" stays.
                                    const std::size_t end = self->pending_.rfind("\n\n");
                                    if (end != std::string::npos) {
                                        self->arrivals_.record(self->pending_.substr(0, end));
                                        self->pending_.erase(0, end + 2);
                                    }
                                    self->read();
                                });
    }
    tcp::socket socket_;
    int port_;
    Arrivals& arrivals_;
    std::array<char, 16384> chunk_{};
    std::string pending_;
};

// The order of the members matters: they are destroyed in reverse, so the worker thread goes
// first, while the Studio its channel points to and the cache folder still exist.
struct Server {
    QTemporaryDir dir;
    Studio studio;
    std::unique_ptr<vsp::remote::RemoteServerWorkerThread> thread;
    Server()
    {
        vsp::remote::RemoteServerOptions options;
        options.bindAddress = "127.0.0.1";
        options.beaconPort = 9;
        // What is measured here is the fan-out to many streams of each kind, uncompressed ones
        // included (a real server serves only a few of those at once).
        options.maxPlainEventStreams = 1024;
        // Port 0 asks for a free port; the real one comes back in the "started" message, so nobody
        // can connect before waitStarted() has returned.
        WorkerMessage start{.body = {{"port", 0},
                                     {"webCachePath", (dir.path() + "/c").toStdString()},
                                     {"prodWebOriginUrl", ""},
                                     {"syncAssets", false},
                                     {"controllerPin", "123456"}},
                            .sendPort = studio.channel()};
        thread = std::make_unique<vsp::remote::RemoteServerWorkerThread>(std::move(start), nullptr, options);
    }
    // The sequence number travels inside the state, and Arrivals::record() finds it again in what
    // the clients receive. The active slide wraps within the 40 slides: update 41 makes slide 1
    // active.
    void update(int seq)
    {
        Json state = {{"seq", seq}, {"activeSlideIndex", seq % 40}, {"slides", Json::array()}};
        for (int i = 0; i < 40; ++i) {
            state["slides"].push_back({{"index", i}, {"label", "Slide label text"}, {"hasImage", true}});
        }
        studio.send(WorkerMessage::ofType("updateState", Json{{"state", std::move(state)}}));
    }
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank: 100 clients with 100 updates give 10,000 values, and p = 0.95
    // picks index 9499.
    const std::size_t index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Idle event streams that are never read, as a crowd of devices holding connections.
std::vector<std::unique_ptr<tcp::socket>> holdIdleStreams(asio::io_context& io, int port, int addresses,
                                                          int perAddress)
{
    // The streams last as long as the returned sockets, since destroying a socket closes its
    // connection. Connecting and writing block, so the io_context never has to run, but it must
    // outlive the sockets.
    std::vector<std::unique_ptr<tcp::socket>> held;
    for (int a = 0; a < addresses; ++a) {
        for (int i = 0; i < perAddress; ++i) {
            auto socket = std::make_unique<tcp::socket>(io);
            bindTo(*socket, "127.0.9." + std::to_string(a + 1));
            beast::error_code ec;
            socket->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
            const std::string request = "GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            asio::write(*socket, asio::buffer(request), ec);
            held.push_back(std::move(socket));
        }
    }
    return held;
}

// Milliseconds until an event-stream client from `from` holds its first snapshot; -1 when none
// came within 5 s.
double firstSnapshotMs(int port, const std::string& from)
{
    asio::io_context io;
    tcp::socket socket(io);
    bindTo(socket, from);
    // The clock starts before the connect, so the time a full server needs to accept the newcomer
    // is part of the result.
    const auto start = Clock::now();
    beast::error_code ec;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
    const std::string request = "GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    asio::write(socket, asio::buffer(request), ec);
    std::string text;
    std::array<char, 16384> chunk{};
    // A std::function, so that the handler can start the next read through it. The handlers refer
    // to locals of this method, which works because they run only inside run_for() below.
    std::function<void()> read = [&] {
        socket.async_read_some(asio::buffer(chunk), [&](beast::error_code e, std::size_t n) {
            if (e) {
                return;
            }
            text.append(chunk.data(), n);
            // Without a state event the inner search gives npos, and a search from there finds
            // nothing, so reading goes on. With one, the blank line that ends the event must have
            // come too.
            if (text.find("\n\n", text.find("event: state")) == std::string::npos) {
                read();
            } else {
                io.stop();
            }
        });
    };
    // The first read has to be started before run_for(), which returns at once when there is
    // nothing to do. An error also ends it early, as no new read follows.
    read();
    io.run_for(5s);
    if (text.find("event: state") == std::string::npos) {
        return -1.0;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// This thread posts the updates and notes the times, a second thread runs all the clients and
// records their arrivals, and the two lists are compared once the updates have settled.
void BM_NewestSnapshotLatency(benchmark::State& state)
{
    constexpr int kWebSockets = 50;
    constexpr int kStreams = 50;
    constexpr int kUpdates = 100;
    const bool crowded = state.range(0) != 0;
    for (auto _ : state) {
        Server server;
        if (!server.studio.waitStarted()) {
            state.SkipWithError("the server did not start");
            return;
        }
        // Declared before the sockets, so that it is destroyed after them.
        asio::io_context idleIo;
        std::vector<std::unique_ptr<tcp::socket>> idle;
        if (crowded) {
            // Gives the server a snapshot to hand to new streams. Its number 0 is below the
            // measured 1 to 100, so it can't pass for the arrival of a later update.
            server.update(0);
            idle = holdIdleStreams(idleIo, server.studio.port, 33, 16);
            // Gives the server time to take up the 33 * 16 = 528 streams, so that the newcomer
            // really meets the crowd.
            std::this_thread::sleep_for(500ms);
            state.counters["first_snapshot_ms"] = firstSnapshotMs(server.studio.port, "127.0.10.1");
        }
        asio::io_context io;
        // Keeps run() from returning while no client has any work pending yet.
        auto guard = asio::make_work_guard(io);
        std::thread clientThread([&] { io.run(); });
        std::vector<std::unique_ptr<Arrivals>> arrivals;
        std::vector<std::shared_ptr<WsClient>> ws;
        std::vector<std::shared_ptr<SseClient>> sse;
        std::atomic<int> ready{0};
        // The clients keep references to these, so each one has its own allocation, which doesn't
        // move when the list grows, and all exist before the first client starts.
        for (int i = 0; i < kWebSockets + kStreams; ++i) {
            arrivals.push_back(std::make_unique<Arrivals>());
        }
        // The clients are created on the thread that runs their handlers, and closed there too, so
        // their sockets are used by one thread only.
        asio::post(io, [&] {
            for (int i = 0; i < kWebSockets; ++i) {
                ws.push_back(std::make_shared<WsClient>(io, server.studio.port, *arrivals[i],
                                                        "127.0.7." + std::to_string(i + 1)));
                ws.back()->start(ready);
            }
            for (int i = 0; i < kStreams; ++i) {
                sse.push_back(std::make_shared<SseClient>(io, server.studio.port, *arrivals[kWebSockets + i],
                                                          "127.0.8." + std::to_string(i + 1)));
                sse.back()->start(ready);
            }
        });
        const auto connectDeadline = Clock::now() + 10s;
        // After 10 s the run goes on with the clients it has; the "clients" counter shows how many
        // were ready.
        while (ready < kWebSockets + kStreams && Clock::now() < connectDeadline) {
            std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(100ms); // every stream registered on the server

        std::vector<Clock::time_point> posted;
        for (int seq = 1; seq <= kUpdates; ++seq) {
            // Taken before the update is built, so the latency includes making the message and
            // handing it over.
            posted.push_back(Clock::now());
            server.update(seq);
            std::this_thread::sleep_for(60ms);
        }
        const auto settleDeadline = Clock::now() + 2s;
        // Ends as soon as every client holds update 100. A client that never gets it costs the
        // full 2 s and shows up as missing.
        while (Clock::now() < settleDeadline &&
               std::any_of(arrivals.begin(), arrivals.end(),
                           [&](const auto& a) { return a->newest() < kUpdates; })) {
            std::this_thread::sleep_for(10ms);
        }

        std::vector<double> latencies;
        int missing = 0;
        for (const auto& client : arrivals) {
            std::lock_guard lock(client->mutex);
            for (int seq = 1; seq <= kUpdates; ++seq) {
                // An update counts as delivered by the first snapshot at least as new. If a client
                // gets 4 but never 3, the arrival of 4 serves for both, and for 3 it is measured
                // from the posting of 3, which is posted[2].
                const auto hit = std::find_if(client->seen.begin(), client->seen.end(),
                                              [&](const auto& entry) { return entry.first >= seq; });
                if (hit == client->seen.end()) {
                    // Missing deliveries don't enter the percentiles, so the times mean little
                    // unless this count is low. A client that never connected adds 100 to it.
                    ++missing;
                } else {
                    latencies.push_back(
                        std::chrono::duration<double, std::milli>(hit->second - posted[seq - 1]).count());
                }
            }
        }
        state.counters["p50_ms"] = percentile(latencies, 0.50);
        state.counters["p95_ms"] = percentile(latencies, 0.95);
        state.counters["max_ms"] =
            latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end());
        state.counters["missing"] = missing;
        state.counters["clients"] = ready.load();

        // Closing ends the pending reads. Without that, run() could go on waiting for them after
        // the guard is gone, and the join below would wait with it.
        asio::post(io, [&] {
            for (auto& c : ws) {
                c->close();
            }
            for (auto& c : sse) {
                c->close();
            }
        });
        guard.reset();
        server.studio.send(WorkerMessage::ofType("stop"));
        // The handlers refer to the arrivals, the counter and the client lists, so the thread must
        // have ended before these go out of scope.
        clientThread.join();
    }
}
// Real time is used because this thread mostly sleeps while others work, so its CPU time would say
// little. One iteration is enough, as each would overwrite the counters of the one before.
BENCHMARK(BM_NewestSnapshotLatency)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// 300 slides with their text, as a real service sends (about 1 KB a slide).
Json serviceState(int active)
{
    Json slides = Json::array();
    // Six slides make one item: slide 13 belongs to item-2 and is labelled "Hymn 102, verse 2".
    for (int i = 0; i < 300; ++i) {
        slides.push_back(
            {{"index", i},
             {"itemId", "item-" + std::to_string(i / 6)},
             {"label", "Hymn " + std::to_string(100 + i / 6) + ", verse " + std::to_string(i % 6 + 1)},
             {"text", "Amazing grace, how sweet the sound that saved a wretch like me. I once was lost, "
                      "but now am found, was blind but now I see. 'Twas grace that taught my heart "
                      "to fear, and grace my fears relieved; how precious did that grace appear the "
                      "hour I first believed. (" +
                          std::to_string(i) + ")"},
             {"notes", "Presenter note for slide " + std::to_string(i) +
                           ": keep the congregation standing through the last verse."},
             {"hasImage", i % 3 == 0},
             {"style", {{"background", "1E1B4B"}, {"font", "Montserrat"}, {"size", 48}}}});
    }
    // Between two states only the sequence number and the active slide differ; the slides are the
    // same each time, as when a presenter moves through a service.
    return Json{{"seq", active}, {"activeSlideIndex", active}, {"slides", slides}};
}

// Bytes that reach one event-stream client per slide change.
class CountingStream {
public:
    // Connects and sends the request before it returns. Nothing is read until readFor() runs the
    // io_context, so what arrives between two calls waits in the system's socket buffers and is
    // counted by the next call.
    CountingStream(int port, const std::string& from, bool gzip)
        : socket_(io_)
    {
        bindTo(socket_, from);
        beast::error_code ec;
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
        const std::string request = std::string("GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                                    (gzip ? "Accept-Encoding: gzip\r\n" : "") + "\r\n";
        asio::write(socket_, asio::buffer(request), ec);
    }
    /// Reads for `period`; the bytes received.
    std::size_t readFor(std::chrono::milliseconds period)
    {
        std::size_t bytes = 0;
        std::function<void()> read = [&] {
            socket_.async_read_some(asio::buffer(chunk_), [&](beast::error_code e, std::size_t n) {
                if (!e) {
                    bytes += n;
                    read();
                }
            });
        };
        read();
        // The call before left the io_context stopped, and a stopped one would return from
        // run_for() without reading.
        io_.restart();
        io_.run_for(period);
        // The last read is still pending and its handler refers to the locals of this call.
        // Cancelling it and running the context once more lets that handler finish before they are
        // gone.
        socket_.cancel();
        io_.restart();
        io_.run();
        return bytes;
    }

private:
    asio::io_context io_;
    tcp::socket socket_;
    std::array<char, 65536> chunk_{};
};

void BM_GzipEventStreamBytes(benchmark::State& state)
{
    constexpr int kChanges = 20;
    for (auto _ : state) {
        Server server;
        if (!server.studio.waitStarted()) {
            state.SkipWithError("the server did not start");
            return;
        }
        // Sent before the clients connect, so that both start from a full snapshot.
        server.studio.send(WorkerMessage::ofType("updateState", Json{{"state", serviceState(0)}}));
        CountingStream plain(server.studio.port, "127.0.11.1", false);
        CountingStream gzip(server.studio.port, "127.0.11.2", true);
        // The results are dropped on purpose: the HTTP header and the first snapshot are not part
        // of the cost of a change.
        plain.readFor(300ms);
        gzip.readFor(300ms);
        std::size_t plainBytes = 0;
        std::size_t gzipBytes = 0;
        for (int change = 1; change <= kChanges; ++change) {
            server.studio.send(WorkerMessage::ofType("updateState", Json{{"state", serviceState(change)}}));
            // Longer than the debounce, so that each change goes out by itself and isn't merged
            // with the next.
            std::this_thread::sleep_for(80ms);
            plainBytes += plain.readFor(40ms);
            gzipBytes += gzip.readFor(40ms);
        }
        // Picks up what was still on its way after the last change, before the totals are divided
        // by 20.
        plainBytes += plain.readFor(200ms);
        gzipBytes += gzip.readFor(200ms);
        state.counters["plain_bytes_per_change"] = double(plainBytes) / kChanges;
        state.counters["gzip_bytes_per_change"] = double(gzipBytes) / kChanges;
        // The target of a quarter is a share of 0.25 here. When no plain bytes came, 0 avoids a
        // division by zero.
        state.counters["gzip_share"] = plainBytes == 0 ? 0.0 : double(gzipBytes) / double(plainBytes);
        server.studio.send(WorkerMessage::ofType("stop"));
    }
}
BENCHMARK(BM_GzipEventStreamBytes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    // The file counts in pages and its second number is the resident part. With pages of 4096
    // bytes, 2,500 pages give 2,500 * 4 = 10,000 KiB.
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long openFiles()
{
    return long(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// Each round connects 30 clients, sends five updates over about 400 ms and closes the clients
// again, while the same server runs on. Growth is measured between rounds, when no clients are
// meant to be connected.
void BM_Soak(benchmark::State& state)
{
    for (auto _ : state) {
        Server server;
        if (!server.studio.waitStarted()) {
            state.SkipWithError("the server did not start");
            return;
        }
        asio::io_context io;
        auto guard = asio::make_work_guard(io);
        std::thread clientThread([&] { io.run(); });
        long memoryAtStart = 0;
        long filesAtStart = 0;
        const auto end = Clock::now() + std::chrono::seconds(soakSeconds);
        // The first 10 s are left out of the comparison, since caches and pools still fill then.
        // The run has to last longer than that to get a starting value.
        const auto warm = Clock::now() + 10s;
        int seq = 0;
        int rounds = 0;
        while (Clock::now() < end) {
            std::vector<std::unique_ptr<Arrivals>> arrivals;
            std::vector<std::shared_ptr<WsClient>> ws;
            std::vector<std::shared_ptr<SseClient>> sse;
            std::atomic<int> ready{0};
            for (int i = 0; i < 30; ++i) {
                arrivals.push_back(std::make_unique<Arrivals>());
            }
            asio::post(io, [&] {
                for (int i = 0; i < 20; ++i) {
                    ws.push_back(std::make_shared<WsClient>(io, server.studio.port, *arrivals[i],
                                                            "127.0.7." + std::to_string(i + 1)));
                    ws.back()->start(ready);
                }
                for (int i = 0; i < 10; ++i) {
                    // The first 20 arrival lists belong to the WebSocket clients, so the event
                    // streams start at 20.
                    sse.push_back(std::make_shared<SseClient>(io, server.studio.port, *arrivals[20 + i],
                                                              "127.0.8." + std::to_string(i + 1)));
                    sse.back()->start(ready);
                }
            });
            for (int i = 0; i < 5; ++i) {
                server.update(++seq);
                std::this_thread::sleep_for(80ms);
            }
            // The lists of this round end with the loop body, so the round waits here until the
            // client thread has closed and released every client.
            std::promise<void> closed;
            asio::post(io, [&] {
                for (auto& c : ws) {
                    c->close();
                }
                for (auto& c : sse) {
                    c->close();
                }
                ws.clear();
                sse.clear();
                closed.set_value();
            });
            closed.get_future().wait();
            // Lets the cancelled reads run their handlers and drop the last references to the
            // clients while this round's arrival lists still exist.
            std::this_thread::sleep_for(50ms);
            ++rounds;
            // A value of 0 means the start hasn't been measured yet, so this happens once, after
            // the first round that ends past the warm-up.
            if (memoryAtStart == 0 && Clock::now() > warm) {
                memoryAtStart = residentKiB();
                filesAtStart = openFiles();
            }
        }
        // Gives the server time to notice the last closed connections before the final count.
        std::this_thread::sleep_for(500ms);
        state.counters["rounds"] = rounds;
        state.counters["rss_growth_kib"] = double(residentKiB() - memoryAtStart);
        state.counters["fd_growth"] = double(openFiles() - filesAtStart);
        guard.reset();
        server.studio.send(WorkerMessage::ofType("stop"));
        clientThread.join();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The soak flag is this program's own, so it is taken out before the library reads the
    // arguments. The 15 is the flag's length with the equals sign: "--soak_seconds=600" leaves
    // "600". Text that isn't a number gives 0, which means no soak run.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--soak_seconds=", 15) == 0) {
            soakSeconds = std::atoi(argv[i] + 15);
        } else {
            args.push_back(argv[i]);
        }
    }
    if (soakSeconds > 0) {
        benchmark::RegisterBenchmark("BM_Soak", BM_Soak)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
