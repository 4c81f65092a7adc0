/*
 * Gives the rest of the program asynchronous access to SQLite by turning each call into a closure
 * for the one database thread. The table handles capture copies of their arguments and build a
 * short-lived table object on that thread, where the real statement runs. The first submitted work
 * triggers the opener, which locates, checks, opens and migrates the file before that work sees
 * it. Separate calls are separate jobs without a shared transaction; work that must succeed or
 * fail as a whole goes through transaction().
 */
#include "database/AppDatabase.h"

#include "database/Schema.h"
#include "model/RegularFile.h"

#include <SQLiteCpp/Database.h>

namespace vsp {

namespace {

// Other processes (the sqlite3 tool, a second studio) may hold a lock for a moment.
constexpr int busyTimeoutMs = 5000;

// SQLite writes the database and its journals wherever their links lead; one that leads to a
// FIFO, a device or a folder is refused before anything is opened.
void checkDatabaseFiles(const QString& path)
{
    // For a path ending in "a.sqlite" this also covers "a.sqlite-journal", "a.sqlite-wal" and
    // "a.sqlite-shm".
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        checkWritableFile(path + QLatin1String(suffix));
    }
}

} // namespace

// The constructor only stores this closure; it runs later on the database thread, which is why it
// owns its folders.
AppDatabase::AppDatabase(DatabaseFolders folders)
    : connection_(std::make_unique<DatabaseConnection>([folders = std::move(folders)] {
        const QString path = locateDatabaseFile(folders);
        checkDatabaseFiles(path);
        auto db = std::make_unique<SQLite::Database>(path.toStdString(),
                                                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Set before migrating, so the migration's statements also wait up to 5000 ms for a lock
        // instead of failing at once.
        db->setBusyTimeout(busyTimeoutMs);
        // If this throws, the unique_ptr closes the database again and the next submitted work
        // starts over with a fresh opening.
        schema::migrate(*db);
        return db;
    }))
{
}

// Destroying connection_ waits for the queued work, so this can block the calling thread.
AppDatabase::~AppDatabase() = default;

QFuture<QList<SqlRow>> AppDatabase::customSelect(const QString& sql, const QList<SqlValue>& params)
{
    return run([sql, params](DatabaseSession& s) { return s.customSelect(sql, params); });
}

// A plain BEGIN is deferred: SQLite takes no lock until the first read or write. It fails inside
// an open transaction, so transactions cannot be nested.
void AppDatabase::begin(SQLite::Database& db) { db.exec("BEGIN"); }

// Called inside the try block of inTransaction(), so a failing commit is rolled back too and its
// error reaches the future.
void AppDatabase::commit(SQLite::Database& db) { db.exec("COMMIT"); }

// Runs while another exception is being handled; swallowing its own keeps the original error as
// the one rethrown.
void AppDatabase::rollback(SQLite::Database& db) noexcept
{
    try {
        db.exec("ROLLBACK");
    } catch (...) {
        // A failed statement may already have ended the transaction.
    }
}

AppDatabase& appDatabase()
{
    // Never destroyed: the connection ends with the process, like every other worker.
    static AppDatabase* const instance = new AppDatabase();
    return *instance;
}

// --- table handles -------------------------------------------------------------------------

QFuture<std::optional<ServiceSequence>> ServiceSequences::selectById(const QString& id)
{
    // The closure captures the id but not the handle, so a temporary handle may be gone before the
    // statement runs.
    return connection_->submit(
        [id](SQLite::Database& db) { return ServiceSequencesTable(db).selectById(id); });
}

QFuture<void> ServiceSequences::insert(const ServiceSequencesCompanion& values)
{
    return connection_->submit([values](SQLite::Database& db) { ServiceSequencesTable(db).insert(values); });
}

QFuture<void> ServiceSequences::insertOrUpdate(const ServiceSequencesCompanion& values)
{
    return connection_->submit(
        [values](SQLite::Database& db) { ServiceSequencesTable(db).insertOrUpdate(values); });
}

QFuture<QList<ServiceItemRow>> ServiceItems::selectBySequenceId(const QString& sequenceId)
{
    return connection_->submit(
        [sequenceId](SQLite::Database& db) { return ServiceItemsTable(db).selectBySequenceId(sequenceId); });
}

QFuture<void> ServiceItems::insert(const ServiceItemsCompanion& values)
{
    return connection_->submit([values](SQLite::Database& db) { ServiceItemsTable(db).insert(values); });
}

QFuture<void> ServiceItems::insertOrUpdate(const ServiceItemsCompanion& values)
{
    return connection_->submit(
        [values](SQLite::Database& db) { ServiceItemsTable(db).insertOrUpdate(values); });
}

// Deleting a sequence's items and inserting new ones through these handles makes several jobs, and
// other work can run between them. Use transaction() when readers must not see the gap.
QFuture<int> ServiceItems::deleteBySequenceId(const QString& sequenceId)
{
    return connection_->submit(
        [sequenceId](SQLite::Database& db) { return ServiceItemsTable(db).deleteBySequenceId(sequenceId); });
}

QFuture<std::optional<HymnsCacheData>> HymnsCache::selectById(const QString& id)
{
    return connection_->submit([id](SQLite::Database& db) { return HymnsCacheTable(db).selectById(id); });
}

QFuture<QList<HymnsCacheData>> HymnsCache::selectByIdLike(const QString& pattern, const QString& otherPattern)
{
    // Both patterns travel in one job, so the rows come from a single turn on the database thread.
    return connection_->submit([pattern, otherPattern](SQLite::Database& db) {
        return HymnsCacheTable(db).selectByIdLike(pattern, otherPattern);
    });
}

QFuture<QStringList> HymnsCache::selectIds()
{
    return connection_->submit([](SQLite::Database& db) { return HymnsCacheTable(db).selectIds(); });
}

QFuture<void> HymnsCache::insert(const HymnsCacheCompanion& values)
{
    return connection_->submit([values](SQLite::Database& db) { HymnsCacheTable(db).insert(values); });
}

QFuture<void> HymnsCache::insertOrUpdate(const HymnsCacheCompanion& values)
{
    return connection_->submit(
        [values](SQLite::Database& db) { HymnsCacheTable(db).insertOrUpdate(values); });
}

QFuture<int> HymnsCache::deleteById(const QString& id)
{
    return connection_->submit([id](SQLite::Database& db) { return HymnsCacheTable(db).deleteById(id); });
}

} // namespace vsp
