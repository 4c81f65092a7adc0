// Telemetry's part of quitting on a disk that stopped answering, the maker's service configured
// (a fake on 127.0.0.1): every archive read hangs for good and the queued lines are never
// written. Reported: the time flushBeforeQuit keeps the main thread (target: TelemetryService's
// quitLimit, 3 s, so that the whole quit stays within its 4 s).

#include "diagnostics/Gzip.h"
#include "diagnostics/TelemetryService.h"
#include "support/FakeHttpServer.h"
#include "support/StalledTelemetryDisk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace vsp;

namespace {

void BM_QuitFlushOnAStalledDisk(benchmark::State& bench)
{
    vsp::testing::FakeHttpServer server;
    server.setHandler(
        [](const vsp::testing::FakeRequest&) { return vsp::testing::FakeResponse{.status = 202}; });
    net::HttpClient http(net::BaseUrls{
        .makerService = server.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}});
    MemoryPreferenceStore prefs;
    qint64 longestMs = 0;
    for (auto _ : bench) {
        auto disk = std::make_unique<vsp::testing::StalledTelemetryDisk>(vsp::testing::StalledTelemetryDisk::Writes::stall);
        disk->putArchive(QStringLiteral("copyright_events_1000_0.jsonl.gz"), gzipCompress("{}\n"));
        // Like the program's telemetry it is never destroyed: its flush still waits on the disk.
        auto* service = new TelemetryService(TelemetryService::Options{
            .preferences = [&prefs] { return &prefs; },
            .scheduler = nullptr,
            .store = std::move(disk),
            .folderStore = nullptr,
            .http = &http,
        });
        QElapsedTimer clock;
        clock.start();
        service->flushBeforeQuit();
        longestMs = std::max(longestMs, clock.elapsed());
    }
    bench.counters["quit_flush_ms"] = static_cast<double>(longestMs);
    bench.counters["target_ms"] = static_cast<double>(TelemetryService::quitLimit.count());
}

} // namespace

BENCHMARK(BM_QuitFlushOnAStalledDisk)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
