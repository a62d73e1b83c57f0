#pragma once
// Backups the program makes by itself, in <data location>/Zendrel/backups: the same consistent
// copies as the menu's backup, named by when and why they were taken.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

class Ledger;

struct AutoBackup {
    QString path;
    QDateTime taken;
    QString kind; // "daily", "upgrade", "restore", "delete"
};

QString autoBackupFolder();

// A free name in the folder for a backup of `kind` taken `now`:
// "zendrel-<yyyy-MM-dd-HHmmss>-<kind>.zendb". Makes the folder when missing.
QString autoBackupPath(const QString& kind, const QDateTime& now = QDateTime::currentDateTime());

// Copies the ledger into the folder under autoBackupPath(); returns the path. A server ledger is
// kept the same way, as a ledger file on this computer.
QString takeAutoBackup(Ledger& ledger, const QString& kind,
                       const QDateTime& now = QDateTime::currentDateTime());
QString takeAutoBackup(const QString& ledgerFile, const QString& kind,
                       const QDateTime& now = QDateTime::currentDateTime());

// The daily backup at the end of a session that changed the ledger: taken unless one was taken
// that day already. Returns its path, empty when none was due.
QString takeDailyBackup(Ledger& ledger, const QDateTime& now = QDateTime::currentDateTime());
QString takeDailyBackup(const QString& ledgerFile, const QDateTime& now = QDateTime::currentDateTime());

// The backups in the folder, newest first (files of other names are not ours and left out).
QVector<AutoBackup> autoBackups();

// Deletes what the rotation no longer keeps and returns the paths deleted. Daily backups: the 7
// newest, and the newest of each of the 8 most recent weeks. Backups before an upgrade, a restore
// or a deletion: those of the last 8 weeks, and the newest of each kind.
QStringList pruneAutoBackups(const QDateTime& now = QDateTime::currentDateTime());
