// Speed target of a live slide change: from the presenter's key press to the audience window's
// first frame of the new slide, under one 60 Hz frame (16.7 ms) for a 300-slide service. The
// path is the real one: the key goes to the presenter window, the desktop controller moves the
// active slide, both presentation windows rebuild their snapshots, the audience viewer draws the
// new slide and its transition engine paints the first frame at 1920 x 1080.
//
// "warm" keeps the slide painter's text layouts between iterations (moving back and forth through
// slides shown before); "cold" forgets them before every key press (a slide never shown yet).

#include "presentation/FullScreenPresentationView.h"
#include "presentation/PresenterConsoleWindowView.h"
#include "presentation/SlideTransitionEngineView.h"
#include "render/SlidePainter.h"
#include "studio/LiveServiceSample.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace vsp {
namespace {

double percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void BM_KeyPressToFirstFrame(benchmark::State& bm, const char* transition, bool cold)
{
    ManualScheduler scheduler;
    StudioServices services;
    services.scheduler = &scheduler;
    StudioState state(std::move(services));
    QSet<QString> purchased;
    state.serviceItems.set(bench::liveServiceSample(300, purchased));
    bench::purchase(purchased);
    state.transitionType.set(QString::fromLatin1(transition));

    PresenterConsoleWindowView presenter(state, {});
    presenter.resize(936, 980);
    presenter.show();
    FullScreenPresentationView audience(state, {}, nullptr,
                                        SharedSlideViewerOptions{.scheduler = &scheduler});
    audience.resize(1920, 1080);
    audience.show();
    QCoreApplication::processEvents();

    const int total = audience.viewer()->state().totalSlides;
    std::vector<double> frameMs;
    for (auto _ : bm) {
        bm.PauseTiming();
        if (state.activeSlideIndex.peek() >= total - 1) {
            state.activeSlideIndex.set(0);
            QCoreApplication::processEvents();
        }
        if (cold) {
            clearSlideTextCache();
        }
        bm.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(&presenter, &right);
        audience.viewer()->transitionEngine()->repaint();
        const auto end = std::chrono::steady_clock::now();
        frameMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());

        bm.PauseTiming();
        // Let the presenter window paint too, outside the measured path.
        QCoreApplication::processEvents();
        bm.ResumeTiming();
    }
    bm.counters["slides"] = total;
    bm.counters["median_ms"] = percentile(frameMs, 0.5);
    bm.counters["p95_ms"] = percentile(frameMs, 0.95);
    bm.counters["max_ms"] = percentile(frameMs, 1.0);
}

BENCHMARK_CAPTURE(BM_KeyPressToFirstFrame, fade_warm, "fade", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyPressToFirstFrame, fade_cold, "fade", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyPressToFirstFrame, push_cold, "push", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyPressToFirstFrame, none_cold, "none", true)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vsp

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
