#include "store/Backup.h"

#include "core/Files.h"
#include "core/Paths.h"
#include "core/Records.h"
#include "store/LedgerContent.h"
#include "store/LegacyContent.h"
#include "store/SqlPort.h"
#include "store/LedgerFormat.h"
#include "store/Sessions.h"
#include "store/Sqlite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QtEndian>

#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const char* const kSideFiles[] = {"-journal", "-wal", "-shm"};
// Our temporary names: ".<target>.zendrel-tmp-XXXXXX" beside a target, "zendrel-candidate-XXXXXX" for
// the private copy of a file being checked. Only these are ever cleared away by another start.
const QString kScratchTag = QStringLiteral(".zendrel-tmp-");
const QString kCandidatePrefix = QStringLiteral("zendrel-candidate-");
const QString kInUse = QStringLiteral("in-use.lock");
// The most one stored text may hold; a larger one is no note or category anyone typed.
constexpr qint64 kMaxValueBytes = 4 * 1024 * 1024;

QString label(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A copy by SQLite that failed; the code tells a ledger SQLite cannot read from a busy or full disk.
class CopyError : public DbError {
public:
    CopyError(const QString& message, int code) : DbError(message, code) {}
    bool unreadable() const
    {
        const int primary = code() & 0xff;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    }
};

// A lock that says "in use" for as long as this program is alive; another start takes it over only
// from a program that is gone.
std::unique_ptr<QLockFile> holdLock(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    return lock->tryLock(0) ? std::move(lock) : nullptr;
}

// A left-over lock: held by nobody, or a file that names no one (its program killed while writing
// it: a program writes its name into a lock the moment it makes it).
std::unique_ptr<QLockFile> holdLeftoverLock(const QString& path)
{
    if (auto lock = holdLock(path))
        return lock;
    qint64 pid = 0;
    QString host, app;
    if (QFileInfo::exists(path) && !QLockFile(path).getLockInfo(&pid, &host, &app)) {
        QFile::remove(path);
        return holdLock(path);
    }
    return nullptr;
}

void removeWithSideFiles(const QString& path)
{
    QFile::remove(path);
    for (const char* side : kSideFiles)
        QFile::remove(path + QLatin1String(side));
}

// Notes of the folders this program writes scratch files to, one per scratch file, named after the
// program: a start after the program was killed clears those folders (a folder chosen for backups is
// no folder a start looks at otherwise).
QString notesFolder()
{
    return QDir(dataDir(QStringLiteral("Zendrel"))).filePath(QStringLiteral("unfinished"));
}

class FolderNote {
public:
    explicit FolderNote(const QString& folder)
    {
        try {
            const QDir notes(notesFolder());
            if (!notes.exists() && !QDir().mkpath(notes.path()))
                return;
            for (int attempt = 0; attempt < 100 && m_path.isEmpty(); ++attempt) {
                const QString name = notes.filePath(processMark() + QLatin1Char('~') +
                                                    QString::number(QRandomGenerator::global()->generate(), 36));
                QFile file(name);
                if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                    if (file.exists())
                        continue;
                    return;
                }
                file.write(folder.toUtf8());
                m_path = name;
            }
        } catch (const AppError&) {
            // No data folder to note it in: the copy is made all the same.
        }
    }
    ~FolderNote()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    FolderNote(const FolderNote&) = delete;
    FolderNote& operator=(const FolderNote&) = delete;

private:
    QString m_path;
};

// An empty, owner-only file in the folder of `target`, to be renamed over it once complete; removed
// with any journal SQLite left beside it unless kept.
class Scratch {
public:
    explicit Scratch(const QString& target) : m_note(QFileInfo(target).absolutePath())
    {
        const QFileInfo info(target);
        const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + kScratchTag;
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100 && m_path.isEmpty(); ++attempt) {
            QString name = stem;
            for (int i = 0; i < 6; ++i)
                name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
            // The lock comes first: a temporary file without a live lock is a leftover.
            auto lock = holdLock(name + QStringLiteral(".lock"));
            QFile file(name);
            if (!lock) {
                if (QFileInfo(name + QStringLiteral(".lock")).exists())
                    continue; // a name another start holds
                // The folder itself is the trouble: say what the system says about writing there.
                file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
                throw FileError(QStringLiteral("无法在文件夹 %1 中写入文件：%2")
                                    .arg(label(info.absolutePath()), file.errorString()));
            }
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                if (file.exists())
                    continue;
                throw FileError(QStringLiteral("无法在文件夹 %1 中写入文件：%2")
                                    .arg(label(info.absolutePath()), file.errorString()));
            }
            file.close();
            QFile::setPermissions(name, kOwnerOnly);
            m_path = name;
            m_lock = std::move(lock);
        }
        if (m_path.isEmpty())
            throw FileError(QStringLiteral("无法在文件夹 %1 中写入文件。").arg(label(info.absolutePath())));
    }
    ~Scratch()
    {
        if (!m_keep)
            removeWithSideFiles(m_path);
        // The lock goes before the note: a lock left without a note is cleared by no start.
        m_lock.reset();
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const QString& path() const { return m_path; }
    // The file has been renamed into place; nothing is left to remove.
    void keep() { m_keep = true; }

private:
    FolderNote m_note; // first made, last gone
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_keep = false;
};

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

