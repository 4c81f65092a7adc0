// The remote service as the studio runs it:
// - BM_BuildAndPostSnapshot: building one snapshot and its picture map for a 300-slide service
//   of sheet pages (one PNG each) and posting it to a running worker on 127.0.0.1.
// - BM_ControllerNextTo50Viewers: a controller's "next" (POST with the PIN) until each of 50
//   WebSocket viewers holds the new slide; reports p50/p95/max over the iterations.

#include "model/ServiceItem.h"
#include "remote/RemoteServerService.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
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
#include <memory>
#include <thread>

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
        viewer->thread = std::thread([self, port] {
            asio::io_context io;
            websocket::stream<tcp::socket> ws(io);
            beast::error_code ec;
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
        {
            asio::io_context io;
            beast::tcp_stream stream(io);
            stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)));
            http::request<http::string_body> request{http::verb::post, "/api/v1/control", 11};
            request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
            request.set(http::field::content_type, "application/json");
            request.set("X-Remote-Pin", pin);
            request.body() = R"({"action":"next"})";
            request.prepare_payload();
            http::write(stream, request);
            beast::flat_buffer buffer;
            http::response<http::string_body> response;
            http::read(stream, buffer, response);
        }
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    RemoteServerOptions worker;
    worker.bindAddress = "127.0.0.1";
    worker.beaconAddress = "127.0.0.1";
    configureRemoteServerService(
        RemoteServiceDeps{.isFlagEnabled = [] { return true; }, .applicationSupport = home.path()},
        RemoteServiceSettings{.port = 0, .worker = worker, .syncAssets = false});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
