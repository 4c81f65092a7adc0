/*
 * Keeps a DuckDB table of usage records through a C interface loaded at run time. Opening checks
 * the paths, loads the library, connects, creates the schema and prepares one insert statement,
 * which each later insert binds afresh and runs. Schema statements and clearing go through a
 * shared helper that turns a failed result into an exception. The library, database, connection
 * and statement depend on each other in that order, so they are released in reverse.
 */
#include "documents/AnalyticsDuckDbStore.h"

#include "model/RegularFile.h"

#include <QByteArray>
#include <stdexcept>
#include <string>

namespace vsp {

namespace {

// An existing table is left as it is, so a column added here does not reach databases created
// earlier. The primary key makes a second insert with the same id fail.
constexpr const char* createTable = R"sql(
CREATE TABLE IF NOT EXISTS hymn_usage_events (
    id VARCHAR PRIMARY KEY,
    hymn_id VARCHAR NOT NULL,
    title VARCHAR NOT NULL,
    hymn_number VARCHAR,
    hymnal_id VARCHAR NOT NULL,
    ccli_number VARCHAR,
    stakeholders VARCHAR,
    service_title VARCHAR NOT NULL,
    "timestamp" TIMESTAMP WITH TIME ZONE NOT NULL,
    activity_type VARCHAR DEFAULT 'projection',
    portion_count INTEGER DEFAULT 1
))sql";

constexpr const char* createTimestampIndex =
    R"sql(CREATE INDEX IF NOT EXISTS idx_usage_timestamp ON hymn_usage_events ("timestamp"))sql";

constexpr const char* createHymnIndex =
    R"sql(CREATE INDEX IF NOT EXISTS idx_usage_hymn ON hymn_usage_events (hymn_id))sql";

// Grouping covers the descriptive columns too, so a hymn whose details change is split: two uses
// without a ccli_number and one with it give two rows, counting 2 and 1.
constexpr const char* createReportingView = R"sql(
CREATE VIEW IF NOT EXISTS v_hymn_reporting AS
SELECT hymn_id, title, hymn_number, hymnal_id, ccli_number, stakeholders,
       count(*) AS times_presented,
       min("timestamp") AS first_used,
       max("timestamp") AS last_used,
       list(DISTINCT service_title) AS services
FROM hymn_usage_events
GROUP BY hymn_id, title, hymn_number, hymnal_id, ccli_number, stakeholders)sql";

// date_diff counts day boundaries crossed, not full 24-hour spans: from 23:00 to 01:00 the next
// morning is 1.
constexpr const char* createRotationView = R"sql(
CREATE VIEW IF NOT EXISTS v_song_rotation AS
SELECT hymn_id, title, hymnal_id,
       count(*) AS total_plays,
       max("timestamp") AS last_sung_at,
       date_diff('day', max("timestamp"), current_timestamp) AS days_since_last_sung
FROM hymn_usage_events
GROUP BY hymn_id, title, hymnal_id)sql";

constexpr const char* insertRow = R"sql(
INSERT INTO hymn_usage_events (id, hymn_id, title, hymn_number, hymnal_id, ccli_number, stakeholders,
                               service_title, "timestamp", activity_type, portion_count)
VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11))sql";

constexpr const char* deleteRows = "DELETE FROM hymn_usage_events";

// Returns a copy, so callers can release the DuckDB object that owns the text afterwards. Null and
// empty messages both give the fallback.
std::string messageOr(const char* message, const char* fallback)
{
    return message != nullptr && *message != '\0' ? std::string(message) : std::string(fallback);
}

} // namespace

