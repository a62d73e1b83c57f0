#pragma once
// Folders shared over a network or kept in step by a sync program: an SQLite file there is written
// by two computers at once, or copied half-written, and is damaged sooner or later.
#include <QString>

// What kind of shared folder `path` lies in ("NFS", "SMB/CIFS", a FUSE mount such as sshfs or a
// cloud drive, the folder of a sync program), in words for a message; empty for a local folder.
QString sharedFolderKind(const QString& path);

// The rule behind it, for a file system of the given type (statfs f_type) and a path.
QString sharedFolderKind(quint64 fileSystemType, const QString& path);
