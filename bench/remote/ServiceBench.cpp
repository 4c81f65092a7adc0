// The remote service as the studio runs it:
// - BM_BuildAndPostSnapshot: building one snapshot and its picture map for a 300-slide service
//   of sheet pages (one PNG each) and posting it to a running worker on 127.0.0.1.
// - BM_ControllerNextTo50Viewers: a controller's "next" (POST with the PIN) until each of 50
//   WebSocket viewers holds the new slide; reports p50/p95/max over the iterations.
// The clients of the following run in a separate process (RemoteClientProcess.h), each from a
// loopback address of its own, as phones would:
// - BM_NextFromOutside/<slides>/<crowd>: "next" until each of 50 WebSocket clients (offering
//   permessage-deflate, as browsers do) and 50 event-stream clients (accepting gzip, as a
//   browser's EventSource does) holds the new slide; p95
//   target under 90 ms on a loaded machine (the load average is reported beside it). The crowd
//   argument adds, before those clients connect:
//   1: 33 addresses holding 16 idle event streams each (every connection the server has);
//   2: 600 addresses holding one idle gzip event stream each (more addresses than places);
//   3: 33 addresses with 16 event streams without gzip each that read everything (target: p95
//      within 1.5 times that of crowd 0).
//   With crowds 1 and 2, first_snapshot_ms is how long one more client from another address then
//   waits for its first snapshot (target under 1 s).
// - BM_BytesPerChangePerClient: bytes on the wire per slide change for one WebSocket client with
//   and without compression, 300-slide service; target at most 80 KB compressed. The same for an
//   event-stream client with and without gzip (target: gzip at most a quarter of plain).
// - BM_KeyPressWhilePagesJoinAndFlood: the Remotes pane and the presenter console open, 100 pages
//   joining over 2 s and identifying, one client sending 200 renaming "identify" messages; a key
//   press in the console until the pages hold the new slide (target p95 under 150 ms), and the
//   longest stretch the UI thread spent in one turn of its event loop.
// - BM_UnreadConnectionsMemory/<kind>: a 1,000-slide service of about a megabyte; 512 connections
//   from 32 addresses ask for it and never read (kind 0: event streams without gzip, 1: state
//   answers) while the slide changes twice. growth_MB is the studio's resident memory then (target
//   under 200 MB), after_MB the same once they are closed; heap_* the same for what the
//   allocator hands out.
// - BM_UnreadWebSocketClosed: a WebSocket that identifies, then never reads and sends a pong every
//   2 s, on the 300-slide service that changes slide every second; closed_after_s is how long
//   after the first change it stays in the studio's list of remotes (target under 15 s; 40 when
//   it is still there then).
// - BM_KeyPressWhileNewcomersCrowdIn/<crowd>: as the above with 100 pages following, quiet (0) or
//   with 600 addresses of newcomers reconnecting at once (1: the server has room, the device list
//   churns; 3: every place is served, every newcomer is refused; 2: that full server, quiet);
//   p95 of the key press to the
//   pages and ui_cpu_pct, the UI thread's CPU time over the presses (targets: p95 and CPU within
//   1.5 times the quiet run's).
// VSP_BENCH_DEFLATE=<level> changes the compression level of the worker (0: none), to compare.

#include "RemoteClientProcess.h"
#include "model/ServiceItem.h"
#include "presentation/PresenterConsoleWindowView.h"
#include "remote/RemoteServerService.h"
#include "remote/ui/ConnectedRemotesPane.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace vsp;
using namespace vsp::remote;

QByteArray pagePicture(int index)
{
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int y = 40; y < 700; y += 60) {
        painter.drawLine(40, y + index % 7, 1240, y + index % 7);
    }
    painter.drawText(60, 60, QStringLiteral("Page %1").arg(index));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 30 hymns of ten pages: 300 picture slides (and the closing slide).
