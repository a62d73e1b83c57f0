// Nothing typed or deleted is lost: drafts of pending rows, the recycle bin behind deletes and
// edits, and the automatic backups with their rotation.
#include "store/AutoBackup.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using storetest::rec;

using Backups = QList<QPair<int, QString>>;

namespace {
// The user most tests work as. A second account "v" is added wherever a test checks that one
// user's data stays out of another's reach.
const QString u = QStringLiteral("u");

// Keeps the order the ledger returned, so comparing against a QStringList also checks the row
// order, not just which notes are present.
QStringList notesOf(const QVector<Record>& records)
{
    QStringList notes;
    for (const Record& r : records)
        notes << r.note;
    return notes;
}

// Notes of the user's bin entries in the order bin() gives them. The tests below expect newest
// first, e.g. {"today", "recent"} after "old" is purged.
QStringList binNotes(Ledger& db, const QString& user)
{
    QStringList notes;
    for (const BinEntry& e : db.bin(user))
        notes << e.record.note;
    return notes;
}

// The range 2000 to 2099 covers every date these tests use, so this yields all stored notes of the
// user in query order.
QStringList storedNotes(Ledger& db, const QString& user)
{
    return notesOf(db.queryPeriod(user, QDate(2000, 1, 1), QDate(2099, 12, 31)).records.toRecords());
}
} // namespace

