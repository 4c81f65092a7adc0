/*
 * Brings a database file to the current schema each time a connection opens. The version number in
 * the file decides between a first creation, an upgrade and no change, and all three paths end
 * with one more tolerant pass over the create statements. A single array of definitions feeds
 * every pass.
 */
#include "database/Schema.h"

#include "model/Logger.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <string>

namespace vsp::schema {

namespace {

// Date-time columns hold whole seconds since the epoch.
#define VSP_NOW_SECONDS "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))"

// service_sequences precedes service_items, which refers to it. IF NOT EXISTS makes each statement
// repeatable but leaves an existing table as it is, so a column added here does not appear in
// files that already have the table.
constexpr std::array<TableDefinition, 3> definitions{{
    {"service_sequences", "CREATE TABLE IF NOT EXISTS \"service_sequences\" ("
                          "\"id\" TEXT NOT NULL, "
                          "\"title\" TEXT NOT NULL, "
                          "\"settings_json\" TEXT NOT NULL, "
                          "\"created_at\" INTEGER NOT NULL DEFAULT " VSP_NOW_SECONDS ", "
                          "\"last_modified_at\" INTEGER NOT NULL DEFAULT " VSP_NOW_SECONDS ", "
                          "PRIMARY KEY (\"id\"))"},
    {"service_items", "CREATE TABLE IF NOT EXISTS \"service_items\" ("
                      "\"id\" TEXT NOT NULL, "
                      "\"sequence_id\" TEXT NOT NULL REFERENCES service_sequences (id), "
                      "\"item_type\" TEXT NOT NULL, "
                      "\"sort_order\" INTEGER NOT NULL, "
                      "\"metadata_json\" TEXT NOT NULL, "
                      "PRIMARY KEY (\"id\"))"},
    {"hymns_cache", "CREATE TABLE IF NOT EXISTS \"hymns_cache\" ("
                    "\"id\" TEXT NOT NULL, "
                    "\"flatbuffer_bytes\" BLOB NOT NULL, "
                    "\"cached_at\" INTEGER NOT NULL DEFAULT " VSP_NOW_SECONDS ", "
                    "PRIMARY KEY (\"id\"))"},
}};

#undef VSP_NOW_SECONDS

// Each table has its own try block, so one failure is logged and the remaining tables are still
// attempted.
void createTables(SQLite::Database& db, const char* when)
{
    const log::Logger logger = log::Logger::get(QStringLiteral("vsp.db"));
    for (const TableDefinition& table : definitions) {
        try {
            db.exec(std::string(table.createSql));
        } catch (const std::exception& e) {
            logger.log(log::Level::Fine,
                       QStringLiteral("Table ") + QString::fromLatin1(table.name.data(), table.name.size()) +
                           QLatin1String(when),
                       log::ErrorInfo::from(e));
        }
    }
}

void recordVersion(SQLite::Database& db) { db.exec("PRAGMA user_version = " + std::to_string(version)); }

} // namespace

const std::array<TableDefinition, 3>& tables() { return definitions; }

void migrate(SQLite::Database& db)
{
    // Foreign keys are off by default in SQLite and cannot change inside a transaction.
    db.exec("PRAGMA foreign_keys = ON");
    // A new file reports 0, which is why the schema version itself must never be 0.
    const int recorded = db.execAndGet("PRAGMA user_version").getInt();
    if (recorded == 0) {
        // The transaction rolls back on destruction unless committed. If a create statement
        // throws, the file keeps version 0 and the next open starts afresh.
        SQLite::Transaction transaction(db);
        for (const TableDefinition& table : definitions) {
            db.exec(std::string(table.createSql));
        }
        recordVersion(db);
        transaction.commit();
    } else if (recorded != version) {
        // Any recorded number other than 0 and the current version comes here; a file at 1 is
        // recorded as 2 afterwards.
        SQLite::Transaction transaction(db);
        createTables(db, " already exists during upgrade");
        recordVersion(db);
        transaction.commit();
    }
    // This also restores a table missing from a file whose version is already current.
    createTables(db, " already exists on beforeOpen");
}

} // namespace vsp::schema
