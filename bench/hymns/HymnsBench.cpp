// Speed targets of the hymn area: compiling a service of about 400 slides under 1 ms (and one of
// 100,000 slides, as a worker thread compiles a service that was read, measured), and a
// search over a 5,000-hymn catalogue under 2 ms per query, and turning a record of 20,000 parts
// into its portions in well under a second (the part lookups grow linearly).

#include "accounts/AccountState.h"
#include "hymns/HymnObjectBuilder.h"
#include "hymns/HymnPortionData.h"
#include "hymns/HymnSearch.h"
#include "hymns/SlideCompiler.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace vsp {
namespace {

// The lines are joined without a trailing newline, so `count` is exactly the number of lines in
// the text. `seed` ends each line, which keeps the texts of different hymns apart.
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
    // 64 KiB of one letter gives a page the bulk of a picture without being an image, so nothing
    // could decode it.
    const QByteArray page(64 * 1024, 'p');
    for (int h = 0; h < 40; ++h) {
        const QString id = QString::number(100 + h);
        // Hymns 100, 104 and so on up to 136 are the page hymns. The flag drives three things that
        // belong together: the purchase, the "images" view mode and the two assets of each part.
        const bool pages = h % 4 == 0;
        if (pages) {
            purchased.insert(id);
        }
        ServiceHymnItem hymn{
            {.uniqueId = QStringLiteral("hymn_%1_1").arg(id), .label = QStringLiteral("Hymn %1").arg(id)}};
        hymn.metadata = {.id = id,
                         .number = id,
                         .hymnalId = QStringLiteral("cnmr"),
                         .title = QStringLiteral("Hymn title %1").arg(id)};
        hymn.viewMode = pages ? QStringLiteral("images") : QStringLiteral("lyrics");
        hymn.portions.push_back({.uniqueId = QStringLiteral("title_%1").arg(id),
                                 .label = QStringLiteral("Title Slide"),
                                 .content = QStringLiteral("%1 \u2022 Hymn title").arg(id),
                                 .isTitle = true});
        const char* labels[] = {"Verse 1", "Chorus", "Verse 2", "Chorus", "Verse 3"};
        // The bound must match the five labels. "Chorus" occurs twice, so the unique id carries
        // the index `p` and not the label. Verses get 8 lines and choruses 4: at four lines a
        // slide a lyrics hymn makes 1 + 3 * 2 + 2 = 9 slides and a page hymn 1 + 5 * 2 = 11, so
        // with the texts the service has 30 * 9 + 10 * 11 + 10 * 2 = 400.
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
        items.emplace_back(ServiceTextItem{{.uniqueId = QStringLiteral("text_%1").arg(t)}, lyricLines(8, t)});
    }
    // Published after the hymn loop because the set of purchases is complete only then. The caller
    // has to compile with this same `accounts`, since the returned items do not carry the
    // purchases.
    accounts.publishAccounts(
        {{.id = QStringLiteral("cnm_1"), .token = QStringLiteral("t"), .purchasedIds = purchased}});
    return items;
}

