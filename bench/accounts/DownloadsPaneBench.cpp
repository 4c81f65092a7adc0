// The downloads pane over a 5,000-hymn catalogue: from one typed character of the search to the
// updated list laid out and painted (target: a 60 Hz frame, 16.7 ms, median).

#include "accounts/ui/AccountsUi.h"
#include "accounts/ui/DownloadsPane.h"
#include "studio/StudioState.h"
#include "support/TemporaryHome.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QListView>
#include <benchmark/benchmark.h>

using namespace vsp;
using namespace vsp::accounts_ui;

namespace {

void BM_TypeFilterToUpdatedList(benchmark::State& bench)
{
    static const char* const titles[] = {"Amazing Grace",     "Holy, Holy, Holy",
                                         "Be Thou My Vision", "Great Is Thy Faithfulness",
                                         "Abide with Me",     "Come Thou Fount"};
    std::vector<HymnMetadata> entries;
    QSet<QString> cached;
    for (int i = 1; i <= 5000; ++i) {
        entries.push_back({.id = QString::number(i),
                           .number = QString::number(i),
                           .hymnalId = QStringLiteral("tlm"),
                           .title = QString::fromUtf8(titles[i % 6]) + QStringLiteral(" %1").arg(i),
                           .isCustom = i % 97 == 0});
        if (i % 3 == 0) {
            cached.insert(QString::number(i));
        }
    }
    AccountState accounts;
    setAccountsUiServices(
        AccountsUiServices{.accounts = &accounts, .catalog = [] { return HymnCatalogRef{}; }});
    studioState().hymnCatalog.set(entries);
    studioState().cachedHymnIds.set(cached);
    {
        DownloadsPane pane;
        pane.resize(360, 900);
        pane.show();
        // The pane reads the cached ids back from the (empty) hymn cache when it opens; the
        // measured list keeps every third hymn cached.
        QDeadlineTimer settle(300);
        while (!settle.hasExpired()) {
            QApplication::processEvents();
        }
        studioState().cachedHymnIds.set(cached);
        QApplication::processEvents();
        const QStringList typed{QStringLiteral("g"),    QStringLiteral("gr"),    QStringLiteral("gra"),
                                QStringLiteral("grac"), QStringLiteral("grace"), QStringLiteral("")};
        int n = 0;
        for (auto _ : bench) {
            pane.setQuery(typed[n++ % typed.size()]);
            pane.list()->viewport()->repaint();
            QApplication::processEvents();
        }
    }
    studioState().hymnCatalog.set({});
    studioState().cachedHymnIds.set({});
    setAccountsUiServices(std::nullopt);
}

} // namespace

BENCHMARK(BM_TypeFilterToUpdatedList)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // The hymn cache the pane reads lives in a home of the run's own.
    const vsp::testing::TemporaryHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
