/*
 * Prepares the local ledger file before the login and judges its state. provisionLedger() clears
 * what killed programs left, records this program's use with a marker file (which reveals an
 * unclean exit of an earlier run), applies a restore named on the command line or left pending,
 * and copies the template when no ledger exists. inspectLedger() and inspectLedgerPages() then
 * check the file, and CheckStop lets another thread interrupt the slower page check.
 * upgradeLedger() and replaceDamagedLedger() change the file after a backup, or set it aside, once
 * a check has spoken.
 */
#include "store/Provision.h"

#include "core/Files.h"
#include "core/Paths.h"
#include "store/AutoBackup.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/LedgerFormat.h"
#include "store/LegacyContent.h"
#include "store/Sessions.h"
#include "store/Sqlite.h"
#include "store/SqliteLedger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cstdlib>
#include <string>
#include <sqlite3.h>
#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void makeWritable(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::permissions(path) | kOwnerOnly);
}

// Copies through a temporary file in the target's folder, so the target is either the old file or
// the complete new one.
bool copyReplacing(const QString& source, const QString& target)
{
    // Reads in 64 KiB chunks. A read error (n < 0) or a short write cancels the QSaveFile, so the
    // target keeps its old content; n == 0 marks the end.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0 || (n > 0 && out.write(buffer, n) != n)) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
    }
    if (!out.commit())
        return false;
    // Set only after commit, because the committed file is the one that keeps these owner-only
    // permissions.
    QFile::setPermissions(target, kOwnerOnly);
    return true;
}

RestoreOutcome restoreFrom(const QString& source, const QString& ledger)
{
    const QString file = QDir::toNativeSeparators(source);
    RestoreOutcome result;
    // Starts as Refused so that either catch leaves that state, with only the text set.
    result.state = RestoreOutcome::State::Refused;
    try {
        const RestoreResult restored =
            restoreLedgerFile(source, ledger, autoBackupPath(QStringLiteral("restore")));
        result.state = RestoreOutcome::State::Restored;
        result.text = QStringLiteral("已从 %1 恢复数据。").arg(file);
        if (!restored.leftOut.isEmpty())
            result.text += QStringLiteral("\n\n备份文件中的其他内容没有恢复：%1。")
                               .arg(restored.leftOut.join(QStringLiteral("、")));
        if (!restored.kept.isEmpty())
            result.text +=
                QStringLiteral("\n\n原来的账本另存为：\n%1").arg(QDir::toNativeSeparators(restored.kept));
    } catch (const NotALedgerError& e) {
        result.text = e.message() + QStringLiteral("\n\n没有恢复任何数据，原来的账本保持不变。");
    } catch (const AppError& e) {
        result.text = QStringLiteral("无法从 %1 恢复数据：%2\n\n原来的账本保持不变。").arg(file, e.message());
    }
    return result;
}

} // namespace

QString ledgerPath()
{
    return QDir(dataDir(QStringLiteral("Zendrel"))).filePath(QStringLiteral("db.zendb"));
}

bool hasLedgerExtension(const QString& fileName)
{
    return hasExtension(fileName, QStringLiteral(".zendb"));
}

namespace {

bool& uncleanExit()
{
    // Set by markRunning() when a marker of a dead process is found; read by uncleanExitFound().
    static bool found = false;
    return found;
}

// The mark of this program's use; removed when it ends normally.
std::string& runningMark()
{
    // Kept as an encoded std::string so the atexit handler can call plain unlink() on it; empty
    // means no marker was made.
    static std::string path;
    return path;
}

void removeRunningMark()
{
    if (!runningMark().empty())
        ::unlink(runningMark().c_str());
}

// One empty file per running program in <data>/Zendrel/running, named after its process. One whose
// process is gone was left by a program that did not end normally.
void markRunning(const QString& ledgerFolder)
{
    const QDir running(QDir(ledgerFolder).filePath(QStringLiteral("running")));
    // When the folder cannot be made, nothing is marked and no unclean exit is detected.
    if (!running.exists() && !QDir().mkpath(running.path()))
        return;
    for (const QString& name : running.entryList(QDir::Files | QDir::Hidden)) {
        // A marker whose process still runs belongs to another live instance and is left alone.
        if (processMarkAlive(name))
            continue;
        uncleanExit() = true;
        QFile::remove(running.filePath(name));
    }
    // A second call finds its own marker already recorded, so it registers no second marker and no
    // second atexit handler.
    if (!runningMark().empty())
        return;
    const QString mine = running.filePath(processMark());
    QFile file(mine);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.close();
    runningMark() = QFile::encodeName(mine).toStdString();
    std::atexit(removeRunningMark);
}

} // namespace

