/*
 * Builds ledger files for tests, either by copying the installed template or by running an SQL
 * dump into a new SQLite file, and gives small file and process helpers. Both ledger builders
 * leave the file readable and writable by its owner only.
 */
#include "tests/support/TestFiles.h"

#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sqlite3.h>

QString fixtures::freshLedger(const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(name);
    // A WAL left beside the old file (by a killed program) would be played into the new one.
    for (const char* side : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(side));
    // The copy fails when the template is missing; the target was removed above, so an existing
    // file is not the cause.
    if (!QFile::copy(installedFile(QStringLiteral("db.zendb")), path))
        qFatal("no ledger template beside the tests");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

QString fixtures::ledgerFromDump(const QString& dump, const QString& target)
{
    const QByteArray sql = bytesOf(dump);
    if (sql.isEmpty())
        qFatal("cannot read %s", qPrintable(dump));
    // The target is removed first so the dump's statements run in an empty database.
    QFile::remove(target);
    sqlite3* db = nullptr;
    char* error = nullptr;
    if (sqlite3_open(QFile::encodeName(target).constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", qPrintable(dump), error ? error : sqlite3_errmsg(db));
    sqlite3_close(db);
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

QString fixtures::oldLedger(int format, const QString& target)
{
    // For format 2, this reads format2.sql from the dump folder.
    return ledgerFromDump(QStringLiteral(ZENDREL_LEDGER_DUMPS "/format%1.sql").arg(format), target);
}

QByteArray fixtures::bytesOf(const QString& path)
{
    QFile f(path);
    // An empty file and an unreadable one both give empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void fixtures::writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QStringList fixtures::listing(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QString fixtures::programOutput(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // The wait is at most 60 seconds; a timeout, a program that cannot start, or a nonzero exit
    // all give the failure text with its standard error.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}
