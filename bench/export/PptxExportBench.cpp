// The PowerPoint export of a 200-slide service (lyrics and 100 distinct sheet-music pages, every
// slide with a footer, notes and a transition) against the ZIP export of the same service. Every run gets new
// slide texts, so the ZIP export draws every slide afresh; with the argument 1 the sheet-music style takes a
// new ink colour every run, so every page is recoloured afresh too (argument 0: neutral style, the pages go
// in as they are). The measured time is the PowerPoint export's; counters: zip_s (the ZIP export of the same
// slides, all cores) and pptx_to_zip (the ratio of the two times).
#include "BenchSlides.h"
#include "export/PptxExport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int slideCount = 200;
int runNumber = 0;

std::vector<vsp::CompiledSlide> freshSlides()
{
    // Every sheet-music slide shows a page of its own, as the pages of the hymns of a service do.
    static const std::vector<QByteArray> pages = [] {
        std::vector<QByteArray> out;
        for (int seed = 0; seed < slideCount / 2; ++seed) {
            out.push_back(vsp::bench::sheetPage(seed));
        }
        return out;
    }();
    ++runNumber;
    std::vector<vsp::CompiledSlide> slides = vsp::bench::serviceSlides(
        slideCount, runNumber, [](int i) { return pages[static_cast<std::size_t>(i / 2)]; });
    for (std::size_t i = 0; i < slides.size(); ++i) {
        slides[i].notes = QStringLiteral("Notes of slide %1").arg(i + 1);
        slides[i].transitionType = QStringLiteral("fade");
    }
    return slides;
}

/// Seconds the export took; the result is checked so a failing export cannot pass as fast.
double exportSeconds(vsp::SlideExportFormat format, vsp::SlideExportRequest request)
{
    QElapsedTimer timer;
    timer.start();
    auto future = format == vsp::SlideExportFormat::pptx
                      ? vsp::exportPresentationToPptx(std::move(request), vsp::PptxExportSettings{})
                      : vsp::exportSlides(format, std::move(request));
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    benchmark::DoNotOptimize(future.result().sizeBytes);
    return seconds;
}

void BM_PptxAgainstZip(benchmark::State& state)
{
    const bool recolour = state.range(0) != 0;
    QTemporaryDir folder;
    double zipTotal = 0;
    double pptxTotal = 0;
    for (auto _ : state) {
        std::vector<vsp::CompiledSlide> slides = freshSlides();
        vsp::SheetMusicStyle sheet;
        if (recolour) {
            sheet.inkRed = runNumber % 200;
            sheet.bgRed = 250;
            sheet.bgGreen = 244;
            sheet.bgBlue = 230;
        }
        const double pptx = exportSeconds(
            vsp::SlideExportFormat::pptx,
            vsp::SlideExportRequest{.sheetMusicStyle = sheet, .slides = slides, .folder = folder.path()});
        const double zip = exportSeconds(
            vsp::SlideExportFormat::zip,
            vsp::SlideExportRequest{.sheetMusicStyle = sheet, .slides = slides, .folder = folder.path()});
        state.SetIterationTime(pptx);
        pptxTotal += pptx;
        zipTotal += zip;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["zip_s"] = zipTotal / n;
    state.counters["pptx_to_zip"] = zipTotal > 0 ? pptxTotal / zipTotal : 0;
    state.counters["slides_per_s"] = benchmark::Counter(slideCount * n / pptxTotal);
}

// Argument: 1 = every sheet-music page recoloured afresh, 0 = neutral sheet style.
BENCHMARK(BM_PptxAgainstZip)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // fonts of the slide painter (ZIP export)
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
