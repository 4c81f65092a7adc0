// Telemetry's part of quitting on a disk that stopped answering, the maker's service configured
// (a fake on 127.0.0.1): every archive read hangs for good and the queued lines are never
// written. Reported: the time flushBeforeQuit keeps the main thread (target: TelemetryService's
// quitLimit, 3 s, so that the whole quit stays within its 4 s).

#include "diagnostics/Gzip.h"
#include "diagnostics/TelemetryService.h"
#include "support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <benchmark/benchmark.h>
#include <map>

using namespace vsp;

namespace {

/// Archives whose reading never returns and writes that never end.
class StalledDisk final : public TelemetryEventStore {
public:
    void putArchive(const QString& name, const QByteArray& gzip) { archives_[name] = gzip; }
    bool exists() const override { return true; }
    std::function<QByteArray()> archiveReader(const QString&) const override
    {
        return [] {
            static QSemaphore never;
            never.acquire();
            return QByteArray();
        };
    }
    void removeArchive(const QString& name) override { archives_.erase(name); }

protected:
    bool drainWrites(std::chrono::milliseconds limit) const override
    {
        QThread::msleep(static_cast<unsigned long>(limit.count()));
        return false;
    }
    void appendText(TelemetryStream stream, const Json&, const QByteArray& text) override
    {
        buffers_[stream] += text;
    }
    std::int64_t bufferSize(TelemetryStream stream) const override
    {
        const auto it = buffers_.find(stream);
        return it == buffers_.end() ? 0 : it->second.size();
    }
    QByteArray readBuffer(TelemetryStream stream) const override
    {
        const auto it = buffers_.find(stream);
        return it == buffers_.end() ? QByteArray() : it->second;
    }
    void removeBuffer(TelemetryStream stream) override { buffers_.erase(stream); }
    void writeArchive(const QString& name, const QByteArray& gzip) override { archives_[name] = gzip; }
    std::vector<Archive> listArchives() const override
    {
        std::vector<Archive> out;
        for (const auto& [name, bytes] : archives_) {
            out.push_back(Archive{.name = name, .size = bytes.size()});
        }
        return out;
    }

private:
    std::map<TelemetryStream, QByteArray> buffers_;
    std::map<QString, QByteArray> archives_;
};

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
        auto disk = std::make_unique<StalledDisk>();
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
