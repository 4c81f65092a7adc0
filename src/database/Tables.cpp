// The statements of the three tables. Table and column names are constants of this file;
// every value reaches SQLite as a bound parameter.

#include "database/DatabaseError.h"
#include "database/HymnsCacheTable.h"
#include "database/ServiceItemsTable.h"
#include "database/ServiceSequencesTable.h"
#include "database/SqlValue.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace vsp {

namespace {

// QString counts UTF-16 units, so a character outside the basic plane, such as most emoji, takes
// two. The message in checkTitle spells the limit out and must change with it.
constexpr qsizetype maxTitleLength = 255;

// 1,500,000 microseconds give 1 and -1,500,000 give -2. Plain division would truncate towards zero
// and give -1, a moment later than the original.
std::int64_t seconds(const DateTime& t)
{
    const std::int64_t micros = t.microsecondsSinceEpoch();
    // Whole seconds, rounding towards the past also before 1970.
    return micros >= 0 ? micros / 1'000'000 : -((-micros + 999'999) / 1'000'000);
}

// The fraction dropped by seconds does not come back: a time saved at 1.5 seconds is read as 1.
DateTime fromSeconds(std::int64_t s) { return DateTime::fromMicrosecondsSinceEpoch(s * 1'000'000, false); }

// SQLite would silently turn NULL into 0 or an empty text, so NULL is refused here even though the
// schema declares these columns NOT NULL.
SQLite::Column requiredColumn(SQLite::Statement& statement, const char* name)
{
    SQLite::Column column = statement.getColumn(name);
    if (column.isNull()) {
        throw DatabaseError(std::string("Column ") + name + " is null");
    }
    return column;
}

QString textColumn(SQLite::Statement& statement, const char* name)
{
    const SQLite::Column c = requiredColumn(statement, name);
    // As in sql::column, the text must be fetched before its length.
    const char* text = c.getText();
    return QString::fromUtf8(text, c.getBytes());
}

QByteArray bytesColumn(SQLite::Statement& statement, const char* name)
{
    const SQLite::Column c = requiredColumn(statement, name);
    const void* blob = c.getBlob();
    return QByteArray(static_cast<const char*>(blob), c.getBytes());
}

std::int64_t integerColumn(SQLite::Statement& statement, const char* name)
{
    return requiredColumn(statement, name).getInt64();
}

// Names the table and column in the exception, ahead of the NOT NULL error SQLite would raise.
void requirePresent(bool present, const char* table, const char* column)
{
    if (!present) {
        throw DatabaseError(std::string("An insert into ") + table + " needs a value for " + column);
    }
}

// An absent value leaves its column out of the statement altogether, which lets the column default
// or the stored value stand. A present but empty string is still written.
template <class T>
void addIfPresent(QList<sql::ColumnValue>& out, const char* column, const std::optional<T>& value)
{
    if (value) {
        // DateTime is not one of the SqlValue types, so the choice must be made at compile time;
        // the other branch would not compile for it.
        if constexpr (std::is_same_v<T, DateTime>) {
            out.append({column, SqlValue(seconds(*value))});
        } else {
            out.append({column, SqlValue(*value)});
        }
    }
}

// An absent title passes here, and checkInsert reports it as missing afterwards.
void checkTitle(const std::optional<QString>& title)
{
    if (!title) {
        return;
    }
    if (title->size() < 1) {
        throw DatabaseError("Must at least be 1 characters long.");
    }
    if (title->size() > maxTitleLength) {
        throw DatabaseError("Must at most be 255 characters long.");
    }
}

// The statement must hold exactly one placeholder. The result is the number of rows deleted, 0
// when none matched.
int deleteWhere(SQLite::Database& db, const char* sql, const QString& value)
{
    SQLite::Statement statement(db, sql);
    sql::bind(statement, 1, value);
    return statement.exec();
}

// The statement must already stand on a row. Columns are looked up by name, so their order in
// SELECT * does not matter, and the texts are copied, so the record outlives the statement.
ServiceSequence readSequence(SQLite::Statement& s)
{
    return ServiceSequence{
        .id = textColumn(s, "id"),
        .title = textColumn(s, "title"),
        .settingsJson = textColumn(s, "settings_json"),
        .createdAt = fromSeconds(integerColumn(s, "created_at")),
        .lastModifiedAt = fromSeconds(integerColumn(s, "last_modified_at")),
    };
}

ServiceItemRow readItem(SQLite::Statement& s)
{
    return ServiceItemRow{
        .id = textColumn(s, "id"),
        .sequenceId = textColumn(s, "sequence_id"),
        .itemType = textColumn(s, "item_type"),
        .sortOrder = integerColumn(s, "sort_order"),
        .metadataJson = textColumn(s, "metadata_json"),
    };
}

// The blob is copied unchanged; nothing here looks inside it.
HymnsCacheData readHymn(SQLite::Statement& s)
{
    return HymnsCacheData{
        .id = textColumn(s, "id"),
        .flatbufferBytes = bytesColumn(s, "flatbuffer_bytes"),
        .cachedAt = fromSeconds(integerColumn(s, "cached_at")),
    };
}

// --- service_sequences -------------------------------------------------------------------

QList<sql::ColumnValue> columns(const ServiceSequencesCompanion& v)
{
    // These names must match the columns in the schema, and a field added to the companion is
    // written only once it is listed here too.
    QList<sql::ColumnValue> out;
    addIfPresent(out, "id", v.id);
    addIfPresent(out, "title", v.title);
    addIfPresent(out, "settings_json", v.settingsJson);
    addIfPresent(out, "created_at", v.createdAt);
    addIfPresent(out, "last_modified_at", v.lastModifiedAt);
    // The schema does not declare this column; SQLite supplies it for ordinary tables.
    addIfPresent(out, "rowid", v.rowid);
    return out;
}

QList<sql::ColumnValue> columns(const ServiceItemsCompanion& v)
{
    QList<sql::ColumnValue> out;
    addIfPresent(out, "id", v.id);
    addIfPresent(out, "sequence_id", v.sequenceId);
    addIfPresent(out, "item_type", v.itemType);
    addIfPresent(out, "sort_order", v.sortOrder);
    addIfPresent(out, "metadata_json", v.metadataJson);
    addIfPresent(out, "rowid", v.rowid);
    return out;
}

QList<sql::ColumnValue> columns(const HymnsCacheCompanion& v)
{
    QList<sql::ColumnValue> out;
    addIfPresent(out, "id", v.id);
    addIfPresent(out, "flatbuffer_bytes", v.flatbufferBytes);
    addIfPresent(out, "cached_at", v.cachedAt);
    addIfPresent(out, "rowid", v.rowid);
    return out;
}

// All five columns are NOT NULL without a default. Whether the sequence exists is left to the
// foreign key at the time of writing.
void checkInsert(const ServiceItemsCompanion& v)
{
    requirePresent(v.id.has_value(), ServiceItemsTable::name, "id");
    requirePresent(v.sequenceId.has_value(), ServiceItemsTable::name, "sequence_id");
    requirePresent(v.itemType.has_value(), ServiceItemsTable::name, "item_type");
    requirePresent(v.sortOrder.has_value(), ServiceItemsTable::name, "sort_order");
    requirePresent(v.metadataJson.has_value(), ServiceItemsTable::name, "metadata_json");
}

// cached_at is not demanded because its column has a default.
void checkInsert(const HymnsCacheCompanion& v)
{
    requirePresent(v.id.has_value(), HymnsCacheTable::name, "id");
    requirePresent(v.flatbufferBytes.has_value(), HymnsCacheTable::name, "flatbuffer_bytes");
}

} // namespace

void ServiceSequencesTable::checkInsert(const ServiceSequencesCompanion& v)
{
    // Length comes before presence: an empty title with no id is reported as a title that is too
    // short.
    checkTitle(v.title);
    requirePresent(v.id.has_value(), name, "id");
    requirePresent(v.title.has_value(), name, "title");
    requirePresent(v.settingsJson.has_value(), name, "settings_json");
}

std::optional<ServiceSequence> ServiceSequencesTable::selectById(const QString& id)
{
    SQLite::Statement s(db_, "SELECT * FROM service_sequences WHERE id = ? LIMIT 1");
    sql::bind(s, 1, id);
    // No step means no such row, which is an ordinary result and not an error.
    if (!s.executeStep()) {
        return std::nullopt;
    }
    return readSequence(s);
}

void ServiceSequencesTable::insert(const ServiceSequencesCompanion& values)
{
    checkInsert(values);
    sql::write(db_, name, columns(values), sql::WriteMode::Insert);
}

void ServiceSequencesTable::insertOrUpdate(const ServiceSequencesCompanion& values)
{
    // An upsert needs the full set as well, because SQLite tests NOT NULL on the row to be
    // inserted before it turns to the conflict. An id with only a new title is therefore refused
    // even when the row exists.
    checkInsert(values);
    sql::write(db_, name, columns(values), sql::WriteMode::InsertOrUpdate);
}

// --- service_items -------------------------------------------------------------------------

QList<ServiceItemRow> ServiceItemsTable::selectBySequenceId(const QString& sequenceId)
{
    // An unknown sequence gives an empty list, just like a sequence without items.
    SQLite::Statement s(db_, "SELECT * FROM service_items WHERE sequence_id = ? ORDER BY sort_order ASC");
    sql::bind(s, 1, sequenceId);
    QList<ServiceItemRow> rows;
    while (s.executeStep()) {
        rows.append(readItem(s));
    }
    return rows;
}

void ServiceItemsTable::insert(const ServiceItemsCompanion& values)
{
    checkInsert(values);
    // With foreign keys on, as migrate sets them, an unknown sequence_id makes this throw.
    sql::write(db_, name, columns(values), sql::WriteMode::Insert);
}

void ServiceItemsTable::insertOrUpdate(const ServiceItemsCompanion& values)
{
    checkInsert(values);
    // sequence_id is among the updated columns, so writing an existing id with another sequence
    // moves the item there.
    sql::write(db_, name, columns(values), sql::WriteMode::InsertOrUpdate);
}

int ServiceItemsTable::deleteBySequenceId(const QString& sequenceId)
{
    // The foreign key has no cascade, so a sequence's items must go before the sequence row can be
    // deleted.
    return deleteWhere(db_, "DELETE FROM service_items WHERE sequence_id = ?", sequenceId);
}

// --- hymns_cache ---------------------------------------------------------------------------

std::optional<HymnsCacheData> HymnsCacheTable::selectById(const QString& id)
{
    SQLite::Statement s(db_, "SELECT * FROM hymns_cache WHERE id = ? LIMIT 1");
    sql::bind(s, 1, id);
    if (!s.executeStep()) {
        return std::nullopt;
    }
    return readHymn(s);
}

QList<HymnsCacheData> HymnsCacheTable::selectByIdLike(const QString& pattern, const QString& otherPattern)
{
    // In a pattern "%" matches any run of characters and "_" exactly one, so an underscore meant
    // literally also matches other characters. A row that fits both patterns is returned once.
    SQLite::Statement s(db_, "SELECT * FROM hymns_cache WHERE id LIKE ? OR id LIKE ?");
    sql::bind(s, 1, pattern);
    sql::bind(s, 2, otherPattern);
    QList<HymnsCacheData> rows;
    while (s.executeStep()) {
        rows.append(readHymn(s));
    }
    return rows;
}

QStringList HymnsCacheTable::selectIds()
{
    // Selecting the id alone avoids loading the stored blobs.
    SQLite::Statement s(db_, "SELECT id FROM hymns_cache");
    QStringList ids;
    while (s.executeStep()) {
        ids.append(textColumn(s, "id"));
    }
    return ids;
}

void HymnsCacheTable::insert(const HymnsCacheCompanion& values)
{
    checkInsert(values);
    // An id already in the cache violates the primary key and throws; insertOrUpdate replaces the
    // bytes instead.
    sql::write(db_, name, columns(values), sql::WriteMode::Insert);
}

void HymnsCacheTable::insertOrUpdate(const HymnsCacheCompanion& values)
{
    checkInsert(values);
    // When cachedAt is absent, an existing row gets the new bytes but keeps its old cached_at,
    // since the default applies only to a new row.
    sql::write(db_, name, columns(values), sql::WriteMode::InsertOrUpdate);
}

int HymnsCacheTable::deleteById(const QString& id)
{
    // The id is the primary key, so at most one row can match.
    return deleteWhere(db_, "DELETE FROM hymns_cache WHERE id = ?", id);
}

} // namespace vsp