std::unique_ptr<AnalyticsDuckDbStore> AnalyticsDuckDbStore::open(const QString& databasePath,
                                                                 const QStringList& libraryCandidates)
{
    // DuckDB writes the database and its log wherever their links lead; one that leads to a FIFO,
    // a device or a folder is refused before anything is opened.
    checkWritableFile(databasePath);
    checkWritableFile(databasePath + QStringLiteral(".wal"));
    // The store owns each handle from here on, so any throw below runs the destructor on whatever
    // was opened. Plain new is used because std::make_unique cannot reach the private constructor.
    std::unique_ptr<AnalyticsDuckDbStore> store(
        new AnalyticsDuckDbStore(DuckDbLibrary::load(libraryCandidates)));
    const DuckDbLibrary& lib = store->lib_;

    const QByteArray path = databasePath.toUtf8();
    char* openError = nullptr;
    if (lib.openExt(path.constData(), &store->database_, nullptr, &openError) != DuckDBSuccess) {
        // Copied before the free below, since the exception text still needs it.
        const std::string message = messageOr(openError, "cannot open the database");
        if (openError != nullptr) {
            lib.free(openError);
        }
        store->database_ = nullptr;
        throw std::runtime_error("DuckDB could not open " + databasePath.toStdString() + ": " + message);
    }
    if (lib.connect(store->database_, &store->connection_) != DuckDBSuccess) {
        store->connection_ = nullptr;
        throw std::runtime_error("DuckDB could not connect to " + databasePath.toStdString());
    }
    // The table must come first, as the indexes and views refer to it.
    store->execute(createTable);
    store->execute(createTimestampIndex);
    store->execute(createHymnIndex);
    store->execute(createReportingView);
    store->execute(createRotationView);
    if (lib.prepare(store->connection_, insertRow, &store->insert_) != DuckDBSuccess) {
        const std::string message = messageOr(lib.prepareError(store->insert_), "cannot prepare the insert");
        throw std::runtime_error("DuckDB: " + message);
    }
    return store;
}

AnalyticsDuckDbStore::~AnalyticsDuckDbStore()
{
    // The statement goes before its connection and the connection before its database. Null checks
    // cover a store that was only partly opened; lib_ is still alive because members are destroyed
    // after this body.
    if (insert_ != nullptr) {
        lib_.destroyPrepare(&insert_);
    }
    if (connection_ != nullptr) {
        lib_.disconnect(&connection_);
    }
    if (database_ != nullptr) {
        lib_.close(&database_);
    }
}

void AnalyticsDuckDbStore::execute(const char* sql)
{
    duckdb_result result;
    const duckdb_state state = lib_.query(connection_, sql, &result);
    std::string message;
    if (state != DuckDBSuccess) {
        message = messageOr(lib_.resultError(&result), "statement failed");
    }
    // A failed query's result must be destroyed too, and it owns the error text, which is why the
    // message is copied first.
    lib_.destroyResult(&result);
    if (state != DuckDBSuccess) {
        throw std::runtime_error("DuckDB: " + message);
    }
}

void AnalyticsDuckDbStore::insert(const HymnUsageEvent& event)
{
    // Drops values left by the previous row, including one whose binding stopped halfway.
    lib_.clearBindings(insert_);
    idx_t index = 0;
    bool bound = true;
    // The first failed bind short-circuits the later ones, so index stops advancing and the error
    // read below belongs to that bind. Calls must follow the order of $1 to $11.
    const auto bindText = [&](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        bound = bound && lib_.bindVarcharLength(insert_, ++index, utf8.constData(),
                                                static_cast<idx_t>(utf8.size())) == DuckDBSuccess;
    };
    const auto bindOptionalText = [&](const std::optional<QString>& text) {
        if (text) {
            bindText(*text);
        } else {
            // NULL still uses up a position: without a hymn number, $4 is NULL and hymnalId stays
            // at $5.
            bound = bound && lib_.bindNull(insert_, ++index) == DuckDBSuccess;
        }
    };
    bindText(event.id);
    bindText(event.hymnId);
    bindText(event.title);
    bindOptionalText(event.hymnNumber);
    bindText(event.hymnalId);
    bindOptionalText(event.ccliNumber);
    bindOptionalText(event.stakeholders);
    bindText(event.serviceTitle);
    bound = bound &&
            lib_.bindTimestampTz(insert_, ++index,
                                 duckdb_timestamp{event.timestamp.microsecondsSinceEpoch()}) == DuckDBSuccess;
    bindText(event.activityType);
    bound = bound && lib_.bindInt32(insert_, ++index, event.portionCount) == DuckDBSuccess;
    if (!bound) {
        throw std::runtime_error("DuckDB: " +
                                 messageOr(lib_.prepareError(insert_), "cannot bind the row's values"));
    }

    duckdb_result result;
    const duckdb_state state = lib_.executePrepared(insert_, &result);
    std::string message;
    if (state != DuckDBSuccess) {
        message = messageOr(lib_.resultError(&result), "insert failed");
    }
    lib_.destroyResult(&result);
    if (state != DuckDBSuccess) {
        throw std::runtime_error("DuckDB: " + message);
    }
}

void AnalyticsDuckDbStore::clear()
{
    // Only rows go; the table and the prepared insert remain usable for the next record.
    execute(deleteRows);
}

} // namespace vsp