// Renames in one step: `to` is either the old file or the complete new one.
void replaceFile(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec)
        throw FileError(
            QStringLiteral("无法写入 %1：%2").arg(label(to), QString::fromLocal8Bit(ec.message().c_str())));
}

// Makes a rename durable: the folder's entry is on disk before we report success.
void syncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

// A connection to a database that is only read through the backup interface. Opening reads
// nothing; errors come with SQLite's code when the copy reads the file.
class Source {
public:
    explicit Source(const QString& path) : m_path(path)
    {
        QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        // A ledger that cannot be written is read as it lies: in a read-only folder nobody can
        // change it, and SQLite could not make its index file there.
        const QFileInfo file(path);
        const bool folderWritable = QFileInfo(file.absolutePath()).isWritable();
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI;
        const QFileDevice::Permissions write =
            QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        const bool fixed = !folderWritable || (file.exists() && !(file.permissions() & write));
        if (file.exists() && (!file.isWritable() || fixed)) {
            flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
            if (fixed)
                uri += "?immutable=1";
        }
        const int rc = sqlite3_open_v2(uri.constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString reason =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw CopyError(QStringLiteral("无法打开 %1：%2").arg(label(path), reason), rc);
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    }
    // An open connection, named in messages as `shownPath`.
    Source(const SqlDb& db, const QString& shownPath) : m_path(shownPath), m_db(db.handle()), m_owned(false)
    {
    }
    ~Source()
    {
        if (m_owned)
            sqlite3_close_v2(m_db);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
    bool m_owned = true;
};

// Copies the whole database of `source` into the empty file `target` through SQLite's backup
// interface: one read transaction, so the copy is a consistent state even while others write.
// Reading the source first rolls back what a crash left unfinished there.
void copyInto(const Source& source, const QString& target)
{
    SqlDb dest(target, SqlDb::Mode::ReadWrite);
    sqlite3_backup* backup = sqlite3_backup_init(dest.handle(), "main", source.handle(), "main");
    if (!backup)
        throw CopyError(QString::fromUtf8(sqlite3_errmsg(dest.handle())), sqlite3_errcode(dest.handle()));
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        const int primary = rc & 0xff;
        const QString reason = primary == SQLITE_BUSY || primary == SQLITE_LOCKED
                                   ? busyLedgerMessage()
                                   : QString::fromUtf8(sqlite3_errstr(rc));
        throw CopyError(QStringLiteral("%1：%2").arg(label(source.path()), reason), rc);
    }
    // The copy takes over the source's journal mode; at rest a ledger is one file.
    dest.exec("PRAGMA journal_mode=DELETE");
}

// Writes a copy of `source` to `target` through a temporary file renamed into place.
void writeCopy(const Source& source, const QString& target)
{
    Scratch temp(target);
    copyInto(source, temp.path());
    replaceFile(temp.path(), target);
    temp.keep();
    syncFolder(QFileInfo(target).absolutePath());
}

void copyFileTo(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.copy(to))
        throw FileError(
            QStringLiteral("无法把 %1 复制到 %2：%3").arg(label(from), label(to), in.errorString()));
    QFile::setPermissions(to, kOwnerOnly);
}

// What the file header shows to be wrong before SQLite opens anything; empty when nothing.
QString headerProblem(const QString& path)
{
    const QString file = label(path);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("文件 %1 不存在。").arg(file);
    if (!info.isFile())
        return QStringLiteral("%1 不是一个文件。").arg(file);
    if (info.size() == 0)
        return QStringLiteral("文件 %1 不是 Zendrel 的账本：它是空的（0 字节），根本不是数据库文件。").arg(file);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取文件 %1：%2。").arg(file, in.errorString());
    const QByteArray header = in.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("文件 %1 不是 Zendrel 的账本：它根本不是数据库文件。").arg(file);
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    const quint32 rawPageSize = qFromBigEndian<quint16>(h + 16);
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("文件 %1 已损坏：文件头无效。").arg(file);
    // The page count in the header is valid when its change counter matches; without a journal or
    // WAL file that could still restore them, missing pages mean the file was cut short.
    const quint32 changeCounter = qFromBigEndian<quint32>(h + 24);
    const qint64 pageCount = qFromBigEndian<quint32>(h + 28);
    const quint32 validFor = qFromBigEndian<quint32>(h + 92);
    const bool sideFiles = QFileInfo::exists(path + QStringLiteral("-journal")) ||
                           QFileInfo::exists(path + QStringLiteral("-wal"));
    if (!sideFiles && changeCounter == validFor && info.size() < pageCount * pageSize)
        return QStringLiteral("文件 %1 不完整：文件被截断了（应有 %2 字节，实际只有 %3 字节）。")
            .arg(file)
            .arg(pageCount * pageSize)
            .arg(info.size());
    return QString();
}

