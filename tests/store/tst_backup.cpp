/*
 * Tests for copying, checking and restoring ledger files. A backup must be a whole ledger that
 * replaces its target and is closed to group and others. A failed backup must leave the target
 * folder as it was and name the path and the cause. The ledger check must only read its candidate
 * and name what is wrong. Restores and provisioning must get past crashed or unreadable ledgers
 * and keep the replaced ledger among the automatic backups. Helpers build ledgers with records,
 * candidate files of many kinds and crashed states, and dump turns a ledger into text rows that
 * QCOMPARE can set side by side.
 */
#include "store/AutoBackup.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/Provision.h"
#include "store/Sqlite.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using fixtures::bytesOf;
using fixtures::listing;
using fixtures::writeBytes;

// Every row of every table in storage order, opened the way the program opens a ledger.
QStringList dump(const QString& path)
{
    SqlDb db(path);
    QStringList rows;
    // Each query is paired with the number of its columns, so the inner loop reads exactly that
    // many fields from every row it steps over.
    const struct {
        const char* sql;
        int columns;
    } tables[] = {{"SELECT id, name, password_hash, position FROM people ORDER BY id", 4},
                  {"SELECT id, person, type, name, parent, position, offered FROM categories ORDER BY id", 7},
                  {"SELECT id, person, date, type, category, amount, note FROM records ORDER BY id", 7},
                  {"SELECT id, person, date, type, category, amount, note, owner FROM drafts ORDER BY id", 8},
                  {"SELECT id, person, record, date, type, category, amount, note, reason, replacement, "
                   "removed FROM bin"
                   " ORDER BY id",
                   11},
                  {"SELECT person, name, value FROM settings ORDER BY person, name", 3}};
    // ORDER BY on every query gives a fixed row order, so two ledgers with the same rows give
    // equal lists whatever order their pages hold them in.
    for (const auto& t : tables) {
        SqlStmt stmt = db.prepare(t.sql);
        while (stmt.step()) {
            QStringList fields;
            // Every field is read as text, so values are compared in their text form.
            for (int i = 0; i < t.columns; ++i)
                fields << stmt.text(i);
            rows << fields.join(QLatin1Char('|'));
        }
        // A "--" closes each table, so the table boundaries are part of the compared list: a row
        // that moved from one table to the next would shift the marker and fail the comparison.
        rows << QStringLiteral("--");
    }
    return rows;
}

} // namespace

// A ledger with the books of `users`: a few records and category lists each.
static QString makeLedger(const QString& dir, const QString& name, const QStringList& users, int records = 3)
{
    // The helper makes an empty ledger under the name, and Ledger then opens it to fill in users,
    // categories and records.
    const QString path = fixtures::freshLedger(dir, name);
    Ledger db(path);
    for (const QString& user : users) {
        db.addUser(user, QStringLiteral("pw"));
        // The category list goes in as one text with "\r\n" between entries, and each entry is
        // prefixed with the user's name so different users' lists never match.
        db.saveCategories(user, RecordType::Expense, user + QStringLiteral("饭\r\n车"));
        QVector<Record> rows;
        for (int i = 0; i < records; ++i) {
            Record r;
            // The day is i % 28 + 1, which stays within 1..28 and so is valid in March for any
            // count: with 200 records, i = 28 wraps back to day 1.
            r.date = QDate(2021, 3, i % 28 + 1);
            r.category = user + QStringLiteral("饭");
            // Amounts grow by one unit per record: i = 0 gives 125 cents, i = 1 gives 225, i = 2
            // gives 325.
            r.amount = Money::fromCents((i + 1) * 100 + 25);
            // The note repeats its text twenty times, so each record is long and the 200-record
            // ledgers used below grow to many pages.
            r.note = QStringLiteral("备注 %1 ").arg(i).repeated(20);
            rows << r;
        }
        db.insertRecords(user, rows);
    }
    return path;
}

