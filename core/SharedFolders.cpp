/*
 * Names, in words a user reads, the kind of shared place a path lies in: a network or shared file
 * system, chosen by the type number Linux statfs reports, or a folder whose name is in the sync
 * list. The path overload asks statfs about the file's folder and passes its type to the number
 * overload. Elsewhere, or when statfs fails, the type is 0, so only folder names count. An empty
 * result means neither test matched.
 */
#include "core/SharedFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#endif

QString sharedFolderKind(quint64 fileSystemType, const QString& path)
{
    // Several type numbers map to the same kind of text.
    switch (fileSystemType) {
    case 0x6969: return QStringLiteral("NFS 网络文件夹");
    case 0x517B:
    case 0xFF534D42:
    case 0xFE534D42: return QStringLiteral("SMB/CIFS 网络共享文件夹");
    case 0x65735546: return QStringLiteral("FUSE 文件系统（如 sshfs、网盘挂载）");
    case 0x73757245: return QStringLiteral("Coda 网络文件夹");
    case 0x5346414F: return QStringLiteral("AFS 网络文件夹");
    case 0x00C36400: return QStringLiteral("Ceph 网络文件夹");
    case 0x01021997: return QStringLiteral("9P 共享文件夹");
    default: break;
    }
    // A sync program keeps a folder of its own in step with the cloud and other computers.
    static const QStringList syncFolders = {
        QStringLiteral("Dropbox"),      QStringLiteral("OneDrive"),  QStringLiteral("Google Drive"),
        QStringLiteral("GoogleDrive"),  QStringLiteral("Nutstore"),  QStringLiteral("坚果云"),
        QStringLiteral("BaiduNetdisk"), QStringLiteral("百度网盘"),  QStringLiteral("pCloud"),
        QStringLiteral("Seafile"),      QStringLiteral("Nextcloud"), QStringLiteral("ownCloud"),
        QStringLiteral("iCloud Drive"), QStringLiteral("Sync")};
    // The absolute, cleaned path is split on '/', and each part is compared against the list
    // without regard to case, from the root down. For /home/u/sync/book.db the result is
    // 同步文件夹“sync”, quoting the part as it is written in the path.
    const QStringList parts = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        for (const QString& sync : syncFolders) {
            if (part.compare(sync, Qt::CaseInsensitive) == 0)
                return QStringLiteral("同步文件夹“%1”").arg(part);
        }
    }
    return QString();
}

QString sharedFolderKind(const QString& path)
{
#ifdef Q_OS_LINUX
    struct statfs info {};
    // The containing folder is asked rather than the file itself, so a file that does not exist
    // yet still gets its file system.
    const QString folder = QFileInfo(path).absolutePath();
    if (::statfs(QFile::encodeName(folder).constData(), &info) == 0)
        return sharedFolderKind(quint64(info.f_type), path);
#endif
    return sharedFolderKind(0, path);
}