struct TableShape {
    const char* table;
    int since; // the format that brought it
    int until; // the last format that had it
    QStringList columns;
};

QStringList names(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* n : list)
        out << QLatin1String(n);
    return out;
}

const TableShape kTables[] = {
    {"users", 1, 2, names({"name", "pwd"})},
    {"cates", 1, 2, names({"user", "out", "in"})},
    {"data", 1, 2, names({"id", "user", "date", "type", "cate", "amount", "notes"})},
    {"drafts", 2, 2, names({"id", "user", "date", "type", "cate", "amount", "notes"})},
    {"bin", 2, 2,
     names({"id", "user", "record", "date", "type", "cate", "amount", "notes", "reason", "replacement", "removed"})},
    {"prefs", 2, 2, names({"user", "name", "value"})},
    {"people", 3, 99, names({"id", "name", "password_hash", "position"})},
    {"categories", 3, 99, names({"id", "person", "type", "name", "parent", "position", "offered"})},
    {"records", 3, 99, names({"id", "person", "date", "type", "category", "amount", "note"})},
    {"drafts", 3, 99, names({"id", "person", "date", "type", "category", "amount", "note", "owner"})},
    {"bin", 3, 99,
     names({"id", "person", "record", "date", "type", "category", "amount", "note", "reason", "replacement",
            "removed"})},
    {"settings", 3, 99, names({"person", "name", "value"})},
};

// Objects of our schema and SQLite's own; everything else in a backup is left out of a restore.
bool ourObject(SqlDb& empty, const QString& name, int version)
{
    static const QSet<QString> first = {QStringLiteral("users"), QStringLiteral("cates"),
                                        QStringLiteral("data"), QStringLiteral("data_user_date")};
    static const QSet<QString> second = {QStringLiteral("drafts"), QStringLiteral("drafts_user"),
                                         QStringLiteral("bin"), QStringLiteral("bin_user"),
                                         QStringLiteral("prefs")};
    const QString lower = name.toLower();
    if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return true;
    if (version <= 2)
        return first.contains(lower) || (version >= 2 && second.contains(lower));
    SqlStmt q = empty.prepare("SELECT count(*) FROM sqlite_schema WHERE lower(name) = ?1");
    q.bind(1, lower);
    return q.step() && q.integer(0) > 0;
}

QString kindName(const QString& type)
{
    if (type == QLatin1String("trigger"))
        return QStringLiteral("触发器");
    if (type == QLatin1String("view"))
        return QStringLiteral("视图");
    if (type == QLatin1String("index"))
        return QStringLiteral("索引");
    return QStringLiteral("数据表");
}

// Ids beyond this are no ids a ledger gave: after one, no record could be stored any more.
constexpr qint64 kLargestId = qint64(1) << 52;

void attach(SqlDb& db, const QString& path, const char* as)
{
    QUrl url = QUrl::fromLocalFile(path);
    url.setQuery(QStringLiteral("mode=ro"));
    SqlStmt stmt = db.prepare((QByteArray("ATTACH DATABASE ?1 AS ") + as).constData());
    stmt.bind(1, QString::fromUtf8(url.toEncoded()));
    stmt.run();
}

