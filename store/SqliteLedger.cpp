#include "store/SqliteLedger.h"

#include "store/Backup.h"
#include "store/LedgerFormat.h"
#include "store/LegacyContent.h"
#include "store/LedgerTables.h"
#include "store/Provision.h"
#include "store/RecordCache.h"
#include "store/Sessions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QtEndian>
#include <sqlite3.h>

namespace {

// Whether SQLite can write the file: the file itself, and its folder for the WAL and index files.
bool writable(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return true; // opening reports a missing ledger with the file's name
    // A file without any write permission was made read-only on purpose: looked at only, also by
    // the superuser, who could write it anyway.
    const QFileDevice::Permissions write = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return file.isWritable() && (file.permissions() & write) && QFileInfo(file.absolutePath()).isWritable();
}

// Whether nobody can change the file: it lies in a read-only folder, or has no write permission at
// all. It is then read as it lies, and no index or WAL file is made beside it.
bool fixedAsItLies(const QString& path)
{
    const QFileInfo file(path);
    const QFileDevice::Permissions write = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !QFileInfo(file.absolutePath()).isWritable() || (file.exists() && !(file.permissions() & write));
}

// Whether the file's header carries our application id (read as bytes: nothing opens the file).
bool carriesOurId(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(100);
    return header.size() == 100 && header.startsWith("SQLite format 3") &&
           qFromBigEndian<qint32>(reinterpret_cast<const uchar*>(header.constData()) + 68) == kLedgerApplicationId;
}

// Runs `work` in a read transaction: one view of the ledger, while others may write.
template <typename Work> void reading(SqlDb& db, Work work)
{
    db.exec("BEGIN");
    try {
        work();
        db.exec("COMMIT");
    } catch (...) {
        try {
            db.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

} // namespace

SqliteLedger::SqliteLedger(const QString& path)
    : m_session(startLocalSession()), m_path(path), m_readPath(path), m_readOnly(!writable(path))
{
}

SqliteLedger::~SqliteLedger()
{
    endLocalSession(m_session);
}

bool SqliteLedger::sessionAlive(SqlPort&, const QString& owner)
{
    return owner == m_session || localSessionAlive(owner);
}

QString SqliteLedger::describe() const
{
    return QDir::toNativeSeparators(m_path);
}

QString SqliteLedger::readOnlyMessage() const
{
    return QStringLiteral(
               "账本 %1 只能读取，不能写入（文件或它所在的文件夹是只读的）。现在只能查看，不能记账或修改。")
        .arg(QDir::toNativeSeparators(m_path));
}

void SqliteLedger::verify(bool thorough)
{
    verifyFile(m_path, thorough ? FileCheck::Indexes : FileCheck::Pages);
}

void SqliteLedger::verifyFile(const QString& path, FileCheck depth, CheckStop* stop)
{
    const QString file = QDir::toNativeSeparators(path);
    const auto damaged = [&file](const QString& why) {
        return AppError(QStringLiteral("账本文件 %1 已损坏，或者不是 Zendrel 的账本：%2").arg(file, why));
    };
    if (QFileInfo(path).isFile() && QFileInfo(path).size() == 0)
        throw damaged(QStringLiteral("文件是空的（0 字节）。"));
    try {
        // A write cut short in the rollback journal (a killed program switching an older ledger to
        // WAL) is taken back first, as any connection that may write does: a connection that only
        // reads could not read the ledger at all.
        if (writable(path) && QFileInfo::exists(path + QStringLiteral("-journal")) && carriesOurId(path))
            SqlDb(path, SqlDb::Mode::ReadWrite).number("PRAGMA user_version");
        // Only read: a damaged file is kept exactly as it is.
        SqlDb db = SqlDb(path, fixedAsItLies(path) ? SqlDb::Mode::Immutable : SqlDb::Mode::ReadOnly);
        if (db.number("PRAGMA application_id") != kLedgerApplicationId)
            throw damaged(QStringLiteral("它是另一个程序的文件。"));
        const qint64 version = db.number("PRAGMA user_version");
        if (version < kOldestLedgerVersion)
            throw damaged(QStringLiteral("格式版本 %1 无法识别。").arg(version));
        if (version > kLedgerUserVersion)
            throw AppError(
                QStringLiteral("账本文件 %1 是更新版本的 Zendrel 写的，这个版本无法读取它。").arg(file));
        const char* tables = version >= 3 ? "('people', 'categories', 'records')" : "('users', 'cates', 'data')";
        if (db.number((QByteArray("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND lower(name) IN ") +
                       tables)
                          .constData()) != 3)
            throw damaged(QStringLiteral("缺少数据表。"));
        if (depth == FileCheck::Header)
            return;
        if (stop)
            stop->attach(db.handle());
        const auto detach = qScopeGuard([stop] {
            if (stop)
                stop->detach();
        });
        SqlStmt check =
            db.prepare(depth == FileCheck::Indexes ? "PRAGMA integrity_check(1)" : "PRAGMA quick_check(1)");
        const QString verdict = check.step() ? check.text(0) : QString();
        if (verdict != QLatin1String("ok"))
            throw damaged(verdict.simplified().left(200));
    } catch (const DbError& e) {
        throw damaged(e.message());
    }
}

SqlDb SqliteLedger::openForReading() const
{
    // On a read-only folder a WAL ledger cannot get its index file, and nobody can change the ledger
    // there anyway: it is read as it lies.
    if (m_readPath == m_path && m_readOnly && fixedAsItLies(m_path))
        return SqlDb(m_readPath, SqlDb::Mode::Immutable);
    return SqlDb(m_readPath, SqlDb::Mode::ReadOnly);
}

void SqliteLedger::ensureCurrentFormat()
{
    if (m_formatChecked)
        return;
    qint64 version = 0;
    bool lacksColumns = false;
    {
        // Read-write where it can be: a WAL left by a killed program is played back first.
        SqlDb probe = m_readOnly ? openForReading() : SqlDb(m_path, SqlDb::Mode::ReadWrite);
        // Another program's file is refused before anything of ours (WAL, an upgrade) touches it.
        if (probe.number("PRAGMA application_id") != kLedgerApplicationId)
            verify(false);
        version = probe.number("PRAGMA user_version");
        // A ledger of this format from before a table was added to it gets the table, and nothing
        // else changes.
        if (!m_readOnly && version == kLedgerUserVersion &&
            lacksLaterTables(probe) &&
            probe.number("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'people'") > 0) {
            SqlTransaction tx(probe);
            addMissingSchema(probe);
            tx.commit();
        }
        lacksColumns = m_readOnly && version == kLedgerUserVersion &&
                       probe.number("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'records'") > 0 &&
                       lacksLaterColumns(probe);
    }
    // Looked at only: an upgrade goes into a private copy, the file stays as it lies.
    const auto readUpgradedCopy = [this](const auto& upgrade) {
        auto dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            throw FileError(QStringLiteral("无法读取账本：不能创建临时文件夹（%1）。").arg(dir->errorString()));
        const QString copy = dir->filePath(QStringLiteral("upgraded.zendb"));
        backupLedgerFile(m_path, copy);
        SqlDb db(copy, SqlDb::Mode::ReadWrite);
        upgrade(db);
        m_upgradedCopy = std::move(dir);
        m_readPath = copy;
    };
    if (version > 0 && version < kLedgerUserVersion) {
        if (!m_readOnly)
            upgradeLedger(m_path);
        else
            readUpgradedCopy([](SqlDb& db) { upgradeLedgerFile(db); });
    } else if (lacksColumns) {
        // Records without a column added later are read as a ledger given the column reads them.
        readUpgradedCopy([](SqlDb& db) {
            SqlTransaction tx(db);
            addMissingSchema(db);
            tx.commit();
        });
    }
    m_formatChecked = true;
}

SqlDb SqliteLedger::open()
{
    ensureCurrentFormat();
    if (m_readOnly)
        return openForReading();
    SqlDb db(m_path, SqlDb::Mode::ReadWrite);
    bool wal = false;
    {
        SqlStmt mode = db.prepare("PRAGMA journal_mode");
        wal = mode.step() && mode.text(0) == QLatin1String("wal");
    }
    if (!wal)
        db.exec("PRAGMA journal_mode=WAL");
    return db;
}

SqlDb& SqliteLedger::kept()
{
    // A file renamed or deleted under the connection is no longer the ledger: open the path again
    // (a missing ledger is then reported as such instead of written into a file nobody sees).
    if (m_kept && m_kept->hasMoved())
        m_kept.reset();
    if (!m_kept)
        m_kept = std::make_unique<SqlDb>(open());
    return *m_kept;
}

void SqliteLedger::transact(Access access, const std::function<void(SqlPort&)>& work)
{
    // Work started inside other work gets a connection of its own, as it would from another window.
    std::unique_ptr<SqlDb> own;
    if (m_working)
        own = std::make_unique<SqlDb>(open());
    SqlDb& db = own ? *own : kept();
    const QScopedValueRollback<bool> working(m_working, true);
    try {
        SqlitePort port(db);
        if (access == Access::Read) {
            reading(db, [&] { work(port); });
            return;
        }
        SqlTransaction tx(db);
        work(port);
        tx.commit();
    } catch (...) {
        // After a failure the next piece of work starts on a fresh connection, as it always did.
        if (!own)
            m_kept.reset();
        throw;
    }
}

namespace {

// The rows of a search, over one connection the cache keeps: SQLite's data_version of that
// connection moves with every commit of any other connection (this program's or another's).
class SqliteRecordRows : public RecordRows {
public:
    explicit SqliteRecordRows(SqlDb db) : m_db(std::move(db)) {}

    qint64 version() override { return m_db.number("PRAGMA data_version"); }

    qint64 read(qint64 person, QHash<qint64, QString>& categories, const Row& row) override
    {
        qint64 version = 0;
        // One read transaction: the version read first belongs to the rows read after it.
        reading(m_db, [&] {
            version = m_db.number("PRAGMA data_version");
            SqlitePort port(m_db);
            categories = tables::categoryPaths(port, person);
            tables::readRecords(port, person, row);
        });
        return version;
    }

private:
    SqlDb m_db;
};

} // namespace

RecordCache& SqliteLedger::recordCache()
{
    // The cache's connection is opened like any other, so when it closes last it leaves one file.
    if (!m_recordCache)
        m_recordCache = std::make_unique<RecordCache>(std::make_unique<SqliteRecordRows>(open()));
    return *m_recordCache;
}

int SqliteLedger::searchLoads() const
{
    return m_recordCache ? m_recordCache->loads() : 0;
}

void SqliteLedger::replaceContent(const LedgerContent& content, const QString& keepAs)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw FileError(QStringLiteral("无法写入账本：不能创建临时文件夹（%1）。").arg(dir.errorString()));
    const QString incoming = dir.filePath(QStringLiteral("incoming.zendb"));
    writeLedgerFile(incoming, content);
    restoreLedgerFile(incoming, m_path, keepAs);
}
