#pragma once
// Where the program's files are: its own folder and the user's data folder.
#include <QString>

// The folder of the running program.
QString programDir();
// A read-only file installed with the program (templates, the empty ledger).
QString installedFile(const QString& name);
// The per-user folder <data location>/<name> (the application name when empty), created with
// owner-only permissions when missing. Throws FileError when it cannot be made.
QString dataDir(const QString& name);
