#pragma once

// The local SQLite database "vesperline_rc4.sqlite": the autosaved service order
// ("service_sequences", "service_items") and the hymn cache ("hymns_cache").
//
// Every statement runs on the database's one background connection (DatabaseConnection);
// every operation here returns at once with a QFuture of a copied result. Continue on the UI
// thread with `future.then(context, [](Result r) { ... })` and handle failures with
// `.onFailed(context, ...)`: a failing statement or a refused value makes the future hold the
// exception (DatabaseError, SQLite::Exception), which result() rethrows.

#include "database/DatabaseConnection.h"
#include "database/DatabaseFolders.h"
#include "database/DatabaseSession.h"
#include "database/HymnsCacheData.h"
#include "database/ServiceItemRow.h"
#include "database/ServiceSequence.h"
#include "database/SqlValue.h"

#include <QFuture>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace vsp {

/// "service_sequences" through the background connection. A light handle; it must not outlive
/// its AppDatabase.
class ServiceSequences {
public:
    explicit ServiceSequences(DatabaseConnection& connection)
        : connection_(&connection)
    {
    }
    QFuture<std::optional<ServiceSequence>> selectById(const QString& id);
    QFuture<void> insert(const ServiceSequencesCompanion& values);
    QFuture<void> insertOrUpdate(const ServiceSequencesCompanion& values);

private:
    DatabaseConnection* connection_;
};

/// "service_items" through the background connection.
class ServiceItems {
public:
    explicit ServiceItems(DatabaseConnection& connection)
        : connection_(&connection)
    {
    }
    /// The rows of one sequence by sort_order ascending.
    QFuture<QList<ServiceItemRow>> selectBySequenceId(const QString& sequenceId);
    QFuture<void> insert(const ServiceItemsCompanion& values);
    QFuture<void> insertOrUpdate(const ServiceItemsCompanion& values);
    QFuture<int> deleteBySequenceId(const QString& sequenceId);

private:
    DatabaseConnection* connection_;
};

/// "hymns_cache" through the background connection.
class HymnsCache {
public:
    explicit HymnsCache(DatabaseConnection& connection)
        : connection_(&connection)
    {
    }
    QFuture<std::optional<HymnsCacheData>> selectById(const QString& id);
    /// Rows whose id matches either SQL LIKE pattern.
    QFuture<QList<HymnsCacheData>> selectByIdLike(const QString& pattern, const QString& otherPattern);
    QFuture<QStringList> selectIds();
    QFuture<void> insert(const HymnsCacheCompanion& values);
    QFuture<void> insertOrUpdate(const HymnsCacheCompanion& values);
    /// The number of rows deleted (0 or 1).
    QFuture<int> deleteById(const QString& id);

private:
    DatabaseConnection* connection_;
};

class AppDatabase {
public:
    static constexpr int schemaVersion = 2;

    /// Nothing is opened until the first statement; then the file is located in `folders`.
    explicit AppDatabase(DatabaseFolders folders = DatabaseFolders::standard());
    /// Runs the statements already submitted, then closes the connection.
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    ServiceSequences serviceSequences() { return ServiceSequences(*connection_); }
    ServiceItems serviceItems() { return ServiceItems(*connection_); }
    HymnsCache hymnsCache() { return HymnsCache(*connection_); }

    /// A plain select; `sql` is a constant of the program, outside values go into `params`.
    QFuture<QList<SqlRow>> customSelect(const QString& sql, const QList<SqlValue>& params = {});

    /// Runs `work(DatabaseSession&)` on the database thread and delivers its result. `work`
    /// must hold only copied values.
    template <class F> auto run(F work)
    {
        return connection_->submit([work = std::move(work)](SQLite::Database& db) mutable {
            DatabaseSession session(db);
            return work(session);
        });
    }

    /// Like run(), inside one transaction: either every write of `work` is stored or, when it
    /// throws, none is.
    template <class F> auto transaction(F work)
    {
        return connection_->submit([work = std::move(work)](SQLite::Database& db) mutable {
            DatabaseSession session(db);
            return inTransaction(db, [&] { return work(session); });
        });
    }

    /// The path of the database file as located by `folders` (logs its fallbacks).
    static QString locateFile(const DatabaseFolders& folders) { return locateDatabaseFile(folders); }

private:
    template <class G> static auto inTransaction(SQLite::Database& db, G body)
    {
        begin(db);
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                commit(db);
            } else {
                auto result = body();
                commit(db);
                return result;
            }
        } catch (...) {
            rollback(db);
            throw;
        }
    }
    static void begin(SQLite::Database& db);
    static void commit(SQLite::Database& db);
    static void rollback(SQLite::Database& db) noexcept;

    std::unique_ptr<DatabaseConnection> connection_;
};

/// The process-wide database over the standard folders, created on first use and kept until
/// the process ends. UI thread.
AppDatabase& appDatabase();

} // namespace vsp