// Copies every row of our tables from the attached ledger `c` (of the current format) into the
// empty tables of `main`, with the ids given so far; the rows pass our schema's checks on the way.
void copyTables(SqlDb& db)
{
    for (const LedgerTable& t : ledgerTables()) {
        // A backup from before a table was added to the format has none of its rows.
        if (t.added && db.number(("SELECT count(*) FROM c.sqlite_schema WHERE type = 'table' AND name = '" +
                                  QByteArray(t.name) + "'")
                                     .constData()) == 0)
            continue;
        QByteArray columns, values;
        for (int i = 0; i < t.columns.size(); ++i) {
            const QByteArray column(t.columns[i]);
            // A backup from before a column was added reads as its default there.
            const bool lacking =
                isLaterColumn(t.name, t.columns[i]) &&
                db.number(("SELECT count(*) FROM pragma_table_info('" + QByteArray(t.name) + "', 'c') WHERE name = '" +
                           column + "'")
                              .constData()) == 0;
            columns += (i ? ", " : "") + column;
            values += (i ? ", " : "") + (lacking ? QByteArray(absentValue(t.name, t.columns[i])) : column);
        }
        db.exec(("INSERT INTO main." + QByteArray(t.name) + " (" + columns + ") SELECT " + values + " FROM c." +
                 t.name + " ORDER BY " + t.order)
                    .constData());
    }
    // Ids given once are never given again, also after a restore: a list showing an old record must
    // not reach a new one under the same id.
    if (db.number("SELECT count(*) FROM c.sqlite_schema WHERE name = 'sqlite_sequence'") > 0) {
        SqlStmt given = db.prepare("SELECT name, max(CAST(seq AS INTEGER)) FROM c.sqlite_sequence GROUP BY name");
        while (given.step()) {
            const qint64 seq = given.integer(1);
            const QByteArray table = given.bytes(0);
            const bool ours = std::any_of(ledgerTables().cbegin(), ledgerTables().cend(),
                                          [&table](const LedgerTable& t) { return table == t.name && t.keepsIds; });
            if (!ours || seq <= 0 || seq > kLargestId)
                continue;
            db.prepare("UPDATE main.sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2")
                .bind(1, seq)
                .bind(2, table)
                .run();
            if (db.changes() == 0)
                db.prepare("INSERT INTO main.sqlite_sequence (name, seq) VALUES (?2, ?1)").bind(1, seq).bind(2, table).run();
        }
    }
}