bool uncleanExitFound()
{
    return uncleanExit();
}

void removeLeftoversOfKilledPrograms()
{
    removeLeftovers(QFileInfo(ledgerPath()).absolutePath());
    removeLeftovers(autoBackupFolder());
    removeNotedLeftovers();
}

QString provisionLedger(const QStringList& arguments, RestoreOutcome* outcome)
{
    RestoreOutcome result;
    const QString path = ledgerPath();
    removeLeftoversOfKilledPrograms();
    markRunning(QFileInfo(path).absolutePath());
    // A ledger made read-only (by its owner, on purpose) stays so: it is opened for looking only.
    const QString pending = pendingRestore();
    setPendingRestore(QString());
    // A ledger named as the first argument wins over a pending restore; with neither, the outcome
    // stays None.
    if (!arguments.isEmpty() && hasLedgerExtension(arguments.first()))
        result = restoreFrom(arguments.first(), path);
    else if (!pending.isEmpty())
        result = restoreFrom(pending, path);
    if (outcome)
        *outcome = result;
    // The template is copied only when no ledger exists, so an existing file, read-only or not, is
    // left as it is.
    if (!QFileInfo::exists(path)) {
        copyReplacing(ledgerTemplatePath(), path);
        makeWritable(path);
    }
    return path;
}

LedgerHealth inspectLedger(const QString& path, bool pages)
{
    LedgerHealth health;
    // Ours, but of a newer format: a newer program's good ledger, never to be replaced here. Read from
    // the file's header, so nothing (no WAL or index file) is made beside a file opened for looking.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // The first 100 bytes are the SQLite file header. The big-endian 32-bit words at offsets
        // 60 and 68 are its user version and application id. For example, if kLedgerUserVersion
        // were 3, a ledger of ours whose header says 4 is reported as Newer and is never opened.
        const QByteArray header = file.read(100);
        const auto number = [&header](int at) {
            return qint64(qFromBigEndian<qint32>(reinterpret_cast<const uchar*>(header.constData()) + at));
        };
        if (header.size() == 100 && header.startsWith("SQLite format 3") && number(68) == kLedgerApplicationId &&
            number(60) > kLedgerUserVersion) {
            const qint64 version = number(60);
            health.state = LedgerHealth::State::Newer;
            health.reason =
                QStringLiteral("账本文件 %1 是更新版本的 Zendrel 写的（格式版本 %2），这个版本无法使用它。"
                               "请用更新版本的 Zendrel 打开它；这个文件保持不变。")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(version);
            return health;
        }
        // An upgrade rewrites the file: it reads every page first.
        if (header.size() == 100 && number(60) < kLedgerUserVersion)
            pages = true;
    }
    // Opened outside the try, so an error from opening is passed on to the caller rather than
    // reported as Damaged.
    Ledger ledger(path);
    try {
        if (uncleanExitFound() || pages)
            ledger.verify(uncleanExitFound());
        else
            SqliteLedger::verifyFile(path, SqliteLedger::FileCheck::Header);
        // Reached only when the check succeeded, so pagesChecked is never true for a ledger that
        // failed it.
        health.pagesChecked = uncleanExitFound() || pages;
    } catch (const AppError& e) {
        health.state = LedgerHealth::State::Damaged;
        health.reason = e.message();
        return health;
    }
    if (ledger.isReadOnly())
        health.state = LedgerHealth::State::ReadOnly;
    return health;
}

