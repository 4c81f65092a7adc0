#pragma once

// Hymn search over the catalogue: searchHymns ranks the entries matching a typed query by
// number, id and title, with a fuzzy fallback on the title; findHymnByNumber finds the one
// entry whose number is the typed number, tolerating leading zeros and a hymnal prefix.
// Pure functions; any thread.

#include "model/HymnMetadata.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace vsp {

/// The entries matching `query`, best first; ties by natural order of their numbers. A blank
/// query returns the entries unscored, in list order. With `allowedHymnIds`, only entries
/// whose id it holds take part.
QList<HymnMetadata> searchHymns(const QList<HymnMetadata>& hymns, const QString& query,
                                const std::optional<QSet<QString>>& allowedHymnIds = std::nullopt);

/// The score searchHymns ranks `hymn` by for `query` (0: no match). Number matches score 1800
/// to 3000, title matches add to them or score 1000 to 1600 alone, a fuzzy title match 100 and
/// up.
double hymnSearchScore(const HymnMetadata& hymn, const QString& query);

/// The entry numbered `query`: an exact match anywhere first, then one equal after leading
/// zeros are dropped, then one whose number carries a prefix ("CNMR 12", "S-7") before the
/// digits. None for a blank query or no match.
std::optional<HymnMetadata> findHymnByNumber(const QList<HymnMetadata>& hymns, const QString& query);

/// `text` trimmed, lower-cased and without leading zeros before a digit: "007" gives "7", "00"
/// gives "0", "0a" stays "0a".
QString normalizeHymnNumber(const QString& text);

} // namespace vsp
