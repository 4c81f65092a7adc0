// The service editing panes at the sizes a long service reaches: the film strip of a 400-slide
// service scrolled from top to bottom one frame at a time (each frame painted; thumbnails from the
// cache after the first sight), and a move in a 100-item service until the sidebar and the film
// strip show the new order; the largest service order the limits allow (10,000 items) opened in
// the sidebar, and scrolled one wheel notch at a time. The target is 16.7 ms per frame; the
// figures are read, not asserted.

#include "editing/EditingTestSupport.h"
#include "editing/ServiceSequencePane.h"
#include "editing/VerticalFilmStripPane.h"
#include "render/SlideThumbnailCache.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using namespace vsp;
using namespace vsp::editing;

namespace {

std::vector<ServiceItem> textService(int count)
{
    std::vector<ServiceItem> items;
    for (int i = 0; i < count; ++i) {
        items.push_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("t%1").arg(i), .label = QStringLiteral("Reading %1").arg(i + 1)},
            QStringLiteral("Line one of reading %1\nLine two").arg(i + 1)});
    }
    return items;
}

// One iteration: every scroll step from the top to the bottom of a 400-slide strip, each painted.
void BM_FilmStripScroll400(benchmark::State& state)
{
    testing::EditingFixture bench;
    bench.studio.serviceItems.set(textService(399)); // plus the closing slide
    VerticalFilmStripPane strip(bench.services());
    strip.resize(360, 900);
    strip.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = strip.listView()->verticalScrollBar();
    QWidget* viewport = strip.listView()->viewport();
    const int step = 40; // about one wheel notch
    // First sight of every slide fills the cache, as the user's first scroll would.
    for (int y = 0; y <= bar->maximum(); y += step) {
        bar->setValue(y);
        viewport->repaint();
    }
    const int drawnBefore = slideThumbnailCache().drawCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (int y = 0; y <= bar->maximum(); y += step) {
            bar->setValue(y);
            viewport->repaint();
            ++frames;
        }
    }
    state.counters["frames_per_pass"] = double(frames) / double(state.iterations());
    // Thumbnails rendered again during the timed passes (all should come from the cache).
    state.counters["thumbnails_redrawn"] = double(slideThumbnailCache().drawCount() - drawnBefore);
    state.counters["thumbnails_first_pass"] = double(drawnBefore);
    // Seconds per painted frame over the whole run.
    state.counters["seconds_per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilmStripScroll400)->Unit(benchmark::kMillisecond);

// One iteration: a move in a 100-item service, until the sidebar and the strip are repainted.
void BM_ReorderHundredItems(benchmark::State& state)
{
    testing::EditingFixture bench;
    bench.studio.serviceItems.set(textService(100));
    ServiceSequencePane pane(bench.services());
    pane.resize(360, 900);
    pane.show();
    VerticalFilmStripPane strip(bench.services());
    strip.resize(360, 900);
    strip.show();
    QCoreApplication::processEvents();
    int from = 10;
    for (auto _ : state) {
        pane.moveItem(from, 60);
        pane.repaint();
        strip.listView()->viewport()->repaint();
        from = from == 10 ? 60 : 10;
    }
}
BENCHMARK(BM_ReorderHundredItems)->Unit(benchmark::kMillisecond);

// One iteration: a sidebar opened on a 10,000-item service until it is laid out and painted.
void BM_SidebarOpenTenThousandItems(benchmark::State& state)
{
    testing::EditingFixture bench;
    bench.studio.serviceItems.set(textService(10000));
    std::int64_t cards = 0;
    for (auto _ : state) {
        ServiceSequencePane pane(bench.services());
        pane.resize(360, 900);
        pane.show();
        QCoreApplication::processEvents();
        pane.repaint();
        cards = pane.findChildren<QWidget*>(QStringLiteral("serviceItemRow")).size();
        state.PauseTiming();
        pane.hide();
        state.ResumeTiming();
    }
    state.counters["cards"] = double(cards);
}
// Once: before the sidebar made cards only for the rows in view, one pass took half a minute.
BENCHMARK(BM_SidebarOpenTenThousandItems)->Unit(benchmark::kMillisecond)->Iterations(1);

// One iteration: 200 wheel notches down a 10,000-item sidebar, each frame painted; the slowest
// frame is reported beside the mean.
void BM_SidebarScrollTenThousandItems(benchmark::State& state)
{
    testing::EditingFixture bench;
    bench.studio.serviceItems.set(textService(10000));
    ServiceSequencePane pane(bench.services());
    pane.resize(360, 900);
    pane.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = pane.listArea()->verticalScrollBar();
    QWidget* viewport = pane.listArea()->viewport();
    const int step = 40;
    std::int64_t frames = 0;
    double worstMs = 0;
    QElapsedTimer frame;
    for (auto _ : state) {
        for (int notch = 0; notch < 200; ++notch) {
            frame.start();
            bar->setValue((bar->value() + step) % std::max(1, bar->maximum()));
            viewport->repaint();
            worstMs = std::max(worstMs, double(frame.nsecsElapsed()) / 1e6);
            ++frames;
        }
    }
    state.counters["worst_frame_ms"] = worstMs;
    state.counters["seconds_per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SidebarScrollTenThousandItems)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
