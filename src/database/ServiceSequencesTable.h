#pragma once

#include "database/ServiceSequence.h"

#include <optional>

namespace SQLite {
class Database;
}

namespace vsp {

/// The statements of "service_sequences" on an open connection. Database thread only; reach
/// it through DatabaseSession inside AppDatabase::run or AppDatabase::transaction.
class ServiceSequencesTable {
public:
    static constexpr const char* name = "service_sequences";
    explicit ServiceSequencesTable(SQLite::Database& db)
        : db_(db)
    {
    }

    /// The row with that id, if any.
    std::optional<ServiceSequence> selectById(const QString& id);
    /// Checks the values (see checkInsert), then inserts; a duplicate id throws.
    void insert(const ServiceSequencesCompanion& values);
    /// Inserts, or updates the present fields of the row with the same id.
    void insertOrUpdate(const ServiceSequencesCompanion& values);

    /// Throws DatabaseError, before anything is written, when a title is outside 1 to 255
    /// UTF-16 code units or when an insert lacks id, title or settings_json.
    static void checkInsert(const ServiceSequencesCompanion& values);

private:
    SQLite::Database& db_;
};

} // namespace vsp
