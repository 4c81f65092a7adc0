#pragma once

// Plain values that cross between the UI thread and the database thread: statement
// parameters and the rows of a raw select.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <utility>
#include <variant>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace vsp {

/// One SQLite value: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;

/// One row of a raw select: the columns in select order with their names.
class SqlRow {
public:
    void append(QString name, SqlValue value) { columns_.append({std::move(name), std::move(value)}); }
    const QList<std::pair<QString, SqlValue>>& columns() const { return columns_; }

    /// The value of the named column; throws DatabaseError when there is no such column.
    const SqlValue& value(const QString& name) const;
    /// Typed reads by column name; a missing column, NULL or another type throws DatabaseError.
    QString text(const QString& name) const;
    QByteArray bytes(const QString& name) const;
    std::int64_t integer(const QString& name) const;

    friend bool operator==(const SqlRow&, const SqlRow&) = default;

private:
    QList<std::pair<QString, SqlValue>> columns_;
};

namespace sql {

/// Binds `value` to the 1-based parameter `index`.
void bind(SQLite::Statement& statement, int index, const SqlValue& value);
/// The value of column `index` of the current row.
SqlValue column(SQLite::Statement& statement, int index);

} // namespace sql
} // namespace vsp

namespace vsp::sql {

/// One column of a write, by its SQL name.
struct ColumnValue {
    const char* column;
    SqlValue value;
};

enum class WriteMode {
    Insert,
    /// On a conflict of the primary key "id", update the given columns instead.
    InsertOrUpdate,
};

/// INSERT (or upsert) of exactly the given columns into `table`. Database thread.
void write(SQLite::Database& db, const char* table, const QList<ColumnValue>& values, WriteMode mode);

/// Runs `sql` with `params` bound in order and returns every row with its column names.
QList<SqlRow> select(SQLite::Database& db, const QString& sql, const QList<SqlValue>& params);

} // namespace vsp::sql
