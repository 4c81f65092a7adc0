/*
 * Carries values between Qt types and SQLite, and builds the text of inserts and upserts. Both
 * write and select send their parameters through bind, and select turns each result cell back with
 * column and collects the cells in an SqlRow, which is then read by name. The type of a value
 * comes from the variant on the way in and from the stored cell on the way out, not from the
 * declared column type.
 */
#include "database/SqlValue.h"

#include "database/DatabaseError.h"

#include <QStringList>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace vsp {

const SqlValue& SqlRow::value(const QString& name) const
{
    // The comparison is case-sensitive and the first match wins, so when a join yields two columns
    // called "id" the second is reachable only through columns().
    for (const auto& [columnName, value] : columns_) {
        if (columnName == name) {
            return value;
        }
    }
    throw DatabaseError("No column named " + name.toStdString() + " in the result");
}

namespace {

template <class T> const T& typed(const SqlRow& row, const QString& name, const char* expected)
{
    const SqlValue& v = row.value(name);
    // Nothing is converted: an integer 3 read as text throws, as does NULL. The returned reference
    // points into the row.
    if (const T* p = std::get_if<T>(&v)) {
        return *p;
    }
    throw DatabaseError("Column " + name.toStdString() + " is not " + expected);
}

} // namespace

QString SqlRow::text(const QString& name) const { return typed<QString>(*this, name, "text"); }
QByteArray SqlRow::bytes(const QString& name) const { return typed<QByteArray>(*this, name, "a blob"); }
std::int64_t SqlRow::integer(const QString& name) const
{
    return typed<std::int64_t>(*this, name, "an integer");
}

namespace sql {

void bind(SQLite::Statement& statement, int index, const SqlValue& value)
{
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                // Binding an index without a value binds NULL.
                statement.bind(index);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                statement.bind(index, static_cast<int64_t>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                statement.bind(index, v);
            } else if constexpr (std::is_same_v<T, QString>) {
                // The text goes over as UTF-8. SQLiteCpp copies it in this overload, which matters
                // because the temporary string is gone after this statement.
                statement.bind(index, v.toStdString());
            } else {
                // An empty blob must stay a blob: a null pointer would bind NULL.
                static const char empty = 0;
                statement.bind(index, v.isEmpty() ? static_cast<const void*>(&empty) : v.constData(),
                               static_cast<int>(v.size()));
            }
        },
        value);
}

SqlValue column(SQLite::Statement& statement, int index)
{
    // Columns count from 0, whereas parameters in bind count from 1.
    const SQLite::Column c = statement.getColumn(index);
    const int type = c.getType();
    // SQLiteCpp exposes the type codes as extern constants, so no switch.
    if (type == SQLite::INTEGER) {
        return static_cast<std::int64_t>(c.getInt64());
    }
    if (type == SQLite::FLOAT) {
        return c.getDouble();
    }
    if (type == SQLite::TEXT) {
        // The text is fetched before its byte count, because fetching may convert the cell and
        // change the count. Passing the count keeps embedded zero characters.
        const char* text = c.getText();
        return QString::fromUtf8(text, c.getBytes());
    }
    if (type == SQLite::BLOB) {
        const void* blob = c.getBlob();
        // SQLite may return a null pointer for a blob of length 0; with that length the result is
        // an empty array, still distinct from NULL.
        return QByteArray(static_cast<const char*>(blob), c.getBytes());
    }
    return std::monostate{};
}

} // namespace sql
} // namespace vsp

namespace vsp::sql {

namespace {

// Identifiers cannot be bound as parameters. A quote inside the name is not doubled, so names must
// be constants without quotes.
QString quoted(const char* name) { return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"'); }

} // namespace

void write(SQLite::Database& db, const char* table, const QList<ColumnValue>& values, WriteMode mode)
{
    // An empty column list would produce an INSERT that SQLite cannot parse.
    if (values.isEmpty()) {
        throw DatabaseError(std::string("Nothing to write into ") + table);
    }
    QStringList columns;
    QStringList placeholders;
    QStringList updates;
    for (const ColumnValue& v : values) {
        columns << quoted(v.column);
        placeholders << QStringLiteral("?");
        // The id decides the conflict, so it is already equal and needs no update. In the others,
        // "excluded" names the row that could not be inserted.
        if (QLatin1String(v.column) != QLatin1String("id")) {
            updates << quoted(v.column) + QStringLiteral(" = excluded.") + quoted(v.column);
        }
    }
    QString text =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quoted(table), columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    // For id and title this adds: ON CONFLICT ("id") DO UPDATE SET "title" = excluded."title".
    if (mode == WriteMode::InsertOrUpdate) {
        // SET needs at least one assignment, so a write of the id alone leaves an existing row
        // untouched.
        text += updates.isEmpty() ? QStringLiteral(" ON CONFLICT (\"id\") DO NOTHING")
                                  : QStringLiteral(" ON CONFLICT (\"id\") DO UPDATE SET ") +
                                        updates.join(QStringLiteral(", "));
    }
    SQLite::Statement statement(db, text.toStdString());
    // Placeholders were added in the order of the values, so value 0 belongs to parameter 1.
    for (int i = 0; i < values.size(); ++i) {
        bind(statement, i + 1, values[i].value);
    }
    statement.exec();
}

QList<SqlRow> select(SQLite::Database& db, const QString& sql, const QList<SqlValue>& params)
{
    // A parameter left without a value reads as NULL, while a surplus value makes bind throw.
    SQLite::Statement statement(db, sql.toStdString());
    for (int i = 0; i < params.size(); ++i) {
        bind(statement, i + 1, params[i]);
    }
    QList<SqlRow> rows;
    const int count = statement.getColumnCount();
    while (statement.executeStep()) {
        SqlRow row;
        for (int c = 0; c < count; ++c) {
            // Name and value are copied out now, because SQLite's pointers do not survive the next
            // step.
            row.append(QString::fromUtf8(statement.getColumnName(c)), column(statement, c));
        }
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace vsp::sql
