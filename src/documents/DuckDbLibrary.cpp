/*
 * Finds DuckDB at run time and fills a table of function pointers from it. A list of candidate
 * paths is tried in order; the first library that opens and has every listed function is returned,
 * and the reason each other one failed is collected for the final exception. The handle of the
 * chosen library is not kept, so nothing can close it later.
 */
#include "documents/DuckDbLibrary.h"

#include <QCoreApplication>
#include <dlfcn.h>
#include <stdexcept>

namespace vsp {

QStringList DuckDbLibrary::defaultCandidates()
{
    // An unset variable and an empty one both read as an empty string, so an empty value does not
    // count as an override.
    const QString override = qEnvironmentVariable(environmentVariable);
    if (!override.isEmpty()) {
        return {override};
    }
    QStringList candidates;
    const QString configured = QStringLiteral(VSP_DUCKDB_LIBRARY_DIR);
    if (!configured.isEmpty()) {
        candidates << configured + QStringLiteral("/libduckdb.so");
    }
    // The executable's folder can only be asked for once the application object exists.
    if (QCoreApplication::instance() != nullptr) {
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/libduckdb.so");
    }
    // Without a slash in the name, dlopen searches the system's library paths instead of one
    // folder.
    candidates << QStringLiteral("libduckdb.so");
    return candidates;
}

namespace {

class MissingSymbol : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// F is deduced from the member passed in, so each pointer gets the signature declared in duckdb.h.
template <class F> void resolve(void* handle, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(handle, name));
    if (out == nullptr) {
        throw MissingSymbol(std::string("missing function ") + name);
    }
}

DuckDbLibrary resolveAll(void* handle, const QString& path)
{
    DuckDbLibrary lib;
    lib.path = path;
    resolve(handle, "duckdb_library_version", lib.libraryVersion);
    resolve(handle, "duckdb_open_ext", lib.openExt);
    resolve(handle, "duckdb_close", lib.close);
    resolve(handle, "duckdb_connect", lib.connect);
    resolve(handle, "duckdb_disconnect", lib.disconnect);
    resolve(handle, "duckdb_free", lib.free);
    resolve(handle, "duckdb_query", lib.query);
    resolve(handle, "duckdb_destroy_result", lib.destroyResult);
    resolve(handle, "duckdb_result_error", lib.resultError);
    resolve(handle, "duckdb_row_count", lib.rowCount);
    resolve(handle, "duckdb_value_int64", lib.valueInt64);
    resolve(handle, "duckdb_prepare", lib.prepare);
    resolve(handle, "duckdb_prepare_error", lib.prepareError);
    resolve(handle, "duckdb_destroy_prepare", lib.destroyPrepare);
    resolve(handle, "duckdb_clear_bindings", lib.clearBindings);
    resolve(handle, "duckdb_bind_varchar_length", lib.bindVarcharLength);
    resolve(handle, "duckdb_bind_null", lib.bindNull);
    resolve(handle, "duckdb_bind_int32", lib.bindInt32);
    resolve(handle, "duckdb_bind_timestamp_tz", lib.bindTimestampTz);
    resolve(handle, "duckdb_execute_prepared", lib.executePrepared);
    return lib;
}

} // namespace

DuckDbLibrary DuckDbLibrary::load(const QStringList& candidates)
{
    QStringList failures;
    for (const QString& candidate : candidates) {
        const QByteArray file = candidate.toLocal8Bit();
        // RTLD_NOW resolves the library's own undefined functions here, so a missing dependency
        // fails this candidate rather than a later call. RTLD_LOCAL keeps its symbols from being
        // used by libraries loaded afterwards.
        void* handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // dlerror reports the latest failure once and then forgets it, so it is read straight
            // after dlopen.
            const char* why = dlerror();
            failures << candidate + QStringLiteral(": ") +
                            QString::fromLocal8Bit(why != nullptr ? why : "not loadable");
            continue;
        }
        try {
            return resolveAll(handle, candidate);
        } catch (const MissingSymbol& e) {
            // A library without the functions we call is not DuckDB (or too old): let it go.
            dlclose(handle);
            failures << candidate + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
    // Each failed candidate leaves an entry, so an empty list here means that no candidates were
    // given.
    if (failures.isEmpty()) {
        throw std::runtime_error("DuckDB library not loaded: no place to look for it");
    }
    throw std::runtime_error("DuckDB library not loaded: " +
                             failures.join(QStringLiteral("; ")).toStdString());
}

} // namespace vsp