void setLargeService()
{
    std::vector<ServiceItem> items;
    int page = 0;
    for (int h = 0; h < 30; ++h) {
        ServiceHymnItem hymn;
        hymn.uniqueId = QStringLiteral("hymn_%1").arg(h);
        hymn.label = QStringLiteral("Hymn %1").arg(h);
        hymn.metadata.id = QStringLiteral("custom_bench_%1").arg(h);
        for (int p = 0; p < 10; ++p) {
            PortionItem portion;
            portion.uniqueId = QStringLiteral("h%1p%2").arg(h).arg(p);
            portion.label = QStringLiteral("Verse %1").arg(p + 1);
            portion.assets = {pagePicture(page++)};
            hymn.portions.push_back(portion);
        }
        hymn.supportedPortions = hymn.portions;
        items.emplace_back(hymn);
    }
    studioState().serviceItems.set(items);
    studioState().activeSlideIndex.set(0);
}

void spin(std::chrono::milliseconds time)
{
    const auto end = Clock::now() + time;
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
}

bool startService()
{
    static QTemporaryDir home;
    RemoteServerService& service = remoteServerService();
    if (service.isRunning()) {
        return true;
    }
    bool done = false;
    service.startServer([&](bool) { done = true; });
    const auto end = Clock::now() + 15s;
    while (!done && Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return service.isRunning();
}

void BM_BuildAndPostSnapshot(benchmark::State& state)
{
    setLargeService();
    if (!startService()) {
        state.SkipWithError("the server did not start");
        return;
    }
    std::size_t slides = 0;
    for (auto _ : state) {
        auto [snapshot, images] = remoteServerService().buildStateAndImages();
        slides = images.size();
        remoteServerService().broadcastStateSync();
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["pictures"] = double(slides);
    spin(100ms);
}
BENCHMARK(BM_BuildAndPostSnapshot)->Unit(benchmark::kMillisecond)->Iterations(10);

// A viewer on its own thread: remembers when it first saw each active index.
struct Viewer {
    std::atomic<int> index{-1};
    std::atomic<std::int64_t> seenAt{0};
    std::atomic<bool> stop{false};
    std::thread thread;
};

/// A controller's "next", as a phone sends it, on a connection of its own.
// A controller's "next" as a phone sends it. The request runs on a thread of its own: a phone
// does not hold up the studio's UI thread while it waits for the answer, and a bench that did
// would add that wait to every figure. Joined when the returned thread is dropped.
[[nodiscard]] std::jthread postNext(int port, const std::string& pin)
{
    return std::jthread([port, pin] {
        // A server that refuses the controller leaves the slide where it is: the wait for it
        // then shows in the figures.
        asio::io_context io;
        beast::tcp_stream stream(io);
        beast::error_code ec;
        stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
        http::request<http::string_body> request{http::verb::post, "/api/v1/control", 11};
        request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        request.set(http::field::content_type, "application/json");
        request.set("X-Remote-Pin", pin);
        request.body() = R"({"action":"next"})";
        request.prepare_payload();
        http::write(stream, request, ec);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response, ec);
    });
}

void BM_ControllerNextTo50Viewers(benchmark::State& state)
{
    std::vector<ServiceItem> items;
    for (int i = 0; i < 200; ++i) {
        items.emplace_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("t%1").arg(i), .label = QStringLiteral("Slide %1").arg(i)},
            QStringLiteral("Words %1").arg(i)});
    }
    studioState().serviceItems.set(items);
    studioState().activeSlideIndex.set(0);
    if (!startService()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const int port = remoteServerService().serverPort.peek();
    const std::string pin = remoteServerService().controllerPin.peek().toStdString();
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int v = 0; v < 50; ++v) {
        auto viewer = std::make_unique<Viewer>();
        Viewer* self = viewer.get();
        // Each viewer from a loopback address of its own, as phones are.
        viewer->thread = std::thread([self, port, v] {
            asio::io_context io;
            websocket::stream<tcp::socket> ws(io);
            beast::error_code ec;
            ws.next_layer().open(tcp::v4(), ec);
            ws.next_layer().bind(tcp::endpoint(asio::ip::make_address("127.0.2." + std::to_string(v + 1)), 0),
                                 ec);
            ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)),
                                    ec);
            if (ec) {
                return;
            }
            ws.handshake("127.0.0.1:" + std::to_string(port), "/ws", ec);
            beast::flat_buffer buffer;
            while (!ec && !self->stop) {
                buffer.consume(buffer.size());
                ws.read(buffer, ec);
                const std::string text = beast::buffers_to_string(buffer.data());
                const auto at = text.find("\"activeSlideIndex\":");
                if (at != std::string::npos && text.find("\"type\":\"state_sync\"") != std::string::npos) {
                    const int index = std::atoi(text.c_str() + at + 19);
                    if (index != self->index) {
                        self->index = index;
                        self->seenAt = Clock::now().time_since_epoch().count();
                    }
                }
            }
        });
        viewers.push_back(std::move(viewer));
    }
    spin(500ms);

    std::vector<double> latencies;
    int expected = studioState().activeSlideIndex.peek();
    for (auto _ : state) {
        ++expected;
        const auto start = Clock::now();
        const std::jthread poster = postNext(port, pin);
        const auto end = start + 5s;
        auto allSeen = [&] {
            return std::all_of(viewers.begin(), viewers.end(),
                               [&](const auto& v) { return v->index >= expected; });
        };
        while (!allSeen() && Clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        for (const auto& v : viewers) {
            const auto seen = Clock::time_point(Clock::duration(v->seenAt.load()));
            latencies.push_back(v->index >= expected
                                    ? std::chrono::duration<double, std::milli>(seen - start).count()
                                    : 5000.0);
        }
    }
    for (auto& v : viewers) {
        v->stop = true;
    }
    remoteServerService().stopServer();
    for (auto& v : viewers) {
        v->thread.join();
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["p50_ms"] = latencies[latencies.size() / 2];
        state.counters["p95_ms"] = latencies[latencies.size() * 95 / 100];
        state.counters["max_ms"] = latencies.back();
    }
}
BENCHMARK(BM_ControllerNextTo50Viewers)->Unit(benchmark::kMillisecond)->Iterations(30);

