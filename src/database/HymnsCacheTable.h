#pragma once

#include "database/HymnsCacheData.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace SQLite {
class Database;
}

namespace vsp {

/// The statements of "hymns_cache" on an open connection. Database thread only.
class HymnsCacheTable {
public:
    static constexpr const char* name = "hymns_cache";
    explicit HymnsCacheTable(SQLite::Database& db)
        : db_(db)
    {
    }

    /// The row with that id (at most one), if any.
    std::optional<HymnsCacheData> selectById(const QString& id);
    /// Rows whose id matches either SQL LIKE pattern (ASCII case ignored), in the order the
    /// database returns them.
    QList<HymnsCacheData> selectByIdLike(const QString& pattern, const QString& otherPattern);
    /// The id column of every row.
    QStringList selectIds();
    /// An insert needs id and flatbuffer_bytes; cached_at defaults to now.
    void insert(const HymnsCacheCompanion& values);
    void insertOrUpdate(const HymnsCacheCompanion& values);
    /// Returns how many rows went (0 or 1).
    int deleteById(const QString& id);

private:
    SQLite::Database& db_;
};

} // namespace vsp
