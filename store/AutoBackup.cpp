#include "store/AutoBackup.h"

#include "core/Errors.h"
#include "core/Paths.h"
#include "store/Backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString kStampFormat = QStringLiteral("yyyy-MM-dd-HHmmss");
}

QString autoBackupFolder()
{
    return QDir(dataDir(QStringLiteral("Zendrel"))).filePath(QStringLiteral("backups"));
}

QString takeAutoBackup(const QString& ledger, const QString& kind, const QDateTime& now)
{
    const QDir folder(autoBackupFolder());
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        throw FileError(
            QStringLiteral("无法创建备份文件夹 %1。").arg(QDir::toNativeSeparators(folder.path())));
    QFile::setPermissions(folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString stamp = now.toString(kStampFormat);
    QString path = folder.filePath(QStringLiteral("zendrel-%1-%2.zendb").arg(stamp, kind));
    // Two backups within one second: the second waits for the next free second in its name.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = folder.filePath(
            QStringLiteral("zendrel-%1-%2.zendb").arg(now.addSecs(n).toString(kStampFormat), kind));
    backupLedgerFile(ledger, path);
    return path;
}

QVector<AutoBackup> autoBackups()
{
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
    std::sort(found.begin(), found.end(),
              [](const AutoBackup& a, const AutoBackup& b) { return a.taken > b.taken; });
    return found;
}
