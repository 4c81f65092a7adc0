#pragma once

#include "database/ServiceItemRow.h"

#include <QList>

namespace SQLite {
class Database;
}

namespace vsp {

/// The statements of "service_items" on an open connection. Database thread only.
class ServiceItemsTable {
public:
    static constexpr const char* name = "service_items";
    explicit ServiceItemsTable(SQLite::Database& db)
        : db_(db)
    {
    }

    /// The rows of one sequence, by sort_order ascending.
    QList<ServiceItemRow> selectBySequenceId(const QString& sequenceId);
    /// An insert needs all five columns; the sequence must exist (foreign key).
    void insert(const ServiceItemsCompanion& values);
    void insertOrUpdate(const ServiceItemsCompanion& values);
    /// Deletes the rows of one sequence; returns how many went.
    int deleteBySequenceId(const QString& sequenceId);

private:
    SQLite::Database& db_;
};

} // namespace vsp
