#pragma once
// A thin RAII layer over libpq: one connection to a server ledger, statements with text parameters,
// transactions, bulk copies in, and the notifications other connections send.
#include "store/Location.h"
#include "store/Sqlite.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <chrono>
#include <functional>
#include <memory>

struct pg_conn;
struct pg_result;


class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    // Rows a command changed (INSERT, UPDATE, DELETE).
    qint64 affected() const;
    bool isNull(int row, int column) const;
    // The value's text in place, valid as long as the result lives.
    QByteArrayView view(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const;
    qint64 integer(int row, int column) const;
    double real(int row, int column) const;

private:
    pg_result* m_result = nullptr;
};

// A change another connection announced (NOTIFY): its channel, its text and the server process that
// sent it.
struct PgNotification {
    QByteArray channel;
    QByteArray payload;
    int senderPid = 0;
};

class PgConnection {
public:
    // Connects to the server ledger `uri`; throws DbError naming the server and the database when it
    // cannot (not reachable, login refused). TLS is used when the server offers it.
    explicit PgConnection(const QString& uri);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // "服务器 host 上的数据库 name", for messages.
    QString describe() const;
    const QString& uri() const { return m_uri; }
    // The server process serving this connection (notifications carry their sender's).
    int backendPid() const;

    // Runs a statement; parameters are texts ($1, $2, ...), never NULL (a null QByteArray is the
    // empty text).
    // `what` names the operation in the message of a failure.
    PgResult exec(const char* sql, const QVector<QByteArray>& params = {}, const QString& what = QString());
    // The same with parameters as C texts, where a null pointer is SQL's NULL.
    PgResult execValues(const char* sql, const QVector<const char*>& values, const QString& what = QString());
    // Runs a query and hands its rows over one at a time as they arrive, so a long result is never
    // held whole. The row is valid during the call only.
    void forEachRow(const char* sql, const QVector<QByteArray>& params,
                    const std::function<void(const PgResult&)>& row, const QString& what = QString());
    void forEachRowValues(const char* sql, const QVector<const char*>& values,
                          const std::function<void(const PgResult&)>& row, const QString& what = QString());
    // Runs several statements without parameters in one go (a schema).
    void execScript(const char* sql, const QString& what = QString());
    // The first column of the first row as a number; 0 without a row.
    qint64 number(const char* sql, const QVector<QByteArray>& params = {});
    // COPY ... FROM STDIN: `next` fills the buffer with the next lines of copy text and returns
    // false when there are no more.
    void copyIn(const char* sql, const std::function<bool(QByteArray& buffer)>& next,
                const QString& what = QString());

    // The socket to watch for notifications, -1 when not connected.
    int socket() const;
    // Reads what arrived on the socket and returns the notifications received, oldest first.
    QVector<PgNotification> takeNotifications();

    // A connection the server dropped is made again before the next statement (never within a
    // transaction: that one has failed with the drop). Throws when the server cannot be reached.
    void reconnectIfLost();

    [[noreturn]] void fail(const QString& what, pg_result* result = nullptr);

    // How long a statement may go without a word from the server before the connection is given up
    // (a proxy or a network that holds it would otherwise freeze the program); bulk work (a copy, a
    // schema) waits ten times as long.
    static void setAnswerTimeout(std::chrono::milliseconds wait);
    static std::chrono::milliseconds answerTimeout();

private:
    // Waits for the whole answer to what was sent; gives the connection up, with a message, when the
    // server stays silent for the timeout (times `patience`).
    void awaitAnswer(const QString& what, int patience = 1);
    // Sends a statement and returns its last result, as PQexec and PQexecParams do, within the wait.
    pg_result* run(const char* sql, const QVector<const char*>* values, const QString& what,
                   int patience = 1);

    struct Close {
        void operator()(pg_conn* conn) const;
    };
    std::unique_ptr<pg_conn, Close> m_conn;
    QString m_uri;
    QString m_server;
    QString m_database;
    bool m_inTransaction = false;
    friend class PgTransaction;
};

// Commits on commit(); rolls back when left without it.
class PgTransaction {
public:
    // `isolation` is put after BEGIN ("ISOLATION LEVEL REPEATABLE READ"); empty: the default.
    explicit PgTransaction(PgConnection& conn, const char* isolation = nullptr);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void commit();

private:
    PgConnection& m_conn;
    bool m_done = false;
};

// The text of a value for COPY's text format: backslash, tab, newline and carriage return escaped.
void appendCopyField(QByteArray& line, QByteArrayView value);
