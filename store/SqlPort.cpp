/*
 * Carries statements written with ?n parameters to either back-end. SqlitePort prepares each
 * statement on an SqlDb and binds every SqlValue by its kind. PgPort rewrites ?n as $n with
 * serverStatement, passes the values as text pointers and streams the rows through the connection.
 * Both hand rows to callers through short-lived SqlRow adapters that read the current statement or
 * result in place, so a row is valid only inside the callback. Bulk inserts use one reused
 * prepared statement on SQLite and one COPY on the server, filled row by row from rowAt.
 */
#include "store/SqlPort.h"

#include "store/Postgres.h"
#include "store/Sqlite.h"

#include <sqlite3.h>

// Null gives an empty array, which pointersTo still sends as a null pointer. An integer gives its
// decimal digits, so 42 becomes "42".
QByteArray SqlValue::asText() const
{
    switch (m_kind) {
    case Kind::Null: return QByteArray();
    case Kind::Integer: return QByteArray::number(m_integer);
    case Kind::Text: return m_text;
    }
    return QByteArray();
}

// Runs the query through the dialect's own query() and keeps only the first row; later rows still
// arrive but `first` skips them. A first row whose column 0 is NULL leaves the result empty, the
// same as no row, so number() turns both into 0.
std::optional<qint64> SqlPort::integer(const char* sql, const SqlValues& values, const QString& what)
{
    std::optional<qint64> result;
    bool first = true;
    query(
        sql, values,
        [&](const SqlRow& row) {
            if (first && !row.isNull(0))
                result = row.integer(0);
            first = false;
        },
        what);
    return result;
}

// Works like integer(), except that column 0 is copied out as bytes, because the row's view dies
// with the callback.
std::optional<QByteArray> SqlPort::text(const char* sql, const SqlValues& values, const QString& what)
{
    std::optional<QByteArray> result;
    bool first = true;
    query(
        sql, values,
        [&](const SqlRow& row) {
            if (first && !row.isNull(0))
                result = row.bytes(0);
            first = false;
        },
        what);
    return result;
}

// Walks the statement once and copies every character. Inside a single- or double-quoted text
// nothing changes until the same quote closes it, so "a = ?1 AND b = '?2'" becomes "a = $1 AND b =
// '?2'". A doubled quote inside a text closes the text and reopens it at once, which leaves its
// content untouched.
QByteArray serverStatement(const char* sql)
{
    QByteArray out;
    char quote = 0;
    for (const char* p = sql; *p; ++p) {
        const char c = *p;
        if (quote) {
            out += c;
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        // At the end of the string p[1] is the terminating zero, so a trailing '?' stays as it is.
        out += c == '?' && p[1] >= '0' && p[1] <= '9' ? '$' : c;
    }
    return out;
}

// ---- SQLite

namespace {

// Reads whatever row the statement currently stands on. query() hands over the same object after
// each step, so it must not outlive that loop.
class SqliteRow : public SqlRow {
public:
    explicit SqliteRow(const SqlStmt& stmt) : m_stmt(stmt) {}
    bool isNull(int column) const override { return m_stmt.isNull(column); }
    qint64 integer(int column) const override { return m_stmt.integer(column); }
    QByteArrayView view(int column) const override { return m_stmt.view(column); }

private:
    const SqlStmt& m_stmt;
};

// SQLite numbers parameters from 1, so value i goes to ?(i+1) and a statement using ?1..?n takes
// the values in order.
void bindValues(SqlStmt& stmt, const SqlValues& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const SqlValue& v = values[i];
        switch (v.kind()) {
        case SqlValue::Kind::Null: stmt.bindNull(i + 1); break;
        case SqlValue::Kind::Integer: stmt.bind(i + 1, v.integer()); break;
        case SqlValue::Kind::Text: stmt.bind(i + 1, v.text()); break;
        }
    }
}

} // namespace

// The count comes from sqlite3_changes, so it covers only this statement if it was an INSERT,
// UPDATE or DELETE.
qint64 SqlitePort::run(const char* sql, const SqlValues& values, const QString& what)
{
    SqlStmt stmt = m_db.prepare(sql, what);
    bindValues(stmt, values);
    stmt.run();
    return m_db.changes();
}

void SqlitePort::query(const char* sql, const SqlValues& values, const std::function<void(const SqlRow&)>& row,
                       const QString& what)
{
    SqlStmt stmt = m_db.prepare(sql, what);
    bindValues(stmt, values);
    // One row object serves the whole result; each step moves what it reads.
    const SqliteRow current(stmt);
    while (stmt.step())
        row(current);
}