// Each test function gets a fresh ledger file inside one temporary directory, and the automatic
// backup folder is emptied first. This keeps users, records and backups of one test from showing
// up in the next.
class TestSafekeeping : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Replaced by init() before every test, and again each round inside the two kill tests.
    QString m_file;

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        // A fresh file per test, so accounts such as "u" and "v" can be added again without
        // clashing with an earlier test.
        m_file = storetest::freshLedger(m_dir.path());
        // autoBackups() and the rotation test look at every file in this folder, so a backup left
        // by an earlier test would break their expected counts.
        QDir(autoBackupFolder()).removeRecursively();
    }

    // Drafts come back per user in the order they were added, with their amounts shown to two
    // decimals. A draft is never counted as a record. Removing drafts goes by id and is limited to
    // the caller's own drafts.
    void drafts_keptInOrderPerUser_neverCounted()
    {
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        db.addUser(QStringLiteral("v"), QStringLiteral("pw"));
        const qint64 first =
            db.addDraft(u, rec("2024-01-02", RecordType::Expense, QStringLiteral("饭"), "3", "a"));
        db.addDrafts(u, {rec("2024-01-03", RecordType::Income, QStringLiteral("薪"), "10", "b"),
                         rec("2024-01-04", RecordType::Expense, QStringLiteral("车"), "2.5", "c")});
        db.addDraft(QStringLiteral("v"),
                    rec("2024-01-02", RecordType::Expense, QStringLiteral("饭"), "1", "v's"));
        QCOMPARE(notesOf(db.drafts(u)), (QStringList{"a", "b", "c"}));
        QCOMPARE(db.drafts(u)[2].amount.toString(), QStringLiteral("2.50"));

        // Three January drafts exist, yet the period query finds no records and both totals stay
        // zero.
        const PeriodSummary period = db.queryPeriod(u, QDate(2024, 1, 1), QDate(2024, 12, 31));
        QVERIFY(period.records.isEmpty());
        QVERIFY(period.income.isZero() && period.expense.isZero());

        // first is the id addDraft returned for "a"; removing it leaves "b" and "c" in their
        // original order.
        db.removeDrafts(u, {first});
        QCOMPARE(notesOf(db.drafts(u)), (QStringList{"b", "c"}));
        // Another user's draft is not theirs to remove.
        db.removeDrafts(u, {db.drafts(QStringLiteral("v"))[0].id});
        // The id passed above belonged to v's draft, so the call under u must leave v's single
        // draft in place.
        QCOMPARE(db.drafts(QStringLiteral("v")).size(), 1);
    }

    void save_storesRecordsAndDropsDrafts_orNeither()
    {
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        const QVector<Record> rows{rec("2024-01-02", RecordType::Expense, QStringLiteral("饭"), "3", "a"),
                                   rec("2024-01-03", RecordType::Expense, QStringLiteral("车"), "4", "b")};
        const QVector<qint64> ids = db.addDrafts(u, rows);
        // After this call the insert is expected to fail. insertRecords must then throw AppError
        // and leave both rows unstored and both drafts as they were.
        storetest::refuseRecordsFrom(m_file, 1);
        QVERIFY_THROWS_EXCEPTION(AppError, db.insertRecords(u, rows, ids));
        QVERIFY(storedNotes(db, u).isEmpty());
        QCOMPARE(notesOf(db.drafts(u)), (QStringList{"a", "b"}));

        // With inserting allowed again, the same rows and draft ids go through together: both rows
        // stored and no drafts left.
        storetest::allowRecords(m_file);
        db.insertRecords(u, rows, ids);
        QCOMPARE(storedNotes(db, u), (QStringList{"a", "b"}));
        QVERIFY(db.drafts(u).isEmpty());
    }

    // A program killed at any moment of typing and saving leaves every batch either stored with no
    // drafts left, or not stored with its drafts as typed so far.
    void killedWhileSaving_batchesWholeOrDrafts()
    {
        // Four rounds, each killed after a different random delay, so the kill lands at different
        // points of typing and saving.
        for (int round = 0; round < 4; ++round) {
            // The helper saves as "anna", so the account has to exist before the child opens the
            // file.
            Ledger(m_file).addUser(QStringLiteral("anna"), QStringLiteral("pw"));
            QProcess saver;
            // The helper binary is looked up next to the test executable. "--drafts" selects its
            // typing-and-saving mode on this ledger.
            saver.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel_test_saver"),
                        {QStringLiteral("--drafts"), m_file});
            QVERIFY(saver.waitForStarted());
            // Waiting for the child's first output means the kill delay starts only once it is
            // actually working. 30 s bounds a hung start.
            QVERIFY(saver.waitForReadyRead(30000));
            // bounded(200) gives 0 to 199, so the kill comes 20 to 219 ms after the first output.
            QTest::qWait(20 + int(QRandomGenerator::global()->bounded(200)));
            saver.kill();
            QVERIFY(saver.waitForFinished(30000));

            // Per batch: stored rows 0 or 5; drafts only where nothing is stored, and only for the
            // batch that was being typed. The note names its batch before the dash.
            QHash<QString, QPair<int, int>> batches;
            // Reopened only after the child has finished, so it reads the file as the next start
            // of the program would.
            Ledger ledger(m_file);
            for (const Record& r :
                 ledger.queryPeriod(QStringLiteral("anna"), QDate(2024, 1, 1), QDate(2024, 12, 31))
                     .records.toRecords())
                batches[r.note.section(QLatin1Char('-'), 0, 0)].first += 1;
            for (const Record& r : ledger.drafts(QStringLiteral("anna")))
                batches[r.note.section(QLatin1Char('-'), 0, 0)].second += 1;
            int typing = 0;
            for (auto it = batches.cbegin(); it != batches.cend(); ++it) {
                // first counts stored rows of the batch, second its drafts.
                const auto [stored, drafts] = it.value();
                // A batch with, say, 3 stored, or 5 stored plus one draft, fails here. The message
                // names the batch and both counts.
                QVERIFY2(
                    (stored == 5 && drafts == 0) || (stored == 0 && drafts > 0 && drafts <= 5),
                    qPrintable(
                        QStringLiteral("%1: %2 stored, %3 drafts").arg(it.key()).arg(stored).arg(drafts)));
                // Batches with nothing stored are the ones still being typed when the kill came.
                typing += stored == 0 ? 1 : 0;
            }
            QVERIFY(typing <= 1);
            // The next round starts from a clean ledger again.
            m_file = storetest::freshLedger(m_dir.path());
        }
    }

    // A program killed at any moment of an edit, a delete, an account's deletion, a backup or a
    // restore: every acknowledged one is there whole, the one under way is whole or absent, nothing
    // is half-written, and the next start leaves no scratch file behind.
    void killedAtAnyMoment_nothingPartial_data()
    {
        // One data row per kind of work. The row name is passed to the helper as its "--churn"
        // mode.
        QTest::addColumn<QString>("work");
        for (const char* work : {"edit", "delete", "account", "backup", "restore"})
            QTest::newRow(work) << QString::fromLatin1(work);
    }
    void killedAtAnyMoment_nothingPartial()
    {
        QFETCH(QString, work);
        // Three rounds per kind, each with its own random kill moment.
        for (int round = 0; round < 3; ++round) {
            // Rebuilt each round because the previous round's child changed the file.
            m_file = storetest::freshLedger(m_dir.path());
            // The helper's working folder for backups and restores. It is deleted when the round's
            // iteration ends.
            QTemporaryDir folder;
            {
                // Scoped so this connection is closed before the child opens the same file.
                Ledger ledger(m_file);
                ledger.addUser(QStringLiteral("anna"), QStringLiteral("pw"));
                ledger.insertRecords(QStringLiteral("anna"),
                                     {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1", "first")});
                // For restores, a backup holding two records is placed in the folder first. That
                // is why the live ledger must end up with exactly 2 records.
                if (work == QLatin1String("restore")) {
                    ledger.insertRecords(QStringLiteral("anna"),
                                         {rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "2", "second")});
                    ledger.backupTo(folder.filePath(QStringLiteral("source.zendb")));
                }
            }
            QProcess churn;
            churn.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel_test_saver"),
                        {QStringLiteral("--churn"), work, m_file, folder.path()});
            QVERIFY(churn.waitForStarted());
            // If no output ever arrives, the child's standard error is shown in the failure
            // message.
            QVERIFY2(churn.waitForReadyRead(30000), qPrintable(QString::fromUtf8(churn.readAllStandardError())));
            // bounded(300) gives 0 to 299, so the kill lands 10 to 309 ms after the first output.
            QTest::qWait(10 + int(QRandomGenerator::global()->bounded(300)));
            churn.kill();
            QVERIFY(churn.waitForFinished(30000));
            // Each non-empty output line counts as one acknowledged operation. One killed before
            // printing is not counted.
            const QStringList done =
                QString::fromUtf8(churn.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // waitForReadyRead succeeded, so at least one line is expected.
            QVERIFY(!done.isEmpty());
            // Used below as n, e.g. 3 means operations 0, 1 and 2 finished.
            const int acknowledged = done.size();

            // The next start clears what a killed copy left, also in the folder it chose.
            if (!storetest::onServer())
                removeLeftovers(QFileInfo(m_file).absolutePath());
            removeNotedLeftovers();
            // Opening the ledger is part of the next start whose cleanup is being checked.
            Ledger ledger(m_file);
            if (!storetest::onServer())
                QCOMPARE(storetest::column(m_file, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
            // Raw table counts read straight from the file, so nothing is hidden by per-user
            // filtering.
            const int records = storetest::column(m_file, "SELECT count(*) FROM records").value(0).toInt();
            const int binned = storetest::column(m_file, "SELECT count(*) FROM bin").value(0).toInt();
            const QStringList people = storetest::column(m_file, "SELECT name FROM people ORDER BY id");
            if (work == QLatin1String("edit")) {
                // The single record is replaced on each edit, and each edit bins the old version.
                // The bin therefore holds the acknowledged count, plus one if the edit under way
                // committed before the kill.
                QCOMPARE(records, 1);
                QVERIFY2(binned == acknowledged || binned == acknowledged + 1,
                         qPrintable(QStringLiteral("%1 in the bin, %2 acknowledged").arg(binned).arg(acknowledged)));
            } else if (work == QLatin1String("delete")) {
                // The bin may hold one more entry than was acknowledged, from the delete under
                // way.
                QVERIFY(records == 1 || records == 2);
                QVERIFY(binned == acknowledged || binned == acknowledged + 1);
                // Every record inserted is either listed or in the bin, once.
                QVERIFY(records + binned == 1 + acknowledged || records + binned == 2 + acknowledged);
            } else if (work == QLatin1String("account")) {
                // anna was added first, so ordering by id puts her first. At most one other
                // account may exist.
                QCOMPARE(people.first(), QStringLiteral("anna"));
                QVERIFY(people.size() <= 2);
                // Whatever is left of the account under way is the account's own, and nobody's else.
                QCOMPARE(storetest::column(m_file, "SELECT count(*) FROM records WHERE person NOT IN (SELECT id FROM people)"),
                         QStringList{QStringLiteral("0")});
                // With no other account left, only anna's one record may remain.
                if (people.size() == 1)
                    QCOMPARE(records, 1);
                // With 3 acknowledged, the account "tmp2" was reported gone, so it must not be
                // listed.
                QVERIFY(!people.contains(QStringLiteral("tmp%1").arg(acknowledged - 1)));
            } else if (work == QLatin1String("backup")) {
                // Backups b0 to b(n-1) were acknowledged. Each must open with no problem reported,
                // i.e. an empty string.
                for (int i = 0; i < acknowledged; ++i)
                    QCOMPARE(ledgerProblem(folder.filePath(QStringLiteral("b%1.zendb").arg(i))), QString());
            } else if (work == QLatin1String("restore")) {
                // Each acknowledged kept copy must be a ledger whose second counts() value is 2.
                QCOMPARE(records, 2);
                for (int i = 0; i < acknowledged; ++i)
                    QCOMPARE(Ledger(folder.filePath(QStringLiteral("kept%1.zendb").arg(i))).counts().second, qint64(2));
            }
            // Only whole files are left in the chosen folder: no scratch copy, journal or lock.
            for (const QString& name : fixtures::listing(folder.path()))
                QVERIFY2(!name.startsWith(QLatin1Char('.')) && !name.endsWith(QLatin1String(".lock")) &&
                             !name.endsWith(QLatin1String("-journal")) && !name.endsWith(QLatin1String("-wal")),
                         qPrintable(name));
            // Every file in the folder passes ledgerProblem, including one the killed operation
            // may have been writing.
            for (const QString& name : fixtures::listing(folder.path()))
                QCOMPARE(ledgerProblem(folder.filePath(name)), QString());
        }
    }

    void deleteAndEdit_keepTheOldRecordInTheBin_newestFirst()
    {
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        db.addUser(QStringLiteral("v"), QStringLiteral("pw"));
        db.insertRecords(u, {rec("2024-01-02", RecordType::Expense, QStringLiteral("饭"), "3", "a"),
                             rec("2024-01-03", RecordType::Income, QStringLiteral("薪"), "9", "b")});
        const QVector<Record> stored =
            db.queryPeriod(u, QDate(2024, 1, 1), QDate(2024, 12, 31)).records.toRecords();
        // The bin entry id returned here is what restoreFromBin takes. Any value above zero means
        // the record was binned.
        const qint64 deleted = db.deleteRecord(u, stored[0].id);
        QVERIFY(deleted > 0);
        // v does not own the record, so nothing is deleted and 0 comes back.
        QCOMPARE(db.deleteRecord(QStringLiteral("v"), stored[1].id), qint64(0));
        // edit.record is the id of the new row "b2", and edit.binned is the bin entry holding the
        // old "b".
        const Ledger::Replacement edit = db.replaceRecord(
            u, stored[1].id, rec("2024-01-04", RecordType::Income, QStringLiteral("薪"), "10", "b2"));

        const QVector<BinEntry> bin = db.bin(u);
        QCOMPARE(bin.size(), 2);
        // Newest first: the edit was made after the delete, so it is entry 0.
        QCOMPARE(bin[0].reason, BinEntry::Reason::Replaced);
        QCOMPARE(bin[0].record.note, QStringLiteral("b"));
        // A Replaced entry points at the row that took its place.
        QCOMPARE(bin[0].replacement, edit.record);
        QCOMPARE(bin[1].reason, BinEntry::Reason::Deleted);
        QCOMPARE(bin[1].record.amount.toString(), QStringLiteral("3.00"));
        QVERIFY(db.bin(QStringLiteral("v")).isEmpty());

        // Back under its old id, out of the bin.
        QCOMPARE(db.restoreFromBin(u, deleted), stored[0].id);
        QCOMPARE(binNotes(db, u), QStringList{"b"});
        QVERIFY_THROWS_EXCEPTION(AppError, db.restoreFromBin(u, deleted));

        // Brings "b" back under its old id and removes "b2", leaving the bin empty.
        db.undoReplacement(u, edit.binned);
        QCOMPARE(storedNotes(db, u), (QStringList{"a", "b"}));
        QCOMPARE(db.queryPeriod(u, QDate(2024, 1, 1), QDate(2024, 12, 31)).records.toRecords()[1].id,
                 stored[1].id);
        QVERIFY(db.bin(u).isEmpty());
    }

    void undoEdit_refusedWhenTheReplacementChangedSince()
    {
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        db.insertRecords(u, {rec("2024-01-02", RecordType::Expense, QStringLiteral("饭"), "3", "a")});
        const qint64 id = db.queryPeriod(u, QDate(2024, 1, 1), QDate(2024, 12, 31)).records.toRecords()[0].id;
        const Ledger::Replacement edit =
            db.replaceRecord(u, id, rec("2024-01-02", RecordType::Expense, QStringLiteral("饭"), "4", "a2"));
        // Another window edits the new row again.
        db.replaceRecord(u, edit.record,
                         rec("2024-01-02", RecordType::Expense, QStringLiteral("饭"), "5", "a3"));
        try {
            db.undoReplacement(u, edit.binned);
            QFAIL("undo went through");
        } catch (const AppError& e) {
            // The refusal carries this exact user-facing message, and "a3" is left as it is.
            QCOMPARE(e.message(), QStringLiteral("该记录已被修改或删除，请重新查看。"));
        }
        QCOMPARE(storedNotes(db, u), QStringList{"a3"});
    }

    void purge_takesOnlyWhatIsOlderThanTheAge_emptyTakesAll()
    {
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        db.addUser(QStringLiteral("v"), QStringLiteral("pw"));
        db.insertRecords(u, {rec("2024-01-02", RecordType::Expense, QStringLiteral("饭"), "1", "old"),
                             rec("2024-01-03", RecordType::Expense, QStringLiteral("饭"), "2", "recent"),
                             rec("2024-01-04", RecordType::Expense, QStringLiteral("饭"), "3", "today")});
        // All three are deleted, giving u three bin entries.
        for (const Record& r : db.queryPeriod(u, QDate(2024, 1, 1), QDate(2024, 12, 31)).records.toRecords())
            db.deleteRecord(u, r.id);
        db.insertRecords(QStringLiteral("v"),
                         {rec("2024-01-02", RecordType::Expense, QStringLiteral("饭"), "1", "v's")});
        db.deleteRecord(QStringLiteral("v"),
                        db.queryPeriod(QStringLiteral("v"), QDate(2024, 1, 1), QDate(2024, 12, 31))
                            .records.toRecords()[0]
                            .id);
        const QDateTime now = QDateTime::currentDateTime();
        // Backdates a bin entry by writing its removal time straight into the bin table, matched
        // by note. Single quotes are doubled for SQL.
        const auto age = [&](const char* note, int days) {
            const QByteArray sql =
                "UPDATE bin SET removed = '" +
                now.addDays(-days).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
                "' WHERE note = '" + QByteArray(note).replace('\'', "''") + "'";
            storetest::exec(m_file, sql.constData());
        };
        age("old", 91);
        age("recent", 89);
        age("v's", 200);
        // The cutoff is 90 days ago. Only "old", at 91 days, is older. "recent" (89 days) and
        // "today" stay, and v's 200-day entry is untouched because purging is per user. One entry
        // is removed.
        QCOMPARE(db.purgeBin(u, now.addDays(-90)), 1);
        QCOMPARE(binNotes(db, u), (QStringList{"today", "recent"}));
        QCOMPARE(db.bin(QStringLiteral("v")).size(), 1);
        // Takes every entry of u regardless of age, and v's entry remains.
        db.emptyBin(u);
        QVERIFY(db.bin(u).isEmpty());
        QCOMPARE(db.bin(QStringLiteral("v")).size(), 1);
    }

    void dailyBackup_atMostOneADay()
    {
        Ledger ledger(m_file);
        ledger.addUser(u, QStringLiteral("pw"));
        // The time is passed in, so the test sets "today" itself instead of using the clock.
        const QDateTime morning(QDate(2026, 12, 10), QTime(9, 0));
        const QString first = takeDailyBackup(ledger, morning);
        QVERIFY(!first.isEmpty());
        // An hour later on the same day, no backup is taken and an empty path comes back.
        QCOMPARE(takeDailyBackup(ledger, morning.addSecs(3600)), QString());
        QVERIFY(!takeDailyBackup(ledger, morning.addDays(1)).isEmpty());
        // Two days, two backups: the refused one left no file.
        QCOMPARE(autoBackups().size(), 2);
        // The backup is itself a ledger holding the user.
        QVERIFY(Ledger(first).userExists(u));
    }

    // Backups as (days before 2026-12-11, kind); what the rotation keeps of them.
    void rotation_data()
    {
        QTest::addColumn<Backups>("taken");
        QTest::addColumn<Backups>("kept");
        const QString d = QStringLiteral("daily");
        const QString r = QStringLiteral("restore");
        const QString up = QStringLiteral("upgrade");
        // A daily backup for each of the last 100 days, 0 to 99 days back.
        Backups everyDay;
        for (int n = 0; n < 100; ++n)
            everyDay << qMakePair(n, d);
        // 2026-12-11 is a Friday: the 7 newest are Dec 5 to 11; the weeks before keep their Sunday.
        QTest::newRow("a daily every day for 100 days")
            << everyDay << Backups{{0, d},  {1, d},  {2, d},  {3, d},  {4, d},  {5, d}, {6, d},
                                   {12, d}, {19, d}, {26, d}, {33, d}, {40, d}, {47, d}};
        // Three dailies far apart are all kept.
        QTest::newRow("few dailies are all kept")
            << Backups{{0, d}, {30, d}, {300, d}} << Backups{{0, d}, {30, d}, {300, d}};
        QTest::newRow("one a week, weeks apart")
            << Backups{{0, d}, {7, d}, {14, d}, {21, d}, {28, d}, {35, d}, {42, d}, {49, d}, {56, d}, {63, d}}
            // Seven newest, then the eighth week's: the ninth and tenth week go.
            << Backups{{0, d}, {7, d}, {14, d}, {21, d}, {28, d}, {35, d}, {42, d}, {49, d}};
        // 60 and 100 days exceed eight weeks (56 days), so those restore backups go. 10 days is
        // within the window and the newest restore. Of the upgrades, only the newer one at 200
        // days stays.
        QTest::newRow("other kinds: eight weeks and the newest of each")
            << Backups{{10, r}, {60, r}, {100, r}, {200, up}, {300, up}} << Backups{{10, r}, {200, up}};
    }

    void rotation()
    {
        QFETCH(Backups, taken);
        QFETCH(Backups, kept);
        Ledger ledger(m_file);
        ledger.addUser(u, QStringLiteral("pw"));
        // The rotation is judged from 2026-12-11 20:00.
        const QDateTime now(QDate(2026, 12, 11), QTime(20, 0));
        // Used only as a file to copy under backup names. It is removed afterwards so it doesn't
        // count itself.
        const QString source = takeAutoBackup(ledger, QStringLiteral("daily"), now.addYears(-5));
        QDir folder(autoBackupFolder());
        // Builds the file name of a backup, e.g. {3, daily}: 2026-12-08 20:00 minus an hour gives
        // "zendrel-2026-12-08-190000-daily.zendb".
        const auto nameOf = [&](const QPair<int, QString>& b) {
            return QStringLiteral("zendrel-%1-%2.zendb")
                .arg(now.addDays(-b.first).addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd-HHmmss")),
                     b.second);
        };
        for (const auto& b : taken)
            QVERIFY(QFile::copy(source, folder.filePath(nameOf(b))));
        QVERIFY(QFile::remove(source));
        // Not ours: never touched.
        QFile other(folder.filePath(QStringLiteral("notes.txt")));
        // A file not named like a backup, which pruning must leave alone.
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();

        // Same fixed now as the names, so ages match the days in the data rows.
        pruneAutoBackups(now);
        QStringList expected;
        for (const auto& b : kept)
            expected << nameOf(b);
        QStringList left;
        for (const AutoBackup& b : autoBackups())
            left << QFileInfo(b.path).fileName();
        // Both lists are sorted, so only the set of kept files is compared, not the order
        // autoBackups() lists them in.
        expected.sort();
        left.sort();
        QCOMPARE(left, expected);
        QVERIFY(other.exists());
    }
};

// Runs with a QCoreApplication, whose applicationDirPath() locates the helper binary.
QTEST_GUILESS_MAIN(TestSafekeeping)
#include "tst_safekeeping.moc"
