// Reading service files at the limits: a text item of 1.2 million lines (300,000 slides) must be
// refused cheaply, before any item is built; the largest service the limits accept (100,000 text
// slides) is read beside it for comparison. The check of a whole service against the bounds, which
// the studio runs at every change, is measured on the largest services the bounds admit.

#include "documents/ServiceFileReader.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray textOfLines(int lines)
{
    QByteArray content;
    content.reserve(lines * 24);
    for (int i = 0; i < lines; ++i) {
        content += (i == 0 ? QByteArray() : QByteArray("\\n")) + "Line " + QByteArray::number(i) + " of the psalm";
    }
    return R"({"version":1,"title":"Long","items":[{"type":"text","uniqueId":"t","content":")" + content + "\"}]}";
}

void BM_RefuseTextOf1_2MillionLines(benchmark::State& st)
{
    const QByteArray file = textOfLines(1'200'000);
    for (auto _ : st) {
        try {
            benchmark::DoNotOptimize(vsp::readServiceFileText(file));
            st.SkipWithError("a text of 300,000 slides was accepted");
        } catch (const vsp::ServiceFileRefused&) {
        }
    }
    st.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_RefuseTextOf1_2MillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadTextOf100000Slides(benchmark::State& st)
{
    const QByteArray file = textOfLines(400'000);
    for (auto _ : st) {
        benchmark::DoNotOptimize(vsp::readServiceFileText(file));
    }
    st.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_ReadTextOf100000Slides)->Unit(benchmark::kMillisecond)->Iterations(3);

// The studio checks the whole service against the bounds at every change of it, on the UI
// thread: the largest services the bounds admit (100,000 slides of text in one item; 10,000
// items) must check in a few milliseconds.
void BM_CheckLimitsOf100000Slides(benchmark::State& st)
{
    const vsp::ServiceOrderDocument document = vsp::readServiceFileText(textOfLines(400'000));
    for (auto _ : st) {
        benchmark::DoNotOptimize(vsp::serviceLimitBreach(document));
    }
}
BENCHMARK(BM_CheckLimitsOf100000Slides)->Unit(benchmark::kMillisecond);

void BM_CheckLimitsOf10000Items(benchmark::State& st)
{
    vsp::ServiceOrderDocument document;
    for (int i = 0; i < 10'000; ++i) {
        document.items.push_back(vsp::ServiceTextItem{
            {.uniqueId = QStringLiteral("t%1").arg(i), .label = QStringLiteral("Reading %1").arg(i)},
            QStringLiteral("Welcome to evening prayer\nand the first reading")});
    }
    for (auto _ : st) {
        benchmark::DoNotOptimize(vsp::serviceLimitBreach(document));
    }
}
BENCHMARK(BM_CheckLimitsOf10000Items)->Unit(benchmark::kMillisecond);

} // namespace
