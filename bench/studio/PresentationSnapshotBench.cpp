// Speed target of the presentation snapshot: building it for a 200-slide service in under 5 ms,
// as each presentation window does at every change of what it shows. Pictures stay bytes; the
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

void BM_BuildDesktopSnapshot(benchmark::State& bm)
{
    Fixture fixture(static_cast<int>(bm.range(0)));
    int slides = 0;
    for (auto _ : bm) {
        RemotePresentationState snapshot = buildDesktopPresentationState(*fixture.state);
        slides = snapshot.totalSlides;
        benchmark::DoNotOptimize(snapshot);
    }
    bm.counters["slides"] = slides;
}
BENCHMARK(BM_BuildDesktopSnapshot)->Arg(200)->Unit(benchmark::kMicrosecond);

/// The part of the build after the compiler: the records alone.
void BM_BuildDesktopSnapshotFromCompiledSlides(benchmark::State& bm)
{
    Fixture fixture(static_cast<int>(bm.range(0)));
    const std::vector<CompiledSlide> slides =
        compilePresentationSlides(fixture.state->serviceItems.peek(), fixture.state->slideStyle.peek());
    for (auto _ : bm) {
        RemotePresentationState snapshot = buildDesktopPresentationState(*fixture.state, slides);
        benchmark::DoNotOptimize(snapshot);
    }
    bm.counters["slides"] = static_cast<double>(slides.size());
}
BENCHMARK(BM_BuildDesktopSnapshotFromCompiledSlides)->Arg(200)->Unit(benchmark::kMicrosecond);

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
