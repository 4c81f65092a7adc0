// Reading service files at the limits: a text item of 1.2 million lines (300,000 slides) must be
// refused cheaply, before any item is built; the largest service the limits accept (100,000 text
// slides) is read beside it for comparison.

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

} // namespace
