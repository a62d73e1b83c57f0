/*
 * Names, takes, lists and prunes the automatic backups kept in one folder under the data
 * directory. A backup's file name holds when it was taken and why, and autoBackups reads both back
 * from the name. autoBackupPath and autoBackups must therefore agree on kStampFormat and the name
 * pattern. takeDailyBackup and pruneAutoBackups both work from that parsed list, newest first.
 */
#include "store/AutoBackup.h"

#include "core/Errors.h"
#include "core/Paths.h"
#include "store/Backup.h"
#include "store/Ledger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {
// Must yield the four-two-two-six digit shape the pattern in autoBackups expects, or new backups
// would no longer be listed.
const QString kStampFormat = QStringLiteral("yyyy-MM-dd-HHmmss");
const QString kDaily = QStringLiteral("daily");
} // namespace

QString autoBackupFolder()
{
    return QDir(dataDir(QStringLiteral("Zendrel"))).filePath(QStringLiteral("backups"));
}

QString autoBackupPath(const QString& kind, const QDateTime& now)
{
    const QDir folder(autoBackupFolder());
    if (!folder.exists()) {
        if (!QDir().mkpath(folder.path()))
            throw FileError(
                QStringLiteral("无法创建备份文件夹 %1。").arg(QDir::toNativeSeparators(folder.path())));
        // Only a folder made here is limited to its owner; an existing folder keeps its
        // permissions.
        QFile::setPermissions(folder.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const auto name = [&kind](const QDateTime& when) {
        return QStringLiteral("zendrel-%1-%2.zendb").arg(when.toString(kStampFormat), kind);
    };
    QString path = folder.filePath(name(now));
    // Two backups within one second: the second takes the next free second in its name.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = folder.filePath(name(now.addSecs(n)));
    return path;
}

QString takeAutoBackup(Ledger& ledger, const QString& kind, const QDateTime& now)
{
    const QString path = autoBackupPath(kind, now);
    ledger.backupTo(path);
    return path;
}

QString takeAutoBackup(const QString& ledgerFile, const QString& kind, const QDateTime& now)
{
    // A Ledger opened only for this call, built from the file path.
    Ledger ledger(ledgerFile);
    return takeAutoBackup(ledger, kind, now);
}

QString takeDailyBackup(Ledger& ledger, const QDateTime& now)
{
    // With a daily backup already taken at 09:00, a call at 18:00 the same day returns an empty
    // string and writes nothing.
    for (const AutoBackup& b : autoBackups()) {
        if (b.kind == kDaily && b.taken.date() == now.date())
            return QString();
    }
    return takeAutoBackup(ledger, kDaily, now);
}

QString takeDailyBackup(const QString& ledgerFile, const QDateTime& now)
{
    Ledger ledger(ledgerFile);
    return takeDailyBackup(ledger, now);
}

QVector<AutoBackup> autoBackups()
{
    // Files that match the glob but not this pattern, such as a kind with capitals, are skipped.
    // So are names whose stamp does not parse, such as month 13.
    static const QRegularExpression name(QRegularExpression::anchoredPattern(
        QStringLiteral("zendrel-(\\d{4}-\\d{2}-\\d{2}-\\d{6})-([a-z]+)\\.zendb")));
    QVector<AutoBackup> found;
    const QDir folder(autoBackupFolder());
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("zendrel-*.zendb")}, QDir::Files)) {
        const auto m = name.match(file.fileName());
        if (!m.hasMatch())
            continue;
        const QDateTime taken = QDateTime::fromString(m.captured(1), kStampFormat);
        if (taken.isValid())
            found.append({file.absoluteFilePath(), taken, m.captured(2)});
    }
    // Newest first; std::sort leaves backups with the same time in no fixed order.
    std::sort(found.begin(), found.end(),
              [](const AutoBackup& a, const AutoBackup& b) { return a.taken > b.taken; });
    return found;
}

QStringList pruneAutoBackups(const QDateTime& now)
{
    const QVector<AutoBackup> all = autoBackups(); // newest first
    QSet<QString> keep;
    int dailies = 0;
    QSet<int> weeks;
    QSet<QString> kinds;
    for (const AutoBackup& b : all) {
        if (b.kind == kDaily) {
            // The first seven daily backups in the list are kept whatever their week.
            if (dailies++ < 7)
                keep.insert(b.path);
            int year = 0;
            // The key is the ISO week with its own year: year Y, week 3 gives Y*100+3. Since the
            // list runs newest first, only the newest backup of each week enters, and only until
            // eight weeks are held.
            const int week = b.taken.date().weekNumber(&year);
            if (!weeks.contains(year * 100 + week) && weeks.size() < 8) {
                weeks.insert(year * 100 + week);
                keep.insert(b.path);
            }
        } else if (!kinds.contains(b.kind) || b.taken >= now.addDays(-56)) {
            kinds.insert(b.kind);
            keep.insert(b.path);
        }
    }
    QStringList removed;
    for (const AutoBackup& b : all) {
        // A file that cannot be removed stays in the folder and is left out of the returned list.
        if (!keep.contains(b.path) && QFile::remove(b.path))
            removed << b.path;
    }
    return removed;
}
