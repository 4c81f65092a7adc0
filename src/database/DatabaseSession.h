#pragma once

#include "database/HymnsCacheTable.h"
#include "database/ServiceItemsTable.h"
#include "database/ServiceSequencesTable.h"
#include "database/SqlValue.h"

namespace SQLite {
class Database;
}

namespace vsp {

/// The open connection as the work of AppDatabase::run and AppDatabase::transaction sees it.
/// Lives on the database thread for one piece of work; never keep it.
class DatabaseSession {
public:
    explicit DatabaseSession(SQLite::Database& db)
        : db_(db)
    {
    }

    ServiceSequencesTable serviceSequences() { return ServiceSequencesTable(db_); }
    ServiceItemsTable serviceItems() { return ServiceItemsTable(db_); }
    HymnsCacheTable hymnsCache() { return HymnsCacheTable(db_); }

    /// A plain select with bound parameters. `sql` must be a constant of the program; outside
    /// values go into `params`, never into the text.
    QList<SqlRow> customSelect(const QString& sql, const QList<SqlValue>& params = {})
    {
        return sql::select(db_, sql, params);
    }

    SQLite::Database& connection() { return db_; }

private:
    SQLite::Database& db_;
};

} // namespace vsp
