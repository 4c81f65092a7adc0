#pragma once

// The DuckDB mirror of the usage records: "analytics.duckdb" with the table
// "hymn_usage_events", its two indexes and two reporting views for outside tools. The program
// writes and clears it but never reads it back.
//
// Belongs to one thread, the usage service's connection worker: created, used and destroyed
// there. Every failure throws std::runtime_error with DuckDB's message.

#include "documents/DuckDbLibrary.h"
#include "documents/HymnUsageEvent.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace vsp {

class AnalyticsDuckDbStore {
public:
    /// Loads the library from `libraryCandidates`, opens (or creates) the database file,
    /// connects, and creates the table, indexes and views that are missing. Handles opened
    /// before a failure are closed again.
    static std::unique_ptr<AnalyticsDuckDbStore> open(const QString& databasePath,
                                                      const QStringList& libraryCandidates);

    ~AnalyticsDuckDbStore();
    AnalyticsDuckDbStore(const AnalyticsDuckDbStore&) = delete;
    AnalyticsDuckDbStore& operator=(const AnalyticsDuckDbStore&) = delete;

    /// One row naming all eleven columns; every value is a bound parameter.
    void insert(const HymnUsageEvent& event);
    /// Deletes every row of "hymn_usage_events".
    void clear();

    std::uintptr_t databaseHandle() const { return reinterpret_cast<std::uintptr_t>(database_); }
    std::uintptr_t connectionHandle() const { return reinterpret_cast<std::uintptr_t>(connection_); }

private:
    explicit AnalyticsDuckDbStore(DuckDbLibrary lib)
        : lib_(std::move(lib))
    {
    }
    void execute(const char* sql);

    DuckDbLibrary lib_;
    duckdb_database database_ = nullptr;
    duckdb_connection connection_ = nullptr;
    duckdb_prepared_statement insert_ = nullptr;
};

} // namespace vsp
