// Parsing JSON from outside: an 11 MB service file of many small objects, whole and with a part
// nested deeper than the limit at its end (which must be refused in well under half a second).

#include "model/JsonParse.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

/// About 11 MB: 80,000 text items of about 140 bytes each, then `tail` as the last item.
std::string manyItems(const std::string& tail)
{
    std::string text = R"({"version":1,"items":[)";
    for (int i = 0; i < 80'000; ++i) {
        text += R"({"type":"text","uniqueId":"text_)" + std::to_string(i) +
                R"(","label":"Reading","content":"In the beginning was the Word, and the Word was with God."},)";
    }
    return text + tail + "]}";
}

void BM_ParseManyObjects(benchmark::State& st)
{
    const std::string text = manyItems("{}");
    for (auto _ : st) {
        benchmark::DoNotOptimize(vsp::json::parse(text));
    }
    st.counters["MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_ParseManyObjects)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RefuseManyObjectsThenTooDeep(benchmark::State& st)
{
    const int depth = vsp::json::kMaxDepth + 1;
    const std::string text = manyItems(std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'));
    for (auto _ : st) {
        try {
            benchmark::DoNotOptimize(vsp::json::parse(text));
            st.SkipWithError("accepted a text nested deeper than the limit");
        } catch (const vsp::JsonTooDeepError&) {
        }
    }
    st.counters["MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_RefuseManyObjectsThenTooDeep)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