void SqlitePort::insertRows(const char* table, const QList<const char*>& columns, qsizetype count,
                            const std::function<void(qsizetype, SqlValues&)>& rowAt, const QString& what)
{
    // An empty batch prepares nothing and touches no table.
    if (count == 0)
        return;
    QByteArray sql = QByteArray("INSERT INTO ") + table + " (";
    QByteArray marks;
    for (int i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + QByteArray(columns[i]);
        // For columns (a, b, c) this builds "INSERT INTO t (a, b, c) VALUES (?1, ?2, ?3)".
        marks += (i ? ", ?" : "?") + QByteArray::number(i + 1);
    }
    sql += ") VALUES (" + marks + ")";
    SqlStmt stmt = m_db.prepare(sql.constData(), what);
    SqlValues values;
    for (qsizetype r = 0; r < count; ++r) {
        values.clear();
        rowAt(r, values);
        // reset() also clears the previous row's bindings, so a parameter that rowAt leaves out is
        // bound as NULL instead of keeping the last row's value.
        stmt.reset();
        bindValues(stmt, values);
        stmt.run();
    }
}

// ---- PostgreSQL

namespace {

// query() always reads row 0 of each result the connection hands over.
class PgRow : public SqlRow {
public:
    PgRow(const PgResult& result, int row) : m_result(result), m_row(row) {}
    bool isNull(int column) const override { return m_result.isNull(m_row, column); }
    qint64 integer(int column) const override { return m_result.integer(m_row, column); }
    QByteArrayView view(int column) const override { return m_result.view(m_row, column); }

private:
    const PgResult& m_result;
    int m_row;
};

// The parameters as libpq takes them; the texts live in `kept`.
QVector<const char*> pointersTo(const SqlValues& values, QVector<QByteArray>& kept)
{
    // The texts in `kept` must stay alive until the statement has been sent, because the returned
    // pointers point into them.
    kept.clear();
    kept.reserve(values.size());
    QVector<const char*> pointers;
    pointers.reserve(values.size());
    for (const SqlValue& v : values) {
        kept.append(v.asText());
        // A null pointer marks NULL, while an empty text stays a pointer to an empty string, so
        // NULL and '' remain distinct.
        pointers.append(v.kind() == SqlValue::Kind::Null ? nullptr : kept.last().constData());
    }
    return pointers;
}

} // namespace

qint64 PgPort::run(const char* sql, const SqlValues& values, const QString& what)
{
    QVector<QByteArray> kept;
    const QVector<const char*> pointers = pointersTo(values, kept);
    return m_conn.execValues(serverStatement(sql).constData(), pointers, what).affected();
}

void PgPort::query(const char* sql, const SqlValues& values, const std::function<void(const SqlRow&)>& row,
                   const QString& what)
{
    QVector<QByteArray> kept;
    const QVector<const char*> pointers = pointersTo(values, kept);
    m_conn.forEachRowValues(
        serverStatement(sql).constData(), pointers, [&](const PgResult& r) { row(PgRow(r, 0)); }, what);
}

void PgPort::insertRows(const char* table, const QList<const char*>& columns, qsizetype count,
                        const std::function<void(qsizetype, SqlValues&)>& rowAt, const QString& what)
{
    if (count == 0)
        return;
    // Rows go in COPY text format: fields are separated by tabs, each row ends with a newline,
    // NULL is written as \N, and appendCopyField escapes every other value.
    QByteArray sql = QByteArray("COPY ") + table + " (";
    for (int i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + QByteArray(columns[i]);
    sql += ") FROM STDIN";
    qsizetype next = 0;
    SqlValues values;
    m_conn.copyIn(
        sql.constData(),
        [&](QByteArray& buffer) {
            // Fills the buffer until it reaches 1 MiB (1 << 20 bytes) or the rows run out. The
            // check runs before each row, so one row may push the buffer past the limit. Because
            // `next` survives between calls, the next buffer resumes at the first row not yet
            // written.
            for (; next < count && buffer.size() < (1 << 20); ++next) {
                values.clear();
                rowAt(next, values);
                for (int i = 0; i < values.size(); ++i) {
                    if (i)
                        buffer += '\t';
                    if (values[i].kind() == SqlValue::Kind::Null)
                        buffer += "\\N";
                    else
                        appendCopyField(buffer, values[i].asText());
                }
                buffer += '\n';
            }
            // True while rows remain, which makes copyIn ask for another buffer.
            return next < count;
        },
        what);
}

void PgPort::lock(const QByteArray& key)
{
    // hashtext turns the key into the integer that the advisory lock takes. The xact form holds
    // the lock until the transaction commits or rolls back.
    m_conn.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {key});
}
