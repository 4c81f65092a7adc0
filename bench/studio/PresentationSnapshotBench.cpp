// Speed target of the presentation snapshot: building it at a change of slide in under 5 ms at
// any length of service, as each presentation window does at every change of what it shows. Pictures stay bytes; the
// Base64 form made only for JSON is measured on its own.

#include "LiveServiceSample.h"
#include "hymns/SlideCompiler.h"
#include "studio/PresentationSnapshot.h"
#include "studio/StudioState.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace vsp {
namespace {

struct Fixture {
    ManualScheduler scheduler;
    std::unique_ptr<StudioState> state;

    explicit Fixture(int slides)
    {
        StudioServices services;
        services.scheduler = &scheduler;
        state = std::make_unique<StudioState>(std::move(services));
        QSet<QString> purchased;
        state->serviceItems.set(bench::liveServiceSample(slides, purchased));
        bench::purchase(purchased);
        state->activeSlideIndex.set(slides / 2);
    }
};

/// A change of slide: the snapshot each presentation window builds then. The slide list and the
/// slide context are kept by the studio, so this does not grow with the service.
void BM_BuildDesktopSnapshot(benchmark::State& bm)
{
    Fixture fixture(static_cast<int>(bm.range(0)));
    // Compiled and summarised once, as when the service was loaded.
    benchmark::DoNotOptimize(buildDesktopPresentationState(*fixture.state));
    int slides = 0;
    int step = 0;
    for (auto _ : bm) {
        fixture.state->activeSlideIndex.set(++step % 2 == 0 ? 1 : 2);
        RemotePresentationState snapshot = buildDesktopPresentationState(*fixture.state);
        slides = snapshot.totalSlides;
        benchmark::DoNotOptimize(snapshot);
    }
    bm.counters["slides"] = slides;
}
BENCHMARK(BM_BuildDesktopSnapshot)->Arg(200)->Arg(3'000)->Arg(30'000)->Unit(benchmark::kMicrosecond);

/// A change of the service: compiling, the slide context and every summary, once.
void BM_BuildDesktopSnapshotAfterServiceChange(benchmark::State& bm)
{
    Fixture fixture(static_cast<int>(bm.range(0)));
    int step = 0;
    for (auto _ : bm) {
        SlideStyle style = fixture.state->slideStyle.peek();
        style.fontSize = ++step % 2 == 0 ? 40 : 42;
        fixture.state->slideStyle.set(style);
        RemotePresentationState snapshot = buildDesktopPresentationState(*fixture.state);
        benchmark::DoNotOptimize(snapshot);
    }
    bm.counters["slides"] = static_cast<double>(fixture.state->presentationSlides.peek()->size());
}
BENCHMARK(BM_BuildDesktopSnapshotAfterServiceChange)->Arg(200)->Unit(benchmark::kMicrosecond);

/// What only a JSON reader pays: the pictures as Base64 and the JSON text.
void BM_SnapshotJsonWithPictures(benchmark::State& bm)
{
    Fixture fixture(static_cast<int>(bm.range(0)));
    const RemotePresentationState built = buildDesktopPresentationState(*fixture.state);
    for (auto _ : bm) {
        RemotePresentationState snapshot = built;
        embedSlidePicturesAsBase64(snapshot);
        std::string text = toJson(snapshot).dump();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SnapshotJsonWithPictures)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vsp

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
