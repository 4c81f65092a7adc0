/*
 * Lists, audits and imports the hymns kept in the local cache table. Calls that touch the database
 * return futures and use the given database, or the application's own when none is given. Listing
 * and auditing treat rows one by one, so a bad row is logged and passed over while the rest go on,
 * and a failed query gives an empty result. Importing is strict instead: a refused file yields a
 * failed future and nothing is written. The parts meet in the id, since settleCustomHymnId shapes
 * what an import stores, and the audit later checks custom ids by a different setting than
 * catalogue ids.
 */
#include "hymns/HymnCacheCatalog.h"

#include "database/AppDatabase.h"
#include "hymns/Hymn.h"
#include "hymns/HymnPortionData.h"
#include "hymns/HymnValidation.h"
#include "model/DateTime.h"
#include "model/Logger.h"
#include "model/RecordLimits.h"

#include <QPromise>
#include <QRegularExpression>
#include <memory>

namespace vsp {
namespace {

const log::Logger& cacheCatalogLog()
{
    // A function-local static is created on first use, and C++ guarantees that this happens once
    // even when several threads arrive together.
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.hymns"));
    return logger;
}

AppDatabase& databaseOr(AppDatabase* database) { return database != nullptr ? *database : appDatabase(); }

// Besides control characters such as a line feed or tab, this catches U+2028 and U+2029, which
// also break lines. Testing single UTF-16 units is enough, because these categories have no
// characters outside the basic plane.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            return true;
        }
    }
    return false;
}

// Matches the text ".hymn" case-sensitively, so "Song.hymn" becomes "Song" while "Song.HYMN" stays
// as it is.
QString fileNameWithoutHymnSuffix(const QString& fileName)
{
    QString name = fileName;
    return name.remove(QStringLiteral(".hymn"));
}

} // namespace

// The returned future does not fail when the query does: the error is logged and the list is
// empty. Callers therefore cannot tell a failed read from a cache without custom hymns.
QFuture<QList<HymnMetadata>> loadAllCustomHymnsFromDatabase(AppDatabase* database)
{
    return databaseOr(database)
        .hymnsCache()
        .selectByIdLike(QStringLiteral("custom%"), QStringLiteral("%custom%"))
        .then([](QFuture<QList<HymnsCacheData>> rowsFuture) {
            // The continuation takes the future itself, not its value, so it also runs when the
            // query failed; result() then rethrows the error inside the try.
            QList<HymnMetadata> entries;
            QList<HymnsCacheData> rows;
            try {
                rows = rowsFuture.result();
            } catch (const std::exception& e) {
                cacheCatalogLog().warning(QStringLiteral("Failed to load custom hymns from database"),
                                   log::ErrorInfo::from(e));
                return entries;
            }
            for (const HymnsCacheData& row : rows) {
                // The row's id becomes the entry's id, and its title when the record has none.
                if (const std::optional<QString> breach =
                        textLimitBreach("a hymn id", row.id, kMaxServiceLineChars)) {
                    // The id is left out of this message because it is the very text found to be
                    // too long.
                    cacheCatalogLog().warning(QStringLiteral("Skipped a cached custom hymn: the hymn has ") +
                                              *breach);
                    continue;
                }
                // The try block sits inside the loop so that one undecodable record costs only its
                // own entry.
                try {
                    const Hymn hymn = Hymn::fromBytes(row.flatbufferBytes);
                    // A record from an earlier version or another program, beyond what the
                    // catalogue, the picker and a service can show.
                    if (const std::optional<QString> breach = hymnRecordLimitBreach(hymn)) {
                        cacheCatalogLog().warning(
                            QStringLiteral("Skipped cached custom hymn %1: the hymn has %2")
                                .arg(row.id, *breach));
                        continue;
                    }
                    const std::optional<Hymnal> hymnal = hymn.hymnal();
                    // Two cases collapse into one here: no hymnal at all, and a hymnal without an
                    // id. Both end as "custom" in the entry below.
                    const std::optional<QString> hymnalId = hymnal ? hymnal->id() : std::nullopt;
                    // The id comes from the row, not from the record, because an import may have
                    // stored the bytes under an adjusted id. Later lookups in the cache need the
                    // row's id.
                    entries.append(HymnMetadata{.id = row.id,
                                                .number = hymn.number().value_or(QString()),
                                                .hymnalId = hymnalId.value_or(QStringLiteral("custom")),
                                                .title = hymn.title().value_or(row.id),
                                                .isCustom = true});
                } catch (const std::exception& e) {
                    cacheCatalogLog().warning(QStringLiteral("Failed to decode cached custom hymn %1").arg(row.id),
                                       log::ErrorInfo::from(e));
                }
            }
            return entries;
        });
}

