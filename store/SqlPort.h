#pragma once
// One way to talk to either back-end: statements written once, with ?1, ?2, ... for their values,
// run on an SQLite connection or a PostgreSQL one. What the ledger stores is the same on both, so
// its operations are written once (LedgerTables) and give the same results from either.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

class SqlDb;
class PgConnection;

// A value bound to a statement: NULL, a whole number or a text.
class SqlValue {
public:
    enum class Kind { Null, Integer, Text };
    SqlValue() = default;
    SqlValue(qint64 n) : m_kind(Kind::Integer), m_integer(n) {}
    SqlValue(int n) : m_kind(Kind::Integer), m_integer(n) {}
    SqlValue(const QByteArray& utf8) : m_kind(Kind::Text), m_text(utf8.isNull() ? QByteArray("") : utf8) {}
    SqlValue(const char* utf8) : SqlValue(QByteArray(utf8)) {}
    SqlValue(const QString& text) : SqlValue(text.toUtf8()) {}
    // A key that is 0 for none: NULL then.
    static SqlValue key(qint64 id) { return id > 0 ? SqlValue(id) : SqlValue(); }

    Kind kind() const { return m_kind; }
    qint64 integer() const { return m_integer; }
    const QByteArray& text() const { return m_text; }
    // The value as the server's text protocol takes it (empty for NULL).
    QByteArray asText() const;

private:
    Kind m_kind = Kind::Null;
    qint64 m_integer = 0;
    QByteArray m_text;
};
using SqlValues = QVector<SqlValue>;

// One row of a result, valid during the call that hands it over.
class SqlRow {
public:
    virtual ~SqlRow() = default;
    virtual bool isNull(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual QByteArrayView view(int column) const = 0;
    QString text(int column) const { return QString::fromUtf8(view(column)); }
    QByteArray bytes(int column) const { return view(column).toByteArray(); }
    qint64 key(int column) const { return isNull(column) ? 0 : integer(column); }
};

class SqlPort {
public:
    enum class Dialect { Sqlite, Postgres };
    virtual ~SqlPort() = default;

    virtual Dialect dialect() const = 0;
    bool onServer() const { return dialect() == Dialect::Postgres; }

    // Runs a statement that returns no rows; the number of rows it changed.
    virtual qint64 run(const char* sql, const SqlValues& values = {}, const QString& what = QString()) = 0;
    // Hands over the rows of a query one at a time, as they come: a long result is never held whole.
    virtual void query(const char* sql, const SqlValues& values, const std::function<void(const SqlRow&)>& row,
                       const QString& what = QString()) = 0;
    // Inserts `count` rows into `columns` of `table`, `rowAt` filling the values of each: one
    // prepared statement on a file, a COPY on a server.
    virtual void insertRows(const char* table, const QList<const char*>& columns, qsizetype count,
                            const std::function<void(qsizetype row, SqlValues& values)>& rowAt,
                            const QString& what = QString()) = 0;
    // Inside a write transaction: waits until no one else holds `key` (a server serializes the
    // writers of one thing this way; a file has one writer at a time anyway).
    virtual void lock(const QByteArray& key) = 0;

    // The first column of the first row; nothing without a row or for NULL.
    std::optional<qint64> integer(const char* sql, const SqlValues& values = {}, const QString& what = QString());
    std::optional<QByteArray> text(const char* sql, const SqlValues& values = {}, const QString& what = QString());
    // The first column of the first row, 0 without one.
    qint64 number(const char* sql, const SqlValues& values = {}) { return integer(sql, values).value_or(0); }
};

// Statements on an open SQLite connection.
class SqlitePort : public SqlPort {
public:
    explicit SqlitePort(SqlDb& db) : m_db(db) {}
    Dialect dialect() const override { return Dialect::Sqlite; }
    qint64 run(const char* sql, const SqlValues& values, const QString& what) override;
    void query(const char* sql, const SqlValues& values, const std::function<void(const SqlRow&)>& row,
               const QString& what) override;
    void insertRows(const char* table, const QList<const char*>& columns, qsizetype count,
                    const std::function<void(qsizetype, SqlValues&)>& rowAt, const QString& what) override;
    void lock(const QByteArray&) override {}
    SqlDb& db() { return m_db; }

private:
    SqlDb& m_db;
};

// Statements on a connection to a server ledger; ?n becomes $n.
class PgPort : public SqlPort {
public:
    explicit PgPort(PgConnection& conn) : m_conn(conn) {}
    Dialect dialect() const override { return Dialect::Postgres; }
    qint64 run(const char* sql, const SqlValues& values, const QString& what) override;
    void query(const char* sql, const SqlValues& values, const std::function<void(const SqlRow&)>& row,
               const QString& what) override;
    void insertRows(const char* table, const QList<const char*>& columns, qsizetype count,
                    const std::function<void(qsizetype, SqlValues&)>& rowAt, const QString& what) override;
    void lock(const QByteArray& key) override;
    PgConnection& connection() { return m_conn; }

private:
    PgConnection& m_conn;
};

// `sql` with SQLite's ?n parameters written as PostgreSQL's $n (texts in quotes stay as they are).
QByteArray serverStatement(const char* sql);
