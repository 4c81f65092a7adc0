#pragma once

// The catalogue side of the hymn cache ("hymns_cache" of the local database): the custom hymns
// kept there, the start-up audit that removes broken cached downloads, the set of cached ids,
// and the import and removal of custom ".hymn" files.
//
// Every operation goes through the database's background connection and returns at once; the
// futures finish off the UI thread, so continue with `future.then(context, ...)`. All but the
// import absorb their failures (logged on "vsp.hymns") and return what they have.

#include "model/HymnMetadata.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <stdexcept>

namespace vsp {

class AppDatabase;

/// Cache rows smaller than this are audited at start-up; larger ones are taken as sound.
inline constexpr qint64 auditedHymnRowLimit = 65536;

/// A ".hymn" file the import refuses: not a hymn record, or one that would replace a download.
class HymnImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The custom hymns of the cache (ids containing "custom", any letter case), in database
/// order. A row whose record cannot be read, or whose id or record passes a bound of
/// hymnRecordLimitBreach (a record of an earlier version or another program), is skipped with a
/// warning. `database`: appDatabase() when null.
QFuture<QList<HymnMetadata>> loadAllCustomHymnsFromDatabase(AppDatabase* database = nullptr);

/// Removes every audited row that no longer holds a usable record (downloads also need score
/// assets) and returns the removed ids.
QFuture<QSet<QString>> purgeInvalidCachedHymns(AppDatabase* database = nullptr);

/// The ids of every cached hymn; empty when the query fails.
QFuture<QSet<QString>> getCachedHymnIds(AppDatabase* database = nullptr);

/// Removes the hymn's cache row; a failure is logged, not passed on.
QFuture<void> deleteCustomHymnFromDatabase(const QString& id, AppDatabase* database = nullptr);

/// Stores a custom hymn file under the id it settles on and returns its catalogue entry.
/// The id is the record's own (trimmed); without one it comes from `fileName` ("My Song.hymn"
/// gives "my_song"), else "custom_<epoch ms>"; it gets the prefix "custom_" unless it has it
/// or the record names a hymnal other than "custom". Importing the same hymn again replaces
/// it. Fails with HymnImportError, before anything is written, when the bytes do not verify as
/// a hymn record, the record passes a bound ("<file> has a hymn title too long (…)", see
/// hymnRecordLimitBreach), has no parts, its id or hymnal id holds control characters, or the
/// settled id does not contain "custom" (a catalogue id, cached or not: a file never replaces
/// or becomes a downloaded hymn); fails with the database's error when the write fails.
/// UI thread.
QFuture<HymnMetadata> importCustomHymnBytes(const QByteArray& bytes, const QString& fileName,
                                            AppDatabase* database = nullptr);

/// The id an imported record settles on (see importCustomHymnBytes). Pure; any thread.
QString settleCustomHymnId(const std::optional<QString>& recordId, const std::optional<QString>& hymnalId,
                           bool hasHymnal, const QString& fileName);

} // namespace vsp