// Returns at once; the future delivers the ids of the rows that failed the check after the last
// queued deletion has ended. The database is captured by reference, so it must outlive that work.
QFuture<QSet<QString>> purgeInvalidCachedHymns(AppDatabase* database)
{
    AppDatabase& db = databaseOr(database);
    // QPromise can only be moved, but the finish step below is copied into a continuation. Shared
    // ownership lets the copies complete the same promise.
    auto promise = std::make_shared<QPromise<QSet<QString>>>();
    QFuture<QSet<QString>> result = promise->future();
    promise->start();
    // Restricts the audit to rows whose blob is shorter than the limit, so larger records are not
    // loaded for it. A row exactly at the limit is not selected.
    db.customSelect(
          QStringLiteral("SELECT id, flatbuffer_bytes FROM hymns_cache WHERE length(flatbuffer_bytes) < ?"),
          {SqlValue(std::int64_t{auditedHymnRowLimit})})
        .then([promise, &db](QFuture<QList<SqlRow>> rowsFuture) {
            QSet<QString> removed;
            QFuture<void> lastDelete;
            QList<SqlRow> rows;
            try {
                rows = rowsFuture.result();
            } catch (const std::exception& e) {
                // After a failed query the list stays empty, so the code below still completes the
                // promise, with an empty set. Returning here instead would leave callers waiting.
                cacheCatalogLog().warning(QStringLiteral("Failed to audit local hymn cache"),
                                   log::ErrorInfo::from(e));
            }
            for (qsizetype i = 0; i < rows.size(); ++i) {
                // A row the audit cannot read is skipped alone; the others are still checked.
                try {
                    const SqlRow& row = rows[i];
                    const QString id = row.text(QStringLiteral("id"));
                    const bool custom = isCustomHymnId(id);
                    // The flag is true for catalogue ids and false for custom ones, so the two
                    // kinds are validated under different settings.
                    if (!isValidHymnFlatBuffer(row.bytes(QStringLiteral("flatbuffer_bytes")), !custom)) {
                        // The connection runs its work in order, so the rows go one at a time.
                        lastDelete = deleteCachedHymn(id, &db);
                        removed.insert(id);
                    }
                } catch (const std::exception& e) {
                    cacheCatalogLog().warning(QStringLiteral("Skipped an unreadable hymn cache row in the audit"),
                                       log::ErrorInfo::from(e));
                }
            }
            // Captures the set by value, so it has to be defined after the loop; defined earlier,
            // it would report an empty set.
            const auto finish = [promise, removed] {
                if (!removed.isEmpty()) {
                    cacheCatalogLog().warning(
                        QStringLiteral(
                            "Auto-healed hymn cache by removing %1 corrupt or incomplete download(s)")
                            .arg(removed.size()));
                }
                promise->addResult(removed);
                promise->finish();
            };
            // Stays invalid when no row was queued for deletion, and a continuation cannot be
            // attached to an invalid future. That case finishes directly.
            if (lastDelete.isValid()) {
                // Waiting for the last deletion suffices because the work runs in order. Taking
                // the future as parameter makes this run even if that deletion failed, so the
                // promise is completed either way.
                lastDelete.then([finish](QFuture<void>) { finish(); });
            } else {
                finish();
            }
        });
    return result;
}

QFuture<QSet<QString>> getCachedHymnIds(AppDatabase* database)
{
    return databaseOr(database).hymnsCache().selectIds().then([](QFuture<QStringList> idsFuture) {
        try {
            const QStringList ids = idsFuture.result();
            return QSet<QString>(ids.begin(), ids.end());
        } catch (const std::exception& e) {
            // An empty set stands for a failed query as well as for an empty cache; the only trace
            // of the difference is this low-level log entry.
            cacheCatalogLog().log(log::Level::Fine, QStringLiteral("Failed to query cached hymn IDs"),
                           log::ErrorInfo::from(e));
            return QSet<QString>();
        }
    });
}

QFuture<void> deleteCustomHymnFromDatabase(const QString& id, AppDatabase* database)
{
    return deleteCachedHymn(id, &databaseOr(database));
}

