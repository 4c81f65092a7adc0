// Usage reports over ten years of a large church: 100,000 usage events of 600 hymns in about
// 1,000 services. Target: every figure of the reporting pane for "all time" under 100 ms. The
// figures are computed from the usage list whichever store mirrors it, so the DuckDB and the
// JSON-lines set-ups share this figure; reading the JSON-lines file back at start is measured
// beside it.

#include "documents/AnalyticsEventsFile.h"
#include "documents/UsageReports.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

namespace {

using namespace vsp;

std::vector<HymnUsageEvent> tenYears(int count)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> hymn(0, 599);
    const DateTime now = DateTime::nowUtc();
    constexpr std::int64_t day = 86'400'000'000LL;
    std::vector<HymnUsageEvent> events;
    events.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int h = hymn(random);
        HymnUsageEvent event;
        event.hymnId = QStringLiteral("cs1908_%1").arg(h);
        event.title = QStringLiteral("Hymn %1").arg(h);
        event.hymnNumber = QString::number(h + 1);
        event.hymnalId = QStringLiteral("CNMR");
        event.ccliNumber = QString::number(100000 + h);
        event.serviceTitle = (i % 2) ? QStringLiteral("Morning Worship") : QStringLiteral("Evensong");
        // Ten years, about a hundred hymns a service day.
        event.timestamp = now.addMicroseconds(-std::int64_t(i / 100) * 3 * day);
        events.push_back(std::move(event));
    }
    return events;
}

const std::vector<HymnUsageEvent>& events()
{
    static const std::vector<HymnUsageEvent> all = tenYears(100'000);
    return all;
}

void BM_AllTimeReport(benchmark::State& state)
{
    const AnalyticsDateFilter filter = PresetDateFilter{.preset = AnalyticsDatePreset::allTime};
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeUsageReport(events(), filter, DateTime::nowUtc()));
    }
}
BENCHMARK(BM_AllTimeReport)->Unit(benchmark::kMillisecond);

void BM_AllTimeCsv(benchmark::State& state)
{
    const std::vector<HymnReportingRow> rows = reportingRows(events());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ccliCsv(rows));
    }
}
BENCHMARK(BM_AllTimeCsv)->Unit(benchmark::kMillisecond);

/// Writes `lines` as the usage file in `dir`; its path, or empty (and the run skipped) when it
/// cannot be written.
QString writeUsageFile(benchmark::State& state, const QTemporaryDir& dir, const QByteArray& lines)
{
    const QString path = dir.filePath(QStringLiteral("analytics_events.jsonl"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size()) {
        state.SkipWithError("cannot write the events file");
        return {};
    }
    return path;
}

void BM_ReadJsonLines(benchmark::State& state)
{
    QByteArray lines;
    for (const HymnUsageEvent& event : events()) {
        lines += QByteArray::fromStdString(toJson(event).dump()) + '\n';
    }
    QTemporaryDir dir;
    const QString path = writeUsageFile(state, dir, lines);
    if (path.isEmpty()) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(analytics_file::readEvents(path));
    }
}
BENCHMARK(BM_ReadJsonLines)->Unit(benchmark::kMillisecond)->Iterations(2);

// One damaged line of the usage file, as a crash or a foreign tool may leave it: a long run of
// opening braces with a whole record glued behind it, each brace a place where a record could
// start. Target: linear in the line's length (each quadrupling of the line at most about
// quadruples the time).
void BM_ReadLongDamagedLine(benchmark::State& state)
{
    const QByteArray damaged(state.range(0), '{');
    QTemporaryDir dir;
    const QString path =
        writeUsageFile(state, dir, damaged + QByteArray::fromStdString(toJson(events().front()).dump()) + '\n');
    if (path.isEmpty()) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(analytics_file::readEvents(path));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadLongDamagedLine)
    ->RangeMultiplier(4)
    ->Range(16 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
