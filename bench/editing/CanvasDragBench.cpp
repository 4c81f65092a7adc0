// Dragging an element on the custom-slide canvas at 1920 x 1080: one benchmark iteration is 100
// pointer moves, each of which updates the element, publishes the item and repaints the canvas
// (the slide painter plus selection and handle) into a 1920 x 1080 picture. Compare the median
// per iteration with 100 frames of a 60 Hz display (1.67 s), or per move with one frame (16.7 ms).

#include "accounts/AccountState.h"
#include "editing/CustomSlideCanvasEditor.h"
#include "hymns/SlideCompiler.h"
#include "render/SlideComposition.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

using namespace vsp;

SpanStarter noSpan()
{
    return [](const QString&, const Json&) { return SpanEnd([](const Json&) {}); };
}

void BM_CanvasElementDrag100Moves_1080p(benchmark::State& bench)
{
    AccountState accounts;
    StudioState state;
    ServiceTextItem item{{.uniqueId = QStringLiteral("custom"), .label = QStringLiteral("Custom")}};
    item.customElements = std::vector<SlideElementData>{
        TextElementData{.id = QStringLiteral("title"),
                        .x = 0.1,
                        .y = 0.1,
                        .width = 0.8,
                        .height = 0.2,
                        .text = QStringLiteral("Welcome to Evening Vespra"),
                        .fontSize = 72},
        TextElementData{.id = QStringLiteral("body"),
                        .x = 0.1,
                        .y = 0.4,
                        .width = 0.5,
                        .height = 0.3,
                        .text = QStringLiteral("Fellowship meal after the service\nAll are invited"),
                        .fontSize = 40},
        ImageElementData{.id = QStringLiteral("pic"), .x = 0.65, .y = 0.4, .width = 0.25, .height = 0.3}};
    state.serviceItems.set({item});
    state.selectedElementId.set(QStringLiteral("body"));
    editing::CustomSlideCanvasEditor editor(
        state, item,
        [&state](const ServiceTextItem& edited) { state.serviceItems.set({ServiceItem(edited)}); }, true,
        {.compose = [&accounts](const ServiceTextItem& shown, const SlideStyle& style, bool) {
            return compositionFromCompiledSlide(
                compilePresentationSlides({shown}, style, {.accounts = &accounts, .startSpan = noSpan()})
                    .front(),
                style, SheetMusicStyle{});
        }});
    // A slide area of 1920 x 1080 under the toolbar.
    editor.resize(1920 + 32, 56 + 1080 + 16);
    editor.show();
    QApplication::processEvents();
    QWidget* canvas = editor.canvas();
    bench.counters["slide_width"] = editor.slideRect().width();
    QImage frame(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    const QPointF start = editor.canvas()->elementRect(editor.elements()[1]).center();

    for (auto _ : bench) {
        QMouseEvent press(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(canvas, &press);
        for (int i = 1; i <= 100; ++i) {
            // Back and forth, so every iteration starts from the same place.
            const QPointF at =
                start + QPointF(i <= 50 ? 4.0 * i : 4.0 * (100 - i), i <= 50 ? 2.0 * i : 2.0 * (100 - i));
            QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(canvas, &move);
            QPainter painter(&frame);
            canvas->render(&painter);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, start, start, Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(canvas, &release);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_CanvasElementDrag100Moves_1080p)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