void CheckStop::stop()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_stopped = true;
    // The interrupt is sent under the lock, so it cannot reach a connection that detach() has just
    // cleared.
    if (m_db)
        sqlite3_interrupt(m_db);
}

bool CheckStop::stopped()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_stopped;
}

void CheckStop::attach(sqlite3* db)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_db = db;
    // A stop that came before attach() interrupts the connection at once.
    if (m_stopped)
        sqlite3_interrupt(m_db);
}

void CheckStop::detach()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_db = nullptr;
}

LedgerHealth inspectLedgerPages(const QString& path, CheckStop* stop)
{
    LedgerHealth health;
    try {
        SqliteLedger::verifyFile(path, SqliteLedger::FileCheck::Pages, stop);
        health.pagesChecked = true;
    } catch (const AppError& e) {
        // An error after stop() is taken as the interrupt itself: the result stays Healthy with
        // pagesChecked false.
        if (stop && stop->stopped())
            return health;
        health.state = LedgerHealth::State::Damaged;
        health.reason = e.message();
    }
    return health;
}

QString newestGoodBackup()
{
    // Returns the first backup in autoBackups() order whose ledgerProblem() is empty.
    for (const AutoBackup& backup : autoBackups()) {
        if (ledgerProblem(backup.path).isEmpty())
            return backup.path;
    }
    return QString();
}

QString upgradeLedger(const QString& path)
{
    {
        // Opened in its own scope so this connection is closed before the backup copies the file.
        SqlDb db(path, SqlDb::Mode::ReadWrite);
        if (db.number("PRAGMA user_version") >= kLedgerUserVersion)
            return QString();
    }
    const QString backup = takeAutoBackup(path, QStringLiteral("upgrade"));
    SqlDb db(path, SqlDb::Mode::ReadWrite);
    db.exec("PRAGMA journal_mode=WAL");
    upgradeLedgerFile(db);
    return backup;
}

QString replaceDamagedLedger(const QString& path, const QString& backup)
{
    const QDir folder = QFileInfo(path).absoluteDir();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString kept = folder.filePath(QFileInfo(path).completeBaseName() + QStringLiteral("-damaged-") + stamp +
                                   QStringLiteral(".zendb"));
    // The stamp has one-second precision. When db-damaged-<stamp>.zendb already exists,
    // db-damaged-<stamp>-2.zendb, then -3, and so on are tried.
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = folder.filePath(QFileInfo(path).completeBaseName() +
                               QStringLiteral("-damaged-%1-%2.zendb").arg(stamp).arg(n));
    // A failed rename throws before anything has been moved, so the damaged ledger stays where it
    // was.
    if (QFileInfo::exists(path) && !QFile::rename(path, kept))
        throw FileError(QStringLiteral("无法把损坏的账本 %1 改名保存。").arg(QDir::toNativeSeparators(path)));
    // Its journal and WAL belong to the damaged file: they go with it, never onto the new ledger.
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        const QString sidePath = path + QLatin1String(side);
        // A side file that cannot be moved is deleted, so it is never applied to the fresh ledger.
        if (QFileInfo::exists(sidePath) && !QFile::rename(sidePath, kept + QLatin1String(side)))
            QFile::remove(sidePath);
    }
    if (!copyReplacing(ledgerTemplatePath(), path))
        throw FileError(QStringLiteral("无法创建新的账本 %1。").arg(QDir::toNativeSeparators(path)));
    if (!backup.isEmpty())
        restoreLedgerFile(backup, path, QString()); // what it replaces is the empty ledger just made
    return kept;
}

namespace {
QString pendingRestoreFile()
{
    return QDir(dataDir(QStringLiteral("Zendrel"))).filePath(QStringLiteral("pending-restore"));
}
} // namespace

void setPendingRestore(const QString& backup)
{
    // An empty name clears the request. Otherwise it is written atomically, so a reader sees
    // either the old name or the new one.
    if (backup.isEmpty())
        QFile::remove(pendingRestoreFile());
    else
        writeFileAtomically(pendingRestoreFile(), backup.toUtf8());
}

QString pendingRestore()
{
    QFile file(pendingRestoreFile());
    // A missing or unreadable file reads as no pending restore.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
