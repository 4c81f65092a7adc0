#pragma once

// The schema of the local database: its three tables in creation order, the version kept in
// the file ("PRAGMA user_version") and the migration run whenever a connection opens.

#include <array>
#include <string_view>

namespace SQLite {
class Database;
}

namespace vsp::schema {

inline constexpr int version = 2;

struct TableDefinition {
    std::string_view name;
    std::string_view createSql;
};

/// service_sequences, service_items, hymns_cache: the order in which they are created.
const std::array<TableDefinition, 3>& tables();

/// Turns on foreign keys, creates or upgrades the tables and records the version. Logs its
/// tolerated failures at FINE on "vsp.db"; throws when the database cannot be read at all.
/// Database thread.
void migrate(SQLite::Database& db);

} // namespace vsp::schema
