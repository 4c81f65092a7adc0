// The service editing panes at the sizes a long service reaches: the film strip of a 400-slide
// service scrolled from top to bottom one frame at a time (each frame painted; thumbnails from the
// cache after the first sight), and a move in a 100-item service until the sidebar and the film
// strip show the new order; the largest service order the limits allow (10,000 items) opened in
// the sidebar, and scrolled one wheel notch at a time. The target is 16.7 ms per frame; the
// figures are read, not asserted.

#include "editing/EditingTestSupport.h"
#include "editing/PropertiesPane.h"
#include "editing/ServiceSequencePane.h"
#include "editing/VerticalFilmStripPane.h"
#include "render/SlideThumbnailCache.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QKeyEvent>
#include <algorithm>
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

/// The value below which `share` of `values` lie (sorted in place).
double percentile(std::vector<double>& values, double share)
{
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(share * double(values.size() - 1) + 0.5));
    return values[at];
}

// One iteration: 40 letters typed at the end of the first item's Slide Content, in a service of
// state.range(0) slides (items of 39 lines, ten slides each), with the sidebar, the film strip and
// the properties pane on screen. Per key: "echo" is the key until the field has painted its
// letter; "ui" is the key until the UI thread is idle again with every pane repainted (the edit
// reaching the studio, the slides compiled, the views updated). Median and 95th percentile.
void BM_KeyIntoSlideContent(benchmark::State& state)
{
    const int slides = int(state.range(0));
    QStringList lines;
    // 39 lines: ten slides, and still ten when the typed letters wrap the last line (at 100,000
    // slides one more would pass the bound). Short lines: the service stays within its characters.
    for (int n = 0; n < 39; ++n) {
        lines.append(QStringLiteral("Line %1 of a reading").arg(n + 1));
    }
    std::vector<ServiceItem> items;
    for (int i = 0; i < slides / 10; ++i) {
        items.push_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("t%1").arg(i), .label = QStringLiteral("Reading %1").arg(i + 1)},
            lines.join(u'\n')});
    }
    testing::EditingFixture bench;
    bench.startWith(std::move(items));
    bench.studio.activeSlideIndex.set(0);
    ServiceSequencePane sidebar(bench.services());
    sidebar.resize(360, 900);
    sidebar.show();
    VerticalFilmStripPane strip(bench.services());
    strip.resize(360, 900);
    strip.show();
    PropertiesPane properties(bench.studio, PropertiesPaneOptions{});
    properties.resize(370, 900);
    properties.show();
    QCoreApplication::processEvents();
    QPlainTextEdit* field = properties.contentField();
    properties.activateWindow();
    QApplication::setActiveWindow(&properties);
    field->setFocus();
    field->moveCursor(QTextCursor::End);

    std::vector<double> echo;
    std::vector<double> ui;
    QElapsedTimer timer;
    for (auto _ : state) {
        for (int key = 0; key < 40; ++key) {
            timer.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
            field->viewport()->repaint();
            echo.push_back(double(timer.nsecsElapsed()) / 1e6);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            sidebar.repaint();
            strip.listView()->viewport()->repaint();
            properties.repaint();
            ui.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["echo_median_ms"] = percentile(echo, 0.5);
    state.counters["echo_p95_ms"] = percentile(echo, 0.95);
    state.counters["ui_median_ms"] = percentile(ui, 0.5);
    state.counters["ui_p95_ms"] = percentile(ui, 0.95);
    state.counters["slides"] = double(bench.studio.presentationSlides.peek()->size());
    // Every key reached the service (none was refused by a bound).
    state.counters["keys_kept"] = double(std::get<ServiceTextItem>(bench.studio.serviceItems.peek().front()).content.size() -
                                         lines.join(u'\n').size());
}
// Once: at the largest size a key once took half a second.
BENCHMARK(BM_KeyIntoSlideContent)
    ->Arg(300)
    ->Arg(3'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
