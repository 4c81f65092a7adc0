// Every transition's frames at 1920 x 1080: one iteration paints one frame, the progress walking
// through a 60-frame transition on the engine's timing curve, as the audience window does at
// 60 Hz. Besides the mean, each benchmark reports the median, 95th percentile and worst frame
// (target: median under 8 ms).

#include "model/TransitionOption.h"
#include "presentation/TransitionFrame.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

const QSize frameSize(1920, 1080);
constexpr int framesPerTransition = 60;

// The font size is in pixels, so the text covers the same area whatever the screen's resolution
// setting.
QImage slide(QColor top, QColor bottom, const QString& text)
{
    QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, frameSize.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.fillRect(image.rect(), gradient);
    QFont font;
    font.setPixelSize(120);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
    return image;
}

// Takes the values by copy, so the sort leaves the caller's list alone. The index is rounded to
// the nearest rank: with 61 values, 0.95 * 60 + 0.5 = 57.5 picks index 57, and 1.0 picks the last
// one.
double percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void BM_TransitionFrame(benchmark::State& state, vsp::TransitionFrameSettings settings)
{
    // Static, so the two slides are drawn once and shared by all the registered benchmarks. They
    // are drawn at the first call and not at program start, because drawing text needs the
    // QGuiApplication that main() creates.
    static const vsp::SlidePicture outgoing(slide(QColor(0x1E, 0x1B, 0x4B), QColor(0x31, 0x2E, 0x81),
                                                  QStringLiteral("Amazing grace, how sweet the sound")));
    static const vsp::SlidePicture incoming(slide(QColor(0xFD, 0xE6, 0x8A), QColor(0xF5, 0x9E, 0x0B),
                                                  QStringLiteral("That saved a wretch like me")));
    QImage target(frameSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    // One cache serves all frames of a run, and each run starts with an empty one.
    vsp::TransitionClipCache cache;
    const QRectF box(QPointF(0, 0), frameSize);
    std::vector<double> frameMs;
    int frame = 0;
    for (auto _ : state) {
        // The remainder is taken by 61, not 60, so that both ends are painted: frame 0 gives 0.0,
        // frame 30 gives 0.5, frame 60 gives 1.0, and frame 61 starts again at 0.0.
        const double linear = static_cast<double>(frame % (framesPerTransition + 1)) / framesPerTransition;
        const auto start = std::chrono::steady_clock::now();
        vsp::paintTransitionFrame(painter, box, outgoing, incoming, settings,
                                  vsp::easeTransitionProgress(linear), &cache);
        const auto end = std::chrono::steady_clock::now();
        frameMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        ++frame;
    }
    // Counts the picture as used, so the compiler can't treat the painting as work without a
    // result.
    benchmark::DoNotOptimize(target.constBits());
    state.counters["median_ms"] = percentile(frameMs, 0.5);
    state.counters["p95_ms"] = percentile(frameMs, 0.95);
    state.counters["max_ms"] = percentile(frameMs, 1.0);
}

void registerTransitions()
{
    // The names come from a list known only at run time, so these are registered by call and not
    // with the BENCHMARK macro.
    for (const QString& type : vsp::getTransitionTypes()) {
        benchmark::RegisterBenchmark(("BM_TransitionFrame/" + type).toStdString().c_str(), BM_TransitionFrame,
                                     vsp::TransitionFrameSettings{.transitionType = type})
            ->Unit(benchmark::kMillisecond);
    }
    // The options that change what is drawn.
    benchmark::RegisterBenchmark(
        "BM_TransitionFrame/zoom_in", BM_TransitionFrame,
        vsp::TransitionFrameSettings{.transitionType = "zoom", .transitionInOut = "in"})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "BM_TransitionFrame/blinds_vertical", BM_TransitionFrame,
        vsp::TransitionFrameSettings{.transitionType = "blinds", .transitionOrientation = "vertical"})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "BM_TransitionFrame/fade_through_black", BM_TransitionFrame,
        vsp::TransitionFrameSettings{.transitionType = "fade", .transitionThroughBlack = true})
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // fonts for the test slides
    // Has to come before the run below, which picks from the benchmarks registered by then.
    registerTransitions();
    benchmark::Initialize(&argc, argv);
    // Initialize() has taken out the arguments it knows; one that is left, such as a mistyped
    // flag, ends the program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
