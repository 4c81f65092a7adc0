// From an inspector edit to the new pictures: a font-size slider step and a keystroke in "Slide
// Content" on a service of 300 slides, then what the stage and the film strip do with it: compile
// the service, find the slides whose look changed, and paint those at stage size and as film-strip
// thumbnails. The target is under 16.7 ms (one frame) for the median.

#include "accounts/AccountState.h"
#include "editing/PropertiesEditor.h"
#include "editing/PropertiesPane.h"
#include "hymns/SlideCompiler.h"
#include "render/SlideComposition.h"
#include "render/SlidePainter.h"
#include "render/SlideResources.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

using namespace vsp;

constexpr int kItems = 75; // four slides each: 300 slides

SpanStarter noInspectorSpan()
{
    return [](const QString&, const Json&) { return SpanEnd([](const Json&) {}); };
}

std::vector<ServiceItem> service()
{
    std::vector<ServiceItem> items;
    for (int i = 0; i < kItems; ++i) {
        QStringList lines;
        for (int l = 0; l < 16; ++l) {
            lines.append(
                QStringLiteral("Line %1 of reading %2, with a few more words").arg(l + 1).arg(i + 1));
        }
        items.push_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("text_%1").arg(i), .label = QStringLiteral("Reading %1").arg(i + 1)},
            lines.join(QLatin1Char('\n'))});
    }
    return items;
}

struct Pipeline {
    AccountState accounts;
    StudioState state;
    editing::PropertiesEditor editor{state};
    SlideResources resources{SlideResources::Settings{.loading = SlideResources::Loading::Synchronous}};
    std::vector<SlideComposition> shown;
    QImage stage{1280, 720, QImage::Format_ARGB32_Premultiplied};
    QImage thumb{192, 108, QImage::Format_ARGB32_Premultiplied};
    int changedSlides = 0;

    Pipeline()
    {
        state.serviceItems.set(service());
        refresh();
    }

    std::vector<SlideComposition> compose()
    {
        const std::vector<CompiledSlide> slides =
            compilePresentationSlides(state.serviceItems.peek(), state.slideStyle.peek(),
                                      {.accounts = &accounts, .startSpan = noInspectorSpan()});
        std::vector<SlideComposition> result;
        result.reserve(slides.size());
        for (const CompiledSlide& slide : slides) {
            result.push_back(
                compositionFromCompiledSlide(slide, state.slideStyle.peek(), state.sheetMusicStyle.peek()));
        }
        return result;
    }

    // What the stage and the film strip repaint after an edit: only slides that look different.
    void refresh()
    {
        std::vector<SlideComposition> next = compose();
        changedSlides = 0;
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (i < shown.size() && shown[i] == next[i]) {
                continue;
            }
            ++changedSlides;
            {
                QPainter p(&thumb);
                paintSlide(p, QRectF(thumb.rect()), next[i], resources);
            }
            if (i == 161) {
                QPainter p(&stage);
                paintSlide(p, QRectF(stage.rect()), next[i], resources);
            }
        }
        shown = std::move(next);
    }
};

void BM_FontSizeSliderStepToPictures_300Slides(benchmark::State& st)
{
    Pipeline pipeline;
    const QString id = QStringLiteral("text_40");
    double size = 28;
    for (auto _ : st) {
        size = size >= 40 ? 28 : size + 0.1;
        SlideStyle style = SlideStyle{}.copyWith({.fontSize = size});
        pipeline.editor.applyEffectiveStyle(id, style,
                                            editing::EditStep::change(id + QStringLiteral(":fontSize")));
        pipeline.refresh();
    }
    st.counters["changed_slides"] = pipeline.changedSlides;
}
BENCHMARK(BM_FontSizeSliderStepToPictures_300Slides)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ContentKeystrokeToPictures_300Slides(benchmark::State& st)
{
    Pipeline pipeline;
    const QString id = QStringLiteral("text_40");
    QString text = std::get<ServiceTextItem>(pipeline.state.serviceItems.peek()[40]).content;
    int typed = 0;
    for (auto _ : st) {
        text.append(QLatin1Char(typed++ % 20 == 19 ? ' ' : 'a'));
        pipeline.editor.editServiceItem(
            id,
            [&](const ServiceItem& item) {
                return editedItem(item, [&]<class K>(K& kind) {
                    if constexpr (std::is_same_v<K, ServiceTextItem>) {
                        kind.content = text;
                    }
                });
            },
            editing::EditStep::change(id + QStringLiteral(":content")));
        pipeline.refresh();
    }
    st.counters["changed_slides"] = pipeline.changedSlides;
}
BENCHMARK(BM_ContentKeystrokeToPictures_300Slides)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same slider step with the inspector open on the edited slide: it follows the state by
// itself (the studio's compiled slides and the in-place update of its controls) before the stage
// and the film strip repaint.
void BM_FontSizeSliderStepWithInspector_300Slides(benchmark::State& st)
{
    Pipeline pipeline;
    pipeline.state.activeSlideIndex.set(161);
    editing::PropertiesPane pane(pipeline.state, editing::PropertiesPaneOptions{});
    pane.resize(370, 900);
    const QString id = QStringLiteral("text_40");
    double size = 28;
    for (auto _ : st) {
        size = size >= 40 ? 28 : size + 0.1;
        SlideStyle style = SlideStyle{}.copyWith({.fontSize = size});
        pipeline.editor.applyEffectiveStyle(id, style,
                                            editing::EditStep::change(id + QStringLiteral(":fontSize")));
        pipeline.refresh();
    }
    st.counters["changed_slides"] = pipeline.changedSlides;
}
BENCHMARK(BM_FontSizeSliderStepWithInspector_300Slides)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
