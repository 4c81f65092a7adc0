#pragma once

// DuckDB's C API, loaded at run time with dlopen so that the studio starts (and keeps its usage
// records in the JSON-lines file) on machines without the library.

#include <QString>
#include <QStringList>
#include <duckdb.h>

namespace vsp {

class DuckDbLibrary {
public:
    /// "VSP_DUCKDB_LIBRARY": when set, the only library tried, so that it can also switch
    /// DuckDB off by pointing nowhere.
    static constexpr const char* environmentVariable = "VSP_DUCKDB_LIBRARY";

    /// Where to look, in order: the environment override alone when set; otherwise the folder
    /// the build was configured with, the folder of the executable, then the system's loader
    /// ("libduckdb.so").
    static QStringList defaultCandidates();

    /// Loads the first candidate that opens and has every function used here. The library is
    /// never unloaded: DuckDB keeps threads of its own. Throws std::runtime_error naming every
    /// candidate and why it failed. Any thread.
    static DuckDbLibrary load(const QStringList& candidates);

    /// The candidate that was loaded.
    QString path;

    decltype(&duckdb_library_version) libraryVersion = nullptr;
    decltype(&duckdb_open_ext) openExt = nullptr;
    decltype(&duckdb_close) close = nullptr;
    decltype(&duckdb_connect) connect = nullptr;
    decltype(&duckdb_disconnect) disconnect = nullptr;
    decltype(&duckdb_free) free = nullptr;
    decltype(&duckdb_query) query = nullptr;
    decltype(&duckdb_destroy_result) destroyResult = nullptr;
    decltype(&duckdb_result_error) resultError = nullptr;
    decltype(&duckdb_row_count) rowCount = nullptr;
    decltype(&duckdb_value_int64) valueInt64 = nullptr;
    decltype(&duckdb_prepare) prepare = nullptr;
    decltype(&duckdb_prepare_error) prepareError = nullptr;
    decltype(&duckdb_destroy_prepare) destroyPrepare = nullptr;
    decltype(&duckdb_clear_bindings) clearBindings = nullptr;
    decltype(&duckdb_bind_varchar_length) bindVarcharLength = nullptr;
    decltype(&duckdb_bind_null) bindNull = nullptr;
    decltype(&duckdb_bind_int32) bindInt32 = nullptr;
    decltype(&duckdb_bind_timestamp_tz) bindTimestampTz = nullptr;
    decltype(&duckdb_execute_prepared) executePrepared = nullptr;
};

} // namespace vsp
