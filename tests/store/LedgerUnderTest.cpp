/*
 * Implements the storetest helpers so that each one picks its back-end from where the ledger
 * lives: a file path goes through SqlDb, and a location isServerLocation accepts goes through
 * PgConnection on the cluster named by ZENDREL_TEST_SERVER. Server ledgers are databases of that
 * cluster. Each is made by dropping any database of the same name, forcing off its sessions, and
 * creating it anew, so a case starts from nothing left by an earlier run. Database names come from
 * file names, so file names that differ only in case, punctuation or what follows the first dot
 * share one database. serverOfFormatTwo rebuilds an older server ledger from an old ledger file by
 * running a schema script and copying that file's tables row by row.
 */
#include "tests/store/LedgerUnderTest.h"

#include "store/PgLedger.h"
#include "store/Postgres.h"
#include "store/Sqlite.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

namespace {

QString cluster()
{
    return qEnvironmentVariable("ZENDREL_TEST_SERVER");
}

QString databaseUri(const QString& database)
{
    // Keeps the cluster URI as it is (host, user, query) and puts the database name in its path.
    QUrl url(cluster());
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

// A database name from a file name: "db.zendb" -> "t_db".
QString databaseName(const QString& name)
{
    // Keeps only what comes before the first dot, lower-cased, so "Parity.Copy.zendb" gives
    // "parity".
    QString base = name.section(QLatin1Char('.'), 0, 0).toLower();
    // Every character outside a-z, 0-9 and _ becomes an underscore, so "my-db.zendb" ends as
    // "t_my_db"; the result can therefore be double-quoted below without escaping.
    base.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    return QStringLiteral("t_") + base;
}

} // namespace

bool storetest::onServer()
{
    return qEnvironmentVariable("ZENDREL_TEST_BACKEND") == QLatin1String("server");
}

QString storetest::serverDatabase(const QString& name)
{
    // qFatal ends the test program, so a server run cannot quietly fall back to some default
    // server.
    if (cluster().isEmpty())
        qFatal("the server run needs ZENDREL_TEST_SERVER (tests/support/with-postgres.sh sets it)");
    PgConnection admin(cluster());
    const QByteArray quoted = '"' + name.toUtf8() + '"';
    // WITH (FORCE) ends other sessions on the old database; without it PostgreSQL refuses to drop
    // a database that still has connections.
    admin.exec(("DROP DATABASE IF EXISTS " + quoted + " WITH (FORCE)").constData());
    admin.exec(("CREATE DATABASE " + quoted).constData());
    return databaseUri(name);
}

QString storetest::freshLedger(const QString& dir, const QString& name)
{
    // The file run uses the shared fixture, so both runs give the cases the same starting ledger.
    if (!onServer())
        return fixtures::freshLedger(dir, name);
    const QString uri = serverDatabase(databaseName(name));
    // The new database is still empty here; createServerLedger is called on it before its URI goes
    // back to the case.
    createServerLedger(uri);
    return uri;
}

QString storetest::copyOfLedger(const QString& ledger, const QString& target)
{
    if (!isServerLocation(ledger)) {
        // Clears the target and any -wal, -shm or -journal file beside it, so SQLite does not pair
        // the fresh copy with side files left from an earlier ledger at that path.
        for (const char* side : {"", "-wal", "-shm", "-journal"})
            QFile::remove(target + QLatin1String(side));
        if (!QFile::copy(ledger, target))
            qFatal("cannot copy %s to %s", qPrintable(ledger), qPrintable(target));
        // Gives the owner read and write, so the copy can be opened for writing whatever
        // permissions it came with.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return target;
    }
    // Only the target's file name counts, not its folder. The template is the source ledger's
    // database, the path of its URI without the leading slash, and PostgreSQL refuses a template
    // that anything else is connected to.
    const QString name = databaseName(QFileInfo(target).fileName());
    PgConnection admin(cluster());
    const QByteArray quoted = '"' + name.toUtf8() + '"';
    admin.exec(("DROP DATABASE IF EXISTS " + quoted + " WITH (FORCE)").constData());
    // A file copy is quicker than writing a small database through the server's log.
    admin.exec(("CREATE DATABASE " + quoted + " TEMPLATE \"" + QUrl(ledger).path().mid(1).toUtf8() +
                "\" STRATEGY FILE_COPY")
                   .constData());
    return databaseUri(name);
}

QStringList storetest::column(const QString& ledger, const char* sql)
{
    QStringList out;
    if (isServerLocation(ledger)) {
        PgConnection conn(ledger);
        const PgResult r = conn.exec(sql);
        // Takes column 0 of each row, in the order the server returns them.
        for (int i = 0; i < r.rows(); ++i)
            out << r.text(i, 0);
        return out;
    }
    // Read-write, as the program opens it: a read-only connection would leave the WAL behind.
    SqlDb db(ledger);
    SqlStmt q = db.prepare(sql);
    while (q.step())
        out << q.text(0);
    return out;
}

void storetest::exec(const QString& ledger, const char* sql)
{
    if (isServerLocation(ledger)) {
        // execScript runs every statement in the text, matching SqlDb::exec on the file side.
        PgConnection(ledger).execScript(sql);
        return;
    }
    SqlDb(ledger).exec(sql);
}

void storetest::refuseRecordsFrom(const QString& ledger, int n)
{
    // The limit goes into the SQL as text. With n = 3, the fourth insert sees count(*) = 3 >= 3
    // and fails, while the first three pass.
    const QByteArray count = QByteArray::number(n);
    if (isServerLocation(ledger)) {
        PgConnection conn(ledger);
        // The function and trigger names are fixed, so a ledger takes this once until allowRecords
        // drops them again.
        conn.exec(("CREATE FUNCTION refuse_record() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                   "IF (SELECT count(*) FROM records) >= " +
                   count + " THEN RAISE EXCEPTION 'disk full'; END IF; RETURN NEW; END $$")
                      .constData());
        conn.exec("CREATE TRIGGER refuse_full BEFORE INSERT ON records FOR EACH ROW EXECUTE FUNCTION "
                  "refuse_record()");
        return;
    }
    // SQLite puts the count test in the trigger's WHEN clause, and RAISE(ABORT) fails the whole
    // inserting statement with 'disk full'.
    SqlDb(ledger).exec(
        ("CREATE TRIGGER refuse_full BEFORE INSERT ON records WHEN (SELECT count(*) FROM records) >= " +
         count + " BEGIN SELECT RAISE(ABORT, 'disk full'); END")
            .constData());
}

void storetest::allowRecords(const QString& ledger)
{
    if (isServerLocation(ledger)) {
        PgConnection conn(ledger);
        // The trigger goes first, because PostgreSQL will not drop a function a trigger still
        // uses.
        conn.exec("DROP TRIGGER refuse_full ON records");
        conn.exec("DROP FUNCTION refuse_record()");
        return;
    }
    SqlDb(ledger).exec("DROP TRIGGER refuse_full");
}

QString storetest::serverOfFormatTwo(const QString& file, const QString& database)
{
    const QString uri = serverDatabase(database);
    PgConnection conn(uri);
    QFile schema(QStringLiteral(ZENDREL_UPGRADE_FIXTURES "/server-format2.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(schema.fileName()));
    // The whole schema file runs as one script before any row is copied into its tables.
    conn.execScript(schema.readAll().constData());
    conn.exec("INSERT INTO zendrel_ledger VALUES (1514491460, 2)");
    // The old file is opened read-only, so building the server copy never writes into the fixture.
    SqlDb db(file, SqlDb::Mode::ReadOnly);
    // Reads each selected row column by column as bytes and binds them to $1, $2 and so on in the
    // same order. The select, the insert and `columns` must agree on the count.
    const auto copy = [&](const char* select, const char* insert, int columns) {
        SqlStmt q = db.prepare(select);
        while (q.step()) {
            QVector<QByteArray> values;
            for (int i = 0; i < columns; ++i)
                values << q.bytes(i);
            conn.exec(insert, values);
        }
    };
    copy("SELECT rowid, name, pwd FROM users", "INSERT INTO users (rowid, name, pwd) VALUES ($1, $2, $3)", 3);
    // SQLite's [out] and [in] become double-quoted names on PostgreSQL, as do "user" and the other
    // keyword columns.
    copy("SELECT rowid, user, [out], [in] FROM cates",
         "INSERT INTO cates (rowid, \"user\", \"out\", \"in\") VALUES ($1, $2, $3, $4)", 4);
    copy("SELECT id, user, date, type, cate, amount, notes FROM data",
         "INSERT INTO data (id, \"user\", date, type, cate, amount, notes) VALUES ($1, $2, $3, $4, $5, $6, $7)", 7);
    copy("SELECT id, user, date, type, cate, amount, notes FROM drafts",
         "INSERT INTO drafts (id, \"user\", date, type, cate, amount, notes) VALUES ($1, $2, $3, $4, $5, $6, $7)", 7);
    // A NULL replacement is carried as an empty string, and nullif turns it back into NULL, cast
    // to bigint, on insert.
    copy("SELECT id, user, record, date, type, cate, amount, notes, reason, coalesce(replacement, ''), removed FROM bin",
         "INSERT INTO bin (id, \"user\", record, date, type, cate, amount, notes, reason, replacement, removed)"
         " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, nullif($10, '')::bigint, $11)",
         11);
    copy("SELECT user, name, value FROM prefs", "INSERT INTO prefs (\"user\", name, value) VALUES ($1, $2, $3)", 3);
    // Moves each id sequence to the largest copied id, so later inserts that take ids from the
    // sequence do not collide with the copied rows.
    for (const char* table : {"data", "drafts", "bin"})
        conn.exec((QByteArray("SELECT setval(pg_get_serial_sequence('") + table + "', 'id'), (SELECT max(id) FROM " +
                   table + "))")
                      .constData());
    return uri;
}
