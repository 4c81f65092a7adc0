#pragma once

// A service of about the size a long Sunday order reaches, for the presentation benchmarks: hymns
// shown as lyrics, purchased hymns shown as sheet pages (two pictures per part), and text items.

#include "accounts/AccountState.h"
#include "model/ServiceItem.h"

#include <QSet>
#include <QStringList>
#include <vector>

namespace vsp::bench {

inline QString lyricLines(int count, int seed)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines.append(QStringLiteral("Line %1 of a hymn stanza sung by the people %2").arg(i + 1).arg(seed));
    }
    return lines.join(u'\n');
}

/// Encoded bytes standing for a typeset page; only their presence and size matter here.
inline QByteArray pagePicture() { return QByteArray(96 * 1024, 'p'); }

/// Exactly `slides` compiled slides with the closing one: hymns of a title and five parts (every
/// fourth hymn purchased, added to `purchased` and shown as two pages per part, the rest as
/// lyrics), a reading after every third hymn, and one-slide readings to make up the count.
inline std::vector<ServiceItem> liveServiceSample(int slides, QSet<QString>& purchased)
{
    std::vector<ServiceItem> items;
    const QByteArray page = pagePicture();
    auto reading = [&items](int n) {
        items.emplace_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("text_%1").arg(n), .label = QStringLiteral("Reading %1").arg(n)},
            lyricLines(4, n)});
    };
    int count = 1;
    for (int h = 0;; ++h) {
        const bool pages = h % 4 == 0;
        const int size = pages ? 11 : 9;
        if (count + size > slides) {
            break;
        }
        const QString id = QString::number(100 + h);
        if (pages) {
            purchased.insert(id);
        }
        ServiceHymnItem hymn{{.uniqueId = QStringLiteral("hymn_%1_1").arg(id),
                              .label = QStringLiteral("Hymn %1").arg(id),
                              .notes = QStringLiteral("Organ plays the last line as introduction.")}};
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
        for (int p = 0; p < 5; ++p) {
            PortionItem part{.uniqueId = QStringLiteral("part_%1_%2").arg(id).arg(p),
                             .label = QString::fromLatin1(labels[p]),
                             .content = lyricLines(p % 2 == 0 ? 8 : 4, h),
                             .embeddedBranding = true};
            if (pages) {
                part.assets = {page, page};
            }
            hymn.portions.push_back(std::move(part));
        }
        items.emplace_back(std::move(hymn));
        count += size;
        if (h % 3 == 2 && count < slides) {
            reading(h);
            ++count;
        }
    }
    for (int n = 1000; count < slides; ++n, ++count) {
        reading(n);
    }
    return items;
}

/// Makes the purchased hymns purchased for the process-wide account state.
inline void purchase(const QSet<QString>& ids)
{
    accountState().publishAccounts(
        {{.id = QStringLiteral("cnm_bench"), .token = QStringLiteral("t"), .purchasedIds = ids}});
}

} // namespace vsp::bench
