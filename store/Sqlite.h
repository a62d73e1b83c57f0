#pragma once
// A thin RAII layer over the SQLite C interface: one connection, prepared statements, transactions.
#include "core/Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <initializer_list>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// How long a statement waits for another connection that holds the ledger before giving up.
constexpr int kBusyTimeoutMs = 20000;

// The message for a ledger another window keeps busy past the wait, in words a user reads.
QString busyLedgerMessage();
// The engine's words behind a sentence a user reads: "账本文件已损坏。（详情：database disk image is
// malformed）". `code` is SQLite's result code.
QString engineReason(int code, const QString& original);

class SqlStmt {
public:
    // `context` names the file in messages; `what` names the operation ("查询收支记录").
    SqlStmt(sqlite3* db, const char* sql, const QString& context, const QString& what = QString());
    ~SqlStmt();
    SqlStmt(SqlStmt&& other) noexcept;
    SqlStmt(const SqlStmt&) = delete;
    SqlStmt& operator=(const SqlStmt&) = delete;

    SqlStmt& bindNull(int index);
    SqlStmt& bind(int index, const QString& text);
    SqlStmt& bind(int index, const QByteArray& utf8);
    SqlStmt& bind(int index, double value);
    SqlStmt& bind(int index, qint64 value);
    // Binds the texts to ?1, ?2, ... as far as the statement has parameters.
    void bindAll(std::initializer_list<QByteArray> utf8);

    // Steps once; true while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    QByteArray bytes(int column) const;    // the column's text, copied
    QByteArray raw(int column) const;      // the column's text in place, valid until the next step
    QByteArrayView view(int column) const; // the same as a view
    QString text(int column) const;        // the column as UTF-8 text
    double real(int column) const;
    qint64 integer(int column) const;
    bool isNull(int column) const;
    // The column's storage class (SQLITE_INTEGER, SQLITE_TEXT, ...).
    int type(int column) const;

private:
    [[noreturn]] void fail(int rc) const;
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_context;
    QString m_what;
};

class SqlDb {
public:
    enum class Mode { ReadWrite, ReadOnly, Create, Immutable };
    // Opens `path`; ReadWrite, ReadOnly and Immutable never create a file. Immutable reads a file
    // nobody can change (a ledger on a read-only folder) without locking it.
    explicit SqlDb(const QString& path, Mode mode = Mode::ReadWrite);
    ~SqlDb();
    SqlDb(SqlDb&&) noexcept;
    SqlDb(const SqlDb&) = delete;
    SqlDb& operator=(const SqlDb&) = delete;

    void exec(const char* sql);
    // The first column of the first row of `sql` (a pragma, a count); 0 without a row.
    qint64 number(const char* sql);
    SqlStmt prepare(const char* sql, const QString& what = QString());
    sqlite3* handle() const { return m_db.get(); }
    const QString& path() const { return m_path; }
    // Rows changed by the last statement.
    int changes() const;
    // Whether the file was renamed or deleted since it was opened.
    bool hasMoved() const;
    [[noreturn]] void fail(const QString& what) const;

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    // Owned from the moment SQLite hands it out, so every way out of the constructor closes it.
    std::unique_ptr<sqlite3, Close> m_db;
    QString m_path;
};

// Commits on commit(); rolls back when left without it (an exception on the way).
class SqlTransaction {
public:
    explicit SqlTransaction(SqlDb& db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void commit();

private:
    SqlDb& m_db;
    bool m_done = false;
};