void BM_CompileService400Slides(benchmark::State& state)
{
    AccountState accounts;
    const std::vector<ServiceItem> items = sampleService(accounts);
    const SlideStyle style;
    std::size_t slides = 0;
    for (auto _ : state) {
        // The result lives inside the loop, so freeing the slides is part of the measured time.
        auto result = compilePresentationSlides(items, style, {.accounts = &accounts});
        slides = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["slides"] = static_cast<double>(slides);
}
BENCHMARK(BM_CompileService400Slides)->Unit(benchmark::kMicrosecond);

/// The services at the slide bound: one text of 400,000 lines, and 10,000 texts of 40 lines
/// (100,000 slides each). They are compiled on a worker thread when a service is read; this is
/// how long the window waits for them.
void BM_CompileAtTheSlideBound(benchmark::State& state)
{
    std::vector<ServiceItem> items;
    // The argument picks a shape and is not used as a count: 1 gives the single long text, any
    // other value the 10,000 short ones. At four lines a slide both reach the same total, 400,000
    // / 4 and 10,000 * 40 / 4.
    if (state.range(0) == 1) {
        items.emplace_back(ServiceTextItem{{.uniqueId = QStringLiteral("psalm")}, lyricLines(400'000, 1)});
    } else {
        const QString text = lyricLines(40, 1);
        for (int i = 0; i < 10'000; ++i) {
            items.emplace_back(ServiceTextItem{{.uniqueId = QStringLiteral("text_%1").arg(i)}, text});
        }
    }
    const SlideStyle style;
    std::size_t slides = 0;
    for (auto _ : state) {
        auto result =
            compilePresentationSlides(items, style, {.purchasedIds = QSet<QString>(), .withoutSpan = true});
        slides = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["slides"] = static_cast<double>(slides);
}
BENCHMARK(BM_CompileAtTheSlideBound)->Arg(1)->Arg(10'000)->ArgName("items")->Unit(benchmark::kMillisecond);

/// 5,000 entries with numbers 1 to 5000 (every tenth with a letter or a prefix) and titles of
/// three to five words.
QList<HymnMetadata> sampleCatalog()
{
    const char* words[] = {"Amazing", "Grace", "Holy",      "Faithful", "Morning",  "Light", "Shepherd",
                           "King",    "Glory", "Praise",    "River",    "Mountain", "Mercy", "Savior",
                           "Eternal", "Peace", "Wonderful", "Cross",    "Rock",     "Ages",  "Abide",
                           "With",    "Me",    "Great",     "Thy"};
    const int wordCount = static_cast<int>(std::size(words));
    QList<HymnMetadata> hymns;
    for (int i = 1; i <= 5000; ++i) {
        QStringList title;
        for (int w = 0; w < 3 + i % 3; ++w) {
            // Arithmetic instead of random numbers gives the same catalogue on every run. For i =
            // 1 the indices are 7, 21, 35 % 25 = 10 and 49 % 25 = 24: "King With River Thy".
            // Indices depend on i modulo 25 and the length on i modulo 3, so titles repeat every
            // 75 hymns and a title query can match many entries.
            title.append(QString::fromLatin1(words[(i * 7 + w * 13 + w * i) % wordCount]));
        }
        QString number = QString::number(i);
        // Hymn 3 becomes "3a" and hymn 7 "S-7"; numbers with other last digits stay plain.
        if (i % 10 == 3) {
            number += u'a';
        } else if (i % 10 == 7) {
            number.prepend(QStringLiteral("S-"));
        }
        hymns.append({.id = QStringLiteral("hymn_%1").arg(i),
                      .number = number,
                      .hymnalId = QStringLiteral("cnmr"),
                      .title = title.join(u' ')});
    }
    return hymns;
}

// The catalogue is built once, outside the timed loop. The `matches` counter shows how much each
// query found, which helps when comparing their times.
void BM_SearchCatalog5000(benchmark::State& state, const char* query)
{
    const QList<HymnMetadata> hymns = sampleCatalog();
    const QString q = QString::fromUtf8(query);
    std::size_t matches = 0;
    for (auto _ : state) {
        QList<HymnMetadata> result = searchHymns(hymns, q);
        matches = static_cast<std::size_t>(result.size());
        benchmark::DoNotOptimize(result);
    }
    state.counters["matches"] = static_cast<double>(matches);
}
// The second macro argument only names the case in the report; the third is the query.
BENCHMARK_CAPTURE(BM_SearchCatalog5000, number, "205")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchCatalog5000, title, "amazing grace")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchCatalog5000, word, "grace")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchCatalog5000, tokens, "holy faithful")->Unit(benchmark::kMicrosecond);
// No word of the catalogue contains "agc" as it stands, though its letters occur in that order
// across "Amazing Grace".
BENCHMARK_CAPTURE(BM_SearchCatalog5000, fuzzy, "agc")->Unit(benchmark::kMicrosecond);

void BM_FindHymnByNumber5000(benchmark::State& state)
{
    const QList<HymnMetadata> hymns = sampleCatalog();
    for (auto _ : state) {
        // 4997 ends in 7, so the catalogue holds it as "S-4997", close to the end of the list.
        benchmark::DoNotOptimize(findHymnByNumber(hymns, QStringLiteral("4997")));
    }
}
BENCHMARK(BM_FindHymnByNumber5000)->Unit(benchmark::kMicrosecond);

void BM_PortionsOfAHymnWith20000Parts(benchmark::State& state)
{
    QList<HymnPartObjectBuilder> parts;
    for (int i = 0; i < 20'000; ++i) {
        // All parts share one type, so only their labels and contents tell them apart.
        parts.append(HymnPartObjectBuilder{.type = HymnPartype::Verse1,
                                           .label = QStringLiteral("Verse %1").arg(i + 1),
                                           .content = QStringLiteral("Line %1").arg(i)});
    }
    // The record is serialised once up front, so the loop measures only the way from bytes to
    // portions.
    const QByteArray record = HymnObjectBuilder{.id = QStringLiteral("custom_long"),
                                                .title = QStringLiteral("Long"),
                                                .parts = parts}
                                  .toBytes();
    const HymnMetadata metadata{.id = QStringLiteral("custom_long"), .title = QStringLiteral("Long")};
    for (auto _ : state) {
        benchmark::DoNotOptimize(hymnPortionDataFromRecord(metadata, record));
    }
}
BENCHMARK(BM_PortionsOfAHymnWith20000Parts)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vsp
