/*
 * Locates the program's folder, its read-only files and a per-user data folder. Read-only files
 * come from the first candidate folder whose stamp, read and trimmed, equals the build's id;
 * without one, installedFile names the file beside the program. dataDir makes its folder on first
 * use.
 */
#include "core/Paths.h"

#include "core/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString programDir()
{
    return QCoreApplication::applicationDirPath();
}

QByteArray filesId()
{
    // The id is a build-time macro, so this file compiles only where it is defined.
    return QByteArrayLiteral(ZENDREL_FILES_ID);
}

QStringList filesDirCandidates()
{
    QStringList dirs{programDir(), QDir::cleanPath(programDir() + QStringLiteral("/../share/zendrel"))};
    dirs += QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("zendrel"),
                                      QStandardPaths::LocateDirectory);
    return dirs;
}

QString findFilesDir(const QStringList& candidates, const QByteArray& id)
{
    for (const QString& dir : candidates) {
        QFile stamp(QDir(dir).filePath(QLatin1String(kFilesStampName)));
        // A stamp that cannot be opened skips the folder; only its first 256 bytes count, trimmed,
        // so a final line break still matches.
        if (stamp.open(QIODevice::ReadOnly) && stamp.read(256).trimmed() == id)
            return QDir::cleanPath(dir);
    }
    return QString();
}

QString filesDir()
{
    return findFilesDir(filesDirCandidates(), filesId());
}

QStringList installedFileNames()
{
    return {QStringLiteral("db.zendb"),   QStringLiteral("cates.xlsx"), QStringLiteral("trans.xlsx"),
            QStringLiteral("budget.xlsx"), QStringLiteral("cates.html"), QStringLiteral("trans.html"),
            QStringLiteral("budget.html")};
}

QString installedFile(const QString& name)
{
    const QString dir = filesDir();
    return QDir(dir.isEmpty() ? programDir() : dir).filePath(name);
}

QString dataDir(const QString& name)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString sub = name.isEmpty() ? QCoreApplication::applicationName() : name;
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + sub);
    // mkpath also makes missing parents; owner-only permissions are set only on a folder this call
    // made, so an existing one keeps its own.
    if (!QFileInfo(path).isDir()) {
        // The data location itself may not exist yet on a fresh account.
        if (!QDir().mkpath(path))
            throw FileError(QStringLiteral("无法创建文件夹：%1").arg(QDir::toNativeSeparators(path)));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QFileInfo(path).isDir() ? path : QString();
}