// Leaves `crashed` as a crash in the middle of a write to `ledger` would: pages of an unfinished
// transaction already in the file and its journal beside it. `ledger` itself keeps its committed state.
static void crashMidWrite(const QString& ledger, const QString& crashed)
{
    SqlDb writer(ledger);
    // Rollback-journal mode makes SQLite keep a "-journal" file beside the ledger while the
    // transaction is open.
    writer.exec("PRAGMA journal_mode=DELETE");
    // A one-page cache cannot hold the changes, so SQLite spills changed pages into the ledger
    // file before any commit.
    writer.exec("PRAGMA cache_size=1");
    // BEGIN IMMEDIATE takes the write lock at once, so no other connection can change the file
    // while it is copied.
    writer.exec("BEGIN IMMEDIATE");
    writer.exec(
        "INSERT INTO people (id, name, password_hash, position) VALUES (1000, 'unfinished', 'x', 1000)");
    writer.exec(
        "INSERT INTO categories (id, person, type, name, position) VALUES (1000, 1000, '支出', 'x', 0)");
    // Three hundred rows, each carrying a long random hex note, go well past the one-page cache,
    // which makes sure some unfinished pages reach the file itself.
    for (int i = 0; i < 300; ++i)
        writer.exec("INSERT INTO records (person, date, type, category, amount, note) "
                    "VALUES (1000, '2022-01-01', '支出', 1000, 1, hex(randomblob(400)))");
    // Any earlier copy and journal are removed first, so the copies below always start on a clean
    // target.
    QFile::remove(crashed);
    QFile::remove(crashed + QStringLiteral("-journal"));
    // The file and its journal are copied while the transaction is still open, so the pair matches
    // a crash at that moment.
    QVERIFY(QFile::copy(ledger, crashed));
    QVERIFY(QFile::copy(ledger + QStringLiteral("-journal"), crashed + QStringLiteral("-journal")));
    // ROLLBACK returns the source ledger to its committed state, leaving the unfinished pages only
    // in the copy.
    writer.exec("ROLLBACK");
    // The unfinished pages really are in the crashed file.
    QVERIFY(bytesOf(crashed) != bytesOf(ledger));
}

// Leaves `crashed` as a ledger in WAL mode whose last commits are only in its -wal file.
static void walWithCommittedFrames(const QString& ledger, const QString& crashed)
{
    SqlDb writer(ledger);
    // In WAL mode commits go to the "-wal" file beside the ledger rather than into the ledger
    // itself.
    writer.exec("PRAGMA journal_mode=WAL");
    // With automatic checkpoints off, no commit is folded back into the main file while this
    // connection is open.
    writer.exec("PRAGMA wal_autocheckpoint=0");
    // Reading keeps the WAL open, so the next writer's close does not fold it back.
    writer.exec("SELECT count(*) FROM people");
    // A second, temporary connection commits the new user; that commit lands in the WAL and stays
    // there.
    Ledger(ledger).addUser(QStringLiteral("in the wal"), QStringLiteral("pw"));
    QFile::remove(crashed);
    // Only the main file and its WAL are copied, so the user added above exists in the copy only
    // through its WAL.
    QVERIFY(QFile::copy(ledger, crashed));
    QVERIFY(QFile::copy(ledger + QStringLiteral("-wal"), crashed + QStringLiteral("-wal")));
}

