/*
 * Wraps the SQLite C interface. SqlDb owns one connection opened by URI, SqlStmt owns one prepared
 * statement on that connection, and SqlTransaction holds a write transaction that rolls back
 * unless committed. Every failure becomes a DbError that carries the extended result code and a
 * message from engineReason: a sentence for the user, followed by the engine's own text as detail.
 * A busy or locked result is reported with busyLedgerMessage instead, once the connection's busy
 * timeout has run out.
 */
#include "store/Sqlite.h"

#include <QDir>
#include <QUrl>

#include <sqlite3.h>

namespace {
QString fileLabel(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool isBusy(int code)
{
    // Masking off the extended part makes extended codes such as SQLITE_BUSY_SNAPSHOT or
    // SQLITE_LOCKED_SHAREDCACHE count as busy too.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The engine's reason: a sentence a user reads first, the engine's own words after it as detail;
// for a ledger kept busy by another window the plain message for it.
QString reasonFor(sqlite3* db, int code, const char* text)
{
    if (isBusy(code))
        return busyLedgerMessage();
    // `text` is the message that sqlite3_exec handed back; without one, the connection's last
    // error message is used.
    return engineReason(code, QString::fromUtf8(text ? text : sqlite3_errmsg(db)));
}
} // namespace

// Picks a sentence by the primary code, the low 8 bits; SQLITE_ERROR gets one only for a missing
// table or column. With both a sentence and engine text the result is the sentence followed by the
// text as detail in parentheses. With only one of them, that one is returned; with neither, the
// result is empty.
QString engineReason(int code, const QString& original)
{
    QString sentence;
    switch (code & 0xff) {
    case SQLITE_CORRUPT: sentence = QStringLiteral("账本文件已损坏。"); break;
    case SQLITE_NOTADB: sentence = QStringLiteral("这个文件不是数据库，也不是账本。"); break;
    case SQLITE_FULL: sentence = QStringLiteral("磁盘已满，或账本达到了它能有的大小。"); break;
    case SQLITE_READONLY: sentence = QStringLiteral("账本只能读取，不能写入。"); break;
    case SQLITE_IOERR: sentence = QStringLiteral("读写磁盘时出错。"); break;
    case SQLITE_CANTOPEN: sentence = QStringLiteral("无法打开文件（文件或文件夹不存在，或没有权限）。"); break;
    case SQLITE_PERM:
    case SQLITE_AUTH: sentence = QStringLiteral("没有权限。"); break;
    case SQLITE_NOMEM: sentence = QStringLiteral("内存不足。"); break;
    case SQLITE_TOOBIG: sentence = QStringLiteral("内容太大。"); break;
    case SQLITE_CONSTRAINT: sentence = QStringLiteral("内容不符合账本的规则。"); break;
    case SQLITE_ERROR:
        if (original.contains(QLatin1String("no such table")) || original.contains(QLatin1String("no such column")))
            sentence = QStringLiteral("账本中缺少数据表，它不是这个版本的 Zendrel 能用的账本。");
        break;
    default: break;
    }
    if (sentence.isEmpty() || original.isEmpty())
        return sentence.isEmpty() ? original : sentence;
    return QStringLiteral("%1（详情：%2）").arg(sentence, original);
}

QString busyLedgerMessage()
{
    return QStringLiteral("另一个 Zendrel 窗口正在使用这个账本，请稍后再试。没有丢失任何数据。");
}

void SqlDb::Close::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

SqlDb::SqlDb(const QString& path, Mode mode) : m_path(path)
{
    // SQLITE_OPEN_NOMUTEX leaves the connection without its own mutex, so one thread at a time may
    // use it. Immutable differs from ReadOnly only in the URI query set below.
    int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::Immutable: flags |= SQLITE_OPEN_READONLY; break;
    }
    // A URI keeps names with '?' or '#' intact; without mode=rwc a missing file is an error, not a new
    // database.
    QUrl url = QUrl::fromLocalFile(path);
    // immutable=1 tells SQLite that the file cannot change, so it takes no locks and makes no WAL
    // or index files beside it.
    if (mode == Mode::Immutable)
        url.setQuery(QStringLiteral("immutable=1"));
    const QByteArray uri = url.toEncoded();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(uri.constData(), &db, flags, nullptr);
    // A failed open can still return a handle, and that handle holds the error message read just
    // below.
    m_db.reset(db);
    if (rc != SQLITE_OK) {
        // A null handle means SQLite could not allocate one, hence the out-of-memory reason.
        const QString reason = db ? engineReason(rc, QString::fromUtf8(sqlite3_errmsg(db))) : QStringLiteral("内存不足。");
        throw DbError(QStringLiteral("无法打开账本文件 %1：%2").arg(fileLabel(path), reason), rc);
    }
    // With extended codes enabled, every rc and sqlite3_extended_errcode carry the detailed code
    // that DbError keeps; isBusy and engineReason mask it back to the primary code.
    sqlite3_extended_result_codes(db, 1);
    // Waits up to kBusyTimeoutMs (20 s) for another connection's lock before a statement gives
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // FULL syncs the file at each commit, and is set only on connections that may write.
    if (mode == Mode::ReadWrite || mode == Mode::Create)
        exec("PRAGMA synchronous=FULL");
    // The ledger's keys hold on every connection that writes it.
    exec("PRAGMA foreign_keys=ON");
}

SqlDb::~SqlDb() = default;
SqlDb::SqlDb(SqlDb&&) noexcept = default;

// Counts only the most recent INSERT, UPDATE or DELETE on this connection, so SqlitePort::run
// reads it right after its statement.
int SqlDb::changes() const
{
    return sqlite3_changes(m_db.get());
}

bool SqlDb::hasMoved() const
{
    int moved = 0;
    // If the file control itself fails, the file is reported as not moved.
    return sqlite3_file_control(m_db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

void SqlDb::fail(const QString& what) const
{
    // Reads the connection's last error, so fail() must be called right after the failing call and
    // before any other use of the connection.
    throw DbError(QStringLiteral("%1失败（%2）：%3")
                      .arg(what, fileLabel(m_path),
                           engineReason(sqlite3_extended_errcode(handle()), QString::fromUtf8(sqlite3_errmsg(handle())))),
                  sqlite3_extended_errcode(handle()));
}

void SqlDb::exec(const char* sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(handle(), sql, nullptr, nullptr, &err);
    // reasonFor copies the message that sqlite3_exec allocated, and the message is freed before
    // the throw.
    if (rc != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(handle());
        const QString reason = reasonFor(handle(), code, err);
        sqlite3_free(err);
        throw DbError(QStringLiteral("数据库操作失败（%1）：%2").arg(fileLabel(m_path), reason), code);
    }
}

qint64 SqlDb::number(const char* sql)
{
    SqlStmt stmt = prepare(sql);
    // A query with no row gives 0, and so does a NULL first column.
    return stmt.step() ? stmt.integer(0) : 0;
}

SqlStmt SqlDb::prepare(const char* sql, const QString& what)
{
    return SqlStmt(handle(), sql, fileLabel(m_path), what);
}

SqlStmt::SqlStmt(sqlite3* db, const char* sql, const QString& context, const QString& what)
    : m_db(db), m_context(context), m_what(what)
{
    // On a failed prepare SQLite leaves m_stmt null and fail() throws, so the constructor never
    // completes.
    const int rc = sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

SqlStmt::SqlStmt(SqlStmt&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_context(std::move(other.m_context)),
      m_what(std::move(other.m_what))
{
    // The moved-from statement keeps a null handle, and sqlite3_finalize does nothing for null in
    // its destructor.
    other.m_stmt = nullptr;
}

SqlStmt::~SqlStmt()
{
    sqlite3_finalize(m_stmt);
}

void SqlStmt::fail(int rc) const
{
    // Prefers the connection's extended code; when that reads 0 (SQLITE_OK), the rc of the failing
    // call is used. With `what` set the message names the operation, otherwise it uses a general
    // wording.
    const int code = sqlite3_extended_errcode(m_db) ? sqlite3_extended_errcode(m_db) : rc;
    const QString reason = reasonFor(m_db, code, nullptr);
    if (!m_what.isEmpty())
        throw DbError(QStringLiteral("%1失败（%2）：%3").arg(m_what, m_context, reason), code);
    throw DbError(QStringLiteral("数据库操作失败（%1）：%2").arg(m_context, reason), code);
}

SqlStmt& SqlStmt::bindNull(int index)
{
    const int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

SqlStmt& SqlStmt::bind(int index, const QString& text)
{
    return bind(index, text.toUtf8());
}

SqlStmt& SqlStmt::bind(int index, const QByteArray& utf8)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary array from bind(QString) may
    // die once this returns.
    const int rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

SqlStmt& SqlStmt::bind(int index, double value)
{
    const int rc = sqlite3_bind_double(m_stmt, index, value);
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

SqlStmt& SqlStmt::bind(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

void SqlStmt::bindAll(std::initializer_list<QByteArray> utf8)
{
    // Texts beyond the statement's parameter count are dropped instead of failing on a bad index;
    // for example, three texts on a statement with ?1 and ?2 bind two.
    const int count = sqlite3_bind_parameter_count(m_stmt);
    int index = 1;
    for (const QByteArray& value : utf8) {
        if (index > count)
            break;
        bind(index++, value);
    }
}

bool SqlStmt::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any code other than SQLITE_ROW or SQLITE_DONE throws, including busy after the timeout.
    fail(rc);
}

void SqlStmt::run()
{
    while (step()) {
    }
}

void SqlStmt::reset()
{
    // The result of reset is ignored; clearing the bindings sets every parameter back to NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

QByteArray SqlStmt::bytes(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QByteArray(p ? p : "", sqlite3_column_bytes(m_stmt, column));
}

QByteArray SqlStmt::raw(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // Borrows SQLite's buffer without copying it; the data dies at the next step, reset or
    // finalize.
    return QByteArray::fromRawData(p ? p : "", sqlite3_column_bytes(m_stmt, column));
}

QByteArrayView SqlStmt::view(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // For a NULL column SQLite gives a null pointer, and the empty literal turns it into a view of
    // length 0.
    return QByteArrayView(p ? p : "", sqlite3_column_bytes(m_stmt, column));
}

QString SqlStmt::text(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(p ? p : "", sqlite3_column_bytes(m_stmt, column));
}

double SqlStmt::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

qint64 SqlStmt::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool SqlStmt::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int SqlStmt::type(int column) const
{
    return sqlite3_column_type(m_stmt, column);
}

SqlTransaction::SqlTransaction(SqlDb& db) : m_db(db)
{
    // BEGIN IMMEDIATE takes the write lock at once, so a busy ledger fails here and not at the
    // first write inside.
    m_db.exec("BEGIN IMMEDIATE");
}

SqlTransaction::~SqlTransaction()
{
    if (!m_done)
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqlTransaction::commit()
{
    // If COMMIT throws, m_done stays false and the destructor rolls back.
    m_db.exec("COMMIT");
    m_done = true;
}
