#pragma once
// Where the program's files are: its own folder, its read-only files and the user's data folder.
#include <QByteArray>
#include <QString>
#include <QStringList>

// The folder of the running program.
QString programDir();

// The read-only files (templates, the empty ledger) come from one folder only, and only from a
// folder whose stamp file names the same files id as the program, so a program never takes the
// templates of another build or version. The folders tried, in this order: the program's own
// folder (a build tree), <prefix>/share/zendrel of the program's own installation, then the
// zendrel folders of the installed share folders (QStandardPaths).
constexpr const char* kFilesStampName = "zendrel-files.id";
// The files id this program was built with.
QByteArray filesId();
QStringList filesDirCandidates();
// The first of `candidates` whose stamp holds `id`; empty when none does.
QString findFilesDir(const QStringList& candidates, const QByteArray& id);
// The folder of this program's read-only files; empty when no folder of this build is found.
QString filesDir();
// The names of the read-only files installed with the program.
QStringList installedFileNames();
// A read-only file installed with the program. When no folder of this build is found, the name
// beside the program, so a message about the missing file names a place.
QString installedFile(const QString& name);

// The per-user folder <data location>/<name> (the application name when empty), created with
// owner-only permissions when missing. Throws FileError when it cannot be made.
QString dataDir(const QString& name);