// Prefers the record's own id, then the file name, then the current time. For a record without id
// and hymnal, "My Song.hymn" becomes "my song", then "my_song", and finally "custom_my_song".
QString settleCustomHymnId(const std::optional<QString>& recordId, const std::optional<QString>& hymnalId,
                           bool hasHymnal, const QString& fileName)
{
    // Trimming first means that an id made only of spaces counts as missing.
    QString id = recordId.value_or(QString()).trimmed();
    if (id.isEmpty()) {
        if (!fileName.isEmpty()) {
            static const QRegularExpression outsideIdAlphabet(QStringLiteral("[^a-z0-9_]"));
            // Lowercasing must come before the replacement, because capitals are outside the
            // allowed set: otherwise "My" would turn into "_y".
            id =
                fileNameWithoutHymnSuffix(fileName).toLower().replace(outsideIdAlphabet, QStringLiteral("_"));
        } else {
            id = QStringLiteral("custom_%1").arg(DateTime::now().millisecondsSinceEpoch());
        }
    }
    // A record that names another hymnal keeps its id without the prefix, which lets the import
    // recognise and refuse catalogue ids. An id that already starts with "custom_" does not get
    // the prefix twice.
    if (!id.startsWith(QLatin1String("custom_")) && (!hasHymnal || hymnalId == QStringLiteral("custom"))) {
        id.prepend(QStringLiteral("custom_"));
    }
    return id;
}

QFuture<HymnMetadata> importCustomHymnBytes(const QByteArray& bytes, const QString& fileName,
                                            AppDatabase* database)
{
    // Outside bytes: verified in full before any field is read, and nothing is written for a
    // file that fails.
    const std::optional<Hymn> hymn = Hymn::tryFromBytes(bytes);
    if (!hymn) {
        return QtFuture::makeExceptionalFuture<HymnMetadata>(std::make_exception_ptr(
            HymnImportError(QStringLiteral("%1 is not a readable hymn file")
                                .arg(fileName.isEmpty() ? QStringLiteral("The file") : fileName)
                                .toStdString())));
    }
    const QString shownName = fileName.isEmpty() ? QStringLiteral("The file") : fileName;
    // Hands back an already failed future instead of throwing, so callers meet refusals and
    // database errors in the same place.
    auto refused = [](const QString& message) {
        return QtFuture::makeExceptionalFuture<HymnMetadata>(
            std::make_exception_ptr(HymnImportError(message.toStdString())));
    };
    // Counted before the parts are listed; beyond a bound, the hymn could not be shown or added.
    if (const std::optional<QString> breach = hymnRecordLimitBreach(*hymn)) {
        return refused(QStringLiteral("%1 has %2").arg(shownName, *breach));
    }
    // A record without parts has nothing to show; the start-up audit would delete it again and
    // the sample hymn would stand in for it.
    const std::optional<QList<HymnPart>> parts = hymn->parts();
    if (!parts || parts->isEmpty()) {
        return refused(QStringLiteral("%1 holds no hymn parts").arg(shownName));
    }
    const std::optional<Hymnal> hymnal = hymn->hymnal();
    const std::optional<QString> hymnalId = hymnal ? hymnal->id() : std::nullopt;
    // Ids end up in log lines, file names and the database: a line break in one could forge a
    // log line.
    if (hasControlCharacter(hymn->id().value_or(QString())) ||
        hasControlCharacter(hymnalId.value_or(QString()))) {
        // The test looks at the raw id, before settleCustomHymnId trims it, so an id with a
        // trailing line break is refused too and not quietly repaired.
        return refused(QStringLiteral("%1 has a hymn id with control characters").arg(shownName));
    }
    const QString id = settleCustomHymnId(hymn->id(), hymnalId, hymnal.has_value(), fileName);
    // Only ids that name themselves custom count as custom hymns. Any other id is a catalogue
    // id, cached or not: a file stored under it would replace the download, or be served later
    // by the cache-first fetch as the real (maybe purchased) hymn.
    if (!id.contains(QLatin1String("custom"))) {
        // Reached, for example, by a record with id "12" in a hymnal "abc", since neither gets the
        // custom prefix.
        return refused(QStringLiteral("A downloaded hymn with id %1 already exists").arg(id));
    }
    // Built before the write, from the same settled id that the row gets. A record without a title
    // takes the file name without its ending, which is empty when no file name was given.
    const HymnMetadata entry{.id = id,
                             .number = hymn->number().value_or(QString()),
                             .hymnalId = hymnalId.value_or(QStringLiteral("custom")),
                             .title = hymn->title().value_or(fileNameWithoutHymnSuffix(fileName)),
                             .isCustom = true};
    const DateTime now = DateTime::now();
    // The lambda owns copies of what it needs, so it does not depend on this function's locals or
    // on the caller's bytes.
    return databaseOr(database).transaction([id, bytes, now, entry](DatabaseSession& session) {
        // Importing again under the same id replaces the earlier row. The bytes are stored
        // unchanged, so the id inside the record may differ from the row's id.
        session.hymnsCache().insertOrUpdate(
            HymnsCacheCompanion{.id = id, .flatbufferBytes = bytes, .cachedAt = now});
        return entry;
    });
}

} // namespace vsp