// --- Clients in another process ---------------------------------------------------------------

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0.0;
    }
    return file.readLine().split(' ').value(0).toDouble();
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size() - 1) + 0.5))];
}

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// This program started again as the client process; the UI thread keeps turning while it waits.
class ClientProcess {
public:
    explicit ClientProcess(const QStringList& arguments)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(), arguments);
        process_.waitForStarted(10'000);
    }
    ~ClientProcess()
    {
        if (process_.state() == QProcess::Running) {
            send(QStringLiteral("quit"));
            if (!process_.waitForFinished(3'000)) {
                process_.kill();
                process_.waitForFinished(3'000);
            }
        }
    }
    void send(const QString& line) { process_.write((line + QLatin1Char('\n')).toUtf8()); }
    std::optional<QString> line(std::chrono::milliseconds timeout = 30s)
    {
        const auto end = Clock::now() + timeout;
        while (!process_.canReadLine()) {
            if (Clock::now() > end || process_.state() != QProcess::Running) {
                return std::nullopt;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            process_.waitForReadyRead(0);
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    bool waitFor(const QString& text, std::chrono::milliseconds timeout = 30s)
    {
        while (const auto next = line(timeout)) {
            if (*next == text) {
                return true;
            }
        }
        return false;
    }
    /// client -> (index, steady ns) of every first arrival.
    std::map<int, std::vector<std::pair<int, std::int64_t>>> report()
    {
        std::map<int, std::vector<std::pair<int, std::int64_t>>> seen;
        send(QStringLiteral("report"));
        while (const auto next = line()) {
            if (*next == QStringLiteral("end")) {
                break;
            }
            const QStringList parts = next->split(QLatin1Char(' '));
            if (parts.size() == 4 && parts[0] == QStringLiteral("seen")) {
                seen[parts[1].toInt()].emplace_back(parts[2].toInt(), parts[3].toLongLong());
            }
        }
        return seen;
    }

private:
    QProcess process_;
};

// Latencies of the changes (index, time made) to every client that was there when it was made.
std::vector<double> latencies(const std::map<int, std::vector<std::pair<int, std::int64_t>>>& seen,
                              const std::vector<std::pair<int, std::int64_t>>& changes)
{
    std::vector<double> result;
    for (const auto& [index, madeAt] : changes) {
        for (const auto& [client, arrivals] : seen) {
            if (arrivals.empty() || arrivals.front().second > madeAt) {
                continue;
            }
            double ms = 5000.0;
            for (const auto& [seenIndex, at] : arrivals) {
                if (seenIndex >= index) {
                    ms = double(at - madeAt) / 1e6;
                    break;
                }
            }
            result.push_back(ms);
        }
    }
    return result;
}

// `count` text slides; `wordsPerSlide` words of about seven characters each.
void setTextService(int count, int wordsPerSlide = 1)
{
    std::vector<ServiceItem> items;
    for (int i = 0; i < count; ++i) {
        QString text = QStringLiteral("Words %1").arg(i);
        for (int w = 1; w < wordsPerSlide; ++w) {
            text += QStringLiteral(" grace%1").arg(w % 10);
        }
        items.emplace_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("t%1").arg(i), .label = QStringLiteral("Slide %1").arg(i)}, text});
    }
    studioState().serviceItems.set(items);
    studioState().activeSlideIndex.set(0);
}

void BM_NextFromOutside(benchmark::State& state)
{
    const bool pictures = state.range(0) == 300;
    const int crowd = int(state.range(1));
    if (pictures) {
        setLargeService();
    } else {
        setTextService(int(state.range(0)));
    }
    if (!startService()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const int port = remoteServerService().serverPort.peek();
    const std::string pin = remoteServerService().controllerPin.peek().toStdString();
    QStringList arguments = {QStringLiteral("--remote-clients=%1").arg(port), QStringLiteral("--ws=50"),
                             QStringLiteral("--sse-gzip=50")};
    if (crowd == 1) {
        arguments << QStringLiteral("--idle=%1").arg(33 * 16);
    } else if (crowd == 2) {
        arguments << QStringLiteral("--idle=600") << QStringLiteral("--idle-per-address=1")
                  << QStringLiteral("--idle-gzip=1");
    } else if (crowd == 3) {
        arguments << QStringLiteral("--readers=%1").arg(33 * 16);
    }
    ClientProcess clients(arguments);
    if (!clients.waitFor(QStringLiteral("ready"))) {
        state.SkipWithError("the clients did not connect");
        return;
    }
    if (crowd == 1 || crowd == 2) {
        clients.send(QStringLiteral("first"));
        const QStringList parts = clients.line().value_or(QString()).split(QLatin1Char(' '));
        state.counters["first_snapshot_ms"] = parts.size() == 2 ? parts[1].toDouble() : -1.0;
    }
    std::vector<std::pair<int, std::int64_t>> changes;
    for (auto _ : state) {
        const int expected = studioState().activeSlideIndex.peek() + 1;
        changes.emplace_back(expected, nowNs());
        const std::jthread poster = postNext(port, pin);
        clients.send(QStringLiteral("wait %1").arg(expected));
        clients.waitFor(QStringLiteral("done"));
    }
    const auto seen = clients.report();
    const std::vector<double> ms = latencies(seen, changes);
    // Each kind of client on its own too: the client process numbers the WebSocket clients first.
    std::map<int, std::vector<std::pair<int, std::int64_t>>> webSocketSeen;
    std::map<int, std::vector<std::pair<int, std::int64_t>>> eventStreamSeen;
    for (const auto& [client, arrivals] : seen) {
        (client < 50 ? webSocketSeen : eventStreamSeen)[client] = arrivals;
    }
    state.counters["ws_p95_ms"] = percentile(latencies(webSocketSeen, changes), 0.95);
    state.counters["sse_p95_ms"] = percentile(latencies(eventStreamSeen, changes), 0.95);
    state.counters["load_avg"] = loadAverage();
    state.counters["clients"] = double(ms.size()) / double(std::max<std::size_t>(1, changes.size()));
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["max_ms"] = percentile(ms, 1.0);
    remoteServerService().stopServer();
}
BENCHMARK(BM_NextFromOutside)
    ->Args({200, 0})
    ->Args({300, 0})
    ->Args({300, 1})
    ->Args({300, 2})
    ->Args({300, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

double residentMb()
{
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0.0;
    }
    return file.readLine().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heapMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void BM_UnreadConnectionsMemory(benchmark::State& state)
{
    setTextService(1000, 28);
    if (!startService()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const int port = remoteServerService().serverPort.peek();
    spin(500ms);
    const double rssBefore = residentMb();
    const double heapBefore = heapMb();
    ClientProcess clients(
        {QStringLiteral("--remote-clients=%1").arg(port),
         state.range(0) == 0 ? QStringLiteral("--unread-plain=512") : QStringLiteral("--unread-state=512")});
    if (!clients.waitFor(QStringLiteral("ready"))) {
        state.SkipWithError("the clients did not connect");
        return;
    }
    for (auto _ : state) {
        for (int change = 0; change < 2; ++change) {
            studioState().activeSlideIndex.set(studioState().activeSlideIndex.peek() + 1);
            spin(1s);
        }
    }
    state.counters["growth_MB"] = residentMb() - rssBefore;
    state.counters["heap_growth_MB"] = heapMb() - heapBefore;
    clients.send(QStringLiteral("drop"));
    clients.waitFor(QStringLiteral("dropped"));
    spin(3s);
    state.counters["after_MB"] = residentMb() - rssBefore;
    state.counters["heap_after_MB"] = heapMb() - heapBefore;
    const auto [snapshot, images] = remoteServerService().buildStateAndImages();
    state.counters["snapshot_KB"] = double(snapshot.dump().size()) / 1024.0;
    state.counters["load_avg"] = loadAverage();
    remoteServerService().stopServer();
}
BENCHMARK(BM_UnreadConnectionsMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UnreadWebSocketClosed(benchmark::State& state)
{
    setLargeService();
    if (!startService()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const int port = remoteServerService().serverPort.peek();
    ClientProcess clients({QStringLiteral("--remote-clients=%1").arg(port), QStringLiteral("--unread-ws=1")});
    if (!clients.waitFor(QStringLiteral("ready"))) {
        state.SkipWithError("the clients did not connect");
        return;
    }
    const auto listed = [] {
        const auto list = remoteServerService().clients.peek();
        return std::any_of(list.begin(), list.end(),
                           [](const RemoteClientInfo& c) { return c.name == QStringLiteral("Unread 0"); });
    };
    const auto end = Clock::now() + 2s;
    while (!listed() && Clock::now() < end) {
        spin(10ms);
    }
    double closedAfter = listed() ? 40.0 : -1.0;
    for (auto _ : state) {
        const auto firstChange = Clock::now();
        auto nextChange = firstChange;
        while (listed() && Clock::now() - firstChange < 40s) {
            if (Clock::now() >= nextChange) {
                studioState().activeSlideIndex.set(studioState().activeSlideIndex.peek() + 1);
                nextChange += 1s;
            }
            spin(10ms);
        }
        if (!listed() && closedAfter > 0) {
            closedAfter = std::chrono::duration<double>(Clock::now() - firstChange).count();
        }
    }
    state.counters["closed_after_s"] = closedAfter;
    state.counters["load_avg"] = loadAverage();
    remoteServerService().stopServer();
}
BENCHMARK(BM_UnreadWebSocketClosed)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BytesPerChangePerClient(benchmark::State& state)
{
    setLargeService();
    if (!startService()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const int port = remoteServerService().serverPort.peek();
    const std::string pin = remoteServerService().controllerPin.peek().toStdString();
    ClientProcess clients({QStringLiteral("--remote-clients=%1").arg(port), QStringLiteral("--ws=10"),
                           QStringLiteral("--ws-plain=2"), QStringLiteral("--sse=2"),
                           QStringLiteral("--sse-gzip=10")});
    if (!clients.waitFor(QStringLiteral("ready"))) {
        state.SkipWithError("the clients did not connect");
        return;
    }
    const auto bytes = [&] {
        clients.send(QStringLiteral("bytes"));
        const QStringList parts = clients.line().value_or(QString()).split(QLatin1Char(' '));
        std::array<double, 8> values{};
        if (parts.size() == 9) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                values[i] = parts[qsizetype(i) + 1].toDouble();
            }
        }
        return values;
    };
    const auto before = bytes();
    int changes = 0;
    for (auto _ : state) {
        const int expected = studioState().activeSlideIndex.peek() + 1;
        const std::jthread poster = postNext(port, pin);
        clients.send(QStringLiteral("wait %1").arg(expected));
        clients.waitFor(QStringLiteral("done"));
        ++changes;
    }
    spin(100ms);
    const auto after = bytes();
    if (changes > 0 && after[2] > 0 && after[3] > 0) {
        state.counters["deflate_KB"] = (after[0] - before[0]) / after[2] / changes / 1024.0;
        state.counters["plain_KB"] = (after[1] - before[1]) / after[3] / changes / 1024.0;
    }
    if (changes > 0 && after[6] > 0 && after[7] > 0) {
        state.counters["sse_plain_KB"] = (after[4] - before[4]) / after[6] / changes / 1024.0;
        state.counters["sse_gzip_KB"] = (after[5] - before[5]) / after[7] / changes / 1024.0;
    }
    const auto [snapshot, images] = remoteServerService().buildStateAndImages();
    state.counters["snapshot_KB"] = double(snapshot.dump().size()) / 1024.0;
    remoteServerService().stopServer();
}
BENCHMARK(BM_BytesPerChangePerClient)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_KeyPressWhilePagesJoinAndFlood(benchmark::State& state)
{
    setLargeService();
    if (!startService()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const int port = remoteServerService().serverPort.peek();
    // Every key press, then 150 ms of the UI thread's ordinary work; the longest turn is noted.
    double longestTurnMs = 0.0;
    const auto turnFor0 = [&](std::chrono::milliseconds time) {
        const auto end = Clock::now() + time;
        while (Clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    };
    ConnectedRemotesPane pane(remoteServerService());
    pane.resize(360, 900);
    pane.show();
    PresenterConsoleWindowView console(studioState(), {});
    console.resize(936, 980);
    console.show();
    spin(200ms);

    // Arg 1: the pages join and the flood runs while keys are pressed; arg 0: the same pages,
    // already there and quiet (the baseline).
    const bool storm = state.range(0) == 1;
    ClientProcess clients({QStringLiteral("--remote-clients=%1").arg(port), QStringLiteral("--pages=100"),
                           QStringLiteral("--pages-over-ms=%1").arg(storm ? 2000 : 0),
                           QStringLiteral("--flood=%1").arg(storm ? 200 : 0)});
    if (!storm) {
        turnFor0(3s);
    }
    clients.waitFor(QStringLiteral("ready"));
    const auto turnFor = [&](std::chrono::milliseconds time) {
        const auto end = Clock::now() + time;
        while (Clock::now() < end) {
            const auto start = Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            longestTurnMs = std::max(longestTurnMs,
                                     std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    };
    std::vector<std::pair<int, std::int64_t>> presses;
    for (auto _ : state) {
        const int expected = studioState().activeSlideIndex.peek() + 1;
        presses.emplace_back(expected, nowNs());
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(&console, &right);
        turnFor(150ms);
    }
    turnFor(500ms);
    const std::vector<double> ms = latencies(clients.report(), presses);
    state.counters["load_avg"] = loadAverage();
    state.counters["deliveries"] = double(ms.size());
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["max_ms"] = percentile(ms, 1.0);
    state.counters["longest_ui_turn_ms"] = longestTurnMs;
    remoteServerService().stopServer();
}
BENCHMARK(BM_KeyPressWhilePagesJoinAndFlood)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// CPU time the calling thread has used.
double threadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The Remotes pane and the presenter console open, 100 pages following; a key press in the
// console until the pages hold the new slide, and the UI thread's CPU time over the presses.
// Arg 0: quiet (the baseline); 1: a crowd from 600 more addresses connecting, identifying,
// leaving and coming back at once while the server has room (the device list churns); 2: a
// server whose places are all served (412 browsers' event streams fill it), quiet (the baseline
// of 3); 3: the same crowd at that full server, where every newcomer is refused.
void BM_KeyPressWhileNewcomersCrowdIn(benchmark::State& state)
{
    setLargeService();
    if (!startService()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const int port = remoteServerService().serverPort.peek();
    ConnectedRemotesPane pane(remoteServerService());
    pane.resize(360, 900);
    pane.show();
    PresenterConsoleWindowView console(studioState(), {});
    console.resize(936, 980);
    console.show();
    spin(200ms);

    const bool full = state.range(0) >= 2;
    const bool crowd = state.range(0) % 2 == 1;
    QStringList arguments{QStringLiteral("--remote-clients=%1").arg(port), QStringLiteral("--pages=100"),
                          QStringLiteral("--pages-over-ms=0")};
    if (full) {
        arguments << QStringLiteral("--idle=412") << QStringLiteral("--idle-gzip=1");
    }
    if (crowd) {
        arguments << QStringLiteral("--newcomers=600");
    }
    ClientProcess clients(arguments);
    spin(3s);
    clients.waitFor(QStringLiteral("ready"));
    spin(2s);
    double longestTurnMs = 0.0;
    const auto turnFor = [&](std::chrono::milliseconds time) {
        const auto end = Clock::now() + time;
        while (Clock::now() < end) {
            const auto start = Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            longestTurnMs = std::max(longestTurnMs,
                                     std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // The UI thread's own work only: an idle loop does not spin.
            std::this_thread::sleep_for(1ms);
        }
    };
    std::vector<std::pair<int, std::int64_t>> presses;
    const double cpuBefore = threadCpuMs();
    const auto wallBefore = Clock::now();
    for (auto _ : state) {
        const int expected = studioState().activeSlideIndex.peek() + 1;
        presses.emplace_back(expected, nowNs());
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(&console, &right);
        turnFor(250ms);
    }
    const double cpuMs = threadCpuMs() - cpuBefore;
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - wallBefore).count();
    turnFor(500ms);
    const std::vector<double> ms = latencies(clients.report(), presses);
    state.counters["load_avg"] = loadAverage();
    state.counters["deliveries"] = double(ms.size());
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["max_ms"] = percentile(ms, 1.0);
    state.counters["ui_cpu_pct"] = 100.0 * cpuMs / wallMs;
    state.counters["longest_ui_turn_ms"] = longestTurnMs;
    state.counters["clients_listed"] = double(remoteServerService().clients.peek().size());
    remoteServerService().stopServer();
}
BENCHMARK(BM_KeyPressWhileNewcomersCrowdIn)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    if (vsp::bench::isRemoteClientProcess(argc, argv)) {
        return vsp::bench::runRemoteClientProcess(argc, argv);
    }
    QApplication app(argc, argv);
    QTemporaryDir home;
    RemoteServerOptions worker;
    worker.bindAddress = "127.0.0.1";
    worker.beaconAddress = "127.0.0.1";
    if (qEnvironmentVariableIsSet("VSP_BENCH_DEFLATE")) {
        worker.deflateLevel = qEnvironmentVariableIntValue("VSP_BENCH_DEFLATE");
    }
    configureRemoteServerService(
        RemoteServiceDeps{.isFlagEnabled = [] { return true; }, .applicationSupport = home.path()},
        RemoteServiceSettings{.port = 0, .worker = worker, .syncAssets = false});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
