// "What's New" from the click to the notes on screen, with the notes served by a fake of the
// maker's service on 127.0.0.1 (on a thread of its own): a 10 KB hostile text ("*_" over and over) and a 15
// MiB bullet list. The dialog opens twice: first fetched (the cache is empty), then from the cache file.
// Reported: the longest turn of the UI thread's event loop meanwhile (target: 100 ms at most),
// measured as the longest gap between the ticks of a 0 ms timer, and the time until the notes
// are shown.

#include "design/AppDialog.h"
#include "diagnostics/ChangelogService.h"
#include "diagnostics/ui/ChangelogDialog.h"
#include "model/PreferenceStore.h"
#include "support/FakeHttpServer.h"
#include "support/FloodHttpServer.h"
#include "support/TemporaryHome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace vsp;

namespace {

QByteArray bodyOf(int kind)
{
    if (kind == 0) {
        return QByteArray("*_").repeated(5 * 1024);
    }
    if (kind == 2) {
        return "# Vesperline 2026.12\n\n- a [short](https://example.test) list\n- of **changes**\n";
    }
    QByteArray list = "# Vesperline 2026.12\n\n";
    while (list.size() < 15 * 1024 * 1024) {
        list += "- [a change](https://example.test/c) with **bold** and `code` words\n";
    }
    return list;
}

void BM_WhatsNew(benchmark::State& bench)
{
    const QByteArray body = bodyOf(static_cast<int>(bench.range(0)));
    // The fake service answers from a thread of its own: only the studio's work is measured.
    vsp::testing::FloodHttpServer server(body);
    net::HttpClient http(net::BaseUrls{
        .makerService = server.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}});
    MemoryPreferenceStore store;
    const QString cacheFile = QDir::tempPath() + QStringLiteral("/whats-new-bench/changelog.md");

    QWidget window;
    window.resize(1000, 800);
    window.show();
    qint64 longestTurnMs = 0;
    qint64 shownMs = 0;
    for (auto _ : bench) {
        QFile::remove(cacheFile);
        ChangelogService changelog(
            {.http = &http, .preferences = [&store] { return &store; }, .cacheFile = cacheFile});
        for (int open = 0; open < 2; ++open) {
            QElapsedTimer sinceTick;
            QTimer ticker;
            ticker.setInterval(0);
            QObject::connect(&ticker, &QTimer::timeout,
                             [&] { longestTurnMs = std::max(longestTurnMs, sinceTick.restart()); });
            QElapsedTimer clock;
            clock.start();
            sinceTick.start();
            ticker.start();
            design::AppDialog* dialog = diagnostics::showChangelogDialog(&window, {.changelog = &changelog});
            auto* view = dialog->findChild<diagnostics::ChangelogView*>(QStringLiteral("changelog_view"));
            vsp::testing::waitUntil([&] { return view->isVisible() && !view->isRendering(); }, 120'000);
            shownMs = std::max(shownMs, clock.elapsed());
            // A second of the shown notes: the layout goes on in the background meanwhile.
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 1000) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            ticker.stop();
            dialog->close();
            QApplication::processEvents();
        }
    }
    bench.counters["longest_turn_ms"] = double(longestTurnMs);
    bench.counters["shown_after_ms"] = double(shownMs);
}

} // namespace

// 0: the 10 KB hostile text; 1: the 15 MiB bullet list; 2: a short list, for comparison (what
// opening the dialog itself costs).
BENCHMARK(BM_WhatsNew)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const vsp::testing::TemporaryHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
