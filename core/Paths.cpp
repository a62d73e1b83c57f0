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

QString installedFile(const QString& name)
{
    return QDir(programDir()).filePath(name);
}

QString dataDir(const QString& name)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString sub = name.isEmpty() ? QCoreApplication::applicationName() : name;
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + sub);
    if (!QFileInfo(path).isDir()) {
        // The data location itself may not exist yet on a fresh account.
        if (!QDir().mkpath(path))
            throw FileError(QStringLiteral("无法创建文件夹：%1").arg(QDir::toNativeSeparators(path)));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QFileInfo(path).isDir() ? path : QString();
}
