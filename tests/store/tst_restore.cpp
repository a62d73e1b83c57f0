// Restoring a backup copies its content into our own schema: hostile files are refused or lose
// what is not ours, and a save of another program racing a restore is never lost.
#include "store/AutoBackup.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/LedgerFormat.h"
#include "store/Provision.h"
#include "store/Sqlite.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using storetest::rec;

namespace {

// Every row of every table in storage order, its values joined by '|'.
QStringList content(const QString& path)
{
    // Opened read-only, so reading a file for comparison never changes it.
    SqlDb db(path, SqlDb::Mode::ReadOnly);
    QStringList rows;
    // For each table, the columns to join and the sort key; parent and replacement are wrapped in
    // coalesce because in SQLite a NULL anywhere in a || chain makes the whole joined row NULL, so
    // they show '-' instead.
    const struct {
        const char* table;
        QStringList columns;
        const char* order;
    } tables[] = {{"people", {"id", "name", "password_hash", "position"}, "id"},
                  {"categories",
                   {"id", "person", "type", "name", "coalesce(parent, '-')", "position", "offered"},
                   "id"},
                  {"records", {"id", "person", "date", "type", "category", "amount", "note"}, "id"},
                  {"drafts", {"id", "person", "date", "type", "category", "amount", "note", "owner"}, "id"},
                  {"bin",
                   {"id", "person", "record", "date", "type", "category", "amount", "note", "reason",
                    "coalesce(replacement, '-')", "removed"},
                   "id"},
                  {"settings", {"person", "name", "value"}, "person, name"}};
    // Each table's rows are sorted by its key, so two files holding the same rows give equal
    // lists.
    for (const auto& t : tables) {
        const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                .arg(t.columns.join(QStringLiteral(" || '|' || ")), QLatin1String(t.table),
                                     QLatin1String(t.order));
        SqlStmt stmt = db.prepare(sql.toUtf8().constData());
        while (stmt.step())
            rows << stmt.text(0);
        // The "--" after each table keeps a row from passing for one of the next table when two
        // lists are compared.
        rows << QStringLiteral("--");
    }
    return rows;
}

// The schema objects of a file: what is there besides the rows.
QStringList schema(const QString& path)
{
    SqlDb db(path, SqlDb::Mode::ReadOnly);
    // Automatic indexes have no sql text, hence the coalesce; sqlite_sequence, which SQLite keeps
    // for AUTOINCREMENT counters, is left out of the comparison.
    SqlStmt stmt = db.prepare("SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_schema "
                              "WHERE name <> 'sqlite_sequence' ORDER BY name");
    QStringList objects;
    while (stmt.step())
        objects << stmt.text(0);
    return objects;
}

// A backup of anna's and bob's books (keys 2 and 1), or of format 2 the books of the old ledger's
// fixture, changed by `sql` run on it afterwards.
QString hostileBackup(const QString& dir, const QByteArray& sql, int format = kLedgerUserVersion)
{
    // The backup always takes the name backup.zendb inside dir, so each call needs a directory of
    // its own.
    const QString path = QDir(dir).filePath(QStringLiteral("backup.zendb"));
    if (format < kLedgerUserVersion) {
        fixtures::oldLedger(format, path);
    } else {
        // bob is added before anna, which gives bob key 1 and anna key 2, the keys the race test
        // matches.
        fixtures::freshLedger(dir, QStringLiteral("backup.zendb"));
        Ledger db(path);
        db.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        db.addUser(QStringLiteral("anna"), QStringLiteral("pw"));
        // anna's expense categories are given as one text, the names separated by CR LF.
        db.saveCategories(QStringLiteral("anna"), RecordType::Expense, QStringLiteral("饭\r\n车"));
        QVector<Record> records;
        // 102 records on one day, an expense for even i and an income for odd i, each at 1.25
        // under 饭, the notes numbered 第0笔 to 第101笔.
        for (int i = 0; i < 102; ++i)
            records << rec("2024-03-01", i % 2 ? RecordType::Income : RecordType::Expense,
                           QStringLiteral("饭"), "1.25", QStringLiteral("第%1笔").arg(i));
        db.insertRecords(QStringLiteral("anna"), records);
    }
    if (!sql.isEmpty()) {
        SqlDb raw(path);
        // The journal mode is set to DELETE before the change, so what sql writes is in the file
        // itself when raw closes, with no write-ahead log beside it.
        raw.exec("PRAGMA journal_mode=DELETE");
        raw.exec(sql.constData());
    }
    return path;
}

// The records table made anew without its checks, for rows our schema would refuse, then `sql`.
QByteArray loosened(const QByteArray& sql, const char* idType = "INTEGER PRIMARY KEY")
{
    // The new table declares no checks, no foreign keys and no type for amount, so values the real
    // schema refuses (a floating amount, 1e300, an impossible date) are kept as written; idType
    // lets the id column be TEXT for ids that are not whole numbers, and foreign_keys is turned
    // off so dropping records is not stopped by tables that refer to it.
    return "PRAGMA foreign_keys=OFF; PRAGMA legacy_alter_table=ON;"
           "CREATE TABLE r2 (id " +
           QByteArray(idType) +
           ", person INTEGER, date TEXT, type TEXT, category INTEGER, amount, note TEXT);"
           "INSERT INTO r2 SELECT id, person, date, type, category, amount, note FROM records;"
           "DROP TABLE records; ALTER TABLE r2 RENAME TO records;" +
           sql;
}

} // namespace

