#include "store/Postgres.h"
#include "store/PgMessages.h"

#include <QRegularExpression>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include "store/LibPq.h"

// ---- PgResult

PgResult::PgResult(pg_result* result) : m_result(result) {}

PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

PgResult::PgResult(PgResult&& other) noexcept : m_result(other.m_result)
{
    other.m_result = nullptr;
}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = other.m_result;
        other.m_result = nullptr;
    }
    return *this;
}

int PgResult::rows() const
{
    return m_result ? PQntuples(m_result) : 0;
}

qint64 PgResult::affected() const
{
    return m_result ? QByteArray(PQcmdTuples(m_result)).toLongLong() : 0;
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

QByteArrayView PgResult::view(int row, int column) const
{
    return QByteArrayView(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

QByteArray PgResult::bytes(int row, int column) const
{
    return view(row, column).toByteArray();
}

QString PgResult::text(int row, int column) const
{
    return QString::fromUtf8(view(row, column));
}

qint64 PgResult::integer(int row, int column) const
{
    return view(row, column).toByteArray().toLongLong();
}

double PgResult::real(int row, int column) const
{
    const QByteArrayView v = view(row, column);
    if (v == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (v == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    if (v == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    return v.toByteArray().toDouble();
}

// ---- PgConnection

void PgConnection::Close::operator()(pg_conn* conn) const
{
    PQfinish(conn);
}

namespace {

// Dates read back as yyyy-mm-dd whatever the server's default, and no chatter about notices.
const char kSessionSettings[] = "SET client_min_messages = warning; SET DateStyle = ISO, YMD";

// The connection's keywords besides the URI: our name in the server's lists, UTF-8 on the wire and a
// bounded wait for a server that does not answer. TLS is libpq's default "prefer": used whenever the
// server offers it, unless the URI's sslmode says otherwise.
pg_conn* connectTo(const QString& uri)
{
    const QByteArray dsn = uri.toUtf8();
    // Later keywords win: what the URI says comes last.
    // Keepalives and a bound on unacknowledged data find a connection whose other end is gone (a
    // cut network, a server switched off) in about a minute instead of the system's hours.
    const char* keys[] = {"application_name", "client_encoding", "connect_timeout", "keepalives",
                          "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                          "dbname", nullptr};
    const char* values[] = {"zendrel", "UTF8", "10", "1", "30", "10", "3", "60000", dsn.constData(), nullptr};
    return PQconnectdbParams(keys, values, 1);
}

// What the URI says of its server and database, for messages before any connection exists.
void namesOf(const QString& uri, QString& server, QString& database)
{
    const QUrl url(uri);
    server = url.host();
    database = url.path().mid(1);
    const QString query = url.query(QUrl::FullyDecoded);
    for (const QString& part : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // What the query says wins over the URI's parts, as libpq reads it.
        if (part.startsWith(QLatin1String("host=")))
            server = part.mid(5);
        if (part.startsWith(QLatin1String("dbname=")))
            database = part.mid(7);
    }
    if (server.isEmpty())
        server = QStringLiteral("localhost");
}

// A sentence a user reads for what the server said, by its SQLSTATE class; empty when none fits.
QString serverSentence(const QString& state)
{
    if (state == QLatin1String("42501"))
        return QStringLiteral("数据库用户没有这项权限。");
    if (state == QLatin1String("42P01"))
        return QStringLiteral("数据库中缺少账本的数据表。");
    if (state == QLatin1String("57014"))
        return QStringLiteral("操作用时太长，已取消。");
    if (state == QLatin1String("40001") || state == QLatin1String("40P01"))
        return QStringLiteral("与另一台电脑同时进行的操作冲突，请再试一次。");
    if (state.startsWith(QLatin1String("08")))
        return QStringLiteral("与服务器的连接断开了。");
    if (state.startsWith(QLatin1String("28")))
        return QStringLiteral("服务器拒绝了登录（用户名或密码不对）。");
    if (state.startsWith(QLatin1String("53")))
        return QStringLiteral("服务器资源不足（磁盘已满或内存不足）。");
    if (state.startsWith(QLatin1String("23")))
        return QStringLiteral("内容不符合账本的规则。");
    if (state.startsWith(QLatin1String("22")))
        return QStringLiteral("内容超出了账本能保存的范围。");
    return QString();
}

// Why a connection could not be made, in a sentence first, libpq's words as detail.
QString connectionSentence(const QString& why)
{
    if (why.contains(QLatin1String("no password supplied")) || why.contains(QLatin1String("password authentication failed")))
        return QStringLiteral("服务器要求密码，但没有得到正确的密码（请检查 ~/.pgpass）。");
    if (why.contains(QLatin1String("timeout")))
        return QStringLiteral("服务器没有及时回答。");
    if (why.contains(QLatin1String("does not exist")))
        return QStringLiteral("服务器上没有这个数据库或用户。");
    if (why.contains(QLatin1String("Connection refused")) || why.contains(QLatin1String("No such file")) ||
        why.contains(QLatin1String("could not translate host name")))
        return QStringLiteral("找不到服务器，或它没有在运行。");
    return QStringLiteral("服务器没有接受连接。");
}

QString withDetail(const QString& sentence, const QString& original)
{
    if (sentence.isEmpty() || original.isEmpty())
        return sentence.isEmpty() ? original : sentence;
    return QStringLiteral("%1（详情：%2）").arg(sentence, original);
}

QString serverMessage(pg_conn* conn)
{
    // libpq indents its hints with a tab on a line of their own; a message box shows them better flat.
    QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    text.replace(QStringLiteral("\n\t"), QStringLiteral("\n"));
    return text;
}

} // namespace

PgConnection::PgConnection(const QString& uri) : m_uri(uri)
{
    namesOf(uri, m_server, m_database);
    m_conn.reset(connectTo(uri));
    if (!m_conn || PQstatus(m_conn.get()) != CONNECTION_OK) {
        // The usual failures in words of their own; any other with a sentence first.
        const QString why = m_conn ? serverMessage(m_conn.get()) : QStringLiteral("内存不足");
        const QString known = connectionFailureText(why);
        throw DbError(QStringLiteral("无法连接%1：%2")
                          .arg(describe(), known != why ? known : withDetail(connectionSentence(why), why)));
    }
    m_server = QString::fromUtf8(PQhost(m_conn.get()));
    m_database = QString::fromUtf8(PQdb(m_conn.get()));
    PgResult quiet(PQexec(m_conn.get(), kSessionSettings));
}

PgConnection::~PgConnection() = default;

QString PgConnection::describe() const
{
    // A socket folder is a path; the server is this computer then.
    const QString server =
        m_server.startsWith(QLatin1Char('/')) ? QStringLiteral("本机（%1）").arg(m_server) : m_server;
    return QStringLiteral("服务器 %1 上的数据库 %2").arg(server, m_database);
}

int PgConnection::backendPid() const
{
    return m_conn ? PQbackendPID(m_conn.get()) : 0;
}

void PgConnection::reconnectIfLost()
{
    if (PQstatus(m_conn.get()) == CONNECTION_OK || m_inTransaction)
        return;
    PQreset(m_conn.get());
    if (PQstatus(m_conn.get()) != CONNECTION_OK)
        throw DbError(QStringLiteral("与%1的连接已断开，无法重新连接：%2")
                          .arg(describe(), withDetail(connectionSentence(serverMessage(m_conn.get())),
                                                      serverMessage(m_conn.get()))),
                      0, QStringLiteral("08006"));
    PgResult quiet(PQexec(m_conn.get(), kSessionSettings));
}

void PgConnection::fail(const QString& what, pg_result* result)
{
    // The primary message only: the context of a failed COPY or the detail of a refused row would
    // show a row's content.
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString why = primary ? QString::fromUtf8(primary).trimmed()
                          : result ? QString::fromUtf8(PQresultErrorMessage(result)).trimmed() : QString();
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    QString sqlState = state ? QString::fromLatin1(state) : QString();
    if (why.isEmpty())
        why = serverMessage(m_conn.get());
    const bool lost = PQstatus(m_conn.get()) != CONNECTION_OK;
    if (lost && sqlState.isEmpty())
        sqlState = QStringLiteral("08006");
    why = withDetail(serverSentence(sqlState), why);
    if (result)
        PQclear(result);
    const QString where = lost ? QStringLiteral("与%1的连接已断开").arg(describe()) : describe();
    throw DbError(what.isEmpty() ? QStringLiteral("数据库操作失败（%1）：%2").arg(where, why)
                                 : QStringLiteral("%1失败（%2）：%3").arg(what, where, why),
                  0, sqlState);
}

namespace {
QVector<const char*> valuesOf(const QVector<QByteArray>& params)
{
    QVector<const char*> values;
    values.reserve(params.size());
    for (const QByteArray& p : params)
        values << (p.isNull() ? "" : p.constData());
    return values;
}
} // namespace

PgResult PgConnection::exec(const char* sql, const QVector<QByteArray>& params, const QString& what)
{
    return execValues(sql, valuesOf(params), what);
}

PgResult PgConnection::execValues(const char* sql, const QVector<const char*>& values, const QString& what)
{
    reconnectIfLost();
    pg_result* result = run(sql, &values, what);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(what, result);
    return PgResult(result);
}

void PgConnection::forEachRow(const char* sql, const QVector<QByteArray>& params,
                              const std::function<void(const PgResult&)>& row, const QString& what)
{
    forEachRowValues(sql, valuesOf(params), row, what);
}

void PgConnection::forEachRowValues(const char* sql, const QVector<const char*>& values,
                                    const std::function<void(const PgResult&)>& row, const QString& what)
{
    reconnectIfLost();
    if (PQsendQueryParams(m_conn.get(), sql, int(values.size()), nullptr, values.constData(), nullptr,
                          nullptr, 0) != 1)
        fail(what);
    PQsetSingleRowMode(m_conn.get());
    pg_result* failed = nullptr;
    std::exception_ptr thrown;
    // Every result is taken, also after a failure, so the connection is ready for the next query.
    for (;;) {
        try {
            awaitAnswer(what);
        } catch (...) {
            PQclear(failed);
            throw;
        }
        pg_result* result = PQgetResult(m_conn.get());
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE && !failed && !thrown) {
            PgResult one(result);
            try {
                row(one);
            } catch (...) {
                thrown = std::current_exception();
            }
            continue;
        }
        if (status != PGRES_TUPLES_OK && status != PGRES_SINGLE_TUPLE && !failed) {
            failed = result;
            continue;
        }
        PQclear(result);
    }
    if (failed)
        fail(what, failed);
    if (thrown)
        std::rethrow_exception(thrown);
}

void PgConnection::execScript(const char* sql, const QString& what)
{
    reconnectIfLost();
    pg_result* result = run(sql, nullptr, what, 10);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(what, result);
    PQclear(result);
}

qint64 PgConnection::number(const char* sql, const QVector<QByteArray>& params)
{
    const PgResult r = exec(sql, params);
    return r.rows() > 0 && !r.isNull(0, 0) ? r.integer(0, 0) : 0;
}

void PgConnection::copyIn(const char* sql, const std::function<bool(QByteArray&)>& next, const QString& what)
{
    reconnectIfLost();
    pg_result* started = run(sql, nullptr, what);
    if (!started || PQresultStatus(started) != PGRES_COPY_IN)
        fail(what, started);
    PQclear(started);
    QByteArray buffer;
    bool more = true;
    while (more) {
        buffer.clear();
        more = next(buffer);
        if (!buffer.isEmpty() && PQputCopyData(m_conn.get(), buffer.constData(), int(buffer.size())) != 1)
            break;
    }
    if (PQputCopyEnd(m_conn.get(), more ? "zendrel: copy stopped" : nullptr) != 1)
        fail(what);
    awaitAnswer(what, 10);
    pg_result* done = PQgetResult(m_conn.get());
    const bool ok = done && PQresultStatus(done) == PGRES_COMMAND_OK;
    for (;;) {
        try {
            awaitAnswer(what);
        } catch (...) {
            PQclear(done);
            throw;
        }
        pg_result* rest = PQgetResult(m_conn.get());
        if (!rest)
            break;
        PQclear(rest);
    }
    if (!ok)
        fail(what, done);
    PQclear(done);
}

namespace {
std::atomic<qint64> answerWaitMs{60000};
} // namespace

void PgConnection::setAnswerTimeout(std::chrono::milliseconds wait)
{
    answerWaitMs = wait.count();
}

std::chrono::milliseconds PgConnection::answerTimeout()
{
    return std::chrono::milliseconds(answerWaitMs.load());
}

void PgConnection::awaitAnswer(const QString& what, int patience)
{
    using Clock = std::chrono::steady_clock;
    pg_conn* conn = m_conn.get();
    const int fd = PQsocket(conn);
    if (fd < 0)
        return;
    const auto limit = answerTimeout() * patience;
    // Silence is what counts: a long answer that keeps coming is waited for.
    auto heard = Clock::now();
    while (PQisBusy(conn)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - (Clock::now() - heard));
        if (left.count() <= 0) {
            // No cancel request: on a held connection it would hang the same way. Shut down, the
            // socket stays ours until libpq closes it; the server rolls back what was open.
            ::shutdown(fd, SHUT_RDWR);
            PQconsumeInput(conn);
            while (pg_result* rest = PQgetResult(conn))
                PQclear(rest);
            m_inTransaction = false;
            const QString where = QStringLiteral("与%1的连接已断开").arg(describe());
            const QString why =
                QStringLiteral("服务器在 %1 秒内没有回答。").arg(qMax<qint64>(1, limit.count() / 1000));
            throw DbError(what.isEmpty() ? QStringLiteral("数据库操作失败（%1）：%2").arg(where, why)
                                         : QStringLiteral("%1失败（%2）：%3").arg(what, where, why),
                          0, QStringLiteral("08006"));
        }
        pollfd ready{fd, POLLIN, 0};
        const int n = ::poll(&ready, 1, int(qMin<qint64>(left.count(), 1000)));
        if (n < 0 && errno != EINTR)
            return;
        if (n > 0) {
            // A connection gone is told by the result PQgetResult gives next.
            if (PQconsumeInput(conn) == 0)
                return;
            heard = Clock::now();
        }
    }
}

pg_result* PgConnection::run(const char* sql, const QVector<const char*>* values, const QString& what,
                             int patience)
{
    const int sent = values ? PQsendQueryParams(m_conn.get(), sql, int(values->size()), nullptr,
                                                values->constData(), nullptr, nullptr, 0)
                            : PQsendQuery(m_conn.get(), sql);
    if (sent != 1)
        fail(what);
    // The last result counts, as PQexec gives it; a COPY's start ends the answer.
    pg_result* last = nullptr;
    for (;;) {
        try {
            awaitAnswer(what, patience);
        } catch (...) {
            PQclear(last);
            throw;
        }
        pg_result* next = PQgetResult(m_conn.get());
        if (!next)
            break;
        const ExecStatusType status = PQresultStatus(next);
        if (last) {
            // An error is kept over what follows it.
            if (PQresultStatus(last) == PGRES_FATAL_ERROR) {
                PQclear(next);
                continue;
            }
            PQclear(last);
        }
        last = next;
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT)
            break;
    }
    return last;
}

int PgConnection::socket() const
{
    return m_conn ? PQsocket(m_conn.get()) : -1;
}

QVector<PgNotification> PgConnection::takeNotifications()
{
    QVector<PgNotification> received;
    if (!m_conn || PQconsumeInput(m_conn.get()) == 0)
        return received;
    while (PGnotify* n = PQnotifies(m_conn.get())) {
        received.append({QByteArray(n->relname), QByteArray(n->extra), n->be_pid});
        PQfreemem(n);
    }
    return received;
}

// ---- PgTransaction

PgTransaction::PgTransaction(PgConnection& conn, const char* isolation) : m_conn(conn)
{
    m_conn.exec(isolation ? (QByteArray("BEGIN ") + isolation).constData() : "BEGIN");
    m_conn.m_inTransaction = true;
}

PgTransaction::~PgTransaction()
{
    if (m_done)
        return;
    m_conn.m_inTransaction = false;
    // A connection lost mid-way has rolled back by itself.
    if (PQstatus(m_conn.m_conn.get()) == CONNECTION_OK) {
        try {
            m_conn.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void PgTransaction::commit()
{
    m_conn.exec("COMMIT");
    m_done = true;
    m_conn.m_inTransaction = false;
}

void appendCopyField(QByteArray& line, QByteArrayView value)
{
    for (const char c : value) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
        }
    }
}
