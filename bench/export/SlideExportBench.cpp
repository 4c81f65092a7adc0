// Exports of a 200-slide service (lyrics and sheet-music pages) as a ZIP of PNG pictures, a PDF
// and a PowerPoint file, drawn fresh every run (each run's slide texts are new, so the render
// cache never answers). Slides are drawn and encoded on one worker thread or one per core.
// Counters: slides per second, the speed-up of all cores over one, and ui_stall_ms, the longest
// time the UI thread's event loop did not turn during the export (target: under 16 ms).
#include "BenchSlides.h"
#include "export/SlideExportService.h"
#include "export/SlideRasterizer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>

namespace {

constexpr int slideCount = 200;
int runNumber = 0;

std::vector<vsp::CompiledSlide> freshSlides()
{
    static const QByteArray pages[] = {vsp::bench::sheetPage(1), vsp::bench::sheetPage(2),
                                       vsp::bench::sheetPage(3)};
    return vsp::bench::serviceSlides(slideCount, ++runNumber, [](int i) { return pages[i % 3]; });
}

/// The UI thread's longest stall while `work` runs: a 2 ms precise timer ticks on the event loop
/// and the longest gap between two ticks is kept (the timer's own 2 ms included).
struct StallProbe {
    QTimer timer;
    QElapsedTimer sinceTick;
    qint64 longestNs = 0;

    StallProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestNs = std::max(longestNs, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        sinceTick.start();
        timer.start();
    }
};

std::map<int, double> singleThreadRate;

void exportOnce(benchmark::State& state, vsp::SlideExportFormat format)
{
    const int threads = state.range(0) == 0 ? QThread::idealThreadCount() : static_cast<int>(state.range(0));
    QTemporaryDir folder;
    double longestStallMs = 0.0;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        vsp::SlideExportRequest request{
            .slides = freshSlides(), .folder = folder.path(), .encodeThreads = threads};
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        auto future = vsp::exportSlides(format, std::move(request));
        // The studio's own way of waiting: the UI thread runs its event loop meanwhile.
        QEventLoop loop;
        QFutureWatcher<vsp::SlideExportResult> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        StallProbe probe;
        watcher.setFuture(future);
        if (!future.isFinished()) {
            loop.exec();
        }
        seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        longestStallMs = std::max(longestStallMs, static_cast<double>(probe.longestNs) / 1e6);
        benchmark::DoNotOptimize(future.result().sizeBytes);
    }
    const double rate = static_cast<double>(slideCount) * static_cast<double>(state.iterations()) / seconds;
    state.counters["slides_per_s"] = rate;
    state.counters["threads"] = threads;
    state.counters["ui_stall_ms"] = longestStallMs;
    if (threads == 1) {
        singleThreadRate[static_cast<int>(format)] = rate;
    } else if (const auto one = singleThreadRate.find(static_cast<int>(format));
               one != singleThreadRate.end()) {
        state.counters["speedup"] = rate / one->second;
    }
}

/// A PDF of a service just exported as a ZIP: every slide comes from the render cache.
/// Counter: repaints, the slides drawn again (0).
void BM_ExportPdfAfterZip(benchmark::State& state)
{
    QTemporaryDir folder;
    int repaints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<vsp::CompiledSlide> slides = freshSlides();
        auto first = vsp::exportSlides(vsp::SlideExportFormat::zip,
                                       vsp::SlideExportRequest{.slides = slides, .folder = folder.path()});
        while (!first.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const int before = vsp::slideRasterizeCount();
        state.ResumeTiming();
        auto second = vsp::exportSlides(vsp::SlideExportFormat::pdf,
                                        vsp::SlideExportRequest{.slides = slides, .folder = folder.path()});
        while (!second.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        repaints += vsp::slideRasterizeCount() - before;
        benchmark::DoNotOptimize(second.result().sizeBytes);
    }
    state.counters["repaints"] = repaints;
    state.counters["slides_per_s"] =
        benchmark::Counter(static_cast<double>(slideCount) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_ExportZip(benchmark::State& state) { exportOnce(state, vsp::SlideExportFormat::zip); }
void BM_ExportPdf(benchmark::State& state) { exportOnce(state, vsp::SlideExportFormat::pdf); }
void BM_ExportPptx(benchmark::State& state) { exportOnce(state, vsp::SlideExportFormat::pptx); }

// Argument: encoding threads, 0 = one per core.
BENCHMARK(BM_ExportZip)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportPdf)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportPdfAfterZip)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportPptx)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // fonts of the slide painter
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
