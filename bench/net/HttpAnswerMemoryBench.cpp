// A 1 GiB answer from a server on 127.0.0.1 to a call of the studio, while the calling thread is
// busy for 1.5 s after sending (as the UI thread is while it lays out a slide). Reported: the
// growth of the process's peak resident memory during the call (target: under 64 MB), and that
// the call failed as too large. Run by hand: `bench_http_answer_memory`.

#include "net/HttpClient.h"
#include "support/FakeHttpServer.h"
#include "support/FloodHttpServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <benchmark/benchmark.h>
#include <optional>

using namespace vsp;
using Framing = vsp::testing::FloodHttpServer::Framing;

namespace {

qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Sets the peak to the current resident size, so that the next peak is this call's.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

void BM_GibibyteAnswer(benchmark::State& bench)
{
    const auto framing = static_cast<Framing>(bench.range(0));
    const qint64 cap = bench.range(1) != 0 ? net::kMaxDownloadBytes : net::kMaxJsonAnswerBytes;
    double worstGrowthMB = 0;
    bool allTooLarge = true;
    for (auto _ : bench) {
        vsp::testing::FloodHttpServer server(1024LL * 1024 * 1024, framing);
        net::HttpClient client(net::BaseUrls{
            .makerService = server.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}});
        QCoreApplication::processEvents();
        resetPeak();
        const qint64 before = statusKiB("VmRSS:");
        std::optional<net::HttpResult> result;
        QObject context;
        client.send(net::HttpRequest{.path = QStringLiteral("/v1/auth/sign-in"),
                                     .timeout = std::chrono::seconds(120),
                                     .maxResponseBytes = cap},
                    &context, [&](const net::HttpResult& r) { result = r; });
        vsp::testing::waitUntil([&] { return server.sent() > 0 || result.has_value(); });
        QThread::msleep(1500);
        vsp::testing::waitUntil([&] { return result.has_value(); }, 120'000);
        const qint64 peak = statusKiB("VmHWM:");
        worstGrowthMB = std::max(worstGrowthMB, double(peak - before) * 1024.0 / 1e6);
        allTooLarge = allTooLarge && result && !result->hasResponse() &&
                      result->error().kind == net::HttpErrorKind::TooLarge;
    }
    bench.counters["peak_growth_MB"] = worstGrowthMB;
    bench.counters["too_large"] = allTooLarge ? 1 : 0;
}

} // namespace

// range(0): framing (0 until close, 1 announced, 3 chunked, 4 chunked with a Content-Length of 100
// that the chunks pass); range(1): 0 a JSON call, 1 a download.
BENCHMARK(BM_GibibyteAnswer)
    ->ArgsProduct({{int(Framing::UntilClose), int(Framing::Announced), int(Framing::Chunked),
                    int(Framing::ChunkedAnnouncingHundred)},
                   {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