class TestRestore : public QObject {
    Q_OBJECT
    QString m_ledger;

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        // Each test restores over a provisioned ledger holding the account old, so a restore that
        // kept the old rows would show in the comparisons.
        m_ledger = provisionLedger({});
        Ledger(m_ledger).addUser(QStringLiteral("old"), QStringLiteral("pw"));
    }
    void cleanup()
    {
        // Everything in the ledger's folder goes, hidden files too, since the temporary names a
        // restore uses begin with a dot.
        QDir folder(QFileInfo(m_ledger).absolutePath());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            folder.remove(name);
    }

    void hostileCandidates_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("refusal"); // part of the refusal; empty: restored
        QTest::addColumn<QString>("leftOut"); // part of what a restore leaves behind
        const int current = kLedgerUserVersion;
        const QString notFit = QStringLiteral("不符合账本的格式");
        // A trigger does not stop a restore: it is left out and named in the result's leftOut.
        QTest::newRow("trigger emptying records on login")
            << current << QByteArray("CREATE TRIGGER t AFTER DELETE ON people BEGIN DELETE FROM records; END")
            << QString() << QStringLiteral("触发器 t");
        QTest::newRow("trigger refusing inserts")
            << current
            << QByteArray("CREATE TRIGGER no BEFORE INSERT ON records BEGIN SELECT RAISE(ABORT, 'no'); END")
            << QString() << QStringLiteral("触发器 no");
        // A view standing in place of a table is refused outright.
        QTest::newRow("people replaced by a view")
            << current
            << QByteArray(
                   "PRAGMA foreign_keys=OFF; CREATE TABLE p2 AS SELECT * FROM people; DROP TABLE people; "
                   "CREATE VIEW people AS SELECT * FROM p2")
            << QStringLiteral("people 不是数据表，而是视图") << QString();
        // An extra column is dropped, and the rows are restored without it.
        QTest::newRow("extra NOT NULL column")
            << current << QByteArray("ALTER TABLE records ADD COLUMN extra TEXT NOT NULL DEFAULT 'x'")
            << QString() << QStringLiteral("数据表 records 的列 extra");
        QTest::newRow("ids that are not whole numbers")
            << current << loosened("UPDATE records SET id = 'x' || id", "TEXT")
            << QStringLiteral("编号不符合账本的格式") << QString();
        // An index whose definition no longer matches its entries fails the integrity check, and
        // the backup is refused.
        QTest::newRow("index disagreeing with its table")
            << current
            << QByteArray("PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = "
                          "'CREATE INDEX records_person_date ON records (person, note)'"
                          " WHERE name = 'records_person_date'")
            << QStringLiteral("完整性检查没有通过") << QString();
        QTest::newRow("foreign table")
            << current << QByteArray("CREATE TABLE secrets (x); INSERT INTO secrets VALUES (1)") << QString()
            << QStringLiteral("数据表 secrets");
        // zeroblob(2500000) gives 5,000,000 zero digits in hex, each replaced by QQ, which makes a
        // note of 10,000,000 characters.
        QTest::newRow("huge text")
            << current
            << loosened("UPDATE records SET note = replace(hex(zeroblob(2500000)), '0', 'QQ') WHERE id = 5")
            << notFit << QString();
        // 2024 has no 30 February.
        QTest::newRow("date that is no date")
            << current << loosened("UPDATE records SET date = '2024-02-30' WHERE id = 7") << notFit
            << QString();
        QTest::newRow("type of neither kind")
            << current << loosened("UPDATE records SET type = 'x' WHERE id = 7") << notFit << QString();
        QTest::newRow("type with blanks around")
            << current << loosened("UPDATE records SET type = ' 收入 ' WHERE type = '收入'") << notFit
            << QString();
        // Every later save would fail with a full key space.
        QTest::newRow("record id at the end of the key space")
            << current << loosened("UPDATE records SET id = 9223372036854775807 WHERE id = 7") << notFit << QString();
        QTest::newRow("amount far beyond any household's")
            << current << loosened("UPDATE records SET amount = 1e300 WHERE id = 7") << notFit << QString();
        QTest::newRow("amount in floating point")
            << current << loosened("UPDATE records SET amount = 1.25 WHERE id = 7") << notFit << QString();
        // Record 7 (i = 6, an expense) becomes an income while its category stays an expense one;
        // foreign_keys is off only for this change.
        QTest::newRow("category of the other type")
            << current
            << QByteArray(
                   "PRAGMA foreign_keys=OFF; UPDATE records SET type = '收入' WHERE id = 7 AND type = '支出'")
            << notFit << QString();
        // Category 1 is moved to person 99, a key no account has.
        QTest::newRow("category of no one")
            << current
            << QByteArray("PRAGMA foreign_keys=OFF; UPDATE categories SET person = 99 WHERE id = 1") << notFit
            << QString();

        // The same on a ledger of an older format, which is converted on the way.
        QTest::newRow("format 2: trigger emptying records on login")
            << 2 << QByteArray("CREATE TRIGGER t AFTER DELETE ON users BEGIN DELETE FROM data; END")
            << QString() << QStringLiteral("触发器 t");
        // Format 2 names its tables users and data; the same attacks have to pass the conversion
        // to the current format.
        QTest::newRow("format 2: trigger refusing inserts")
            << 2 << QByteArray("CREATE TRIGGER no BEFORE INSERT ON data BEGIN SELECT RAISE(ABORT, 'no'); END")
            << QString() << QStringLiteral("触发器 no");
        QTest::newRow("format 2: users replaced by a view")
            << 2
            << QByteArray("CREATE TABLE u2 AS SELECT * FROM users; DROP TABLE users; "
                          "CREATE VIEW users AS SELECT * FROM u2")
            << QStringLiteral("users 不是数据表，而是视图") << QString();
        QTest::newRow("format 2: extra NOT NULL column")
            << 2 << QByteArray("ALTER TABLE data ADD COLUMN extra TEXT NOT NULL DEFAULT 'x'") << QString()
            << QStringLiteral("数据表 data 的列 extra");
        QTest::newRow("format 2: ids that are not whole numbers")
            << 2
            << QByteArray("CREATE TABLE d2 (id TEXT, user, date, type, cate, amount, notes); "
                          "INSERT INTO d2 SELECT 'x' || id, user, date, type, cate, amount, notes FROM data; "
                          "DROP TABLE data; ALTER TABLE d2 RENAME TO data")
            << QStringLiteral("收支记录") << QString();
        QTest::newRow("format 2: index disagreeing with its table")
            << 2
            << QByteArray("PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = "
                          "'CREATE INDEX data_user_date ON data (user, cate)' WHERE name = 'data_user_date'")
            << QStringLiteral("完整性检查没有通过") << QString();
        QTest::newRow("format 2: foreign table")
            << 2 << QByteArray("CREATE TABLE secrets (x); INSERT INTO secrets VALUES (1)") << QString()
            << QStringLiteral("数据表 secrets");
        QTest::newRow("format 2: huge text")
            << 2
            << QByteArray("UPDATE data SET notes = replace(hex(zeroblob(2500000)), '0', 'QQ') WHERE id = 5")
            << QStringLiteral("收支记录") << QString();
        // cate is set to plain text that is not in the encoding format 2 stores, and the record is
        // refused.
        QTest::newRow("format 2: text not in the stored encoding")
            << 2 << QByteArray("UPDATE data SET cate = '饭' WHERE id = 5") << QStringLiteral("收支记录")
            << QString();
        QTest::newRow("format 2: date that is no date")
            << 2 << QByteArray("UPDATE data SET date = '2024-02-30' WHERE id = 7") << QStringLiteral("日期")
            << QString();
        QTest::newRow("format 2: type of neither kind")
            << 2 << QByteArray("UPDATE data SET type = 'x' WHERE id = 7") << QStringLiteral("类别")
            << QString();
        // Unlike the current format, format 2 accepts a type with blanks around: the restored rows
        // equal those of the clean upgrade, where types come in plain form.
        QTest::newRow("format 2: type with blanks around")
            << 2 << QByteArray("UPDATE data SET type = ' 收入 ' WHERE type = '收入'") << QString()
            << QString();
    }
    void hostileCandidates()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, sql);
        QFETCH(QString, refusal);
        QFETCH(QString, leftOut);
        QTemporaryDir dir;
        // The changed backup and the ledger's rows before the restore, kept for the comparisons
        // afterwards.
        const QString backup = hostileBackup(dir.path(), sql, format);
        const QStringList before = content(m_ledger);
        // What a restore brings: the backup's rows; those of an older format as the upgrade of the
        // same ledger without the change makes them, type texts in their plain form.
        QStringList expected;
        // An old backup's rows cannot be compared to the restored file directly, since the restore
        // converts them; the expectation comes from an untouched copy of the same fixture,
        // upgraded.
        if (format < kLedgerUserVersion) {
            QTemporaryDir clean;
            const QString upgraded =
                fixtures::oldLedger(format, clean.filePath(QStringLiteral("clean.zendb")));
            // Opening the copy as a Ledger performs the upgrade; the call on it only serves to
            // open it.
            Ledger(upgraded).userNames();
            expected = content(upgraded);
        } else {
            expected = content(backup);
        }

        // A refusal must be a NotALedgerError whose message names the cause, and must leave the
        // ledger's rows exactly as before.
        if (!refusal.isEmpty()) {
            try {
                restoreLedgerFile(backup, m_ledger, autoBackupPath(QStringLiteral("restore")));
                // Reached only if the restore did not throw.
                QFAIL("restored");
            } catch (const NotALedgerError& e) {
                QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
            }
            QCOMPARE(content(m_ledger), before);
            return;
        }
        const RestoreResult result =
            restoreLedgerFile(backup, m_ledger, autoBackupPath(QStringLiteral("restore")));

        // Nothing but our schema, the backup's rows, and the replaced ledger kept.
        QCOMPARE(schema(m_ledger), schema(ledgerTemplatePath()));
        QCOMPARE(content(m_ledger), expected);
        // result.kept is the copy of the replaced ledger, with the rows it had before.
        QCOMPARE(content(result.kept), before);
        if (leftOut.isEmpty())
            QVERIFY2(result.leftOut.isEmpty(), qPrintable(result.leftOut.join(QLatin1Char(','))));
        else
            QVERIFY2(result.leftOut.join(QLatin1Char(',')).contains(leftOut),
                     qPrintable(result.leftOut.join(QLatin1Char(','))));

        // The restored ledger works as any other: a login moves the account, records stay and grow.
        const bool old = format < kLedgerUserVersion;
        const QString person = old ? QStringLiteral("Anna") : QStringLiteral("anna");
        Ledger ledger(m_ledger);
        ledger.replaceUser(person, QStringLiteral("pw"));
        ledger.insertRecords(person, {rec("2024-03-02", RecordType::Expense, QStringLiteral("车"), "3")});
        // The old fixture's person has 3 records, and one more makes 4; the current backup's 102
        // plus one make 103.
        QCOMPARE(ledger.queryPeriod(person, QDate(2000, 1, 1), QDate(2099, 12, 31)).records.size(),
                 old ? 4 : 103);
        // For format 2 the names are the fixture's three accounts; for the current format they are
        // anna and bob, the old account gone with the replaced ledger.
        QCOMPARE(ledger.userNames(),
                 old ? (QStringList{person, QStringLiteral("𠮷野 😀"), QStringLiteral("爸爸")})
                     : (QStringList{person, QStringLiteral("bob")}));
    }

    // A backup of any format restores into the current one, every table of it; an id the backup's
    // ledger gave is never given again.
    void everyFormat_restores_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("person");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("drafts");
        QTest::addColumn<QString>("overview");
        QTest::addColumn<qint64>("nextId");
        // Format 1 has no drafts and no overview preference, so both come back empty.
        QTest::newRow("format 1") << 1 << QStringLiteral("爸爸") << 18 << 0 << QString() << qint64(21);
        QTest::newRow("format 2") << 2 << QStringLiteral("爸爸") << 18 << 2 << QStringLiteral("1")
                                  << qint64(21);
        // Record 102 deleted and the bin emptied leave 101 records, yet the next id is 103: 102
        // was given once and is not given again.
        QTest::newRow("current format") << int(kLedgerUserVersion) << QStringLiteral("anna") << 101 << 3
                                        << QStringLiteral("1") << qint64(103);
    }
    void everyFormat_restores()
    {
        QFETCH(int, format);
        QFETCH(QString, person);
        QFETCH(int, records);
        QFETCH(int, drafts);
        QFETCH(QString, overview);
        QFETCH(qint64, nextId);
        QTemporaryDir dir;
        const QString backup = hostileBackup(dir.path(), {}, format);
        // Only the current format gets these changes, made in the backup before the restore: one
        // record deleted for good, the overview set, and three drafts made from the year's first
        // records.
        if (format == kLedgerUserVersion) {
            Ledger db(backup);
            QVERIFY(db.deleteRecord(person, 102) > 0);
            db.emptyBin(person);
            db.setPreference(person, QStringLiteral("overview"), QStringLiteral("1"));
            db.addDrafts(
                person,
                db.queryPeriod(person, QDate(2024, 1, 1), QDate(2024, 12, 31)).records.toRecords().mid(0, 3));
        }
        restoreLedgerFile(backup, m_ledger, autoBackupPath(QStringLiteral("restore")));
        QCOMPARE(schema(m_ledger), schema(ledgerTemplatePath()));
        {
            SqlDb db(m_ledger, SqlDb::Mode::ReadOnly);
            // Whatever the backup's format, the restored file carries the current user_version.
            QCOMPARE(db.number("PRAGMA user_version"), kLedgerUserVersion);
            QCOMPARE(db.number("SELECT count(*) FROM records"), records);
            QCOMPARE(db.number("SELECT count(*) FROM drafts"), drafts);
        }
        Ledger ledger(m_ledger);
        QCOMPARE(ledger.preference(person, QStringLiteral("overview")), overview);
        QCOMPARE(ledger.drafts(person).size(), drafts);
        // Dated 2099, it comes last in the date-ordered results, so last() is the record just
        // inserted.
        ledger.insertRecords(person, {rec("2099-03-02", RecordType::Expense, QStringLiteral("车"), "3")});
        QCOMPARE(ledger.findRecords(person, RecordFilter()).last().id, nextId);
    }

    // Another program saves all the time while this one restores again and again: every save it was
    // told had succeeded is in the restored ledger or in a copy a restore kept.
    void saveRacingRestore_isNeverLost()
    {
        QTemporaryDir dir;
        // The backup gives bob key 1 and anna key 2; anna is added to m_ledger after old, so she
        // takes key 2 there too.
        const QString backup = hostileBackup(dir.path(), {});
        // anna has the same key here as in the backup: the saver's ledger keeps to that key.
        Ledger(m_ledger).addUser(QStringLiteral("anna"), QStringLiteral("pw"));
        QProcess saver;
        // A helper program beside the test binary, given the ledger and a count of 400 saves; it
        // prints one line per save, and lines starting with "failed" mark saves that failed.
        saver.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel_test_saver"));
        saver.setArguments({m_ledger, QStringLiteral("400")});
        saver.start();
        QVERIFY(saver.waitForStarted());
        QStringList kept;
        // Eight restores 200 ms apart, each one's kept copy collected for the search below.
        for (int i = 0; i < 8; ++i) {
            QTest::qWait(200);
            kept << restoreLedgerFile(backup, m_ledger, autoBackupPath(QStringLiteral("restore"))).kept;
        }
        // The saver may still be writing when the restores end; it gets up to two minutes to
        // finish.
        if (saver.state() != QProcess::NotRunning)
            QVERIFY(saver.waitForFinished(120000));
        QCOMPARE(saver.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(saver.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList acknowledged, failed;
        // Every line not starting with "failed" counts as an acknowledged save, and its text is
        // looked for among the notes below.
        for (const QString& line : lines)
            (line.startsWith(QLatin1String("failed")) ? failed : acknowledged) << line;
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
        QCOMPARE(acknowledged.size(), 400);

        QSet<QString> found;
        int inKept = 0;
        // The final ledger and every kept copy are searched, since a save may have landed in a
        // ledger a later restore replaced.
        const QStringList files = QStringList(kept) << m_ledger;
        for (const QString& file : files) {
            SqlDb db(file, SqlDb::Mode::ReadOnly);
            SqlStmt notes = db.prepare("SELECT note FROM records");
            while (notes.step()) {
                found << notes.text(0);
                // Counts only rows found in kept copies, as the sign that saves and restores did
                // interleave.
                inKept += file != m_ledger;
            }
        }
        QVERIFY2(inKept > 0, "no save landed between two restores: the race did not happen");
        QStringList lost;
        for (const QString& note : acknowledged)
            if (!found.contains(note))
                lost << note;
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char(' '))));
        QCOMPARE(QSet<QString>(kept.begin(), kept.end()).size(), kept.size()); // a copy of its own each time
    }

    // A search holds its read for as long as it takes; a save meanwhile does not wait for it.
    void saveDuringLongRead_succeeds()
    {
        // One record is written before the reader starts, so the reader's count is 1.
        Ledger ledger(m_ledger);
        ledger.insertRecords(QStringLiteral("old"),
                             {rec("2024-01-01", RecordType::Expense, QStringLiteral("饭"), "1")});
        SqlDb reader(m_ledger, SqlDb::Mode::ReadOnly);
        // BEGIN followed by the first SELECT opens a read that holds its snapshot until COMMIT.
        reader.exec("BEGIN");
        QCOMPARE(reader.number("SELECT count(*) FROM records"), 1);
        QElapsedTimer timer;
        timer.start();
        ledger.insertRecords(QStringLiteral("old"),
                             {rec("2024-01-02", RecordType::Expense, QStringLiteral("饭"), "2")});
        ledger.replaceUser(QStringLiteral("old"), QStringLiteral("pw2"));
        // Both saves are timed together against 3 seconds.
        QVERIFY2(timer.elapsed() < 3000, "the save waited for the reader");
        QCOMPARE(reader.number("SELECT count(*) FROM records"), 1); // the reader's view stays its own
        reader.exec("COMMIT");
        // A new connection after the reader commits sees both records.
        QCOMPARE(SqlDb(m_ledger, SqlDb::Mode::ReadOnly).number("SELECT count(*) FROM records"), 2);
    }

    // Left by an interrupted restore or backup: our temporary names whose program is gone.
    void leftovers_removedOnlyWhenOursAndOrphaned()
    {
        const QDir folder(QFileInfo(m_ledger).absolutePath());
        const auto touch = [](const QString& path) { fixtures::writeBytes(path, "x"); };
        // A name of our pattern left with a journal; its lock will be held by a program that is
        // then killed, so the lock file stays while nobody holds it.
        const QString orphan = folder.filePath(QStringLiteral(".db.zendb.zendrel-tmp-abc123"));
        touch(orphan);
        touch(orphan + QStringLiteral("-journal"));
        // Its lock was taken by a program that was then killed.
        QProcess holder;
        holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel_test_saver"),
                     {QStringLiteral("--hold-lock"), orphan + QStringLiteral(".lock")});
        // Waits until the holder prints something, taken as the sign that it has its lock, before
        // killing it.
        QVERIFY(holder.waitForReadyRead(10000));
        holder.kill();
        QVERIFY(holder.waitForFinished());
        QVERIFY(QFileInfo::exists(orphan + QStringLiteral(".lock")));
        // The same pattern, but this process holds its lock, so it counts as in use and must stay.
        const QString inUse = folder.filePath(QStringLiteral(".db.zendb.zendrel-tmp-xyz789"));
        touch(inUse);
        QLockFile lock(inUse + QStringLiteral(".lock"));
        QVERIFY(lock.tryLock());
        // Another program's pattern, which the sweep must leave alone.
        const QString foreign = folder.filePath(QStringLiteral(".db.zendb.other-tmp-abc123"));
        touch(foreign);
        // A private candidate folder in the temp folder with no claim beside it; autoRemove is
        // off, so its removal can only come from removeLeftovers.
        QTemporaryDir candidate(QDir::tempPath() + QStringLiteral("/zendrel-candidate-XXXXXX"));
        candidate.setAutoRemove(false);
        touch(QDir(candidate.path()).filePath(QStringLiteral("candidate.zendb")));
        // A private copy being made right now: its claim beside it comes before the folder.
        const QString claimed = QDir::tempPath() + QStringLiteral("/zendrel-candidate-Cl41md");
        QLockFile claim(claimed + QStringLiteral(".lock"));
        QVERIFY(claim.tryLock());
        QVERIFY(QDir().mkpath(claimed));

        // Called on the ledger's folder, yet it also sweeps candidate folders in the temp folder,
        // as the checks after it show.
        removeLeftovers(folder.path());

        QVERIFY(!QFileInfo::exists(orphan));
        QVERIFY(!QFileInfo::exists(orphan + QStringLiteral("-journal")));
        QVERIFY(QFileInfo::exists(inUse));
        QVERIFY(QFileInfo::exists(foreign));
        QVERIFY(!QFileInfo::exists(candidate.path()));
        QVERIFY(QFileInfo::exists(claimed));
        // The claimed folder is removed by the test itself; its lock goes when claim is destroyed.
        QVERIFY(QDir(claimed).removeRecursively());
        QVERIFY(QFileInfo::exists(m_ledger));
    }

    // Another program starting (and sweeping the leftovers of killed ones) while this one checks a
    // backup must not take the private copy from under the check.
    void leftoverSweep_spareACheckUnderWay()
    {
        // done is atomic because the sweeper thread reads it while the test thread sets it.
        std::atomic<bool> done{false};
        std::thread sweeper([&done] {
            while (!done)
                removeLeftovers(QDir::tempPath());
        });
        QStringList problems;
        // Up to 150 checks, stopping at the first problem; ledgerProblem returns an empty text for
        // a ledger that passes.
        for (int i = 0; i < 150 && problems.isEmpty(); ++i) {
            const QString problem = ledgerProblem(m_ledger);
            if (!problem.isEmpty())
                problems << problem;
        }
        done = true;
        sweeper.join();
        // Any problem here means the sweep took a check's private copy from under it.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestRestore)
#include "tst_restore.moc"
