#pragma once
// Backups the program makes by itself, in <data location>/Zendrel/backups: the same consistent
// copies as the menu's backup, named by when and why they were taken.
#include <QDateTime>
#include <QString>
#include <QVector>

struct AutoBackup {
    QString path;
    QDateTime taken;
    QString kind; // "daily", "upgrade", "restore", "delete"
};

QString autoBackupFolder();

// Copies the ledger into the folder as "zendrel-<yyyy-MM-dd-HHmmss>-<kind>.zendb"; returns the path.
QString takeAutoBackup(const QString& ledger, const QString& kind,
                       const QDateTime& now = QDateTime::currentDateTime());

// The backups in the folder, newest first (files of other names are not ours and left out).
QVector<AutoBackup> autoBackups();