// A private copy of a file that may be a ledger, with any journal or WAL file that lies beside it,
// recovered by SQLite inside a folder of our own and checked; then its content is written into a
// fresh ledger of the current format (`normalized`), whose keys and checks every row must pass.
// A private folder in the temporary folder. Its lock beside it is taken before the folder exists,
// so a sweep of leftovers by another start never sees it unclaimed; the lock inside is for sweeps
// by older versions.
class CandidateFolder {
public:
    CandidateFolder()
    {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        const QString stem = QDir::tempPath() + QLatin1Char('/') + kCandidatePrefix;
        for (int attempt = 0; attempt < 100 && m_path.isEmpty(); ++attempt) {
            QString name = stem;
            for (int i = 0; i < 6; ++i)
                name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
            auto claim = holdLock(name + QStringLiteral(".lock"));
            if (!claim)
                continue;
            if (!QDir().mkdir(name)) {
                m_error = QFileInfo::exists(name) ? QString() : QStringLiteral("无法创建文件夹 %1").arg(name);
                continue;
            }
            m_claim = std::move(claim);
            m_path = name;
            m_inside = holdLock(filePath(kInUse));
        }
        if (m_path.isEmpty() && m_error.isEmpty())
            m_error = QStringLiteral("没有可用的名字");
    }
    ~CandidateFolder()
    {
        if (m_path.isEmpty())
            return;
        m_inside.reset();
        QDir(m_path).removeRecursively();
    }
    CandidateFolder(const CandidateFolder&) = delete;
    CandidateFolder& operator=(const CandidateFolder&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString errorString() const { return m_error; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

private:
    std::unique_ptr<QLockFile> m_claim; // released last, after the folder is gone
    QString m_path;
    QString m_error;
    std::unique_ptr<QLockFile> m_inside;
};

class Candidate {
    CandidateFolder m_dir; // declared first: outlives the connection inside it

public:
    explicit Candidate(const QString& path);
    QString problem;
    QString copy;         // the private copy, valid while the candidate lives
    QString normalized;   // its content in the current format, when `problem` is empty
    int version = 0;      // its format
    QStringList leftOut;  // what a restore would leave behind
    qint64 rowsOfNobody = 0; // rows of an older format that belonged to no account
    std::unique_ptr<SqlDb> db; // open on the private copy while it is checked

private:
    void checkContent(const QString& file);
    QString legacyRowProblem(const QString& file);
    void normalize(const QString& file);
};

Candidate::Candidate(const QString& path)
{
    const QString file = label(path);
    problem = headerProblem(path);
    if (!problem.isEmpty())
        return;
    if (!m_dir.isValid()) {
        problem = QStringLiteral("无法检查 %1：不能创建临时文件夹（%2）。").arg(file, m_dir.errorString());
        return;
    }
    copy = m_dir.filePath(QStringLiteral("candidate.zendb"));
    try {
        copyFileTo(path, copy);
        for (const char* side : {"-journal", "-wal"}) {
            if (QFileInfo::exists(path + QLatin1String(side)))
                copyFileTo(path + QLatin1String(side), copy + QLatin1String(side));
        }
    } catch (const AppError& e) {
        problem = e.message();
        return;
    }
    try {
        db = std::make_unique<SqlDb>(copy, SqlDb::Mode::ReadWrite);
        checkContent(file);
    } catch (const AppError&) {
        problem =
            QStringLiteral("文件 %1 已损坏，无法读取：%2。")
                .arg(file, db ? QString::fromUtf8(sqlite3_errmsg(db->handle())) : QStringLiteral("无法打开"));
    }
    db.reset();
    if (problem.isEmpty()) {
        try {
            normalize(file);
        } catch (const DbError& e) {
            problem = QStringLiteral("文件 %1 中的数据不符合账本的格式，无法恢复（%2）。")
                          .arg(file, e.message().simplified().left(200));
        }
    }
}

void Candidate::checkContent(const QString& file)
{
    // Plays back a journal or WAL of the private copy and leaves it as one file.
    db->exec("PRAGMA journal_mode=DELETE");
    if (db->number("PRAGMA application_id") != kLedgerApplicationId) {
        problem = QStringLiteral("文件 %1 不是 Zendrel 的账本：它是另一个程序的数据库。").arg(file);
        return;
    }
    version = int(db->number("PRAGMA user_version"));
    if (version > kLedgerUserVersion) {
        problem = QStringLiteral("文件 %1 是更新版本的 Zendrel 账本（格式版本 %2），这个版本无法读取它。")
                      .arg(file)
                      .arg(version);
        return;
    }
    if (version < kOldestLedgerVersion) {
        problem = QStringLiteral("文件 %1 的账本格式版本 %2 无法识别。").arg(file).arg(version);
        return;
    }
    for (const TableShape& t : kTables) {
        if (t.since > version || t.until < version)
            continue;
        const QString table = QLatin1String(t.table);
        SqlStmt kind = db->prepare("SELECT type FROM sqlite_schema WHERE lower(name) = ?1");
        kind.bind(1, table);
        if (!kind.step()) {
            problem = QStringLiteral("文件 %1 不是完整的账本：缺少数据表 %2。").arg(file, table);
            return;
        }
        if (kind.text(0) != QLatin1String("table")) {
            problem = QStringLiteral("文件 %1 不是完整的账本：%2 不是数据表，而是%3。")
                          .arg(file, table, kindName(kind.text(0)));
            return;
        }
        SqlStmt columns = db->prepare("SELECT lower(name) FROM pragma_table_info(?1)");
        columns.bind(1, table);
        QStringList present;
        while (columns.step())
            present << columns.text(0);
        for (const QString& column : t.columns) {
            if (!present.contains(column)) {
                problem =
                    QStringLiteral("文件 %1 不是完整的账本：数据表 %2 缺少列 %3。").arg(file, table, column);
                return;
            }
        }
        for (const QString& column : present) {
            if (!t.columns.contains(column))
                leftOut << QStringLiteral("数据表 %1 的列 %2").arg(table, column);
        }
    }
    // Every page and every index against its table, not only the pages' structure.
    {
        SqlStmt check = db->prepare("PRAGMA integrity_check(20)");
        QStringList verdicts;
        while (check.step())
            verdicts << check.text(0);
        if (verdicts != QStringList{QStringLiteral("ok")}) {
            problem = QStringLiteral("文件 %1 已损坏，完整性检查没有通过（%2）。")
                          .arg(file, verdicts.join(QLatin1Char(' ')).simplified().left(200));
            return;
        }
    }
    if (version <= 2) {
        problem = legacyRowProblem(file);
        if (!problem.isEmpty())
            return;
    } else {
        for (const char* table : {"people", "categories", "records", "drafts", "bin"}) {
            const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table + " WHERE typeof(id) <> 'integer' OR id < 1 OR id > " +
                                   QByteArray::number(kLargestId) +
                                   (qstrcmp(table, "bin") == 0 ? " OR typeof(record) <> 'integer' OR record > " +
                                                                     QByteArray::number(kLargestId)
                                                               : QByteArray());
            if (db->number(sql.constData()) > 0) {
                problem = QStringLiteral("文件 %1 中的编号不符合账本的格式，无法恢复。").arg(file);
                return;
            }
        }
    }
    SqlDb empty(ledgerTemplatePath(), SqlDb::Mode::ReadOnly);
    SqlStmt objects = db->prepare("SELECT type, name FROM sqlite_schema ORDER BY type, name");
    while (objects.step()) {
        const QString name = objects.text(1);
        if (!ourObject(empty, name, version))
            leftOut << kindName(objects.text(0)) + QLatin1Char(' ') + name;
    }
}

// Empty when every row of a ledger of an older format holds what the ledger needs: texts where texts
// belong (in the stored encoding), whole and unique record ids, valid dates, the two record types,
// amounts a record may hold.
QString Candidate::legacyRowProblem(const QString& file)
{
    const QString notFit = QStringLiteral("文件 %1 中的%2不符合账本的格式，无法恢复。");
    // A stored text: Base64 of the program's bytes, and no longer than anyone types.
    const auto field = [](const char* column) {
        const QByteArray c(column);
        return "(typeof(" + c + ") <> 'text' OR " + c + " GLOB '*[^A-Za-z0-9+/=]*' OR length(CAST(" + c +
               " AS BLOB)) > " + QByteArray::number(kMaxValueBytes) + ")";
    };
    const auto optionalField = [&field](const char* column) {
        return "(" + QByteArray(column) + " IS NOT NULL AND " + field(column) + ")";
    };
    const auto anyRow = [this](const QByteArray& table, const QByteArray& condition) {
        return db->number(("SELECT count(*) FROM " + table + " WHERE " + condition).constData()) > 0;
    };
    if (anyRow("users", field("name") + " OR name = '' OR typeof(pwd) <> 'text' OR length(pwd) > 1024"))
        return notFit.arg(file, QStringLiteral("账户"));
    if (anyRow("cates", field("user") + " OR " + optionalField("[out]") + " OR " + optionalField("[in]")))
        return notFit.arg(file, QStringLiteral("项目列表"));
    // Records, drafts and records in the bin: whole unique ids, stored texts, amounts of 0.01 up to the
    // largest a record may hold.
    const QByteArray record = "typeof(id) <> 'integer' OR id < 1 OR id > " + QByteArray::number(kLargestId) +
                              " OR " + field("user") + " OR " + field("cate") + " OR " + optionalField("notes") +
                              " OR typeof(date) <> 'text' OR typeof(amount) NOT IN ('integer', 'real')"
                              " OR NOT (amount >= 0.005 AND amount < 9999999999.995)";
    QVector<QByteArray> recordTables{"data"};
    if (version >= 2) {
        recordTables << "drafts"
                     << "bin";
        if (anyRow("bin", "typeof(record) <> 'integer' OR record > " + QByteArray::number(kLargestId) +
                              " OR reason NOT IN ('deleted', 'replaced') OR typeof(removed) "
                              "<> 'text' OR (replacement IS NOT NULL AND typeof(replacement) <> 'integer')") ||
            anyRow("prefs", field("user") + " OR typeof(name) <> 'text' OR typeof(value) <> 'text' OR "
                                            "length(value) > 65536"))
            return notFit.arg(file, QStringLiteral("设置或回收站"));
    }
    static const QRegularExpression ymd(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}")));
    for (const QByteArray& table : recordTables) {
        if (anyRow(table, record) ||
            db->number(("SELECT count(*) - count(DISTINCT id) FROM " + table).constData()) > 0)
            return notFit.arg(file, QStringLiteral("收支记录"));
        SqlStmt dates = db->prepare(("SELECT DISTINCT date FROM " + table).constData());
        while (dates.step()) {
            const QString date = dates.text(0);
            if (!ymd.match(date).hasMatch() ||
                !QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
                return notFit.arg(file, QStringLiteral("日期“%1”").arg(date.left(40)));
        }
        SqlStmt types = db->prepare(("SELECT DISTINCT type FROM " + table).constData());
        while (types.step()) {
            const QString text = types.text(0);
            const auto type = types.type(0) == SQLITE_TEXT ? typeFromText(text) : std::nullopt;
            if (!type)
                return notFit.arg(file, QStringLiteral("类别“%1”").arg(text.left(40)));
        }
    }
    return QString();
}

void Candidate::normalize(const QString& file)
{
    Q_UNUSED(file);
    normalized = m_dir.filePath(QStringLiteral("normalized.zendb"));
    copyFileTo(ledgerTemplatePath(), normalized);
    SqlDb out(normalized, SqlDb::Mode::ReadWrite);
    if (version <= 2) {
        // Only read from the old file: nothing of it runs, its rows are converted here.
        LegacyContent legacy;
        {
            SqlDb in(copy, SqlDb::Mode::ReadOnly);
            legacy = readLegacy(in);
        }
        const LegacyConversion converted = convertLegacy(legacy);
        rowsOfNobody = converted.rowsOfNobody;
        SqlTransaction tx(out);
        SqlitePort port(out);
        writeContent(port, converted.content);
        tx.commit();
        return;
    }
    attach(out, copy, "c");
    {
        SqlTransaction tx(out);
        copyTables(out);
        tx.commit();
    }
    out.exec("DETACH DATABASE c");
}

// What the folder holds under the ledger's name: the ledger readable by SQLite with our tables.
bool readableLedger(const QString& ledger)
{
    if (!headerProblem(ledger).isEmpty())
        return false;
    try {
        SqlDb db(ledger, SqlDb::Mode::ReadWrite);
        return db.number("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND lower(name) IN "
                         "('users', 'cates', 'data')") == 3 ||
               db.number("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND lower(name) IN "
                         "('people', 'categories', 'records')") == 3;
    } catch (const AppError&) {
        return false;
    }
}

// Keeps a ledger SQLite cannot read as it lies, with its journal, so nothing of it is lost.
QString keepAsItLies(const QString& ledger, const QString& kept)
{
    copyFileTo(ledger, kept);
    for (const char* side : kSideFiles) {
        if (QFileInfo::exists(ledger + QLatin1String(side)))
            copyFileTo(ledger + QLatin1String(side), kept + QLatin1String(side));
    }
    return kept;
}

// Puts a fresh empty ledger where `ledger` is: our schema from the installed empty ledger.
void placeEmptyLedger(const QString& ledger)
{
    if (!QFileInfo(ledgerTemplatePath()).isFile())
        throw FileError(QStringLiteral("找不到空账本 %1。").arg(label(ledgerTemplatePath())));
    Scratch fresh(ledger);
    QFile::remove(fresh.path());
    copyFileTo(ledgerTemplatePath(), fresh.path());
    // A journal or WAL file under the ledger's name would be played back onto the new file.
    for (const char* side : kSideFiles) {
        const QString path = ledger + QLatin1String(side);
        QFile file(path);
        if (file.exists() && !file.remove())
            throw FileError(QStringLiteral("无法删除 %1：%2").arg(label(path), file.errorString()));
    }
    replaceFile(fresh.path(), ledger);
    fresh.keep();
    syncFolder(QFileInfo(ledger).absolutePath());
}

QByteArray sqlName(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return (QLatin1Char('"') + quoted + QLatin1Char('"')).toUtf8();
}

// Replaces everything in the open ledger by our schema and the content of the attached, normalized
// candidate `c`, inside the transaction the caller holds.
void replaceContent(SqlDb& db)
{
    // Whatever the ledger held besides our schema goes too: a restore leaves only what we made.
    QVector<QPair<QString, QString>> objects;
    {
        SqlStmt list = db.prepare("SELECT type, name FROM main.sqlite_schema WHERE name NOT LIKE 'sqlite_%' "
                                  "ORDER BY CASE type WHEN 'trigger' THEN 0 WHEN 'view' THEN 1 "
                                  "WHEN 'index' THEN 2 ELSE 3 END");
        while (list.step())
            objects << qMakePair(list.text(0), list.text(1));
    }
    for (const auto& o : objects)
        db.exec(("DROP " + o.first.toUpper().toUtf8() + " IF EXISTS main." + sqlName(o.second)).constData());
    addMissingSchema(db);
    copyTables(db);
}

} // namespace

QString ledgerProblem(const QString& path)
{
    return Candidate(path).problem;
}

LedgerCounts countLedger(const QString& path)
{
    SqlDb db(path, SqlDb::Mode::ReadOnly);
    if (db.number("PRAGMA user_version") <= 2)
        return {db.number("SELECT count(*) FROM users"), db.number("SELECT count(*) FROM data")};
    return {db.number("SELECT count(*) FROM people"), db.number("SELECT count(*) FROM records")};
}

QString withLedgerExtension(const QString& fileName)
{
    return withExtension(fileName, QStringLiteral(".zendb"));
}

void backupLedgerFile(const QString& ledger, const QString& target)
{
    try {
        writeCopy(Source(ledger), target);
    } catch (const AppError& e) {
        throw FileError(QStringLiteral("备份到 %1 失败：%2").arg(label(target), e.message()));
    }
}

RestoreResult restoreLedgerFile(const QString& source, const QString& ledger, const QString& keepAs)
{
    Candidate candidate(source);
    if (!candidate.problem.isEmpty())
        throw NotALedgerError(candidate.problem);
    candidate.db.reset(); // read from here on through the ledger's connection

    RestoreResult result;
    result.leftOut = candidate.leftOut;
    bool fresh = false;
    if (!QFileInfo::exists(ledger)) {
        placeEmptyLedger(ledger);
        fresh = true;
    } else if (!readableLedger(ledger)) {
        result.kept = keepAsItLies(ledger, keepAs);
        placeEmptyLedger(ledger);
        fresh = true;
    }
    QFile::setPermissions(ledger, kOwnerOnly);

    SqlDb db(ledger, SqlDb::Mode::ReadWrite);
    db.exec("PRAGMA journal_mode=WAL");
    // Old tables go in any order; the rows coming in passed our keys in the normalized copy already.
    db.exec("PRAGMA foreign_keys=OFF");
    attach(db, candidate.normalized, "c");
    // From here no other connection can commit to the ledger until the new content is in.
    SqlTransaction tx(db);
    if (!fresh && !keepAs.isEmpty()) {
        // Another connection reads the last committed state: exactly what this restore replaces.
        writeCopy(Source(ledger), keepAs);
        result.kept = keepAs;
    }
    replaceContent(db);
    if (db.number("SELECT count(*) FROM pragma_foreign_key_check") > 0)
        throw NotALedgerError(QStringLiteral("文件 %1 中的数据不符合账本的格式，无法恢复。").arg(label(source)));
    tx.commit();
    db.exec("DETACH DATABASE c");
    db.exec("PRAGMA foreign_keys=ON");
    return result;
}

LedgerContent readLedgerFile(const QString& source)
{
    // The same check and the same copy into our schema as a restore.
    Candidate candidate(source);
    if (!candidate.problem.isEmpty())
        throw NotALedgerError(candidate.problem);
    SqlDb db(candidate.normalized, SqlDb::Mode::ReadOnly);
    SqlitePort port(db);
    LedgerContent content;
    db.exec("BEGIN");
    content = readContent(port);
    db.exec("COMMIT");
    return content;
}

void writeLedgerFile(const QString& target, const LedgerContent& content)
{
    if (!QFileInfo(ledgerTemplatePath()).isFile())
        throw FileError(QStringLiteral("找不到空账本 %1。").arg(label(ledgerTemplatePath())));
    try {
        Scratch temp(target);
        QFile::remove(temp.path());
        copyFileTo(ledgerTemplatePath(), temp.path());
        {
            SqlDb db(temp.path(), SqlDb::Mode::ReadWrite);
            SqlTransaction tx(db);
            SqlitePort port(db);
            writeContent(port, content);
            tx.commit();
        }
        replaceFile(temp.path(), target);
        temp.keep();
        syncFolder(QFileInfo(target).absolutePath());
    } catch (const AppError& e) {
        throw FileError(QStringLiteral("备份到 %1 失败：%2").arg(label(target), e.message()));
    }
}

void removeLeftovers(const QString& folder)
{
    static const QRegularExpression scratch(QRegularExpression::anchoredPattern(
        QStringLiteral("\\..+") + QRegularExpression::escape(kScratchTag) +
        QStringLiteral("[A-Za-z0-9]{6}")));
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!scratch.match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        // A live lock means another start is using it right now.
        if (auto lock = holdLeftoverLock(path + QStringLiteral(".lock"))) {
            removeWithSideFiles(path);
            lock->unlock();
        }
    }
    // A lock whose scratch file is gone already (killed between the two removals).
    static const QRegularExpression lonelyLock(QRegularExpression::anchoredPattern(
        QStringLiteral("\\..+") + QRegularExpression::escape(kScratchTag) + QStringLiteral("[A-Za-z0-9]{6}\\.lock")));
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!lonelyLock.match(name).hasMatch() || QFileInfo::exists(dir.filePath(name.chopped(5))))
            continue;
        if (auto lock = holdLeftoverLock(dir.filePath(name.chopped(5)) + QStringLiteral(".lock")))
            lock->unlock();
    }
    static const QRegularExpression candidate(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(kCandidatePrefix) + QStringLiteral("[A-Za-z0-9]{6}")));
    const QDir temp(QDir::tempPath());
    const QStringList ours = temp.entryList({kCandidatePrefix + QLatin1Char('*')},
                                            QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : ours) {
        if (!candidate.match(name).hasMatch())
            continue;
        QDir leftover(temp.filePath(name));
        const auto claim = holdLock(leftover.path() + QStringLiteral(".lock"));
        if (!claim)
            continue;
        if (auto lock = holdLeftoverLock(leftover.filePath(kInUse))) {
            lock->unlock();
            leftover.removeRecursively();
        }
    }
    // A claim whose folder is gone (its program killed between the two).
    static const QRegularExpression lonelyClaim(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(kCandidatePrefix) + QStringLiteral("[A-Za-z0-9]{6}\\.lock")));
    for (const QString& name : ours) {
        if (!lonelyClaim.match(name).hasMatch() || QFileInfo::exists(temp.filePath(name.chopped(5))))
            continue;
        if (auto lock = holdLeftoverLock(temp.filePath(name)))
            lock->unlock();
    }
}

void removeNotedLeftovers()
{
    QString folder;
    try {
        folder = notesFolder();
    } catch (const AppError&) {
        return;
    }
    const QDir notes(folder);
    for (const QString& name : notes.entryList(QDir::Files | QDir::Hidden)) {
        if (processMarkAlive(name.section(QLatin1Char('~'), 0, 0)))
            continue;
        QFile note(notes.filePath(name));
        const QString noted = note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.read(64 * 1024)) : QString();
        note.close();
        if (QFileInfo(noted).isAbsolute() && QFileInfo(noted).isDir())
            removeLeftovers(noted);
        note.remove();
    }
}
