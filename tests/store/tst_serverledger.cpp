// A ledger on a PostgreSQL server, used by two computers at once: stale edits are refused, category
// lists merge, changes are announced, a ledger moves between a file and a server unchanged, and a
// server that is down or holds something else is named in the message. Runs only on the test
// cluster (with-postgres.sh).
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/LedgerContent.h"
#include "store/LedgerCopy.h"
#include "store/LedgerFormat.h"
#include "store/PgLedger.h"
#include "store/Postgres.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

using storetest::rec;

namespace {
const QString anna = QStringLiteral("anna");

// Returns the id only when the unfiltered search finds exactly one record, and -1 for none or
// several. Two computers whose views differ then fail the comparison instead of matching on an
// arbitrary row.
qint64 onlyRecordId(Ledger& ledger)
{
    const QVector<Record> all = ledger.findRecords(anna, RecordFilter());
    return all.size() == 1 ? all[0].id : -1;
}

// Turns a refusal into its message text so tests can compare it as a string. Only AppError and its
// subclasses are caught; any other exception still reaches QtTest.
QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AppError& e) {
        return e.message();
    }
    // An action that does not throw yields this marker, so a QCOMPARE against an expected refusal
    // shows the marker in its failure output.
    return QStringLiteral("<no error>");
}

// Every row of every table, in a form both back-ends give alike.
QStringList everything(Ledger& ledger)
{
    // Rows come from the back-end's own content dump, so the same walk serves a file ledger and a
    // server ledger. Tables are read by index in the order ledgerTables() lists them, which relies
    // on c.tables following that order.
    const LedgerContent c = ledger.backend().content();
    QStringList rows;
    for (int t = 0; t < ledgerTables().size(); ++t) {
        const LedgerContent::Table& table = c.tables[t];
        for (const SqlValues& row : table.rows) {
            QStringList values;
            // Each value becomes text, with nulls spelled NULL. A row becomes its table name and
            // its values joined by '|', so a table t holding 1 and a null gives "t 1|NULL".
            for (const SqlValue& v : row)
                values << (v.kind() == SqlValue::Kind::Null ? QStringLiteral("NULL") : QString::fromUtf8(v.asText()));
            rows << QLatin1String(ledgerTables()[t].name) + QLatin1Char(' ') + values.join(QLatin1Char('|'));
        }
        // The table's last id is compared as well, so two ledgers with the same rows but a
        // different next id are told apart, for example when the newest record was deleted.
        rows << QStringLiteral("%1 next id %2").arg(QLatin1String(ledgerTables()[t].name)).arg(table.lastId);
    }
    return rows;
}

} // namespace

// Server-only tests. Several Ledger objects on one URI play separate computers, and raw
// PgConnection objects act as a second session or an administrator.
class TestServerLedger : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Location of the ledger that init() makes fresh for the current test function and data row.
    // Tests needing another database ask storetest for their own.
    QString m_uri;

