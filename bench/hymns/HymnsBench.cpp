// Speed targets of the hymn area: compiling a service of about 400 slides under 1 ms, and a
// search over a 5,000-hymn catalogue under 2 ms per query.

#include "accounts/AccountState.h"
#include "hymns/SlideCompiler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace vsp {
namespace {

QString lyricLines(int count, int seed)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines.append(QStringLiteral("Line %1 of a hymn stanza sung by the people %2").arg(i + 1).arg(seed));
    }
    return lines.join(u'\n');
}

/// 40 hymns of a title and five parts (10 of them purchased and shown as two pages per part)
/// and 10 two-slide text items: about 400 slides.
std::vector<ServiceItem> sampleService(AccountState& accounts)
{
    std::vector<ServiceItem> items;
    QSet<QString> purchased;
    const QByteArray page(64 * 1024, 'p');
    for (int h = 0; h < 40; ++h) {
        const QString id = QString::number(100 + h);
        const bool pages = h % 4 == 0;
        if (pages) {
            purchased.insert(id);
        }
        ServiceHymnItem hymn{.uniqueId = QStringLiteral("hymn_%1_1").arg(id),
                             .label = QStringLiteral("Hymn %1").arg(id),
                             .metadata = {.id = id, .number = id, .hymnalId = QStringLiteral("cnmr"),
                                          .title = QStringLiteral("Hymn title %1").arg(id)},
                             .viewMode = pages ? QStringLiteral("images") : QStringLiteral("lyrics")};
        hymn.portions.push_back({.uniqueId = QStringLiteral("title_%1").arg(id), .label = QStringLiteral("Title Slide"),
                                 .content = QStringLiteral("%1 \u2022 Hymn title").arg(id), .isTitle = true});
        const char* labels[] = {"Verse 1", "Chorus", "Verse 2", "Chorus", "Verse 3"};
        for (int p = 0; p < 5; ++p) {
            PortionItem part{.uniqueId = QStringLiteral("part_%1_%2").arg(id).arg(p),
                             .label = QString::fromLatin1(labels[p]),
                             .content = lyricLines(p % 2 == 0 ? 8 : 4, h),
                             .embeddedBranding = false};
            if (pages) {
                part.assets = {page, page};
            }
            hymn.portions.push_back(std::move(part));
        }
        items.emplace_back(std::move(hymn));
    }
    for (int t = 0; t < 10; ++t) {
        items.emplace_back(ServiceTextItem{.uniqueId = QStringLiteral("text_%1").arg(t), .content = lyricLines(8, t)});
    }
    accounts.publishAccounts({{.id = QStringLiteral("cnm_1"), .token = QStringLiteral("t"), .purchasedIds = purchased}});
    return items;
}

void BM_CompileService400Slides(benchmark::State& state)
{
    AccountState accounts;
    const std::vector<ServiceItem> items = sampleService(accounts);
    const SlideStyle style;
    std::size_t slides = 0;
    for (auto _ : state) {
        auto result = compilePresentationSlides(items, style, {.accounts = &accounts});
        slides = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["slides"] = static_cast<double>(slides);
}
BENCHMARK(BM_CompileService400Slides)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vsp
