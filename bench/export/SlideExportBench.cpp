// Exports of a 200-slide service (lyrics and sheet-music pages) as a ZIP of PNG pictures, a PDF
// and a PowerPoint file, drawn fresh every run (each run's slide texts are new, so the render
// cache never answers). The encoding pool is given one thread or one per core: the ratio of the
// two is the speed-up of encoding on all cores. Counters: slides per second.
#include "export/SlideExportService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

constexpr int slideCount = 200;
int runNumber = 0;

QByteArray sheetPage(int seed)
{
    QImage image(1000, 1400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    painter.setBrush(Qt::black);
    for (int top = 60; top + 100 < 1400; top += 220) {
        for (int line = 0; line < 5; ++line) {
            painter.drawLine(40, top + line * 20, 960, top + line * 20);
        }
        for (int note = 0; note < 12; ++note) {
            painter.drawEllipse(QPointF(80 + note * 72, top + (note * 7 + seed) % 80), 14, 10);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::vector<vsp::CompiledSlide> freshSlides()
{
    static const QByteArray pages[] = {sheetPage(1), sheetPage(2), sheetPage(3)};
    ++runNumber;
    std::vector<vsp::CompiledSlide> slides;
    for (int i = 0; i < slideCount; ++i) {
        vsp::CompiledSlide slide;
        slide.uniqueId = QString::number(i);
        slide.footerText = QStringLiteral("Run %1 slide %2").arg(runNumber).arg(i + 1);
        if (i % 2 == 0) {
            slide.viewMode = QStringLiteral("lyrics");
            slide.text =
                QStringLiteral("Verse %1 of run %2\nPraise to the Lord, the Almighty\nthe King of creation")
                    .arg(i)
                    .arg(runNumber);
        } else {
            slide.viewMode = QStringLiteral("images");
            slide.hymnNumber = QStringLiteral("7");
            slide.imageBytes = pages[i % 3];
        }
        slides.push_back(slide);
    }
    return slides;
}

void exportOnce(benchmark::State& state, vsp::SlideExportFormat format)
{
    const int threads = state.range(0) == 0 ? QThread::idealThreadCount() : static_cast<int>(state.range(0));
    QTemporaryDir folder;
    for (auto _ : state) {
        state.PauseTiming();
        vsp::SlideExportRequest request{
            .slides = freshSlides(), .folder = folder.path(), .encodeThreads = threads};
        state.ResumeTiming();
        auto future = vsp::exportSlides(format, std::move(request));
        while (!future.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        benchmark::DoNotOptimize(future.result().sizeBytes);
    }
    state.counters["slides_per_s"] =
        benchmark::Counter(static_cast<double>(slideCount) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

void BM_ExportZip(benchmark::State& state) { exportOnce(state, vsp::SlideExportFormat::zip); }
void BM_ExportPdf(benchmark::State& state) { exportOnce(state, vsp::SlideExportFormat::pdf); }
void BM_ExportPptx(benchmark::State& state) { exportOnce(state, vsp::SlideExportFormat::pptx); }

// Argument: encoding threads, 0 = one per core.
BENCHMARK(BM_ExportZip)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportPdf)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportPptx)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