// A file named `name` in `dir` of the given kind, for the ledger check.
static QString makeCandidate(const QString& kind, const QString& dir, const QString& name)
{
    // Every kind works on this path; the kinds that call a ledger helper return that helper's path
    // directly.
    const QString path = QDir(dir).filePath(name);
    if (kind == QLatin1String("ledger"))
        return makeLedger(dir, name, {QStringLiteral("anna")});
    // A missing candidate is only a name: nothing is created at the path.
    if (kind == QLatin1String("missing"))
        return path;
    if (kind == QLatin1String("format 1"))
        return fixtures::oldLedger(1, path);
    if (kind == QLatin1String("format 2"))
        return fixtures::oldLedger(2, path);
    if (kind == QLatin1String("folder")) {
        QDir(dir).mkdir(name);
        return path;
    }
    if (kind == QLatin1String("fifo")) {
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        return path;
    }
    if (kind == QLatin1String("device")) {
        // A symbolic link to /dev/null, so the path leads to a device rather than a regular file.
        QFile::link(QStringLiteral("/dev/null"), path);
        return path;
    }
    if (kind == QLatin1String("dangling")) {
        // The link points at a file that is never created, so following it finds nothing.
        QFile::link(QDir(dir).filePath(QStringLiteral("gone.zendb")), path);
        return path;
    }
    // The kinds from here on build or change the file at the path and then share the final return.
    if (kind == QLatin1String("empty")) {
        writeBytes(path, {});
    } else if (kind == QLatin1String("text")) {
        writeBytes(path, QStringLiteral("这不是账本。\n").repeated(50).toUtf8());
    } else if (kind == QLatin1String("truncated")) {
        // Two hundred records give a file large enough that cutting it in half leaves a valid
        // header with most pages missing.
        makeLedger(dir, name, {QStringLiteral("anna")}, 200);
        const QByteArray whole = bytesOf(path);
        // Keeps only the first half of the bytes, so the header describes a file longer than the
        // one on disk.
        writeBytes(path, whole.left(whole.size() / 2));
    } else if (kind == QLatin1String("other application")) {
        SqlDb db(path, SqlDb::Mode::Create);
        // A database with an application id other than the ledger's and a table of its own.
        db.exec("PRAGMA application_id=1179603778; CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
    } else if (kind == QLatin1String("our tables, no id")) {
        fixtures::freshLedger(dir, name);
        // Keeps the ledger's tables but clears its application id, so the check must judge by the
        // id and not by the table names.
        SqlDb(path).exec("PRAGMA application_id=0");
    } else if (kind == QLatin1String("missing table")) {
        fixtures::freshLedger(dir, name);
        // A current-format ledger with one of its tables gone.
        SqlDb(path).exec("DROP TABLE records");
    } else if (kind == QLatin1String("missing column")) {
        // The check on the column keeps SQLite from dropping it: the table is made anew without it.
        makeLedger(dir, name, {QStringLiteral("anna")});
        // The remaining columns are copied into a new table, the old table is dropped and the new
        // one takes its name, which leaves a records table without its note column.
        SqlDb(path).exec("PRAGMA legacy_alter_table=ON;"
                         "CREATE TABLE r2 (id INTEGER PRIMARY KEY, person INTEGER, date TEXT, type TEXT,"
                         " category INTEGER, amount INTEGER);"
                         "INSERT INTO r2 SELECT id, person, date, type, category, amount FROM records;"
                         "DROP TABLE records; ALTER TABLE r2 RENAME TO records");
    } else if (kind == QLatin1String("format 2, missing table")) {
        fixtures::oldLedger(2, path);
        // The same missing-table case for a ledger of format 2, whose table has a different name.
        SqlDb(path).exec("DROP TABLE data");
    } else if (kind == QLatin1String("format 2, missing column")) {
        fixtures::oldLedger(2, path);
        // A format-2 ledger whose table lacks the notes column.
        SqlDb(path).exec("ALTER TABLE data DROP COLUMN notes");
    } else if (kind == QLatin1String("newer format")) {
        fixtures::freshLedger(dir, name);
        // A user_version above any format the program knows.
        SqlDb(path).exec("PRAGMA user_version=99");
    } else if (kind == QLatin1String("damaged page")) {
        makeLedger(dir, name, {QStringLiteral("anna")}, 200);
        qint64 root = 0;
        qint64 pageSize = 0;
        {
            SqlDb db(path);
            SqlStmt r = db.prepare("SELECT rootpage FROM sqlite_schema WHERE name = 'records'");
            r.step();
            root = r.integer(0);
            SqlStmt p = db.prepare("PRAGMA page_size");
            p.step();
            pageSize = p.integer(0);
        }
        QByteArray whole = bytesOf(path);
        // Pages are numbered from 1, so page `root` starts at (root - 1) * pageSize bytes. With
        // root 3 and 4096-byte pages, bytes 8192..12287 are filled with one repeated byte, wiping
        // the root page of records.
        whole.replace((root - 1) * pageSize, pageSize, QByteArray(pageSize, '\x5a'));
        writeBytes(path, whole);
    } else {
        // An unknown kind ends the whole test program, so a misspelled row cannot pass unnoticed.
        qFatal("unknown kind");
    }
    return path;
}

class TestBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    // Runs before each test: it empties the ledger's folder and deletes the automatic backup
    // folder, so each test's listing checks see only the files that test made.
    void init()
    {
        const QString folder = QFileInfo(ledgerPath()).path();
        for (const QString& name : listing(folder))
            QFile::remove(QDir(folder).filePath(name));
        QDir(autoBackupFolder()).removeRecursively();
    }

    // The rows show the rule: ".zendb" is added unless the last suffix of the file name already is
    // that extension in any case. A point inside a folder name does not count, and a name that
    // ends with another suffix keeps it and gains ".zendb" after it.
    void extension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("used");
        QTest::newRow("no extension") << QStringLiteral("/b/name") << QStringLiteral("/b/name.zendb");
        QTest::newRow("capitals as typed")
            << QStringLiteral("/b/NAME.ZENDB") << QStringLiteral("/b/NAME.ZENDB");
        QTest::newRow("mixed case as typed")
            << QStringLiteral("/b/name.Zendb") << QStringLiteral("/b/name.Zendb");
        QTest::newRow("other extension kept")
            << QStringLiteral("/b/name.bak") << QStringLiteral("/b/name.bak.zendb");
        QTest::newRow("only the last point counts")
            << QStringLiteral("/b/name.zendb.bak") << QStringLiteral("/b/name.zendb.bak.zendb");
        QTest::newRow("folder's point does not count")
            << QStringLiteral("/b/c.zendb/name") << QStringLiteral("/b/c.zendb/name.zendb");
        QTest::newRow("chinese name") << QStringLiteral("/b/账本") << QStringLiteral("/b/账本.zendb");
    }
    void extension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, used);
        QCOMPARE(withLedgerExtension(chosen), used);
    }

    // The target already holds another file under the same name, which the backup must replace
    // with a whole ledger.
    void backup_isCompleteLedgerReplacingTarget()
    {
        QTemporaryDir source, target;
        const QString ledger = makeLedger(source.path(), QStringLiteral("db.zendb"),
                                          {QStringLiteral("anna"), QStringLiteral("bob")});
        const QByteArray ledgerBytes = bytesOf(ledger);
        const QString file = target.filePath(QStringLiteral("copy.zendb"));
        writeBytes(file, "an older file under the same name");
        backupLedgerFile(ledger, file);
        QCOMPARE(dump(file), dump(ledger));
        QCOMPARE(ledgerProblem(file), QString());
        // Both users of the source are in the copy and are listed in this order.
        QCOMPARE(Ledger(file).userNames(), (QStringList{QStringLiteral("bob"), QStringLiteral("anna")}));
        // Nothing left beside either file; the ledger untouched.
        QCOMPARE(listing(target.path()), QStringList{QStringLiteral("copy.zendb")});
        QCOMPARE(listing(source.path()), QStringList{QStringLiteral("db.zendb")});
        // The source ledger must be byte for byte as it was before the backup.
        QCOMPARE(bytesOf(ledger), ledgerBytes);
        // The copy must not be readable by group or others.
        QCOMPARE(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // Each row pairs one cause of failure with text the error message must contain.
    void backup_failureLeavesNoFileAndSaysWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder missing") << QStringLiteral("folder missing") << QStringLiteral("No such file");
        QTest::newRow("folder is a file")
            << QStringLiteral("folder is a file") << QStringLiteral("Not a directory");
        QTest::newRow("read-only folder")
            << QStringLiteral("read-only folder") << QStringLiteral("Permission denied");
        QTest::newRow("ledger not a database, older file kept")
            << QStringLiteral("ledger not a database") << QStringLiteral("not a database");
    }
    // For every cause, backupLedgerFile must throw an AppError whose message names the target in
    // native form and the cause, and the target folder must be left as it was.
    void backup_failureLeavesNoFileAndSaysWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString ledger = makeLedger(dir.path(), QStringLiteral("db.zendb"), {QStringLiteral("anna")});
        const QString targets = dir.filePath(QStringLiteral("targets"));
        QVERIFY(QDir().mkpath(targets));
        QString target = QDir(targets).filePath(QStringLiteral("b.zendb"));
        if (kind == QLatin1String("folder missing")) {
            target = dir.filePath(QStringLiteral("missing/b.zendb"));
        } else if (kind == QLatin1String("folder is a file")) {
            writeBytes(QDir(targets).filePath(QStringLiteral("file")), "x");
            target = QDir(targets).filePath(QStringLiteral("file/b.zendb"));
        } else if (kind == QLatin1String("read-only folder")) {
            if (::geteuid() == 0)
                QSKIP("the superuser writes into read-only folders");
            // The owner may read and enter the folder but not write to it.
            QFile::setPermissions(targets, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        } else {
            // The target already holds a file, and the source is a text file, so the older file
            // must survive the failed backup.
            writeBytes(target, "an older file under the same name");
            ledger = makeCandidate(QStringLiteral("text"), dir.path(), QStringLiteral("text.zendb"));
        }
        // The folder listing and target bytes are taken before the attempt and compared with those
        // after it.
        const QStringList before = listing(targets);
        const QByteArray targetBefore = bytesOf(target);
        QString message;
        try {
            backupLedgerFile(ledger, target);
        } catch (const AppError& e) {
            message = e.message();
        }
        // Write permission is given back before any check, because a failing check returns at once
        // and QTemporaryDir could not remove a read-only folder afterwards.
        QFile::setPermissions(targets,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The message must name the target as the user sees it, with native separators.
        QVERIFY2(message.contains(QDir::toNativeSeparators(target)), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QCOMPARE(listing(targets), before);
        QCOMPARE(bytesOf(target), targetBefore);
    }

    // An empty problem means the candidate is accepted; otherwise the problem is part of the text
    // the user reads.
    void ledgerCheck_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem"); // a part of the text the user reads; empty: accepted
        QTest::newRow("ledger") << QStringLiteral("ledger") << QString();
        QTest::newRow("ledger of format 1") << QStringLiteral("format 1") << QString();
        QTest::newRow("ledger of format 2") << QStringLiteral("format 2") << QString();
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("不存在");
        QTest::newRow("empty file") << QStringLiteral("empty") << QStringLiteral("根本不是数据库文件");
        QTest::newRow("text file") << QStringLiteral("text") << QStringLiteral("根本不是数据库文件");
        QTest::newRow("truncated ledger") << QStringLiteral("truncated") << QStringLiteral("被截断");
        QTest::newRow("other application")
            << QStringLiteral("other application") << QStringLiteral("另一个程序");
        QTest::newRow("our tables without our id")
            << QStringLiteral("our tables, no id") << QStringLiteral("另一个程序");
        QTest::newRow("missing table")
            << QStringLiteral("missing table") << QStringLiteral("缺少数据表 records");
        QTest::newRow("missing column") << QStringLiteral("missing column") << QStringLiteral("缺少列 note");
        QTest::newRow("format 2, missing table")
            << QStringLiteral("format 2, missing table") << QStringLiteral("缺少数据表 data");
        QTest::newRow("format 2, missing column")
            << QStringLiteral("format 2, missing column") << QStringLiteral("缺少列 notes");
        QTest::newRow("newer format") << QStringLiteral("newer format") << QStringLiteral("更新版本");
        QTest::newRow("damaged page") << QStringLiteral("damaged page") << QStringLiteral("已损坏");
    }
    // Every kind is checked for both the result and for being left alone: ledgerProblem must not
    // change the candidate or create any file beside it, even for a candidate it rejects.
    void ledgerCheck()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = makeCandidate(kind, dir.path(), QStringLiteral("candidate.zendb"));
        const QByteArray before = bytesOf(path);
        const QStringList files = listing(dir.path());
        const QString found = ledgerProblem(path);
        if (problem.isEmpty()) {
            QCOMPARE(found, QString());
        } else {
            QVERIFY2(found.contains(problem), qPrintable(found));
            // A rejection also names the candidate's path in native form.
            QVERIFY2(found.contains(QDir::toNativeSeparators(path)), qPrintable(found));
        }
        // Only read: same bytes, nothing created beside it.
        QCOMPARE(bytesOf(path), before);
        QCOMPARE(listing(dir.path()), files);
    }

    // A candidate left with a hot journal must be accepted, and restoring from it must give the
    // last committed state. The candidate and its journal must stay exactly as they were, so the
    // recovery has to happen on a copy.
    void candidateWithHotJournal_isRecoveredPrivately()
    {
        QTemporaryDir dir, chosen;
        const QString original = makeLedger(dir.path(), QStringLiteral("o.zendb"), {QStringLiteral("anna")});
        const QString candidate = chosen.filePath(QStringLiteral("crashed.zendb"));
        crashMidWrite(original, candidate);
        // The crash helper's QVERIFY returns only from the helper, so its failure is checked here
        // to stop this test too.
        if (QTest::currentTestFailed())
            return;
        const QString journal = candidate + QStringLiteral("-journal");
        const QByteArray fileBefore = bytesOf(candidate);
        const QByteArray journalBefore = bytesOf(journal);

        QCOMPARE(ledgerProblem(candidate), QString());
        // An empty argument list gives the ledger path, which is then restored into.
        const QString ledger = provisionLedger({});
        // The third argument is where the replaced ledger is kept among the automatic backups.
        restoreLedgerFile(candidate, ledger, autoBackupPath(QStringLiteral("restore")));

        // The restored ledger holds the last committed state, not the unfinished write.
        QCOMPARE(dump(ledger), dump(original));
        QCOMPARE(bytesOf(candidate), fileBefore);
        QCOMPARE(bytesOf(journal), journalBefore);
        QCOMPARE(listing(chosen.path()),
                 (QStringList{QStringLiteral("crashed.zendb"), QStringLiteral("crashed.zendb-journal")}));
    }

    // The ledger in use is itself crashed, either with a hot journal or with commits held only in
    // its WAL.
    void restoreOverCrashedLedger_data()
    {
        QTest::addColumn<QString>("side");
        QTest::newRow("hot journal") << QStringLiteral("-journal");
        QTest::newRow("WAL with committed frames") << QStringLiteral("-wal");
    }
    void restoreOverCrashedLedger()
    {
        QFETCH(QString, side);
        QTemporaryDir dir;
        const QString original =
            makeLedger(dir.path(), QStringLiteral("o.zendb"), {QStringLiteral("old")}, 50);
        const QString ledger = ledgerPath();
        if (side == QLatin1String("-journal"))
            crashMidWrite(original, ledger);
        else
            walWithCommittedFrames(original, ledger);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFileInfo::exists(ledger + side));
        // What the crashed ledger holds once it is opened: the journal case rolls back to the last
        // commit, and the WAL case includes the commits in the WAL.
        const QStringList committed = dump(original);
        const QString backup = makeLedger(dir.path(), QStringLiteral("b.zendb"),
                                          {QStringLiteral("anna"), QStringLiteral("bob")});

        // The .kept member of the result is the path where the replaced ledger was saved.
        const QString kept =
            restoreLedgerFile(backup, ledger, autoBackupPath(QStringLiteral("restore"))).kept;

        QCOMPARE(dump(ledger), dump(backup));
        QCOMPARE(ledgerProblem(ledger), QString());
        // The kept copy holds the crashed ledger's committed state: for WAL, the user added in the
        // WAL is there.
        QCOMPARE(dump(kept), committed);
        QCOMPARE(QFileInfo(kept).absolutePath(), autoBackupFolder());
        // Only the ledger is left in its folder, so the journal or WAL beside it was cleared away.
        QCOMPARE(listing(QFileInfo(ledger).path()), QStringList{QStringLiteral("db.zendb")});
    }

    void restoreOverUnreadableLedger_keepsItAsItLies()
    {
        QTemporaryDir dir;
        const QString ledger = ledgerPath();
        // A file that starts like a SQLite database but has no valid page structure after its
        // header.
        const QByteArray garbage =
            QByteArray("SQLite format 3").append('\0').append(QByteArray(8192, '\x7f'));
        writeBytes(ledger, garbage);
        writeBytes(ledger + QStringLiteral("-journal"), QByteArray(1024, '\x01'));
        const QString backup = makeLedger(dir.path(), QStringLiteral("b.zendb"), {QStringLiteral("anna")});

        const QString kept =
            restoreLedgerFile(backup, ledger, autoBackupPath(QStringLiteral("restore"))).kept;

        QCOMPARE(dump(ledger), dump(backup));
        // A ledger that cannot be read is kept byte for byte, not through a database copy.
        QCOMPARE(bytesOf(kept), garbage);
        // Its journal is removed, so it cannot be replayed into the restored ledger.
        QVERIFY(!QFileInfo::exists(ledger + QStringLiteral("-journal")));
    }

    // Provisioning with a backup as its first argument restores it both over an existing ledger
    // and on a first start with no ledger.
    void provision_restoresArgument_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("over a ledger in use") << true;
        QTest::newRow("first start") << false;
    }
    void provision_restoresArgument()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString source = makeLedger(dir.path(), QStringLiteral("s.zendb"),
                                          {QStringLiteral("anna"), QStringLiteral("bob")});
        // A capitalised extension is kept as typed, so this exact name is the backup's path.
        const QString backup = dir.filePath(QStringLiteral("Backup.ZENDB"));
        backupLedgerFile(source, backup);
        // A user added to the source after the backup must not appear in the restored ledger.
        Ledger(source).addUser(QStringLiteral("after the backup"), QStringLiteral("pw"));
        QStringList replaced;
        if (existing) {
            const QString ledger = provisionLedger({});
            Ledger(ledger).addUser(QStringLiteral("old"), QStringLiteral("pw"));
            replaced = dump(ledger);
        }

        RestoreOutcome outcome;
        // Only the backup named first is restored; the second argument leaves the result
        // unchanged.
        const QString ledger = provisionLedger({backup, QStringLiteral("ignored")}, &outcome);

        QCOMPARE(ledger, ledgerPath());
        QCOMPARE(outcome.state, RestoreOutcome::State::Restored);
        QCOMPARE(dump(ledger), dump(backup));
        QCOMPARE(Ledger(ledger).userNames(), (QStringList{QStringLiteral("bob"), QStringLiteral("anna")}));
        QCOMPARE(QFileInfo(ledger).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QCOMPARE(listing(QFileInfo(ledger).path()), QStringList{QStringLiteral("db.zendb")});
        const QStringList files = listing(autoBackupFolder());
        // On a first start nothing was replaced, so no automatic backup is made.
        if (!existing) {
            QCOMPARE(files, QStringList());
            return;
        }
        // The replaced ledger is kept among the automatic backups, named in the message.
        QCOMPARE(files.size(), 1);
        // The kept ledger's name carries a date and six digits, then the "restore" kind and the
        // ledger extension.
        QVERIFY2(QRegularExpression(QStringLiteral("^zendrel-\\d{4}-\\d\\d-\\d\\d-\\d{6}-restore\\.zendb$"))
                     .match(files[0])
                     .hasMatch(),
                 qPrintable(files[0]));
        const QString kept = QDir(autoBackupFolder()).filePath(files[0]);
        QCOMPARE(dump(kept), replaced);
        // The outcome text names the kept copy in native form, so the user can find it.
        QVERIFY2(outcome.text.contains(QDir::toNativeSeparators(kept)), qPrintable(outcome.text));
    }

    void provision_refusesNonLedger_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("不是一个文件");
        QTest::newRow("a FIFO") << QStringLiteral("fifo") << QStringLiteral("不是一个文件");
        QTest::newRow("a device") << QStringLiteral("device") << QStringLiteral("不是一个文件");
        QTest::newRow("a link to nothing") << QStringLiteral("dangling") << QStringLiteral("不存在");
        QTest::newRow("no file at all") << QStringLiteral("missing") << QStringLiteral("不存在");
        QTest::newRow("not a ledger") << QStringLiteral("text") << QStringLiteral("根本不是数据库文件");
        QTest::newRow("truncated ledger") << QStringLiteral("truncated") << QStringLiteral("被截断");
        QTest::newRow("other application")
            << QStringLiteral("other application") << QStringLiteral("另一个程序");
    }
    // A candidate that is not a ledger is refused: provisioning returns the same ledger path, the
    // outcome says why and that the ledger is unchanged, and the ledger folder is left as it was.
    void provision_refusesNonLedger()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        // An existing ledger with a user in it, so the refusal has something to leave untouched.
        const QString ledger = provisionLedger({});
        Ledger(ledger).addUser(QStringLiteral("old"), QStringLiteral("pw"));
        const QByteArray before = bytesOf(ledger);
        const QStringList files = listing(QFileInfo(ledger).path());
        const QString candidate = makeCandidate(kind, dir.path(), QStringLiteral("x.zendb"));

        RestoreOutcome outcome;
        // Even when refused, provisioning returns the ledger already in use.
        QCOMPARE(provisionLedger({candidate}, &outcome), ledger);

        QCOMPARE(outcome.state, RestoreOutcome::State::Refused);
        QVERIFY2(outcome.text.contains(problem), qPrintable(outcome.text));
        QVERIFY2(outcome.text.contains(QStringLiteral("原来的账本保持不变")), qPrintable(outcome.text));
        QCOMPARE(bytesOf(ledger), before);
        QCOMPARE(listing(QFileInfo(ledger).path()), files);
    }
};

// Runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