private Q_SLOTS:
    // The environment is set up before anything else. Off the test cluster the whole class is
    // skipped, so a file-ledger run reports these tests as skipped, not failed.
    void initTestCase()
    {
        testenv::init();
        if (!storetest::onServer())
            QSKIP("only on a server ledger");
    }
    // Runs before every test function and every data row, so no test sees another's users, records
    // or ids.
    void init() { m_uri = storetest::freshLedger(m_dir.path()); }

    void twoComputers_editTheSameRecord_theSecondIsRefused()
    {
        Ledger desk(m_uri);
        Ledger laptop(m_uri);
        desk.addUser(anna, QStringLiteral("pw"));
        desk.insertRecords(anna,
                           {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "10", "lunch")});
        // Both list the record.
        const qint64 listed = onlyRecordId(desk);
        // The laptop sees the desk's record under the same id, showing that both objects read the
        // one server ledger.
        QCOMPARE(onlyRecordId(laptop), listed);
        desk.replaceRecord(anna, listed,
                           rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "12", "lunch"));
        // The laptop still edits by the id it listed before the desk's change, so its replace is
        // refused with the stale-record message.
        QCOMPARE(messageOf([&] {
                     laptop.replaceRecord(
                         anna, listed,
                         rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "99", "mine"));
                 }),
                 QStringLiteral("该记录已被修改或删除，请重新查看。"));
        // The desk's amount of 12 stands, formatted with two decimals. The laptop's 99 and its
        // note were not stored.
        const QVector<Record> now = laptop.findRecords(anna, RecordFilter());
        QCOMPARE(now.size(), 1);
        QCOMPARE(now[0].amount.toString(), QStringLiteral("12.00"));
    }

    void oneDeletesWhileTheOtherEdits()
    {
        Ledger desk(m_uri);
        Ledger laptop(m_uri);
        desk.addUser(anna, QStringLiteral("pw"));
        desk.insertRecords(anna, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "10")});
        // The laptop lists the record before the desk deletes it, so it holds an id that is about
        // to vanish.
        const qint64 listed = onlyRecordId(laptop);
        // deleteRecord returns how many rows went; anything above zero shows the desk's delete
        // happened.
        QVERIFY(desk.deleteRecord(anna, listed) > 0);
        QCOMPARE(messageOf([&] {
                     laptop.replaceRecord(anna, listed,
                                          rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "11"));
                 }),
                 QStringLiteral("该记录已被修改或删除，请重新查看。"));
        // The refused replace also did not bring the record back.
        QVERIFY(laptop.findRecords(anna, RecordFilter()).isEmpty());
        // Deleting it again changes nothing.
        QCOMPARE(laptop.deleteRecord(anna, listed), qint64(0));
    }

    void editsRacingInTwoTransactions_oneWins()
    {
        Ledger desk(m_uri);
        desk.addUser(anna, QStringLiteral("pw"));
        desk.insertRecords(anna, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "10")});
        const qint64 listed = onlyRecordId(desk);
        // The laptop holds the row in an open transaction of its own while the desk edits.
        PgConnection laptop(m_uri);
        laptop.exec("BEGIN");
        // FOR UPDATE and the uncommitted DELETE hold a row lock, so the desk's update of the same
        // row must wait for this session to end.
        laptop.exec("SELECT id FROM records WHERE id = $1 FOR UPDATE", {QByteArray::number(listed)});
        laptop.exec("DELETE FROM records WHERE id = $1", {QByteArray::number(listed)});
        // Not overwritten: the desk waits for the laptop's commit, then finds the record gone.
        std::thread commitLater([&laptop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            laptop.exec("COMMIT");
        });
        QElapsedTimer waited;
        waited.start();
        const QString refused = messageOf([&] {
            desk.replaceRecord(anna, listed,
                               rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "12"));
        });
        // Joined before anything else, since destroying a joinable std::thread calls
        // std::terminate.
        commitLater.join();
        // 250 ms against the 300 ms sleep leaves room for timer slack. It shows the desk waited on
        // the lock rather than failing at once.
        QVERIFY(waited.elapsed() >= 250);
        QCOMPARE(refused, QStringLiteral("该记录已被修改或删除，请重新查看。"));
        QVERIFY(desk.findRecords(anna, RecordFilter()).isEmpty());
    }

    void categoryListsSavedFromTwoComputers_merge()
    {
        Ledger desk(m_uri);
        Ledger laptop(m_uri);
        desk.addUser(anna, QStringLiteral("pw"));
        // Categories are stored as one text with CRLF between names.
        desk.saveCategories(anna, RecordType::Expense, QStringLiteral("饭\r\n车\r\n书"));
        const QString loadedOnDesk = desk.categories(anna, RecordType::Expense);
        const QString loadedOnLaptop = laptop.categories(anna, RecordType::Expense);
        // The laptop adds 电影 and removes 书; the desk then adds 药 to what it loaded.
        laptop.saveCategories(anna, RecordType::Expense, QStringLiteral("电影\r\n饭\r\n车"), loadedOnLaptop);
        // The desk's base is still 饭/车/书, so relative to it the desk only adds 药. 书 is in both its
        // base and its list and is not re-added. The result keeps both additions and the laptop's
        // removal: 电影, 药, 饭, 车.
        const QString stored = desk.saveCategories(anna, RecordType::Expense,
                                                   QStringLiteral("药\r\n饭\r\n车\r\n书"), loadedOnDesk);
        QCOMPARE(stored, QStringLiteral("电影\r\n药\r\n饭\r\n车"));
        // The laptop reads the merged list back, so what saveCategories returned is what was
        // stored.
        QCOMPARE(laptop.categories(anna, RecordType::Expense), stored);
        // The other list of the user is untouched.
        QCOMPARE(laptop.categories(anna, RecordType::Income), QString());
    }

    void changesOfOthersAreAnnounced_ownAreNot()
    {
        Ledger desk(m_uri);
        Ledger laptop(m_uri);
        desk.addUser(anna, QStringLiteral("pw"));
        desk.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        // Nothing is pending at the start; the desk's own addUser calls do not count as changes by
        // others.
        QVERIFY(desk.takeChangesByOthers().isEmpty());
        // The desk exposes a socket descriptor that becomes readable when the server announces a
        // change. The notifier sets woke on the event loop.
        QSocketNotifier socket(qintptr(desk.changeSocket()), QSocketNotifier::Read);
        bool woke = false;
        connect(&socket, &QSocketNotifier::activated, this, [&woke] { woke = true; });
        desk.insertRecords(anna, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1")});
        // Gives the event loop 200 ms, so any announcement of the desk's own insert would have
        // arrived before the check below.
        QTest::qWait(200);
        QVERIFY(desk.takeChangesByOthers().isEmpty());
        // Cleared so that only the laptop's two inserts can set it.
        woke = false;
        laptop.insertRecords(anna, {rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "2")});
        laptop.insertRecords(QStringLiteral("bob"),
                             {rec("2024-05-02", RecordType::Income, QStringLiteral("薪"), "3")});
        // QTRY_VERIFY keeps running the event loop until the socket fires or the macro's timeout
        // passes.
        QTRY_VERIFY(woke);
        QStringList heard;
        // Names may arrive over several notifications, so each call's names are appended until
        // both users are in. The comma expression appends, then tests the size.
        QTRY_VERIFY((heard << desk.takeChangesByOthers(), heard.size() >= 2));
        // Each changed user is named once, in the order the laptop changed them.
        QCOMPARE(heard, (QStringList{anna, QStringLiteral("bob")}));
        QVERIFY(desk.takeChangesByOthers().isEmpty());
        // The desk's search copy follows the laptop's change too.
        QCOMPARE(desk.findRecords(anna, RecordFilter()).size(), 2);
        // A category renamed on the laptop changes what anna's records show: announced as well.
        QVector<CategoryEntry> entries = laptop.categoryEntries(anna, RecordType::Expense, true);
        QCOMPARE(entries.size(), 1);
        entries[0].name = QStringLiteral("餐");
        laptop.saveCategoryEntries(anna, RecordType::Expense, entries);
        heard.clear();
        QTRY_VERIFY((heard << desk.takeChangesByOthers(), !heard.isEmpty()));
        QCOMPARE(heard, QStringList{anna});
        // value(0) gives a default Record on an empty result, so a missing record fails the
        // comparison instead of indexing out of range.
        QCOMPARE(desk.findRecords(anna, RecordFilter()).value(0).category, QStringLiteral("餐"));
    }

    void copyLedger_fileToServerAndBack_sameContent()
    {
        // A file with everything a ledger holds, an old record deleted and one edited on the way.
        const QString file = fixtures::freshLedger(m_dir.path(), QStringLiteral("home.zendb"));
        {
            Ledger home(file);
            home.addUser(anna, QStringLiteral("pw"));
            home.addUser(QStringLiteral("bob"), QStringLiteral("pw2"));
            home.saveCategories(anna, RecordType::Expense, QStringLiteral("饭\r\n车"));
            // The note holds a tab, a backslash and a newline, the category lies outside the Basic
            // Multilingual Plane, and the amount has ten integer digits. Each must survive both
            // back-ends unchanged.
            home.insertRecords(
                anna, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "10.10", "a\tb\\c\nd"),
                       rec("2024-05-02", RecordType::Income, QStringLiteral("𠮷"), "9999999999.99")});
            home.deleteRecord(anna, 2); // the newest: its id is never given again
            home.addDraft(QStringLiteral("bob"),
                          rec("2024-05-03", RecordType::Expense, QStringLiteral("车"), "3"));
            home.setPreference(anna, QStringLiteral("overview"), QStringLiteral("1"));
        }
        // An empty database on the test cluster, with no ledger tables yet.
        const QString empty = storetest::serverDatabase(QStringLiteral("moved"));
        const CopySummary there = copyLedger(file, empty, false);
        // Two users and one record: the second record was deleted, and bob's draft is not counted
        // as a record. The one list is anna's expense categories.
        QCOMPARE(there.users, 2);
        QCOMPARE(there.records, 1);
        QCOMPARE(there.lists, 1);
        Ledger home(file);
        Ledger server(empty);
        QCOMPARE(everything(server), everything(home));
        QVERIFY(server.checkPassword(QStringLiteral("bob"), QStringLiteral("pw2")));
        // A new record on the server takes an id never given in the file.
        server.insertRecords(anna, {rec("2024-06-01", RecordType::Expense, QStringLiteral("饭"), "1")});
        // Ids 1 and 2 were used in the file. The carried next id makes the new server record 3,
        // not 2.
        QCOMPARE(server.findRecords(anna, RecordFilter()).last().id, qint64(3));

        // Back into a new file, and over the old file only when told to replace.
        const QString back = m_dir.filePath(QStringLiteral("back.zendb"));
        // The copy back goes into a path with no file yet, so no replace is needed.
        copyLedger(empty, back, false);
        Ledger copied(back);
        QCOMPARE(everything(copied), everything(server));
        QCOMPARE(ledgerProblem(back), QString());
        // The existing file is refused without replace, and the message names the --replace
        // option.
        QVERIFY(messageOf([&] { copyLedger(empty, file, false); }).contains(QStringLiteral("--replace")));
        copyLedger(empty, file, true);
        // The Ledger opened on the file earlier now reads the replaced content, including record
        // 3.
        QCOMPARE(everything(home), everything(server));
    }

    void copyLedger_refusesAServerLedgerWithRecords()
    {
        Ledger server(m_uri);
        server.addUser(anna, QStringLiteral("pw"));
        server.insertRecords(anna, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1")});
        const QString file = fixtures::freshLedger(m_dir.path(), QStringLiteral("other.zendb"));
        // The refusal states how many records the server ledger holds, here one.
        QVERIFY(messageOf([&] { copyLedger(file, m_uri, false); }).contains(QStringLiteral("1 条记录")));
        // counts().second is the record count; the refused copy left the server's record in place.
        QCOMPARE(Ledger(m_uri).counts().second, qint64(1));
        copyLedger(file, m_uri, true);
        // With replace, the server takes the fresh file's content, which has no records.
        QCOMPARE(Ledger(m_uri).counts().second, qint64(0));
    }

    void serverDown_messageNamesServerAndDatabase()
    {
        // An empty user-info host in the URI and a host parameter naming a directory in the temp
        // dir that does not exist. libpq reads a host starting with '/' as a Unix-socket
        // directory, so no server can answer.
        const QString nowhere = QStringLiteral("postgresql://zendrel@/family?host=%1")
                                    .arg(m_dir.filePath(QStringLiteral("gone")));
        const QString message = messageOf([&] { Ledger(nowhere).userNames(); });
        // The message must say it cannot connect and name both the database and the socket
        // directory tried.
        QVERIFY2(message.contains(QStringLiteral("无法连接")) && message.contains(QStringLiteral("family")) &&
                     message.contains(m_dir.filePath(QStringLiteral("gone"))),
                 qPrintable(message));
        // Inspecting the location fails the same way and also names the database.
        QVERIFY(messageOf([&] { inspectServerLedger(nowhere); }).contains(QStringLiteral("family")));
    }

    void otherFormatsAndOtherDatabases_areRefused_data()
    {
        // Each row pairs a statement that changes the ledger's identity with a phrase the refusal
        // must contain.
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("said");
        // One past the format this build writes, which the program must not open.
        QTest::newRow("newer format")
            << "UPDATE zendrel_ledger SET format = " + QByteArray::number(kLedgerUserVersion + 1)
            << QStringLiteral("更新版本的 Zendrel");
        // An application_id other than the one the ledger carries.
        QTest::newRow("another program's mark") << QByteArray("UPDATE zendrel_ledger SET application_id = 7")
                                                << QStringLiteral("不是 Zendrel 的账本");
        // Without its marker table the database no longer looks like a ledger at all.
        QTest::newRow("another program's tables")
            << QByteArray("DROP TABLE zendrel_ledger") << QStringLiteral("不是 Zendrel 的账本");
    }

    void otherFormatsAndOtherDatabases_areRefused()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, said);
        // The statement runs outside Ledger, straight on the fresh ledger's database.
        storetest::exec(m_uri, sql.constData());
        const QString message = messageOf([&] { Ledger(m_uri).userNames(); });
        QVERIFY2(message.contains(said) && message.contains(QStringLiteral("t_db")), qPrintable(message));
        QVERIFY(messageOf([&] { inspectServerLedger(m_uri); }).contains(said));
    }

    void emptyDatabase_becomesALedgerOnRequest()
    {
        const QString uri = storetest::serverDatabase(QStringLiteral("fresh"));
        // A database without ledger tables is reported as Empty rather than as an error.
        QCOMPARE(inspectServerLedger(uri), ServerLedgerState::Empty);
        // Opening it as a ledger is refused, and the message says there is no ledger yet.
        QVERIFY(messageOf([&] { Ledger(uri).userNames(); }).contains(QStringLiteral("还没有账本")));
        createServerLedger(uri);
        createServerLedger(uri); // a second computer doing the same finds it made
        QCOMPARE(inspectServerLedger(uri), ServerLedgerState::Ledger);
        Ledger(uri).addUser(anna, QStringLiteral("pw"));
        QCOMPARE(Ledger(uri).userNames(), QStringList{anna});
    }

    void connectionLostDuringSave_storesNothing_nextSaveReconnects()
    {
        Ledger desk(m_uri);
        desk.addUser(anna, QStringLiteral("pw"));
        const QVector<Record> rows{rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1"),
                                   rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "2")};
        // The ids of the two drafts; passing them to insertRecords later turns those drafts into
        // records.
        const QVector<qint64> drafts = desk.addDrafts(anna, rows);
        // The server drops the desk's connection (a restart, a network cut).
        PgConnection admin(m_uri);
        // Ends every other session on this database, which is the desk's connection. The admin's
        // own backend is excluded through pg_backend_pid.
        admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid()"
                   " AND datname = current_database()");
        // The save fails on the dead connection, and its message names the database.
        const QString message = messageOf([&] { desk.insertRecords(anna, rows, drafts); });
        QVERIFY2(message.contains(QStringLiteral("t_db")), qPrintable(message));
        // No record was stored and both drafts remain, so adding records and removing their drafts
        // succeed or fail together.
        QCOMPARE(storetest::column(m_uri, "SELECT count(*) FROM records"), QStringList{QStringLiteral("0")});
        QCOMPARE(storetest::column(m_uri, "SELECT count(*) FROM drafts"), QStringList{QStringLiteral("2")});
        // The same call again reconnects by itself and moves both drafts into records.
        desk.insertRecords(anna, rows, drafts);
        QCOMPARE(storetest::column(m_uri, "SELECT count(*) FROM records"), QStringList{QStringLiteral("2")});
        QCOMPARE(storetest::column(m_uri, "SELECT count(*) FROM drafts"), QStringList{QStringLiteral("0")});
    }

    // Another computer saves all the time while this one restores again and again: every save it
    // was told had succeeded is in the restored ledger or in a copy a restore kept.
    void saveRacingRestore_isNeverLost()
    {
        Ledger server(m_uri);
        server.addUser(anna, QStringLiteral("pw"));
        const QString backup = m_dir.filePath(QStringLiteral("race-backup.zendb"));
        // Holds anna and no records, so each restore below wipes every record saved so far.
        server.backupTo(backup);
        QProcess saver;
        saver.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel_test_saver"),
                    {m_uri, QStringLiteral("300")});
        QVERIFY(saver.waitForStarted());
        QStringList kept;
        // Six restores, 150 ms apart, run while the helper saves. Each one keeps what it replaced
        // in a file of its own.
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(150);
            const QString keep = m_dir.filePath(QStringLiteral("race-kept-%1.zendb").arg(i));
            // Any earlier file at this path is removed, so each kept file holds only what this
            // restore set aside.
            QFile::remove(keep);
            server.restoreFrom(backup, keep);
            kept << keep;
        }
        // Waits only while the helper is still running, for up to two minutes.
        if (saver.state() != QProcess::NotRunning)
            QVERIFY(saver.waitForFinished(120000));
        QCOMPARE(saver.exitCode(), 0);
        QStringList acknowledged, failed;
        // Each line of the helper's output starting with "failed" is a failure. Every other line
        // is an acknowledged save, compared below with record notes.
        for (const QString& line :
             QString::fromUtf8(saver.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            (line.startsWith(QLatin1String("failed")) ? failed : acknowledged) << line;
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
        QCOMPARE(acknowledged.size(), 300);
        QSet<QString> found;
        int inKept = 0;
        // Notes are gathered from every kept copy and from the server as it ends.
        for (const QString& file : std::as_const(kept)) {
            for (const Record& r : Ledger(file).findRecords(anna, RecordFilter())) {
                found << r.note;
                ++inKept;
            }
        }
        for (const Record& r : Ledger(m_uri).findRecords(anna, RecordFilter()))
            found << r.note;
        // Zero kept records means every save fell after the last restore, which would prove
        // nothing about the race.
        QVERIFY2(inKept > 0, "no save landed between two restores: the race did not happen");
        QStringList lost;
        // Every acknowledged note must turn up somewhere among the notes gathered.
        for (const QString& note : std::as_const(acknowledged))
            if (!found.contains(note))
                lost << note;
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char(' '))));
    }

    // A restore brings back older records, never older ids: a stale edit of a record that is gone
    // finds no new record under its id.
    void restore_keepsIdsMovingForward()
    {
        Ledger server(m_uri);
        server.addUser(anna, QStringLiteral("pw"));
        server.insertRecords(anna, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1", "old")});
        const QString backup = m_dir.filePath(QStringLiteral("ids-backup.zendb"));
        // The backup holds only the "old" record.
        server.backupTo(backup);
        server.insertRecords(anna, {rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "2", "gone"),
                                    rec("2024-05-03", RecordType::Expense, QStringLiteral("饭"), "3", "gone")});
        Ledger window(m_uri);
        const QVector<Record> listed = window.findRecords(anna, RecordFilter());
        // The newest id the window listed, which the restore below removes.
        const qint64 stale = listed.last().id;
        // An empty keep path keeps no copy of the replaced content.
        server.restoreFrom(backup, QString());
        server.insertRecords(anna, {rec("2024-05-04", RecordType::Expense, QStringLiteral("饭"), "4", "new")});
        const QVector<Record> now = server.findRecords(anna, RecordFilter());
        QCOMPARE(now.size(), 2);
        // The new record's id continues beyond every id used before the restore, rather than
        // starting again after the backup's ids.
        QVERIFY2(now.last().id > stale, qPrintable(QStringLiteral("%1 after %2").arg(now.last().id).arg(stale)));
        // The window's edit by the removed id is refused rather than landing on the new record.
        QCOMPARE(messageOf([&] {
                     window.replaceRecord(anna, stale, rec("2024-05-05", RecordType::Expense, QStringLiteral("饭"), "5"));
                 }),
                 QStringLiteral("该记录已被修改或删除，请重新查看。"));
        QCOMPARE(server.findRecords(anna, RecordFilter()).last().note, QStringLiteral("new"));
    }

    // A role that may only read logs in and looks; every write is refused with the reason.
    void readOnlyRole_logsInForLooking()
    {
        Ledger server(m_uri);
        server.addUser(anna, QStringLiteral("pw"));
        server.insertRecords(anna, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1")});
        PgConnection admin(m_uri);
        // Roles are cluster-wide in PostgreSQL and outlive the per-test database, so a role left
        // by an earlier run is dropped first.
        admin.exec("DROP ROLE IF EXISTS reader_role");
        admin.exec("CREATE ROLE reader_role LOGIN");
        // SELECT only, on the tables that exist now.
        admin.exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader_role");
        QString readerUri = m_uri;
        // Only the user part of the URI changes.
        readerUri.replace(QStringLiteral("postgresql://zendrel@"), QStringLiteral("postgresql://reader_role@"));
        // If the prefix did not match, the test would silently run as the owner, so the swap is
        // checked.
        QVERIFY(readerUri != m_uri);
        {
            Ledger reader(readerUri);
            // Logging in needs nothing beyond reading the tables.
            QVERIFY(reader.logIn(anna, QStringLiteral("pw")));
            QVERIFY(reader.isReadOnly());
            QCOMPARE(reader.findRecords(anna, RecordFilter()).size(), 1);
            const QString message = messageOf(
                [&] { reader.insertRecords(anna, {rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "2")}); });
            // The write is refused with a reason saying the role can only read.
            QVERIFY2(message.contains(QStringLiteral("只能读取")), qPrintable(message));
        }
        // PostgreSQL refuses to drop a role that still holds privileges, so they are revoked
        // first.
        admin.exec("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM reader_role");
        admin.exec("DROP ROLE reader_role");
    }

    // The server's own words come after a sentence a user reads; a refused row's content never shows.
    void serverMessages_chineseFirst()
    {
        Ledger server(m_uri);
        server.addUser(anna, QStringLiteral("pw"));
        PgConnection admin(m_uri);
        admin.exec("DROP ROLE IF EXISTS outsider_role");
        // A role that can log in but has no privileges on the ledger's tables.
        admin.exec("CREATE ROLE outsider_role LOGIN");
        QString outsiderUri = m_uri;
        outsiderUri.replace(QStringLiteral("postgresql://zendrel@"), QStringLiteral("postgresql://outsider_role@"));
        const QString message = messageOf([&] { Ledger(outsiderUri).userNames(); });
        // A Chinese sentence for the user comes first; the server's own English text follows in
        // parentheses after 详情.
        QVERIFY2(message.contains(QStringLiteral("数据库用户没有这项权限。（详情：permission denied")), qPrintable(message));
        admin.exec("DROP ROLE outsider_role");
    }

    void backupAndRestore_throughALedgerFile()
    {
        Ledger server(m_uri);
        server.addUser(anna, QStringLiteral("pw"));
        server.insertRecords(anna, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1.25")});
        const QString backup = m_dir.filePath(QStringLiteral("server-backup.zendb"));
        // The backup is an ordinary ledger file.
        server.backupTo(backup);
        // An empty problem text means the backup passes the ledger file check.
        QCOMPARE(ledgerProblem(backup), QString());
        QCOMPARE(Ledger(backup).findRecords(anna, RecordFilter()).size(), 1);

        server.insertRecords(anna, {rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "2")});
        const QString kept = m_dir.filePath(QStringLiteral("kept.zendb"));
        // The second record is added after the backup, so the restore drops it; the kept file
        // receives both records the server held.
        server.restoreFrom(backup, kept);
        QCOMPARE(server.findRecords(anna, RecordFilter()).size(), 1);
        QCOMPARE(Ledger(kept).findRecords(anna, RecordFilter()).size(), 2);
        // A file that is no ledger changes nothing.
        fixtures::writeBytes(m_dir.filePath(QStringLiteral("junk.zendb")), QByteArray(4096, 'x'));
        QVERIFY_THROWS_EXCEPTION(NotALedgerError,
                                 server.restoreFrom(m_dir.filePath(QStringLiteral("junk.zendb")), QString()));
        // The failed restore left the server's one record as it was.
        QCOMPARE(server.findRecords(anna, RecordFilter()).size(), 1);
    }

    // A copy or a restore sets the references between the tables aside while the rows go in, when it
    // may (its role owns the tables), and checks them once after: they are all there again, and a row
    // pointing nowhere still leaves the ledger as it was.
    void replacingContent_keepsEveryReference_data()
    {
        QTest::addColumn<bool>("owner");
        // The tables' owner may set references aside while rows go in.
        QTest::newRow("the tables' owner") << true;
        // A role with row rights only, which cannot.
        QTest::newRow("a writer who does not own them") << false;
    }
    void replacingContent_keepsEveryReference()
    {
        QFETCH(bool, owner);
        Ledger server(m_uri);
        server.addUser(anna, QStringLiteral("pw"));
        server.insertRecords(anna, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1.25"),
                                    rec("2024-05-02", RecordType::Income, QStringLiteral("工资"), "8000")});
        // A snapshot of every table, used as the content to put back.
        const LedgerContent content = server.backend().content();
        PgConnection admin(m_uri);
        // Every foreign key in the database with its table and definition, in a fixed order and as
        // one text, so before and after compare as strings.
        const char* references = "SELECT string_agg(conrelid::regclass || ' ' || pg_get_constraintdef(oid), '; '"
                                 " ORDER BY conrelid::regclass::text, conname) FROM pg_constraint WHERE contype = 'f'";
        const QString before = admin.exec(references).text(0, 0);
        // Requires at least the records key, so an empty result before cannot pass the later
        // comparison trivially.
        QVERIFY(before.contains(QStringLiteral("records FOREIGN KEY (category, person, type)")));
        QString uri = m_uri;
        if (!owner) {
            admin.exec("DROP ROLE IF EXISTS writer_role");
            admin.exec("CREATE ROLE writer_role LOGIN");
            // Row-level rights plus TRUNCATE, but not ownership of the tables.
            admin.exec("GRANT SELECT, INSERT, UPDATE, DELETE, TRUNCATE ON ALL TABLES IN SCHEMA public TO writer_role");
            admin.exec("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO writer_role");
            uri.replace(QStringLiteral("postgresql://zendrel@"), QStringLiteral("postgresql://writer_role@"));
        }
        {
            Ledger writer(uri);
            // Putting back the same content must work for either role.
            writer.backend().replaceContent(content);
            QCOMPARE(writer.findRecords(anna, RecordFilter()).size(), 2);
            LedgerContent broken = content;
            // Sets 987654 in the fifth column of the first record, a value that matches no
            // referenced row.
            broken.table("records").rows[0][4] = SqlValue(qint64(987654));
            const QString message = messageOf([&] { writer.backend().replaceContent(broken); });
            // The broken content is refused as breaking the ledger's rules.
            QVERIFY2(message.contains(QStringLiteral("内容不符合账本的规则")), qPrintable(message));
            // The refused replacement changed nothing; both records are still there.
            QCOMPARE(writer.findRecords(anna, RecordFilter()).size(), 2);
        }
        // Every reference is back exactly as before, whichever way the replacement handled them.
        QCOMPARE(admin.exec(references).text(0, 0), before);
        // 'O' is PostgreSQL's code for an enabled trigger, so the records trigger is active again
        // after the replacements.
        QCOMPARE(admin.exec("SELECT tgenabled FROM pg_trigger WHERE tgname = 'records_inserted'").text(0, 0),
                 QStringLiteral("O"));
        if (!owner) {
            // Privileges are revoked before the drop, since PostgreSQL refuses to drop a role that
            // still holds them.
            admin.exec("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM writer_role");
            admin.exec("REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM writer_role");
            admin.exec("DROP ROLE writer_role");
        }
    }
};

// A QCoreApplication without GUI: the socket notifier and qWait still need its event loop.
QTEST_GUILESS_MAIN(TestServerLedger)
#include "tst_serverledger.moc"
