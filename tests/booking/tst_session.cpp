// The session as the pages' one way to change the ledger: each change is announced once, to whom it
// concerns, and the pending list keeps its rows as drafts until they are saved, all or none.
#include "core/Dates.h"
#include "store/AutoBackup.h"
#include "store/Ledger.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"
#include "ui/PendingList.h"
#include "ui/Session.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

using storetest::booked;

// The one user whose records every test here reads and writes.
const QString anna = QStringLiteral("anna");

// One expense and one income, so the pending tests can see each type announced separately.
const Record kLunch = booked("2024-03-01", RecordType::Expense, "饭", 1250, "午饭");
const Record kPay = booked("2024-03-02", RecordType::Income, "工资", 500000);

// Counts the spy's calls whose first argument is the given type. PendingList::changed carries the
// type there, and reading it needs the metatype registered in initTestCase.
int ofType(const QSignalSpy& spy, RecordType type)
{
    int n = 0;
    for (const QList<QVariant>& call : spy)
        n += call.at(0).value<RecordType>() == type ? 1 : 0;
    return n;
}

// Opens its own Ledger on the file, apart from the session's, and asks for a span wide enough to
// return every stored record.
QVector<Record> storedRecords(const QString& file)
{
    return Ledger(file).queryPeriod(anna, QDate(2000, 1, 1), QDate(2099, 12, 31)).records.toRecords();
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Replaced in init() before each test, so each test starts on a fresh ledger file.
    QString m_file;
    // Lives as long as the test object and is passed by reference to every session that open()
    // makes.
    ScriptedPrompts m_prompts;

    std::unique_ptr<Session> open()
    {
        // Each call makes a new Ledger on m_file, owned by the returned session, so two sessions
        // can be open on the same file.
        return std::make_unique<Session>(std::make_unique<Ledger>(m_file), anna, m_prompts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        // Lets QSignalSpy keep RecordType arguments and lets value<RecordType>() read them back.
        qRegisterMetaType<RecordType>();
    }

    void init()
    {
        // Each test starts from two stored expenses for anna and an empty backup folder; the local
        // Ledger closes before the test opens its own.
        m_file = fixtures::freshLedger(m_dir.path());
        Ledger ledger(m_file);
        ledger.addUser(anna, QStringLiteral("pw"));
        ledger.insertRecords(anna, {booked("2024-02-01", RecordType::Expense, "车", 300),
                                    booked("2024-02-02", RecordType::Expense, "菜", 450)});
        // Clearing the backup folder lets backUpAtEnd_onlyAfterAChange count only its own backups.
        QDir(autoBackupFolder()).removeRecursively();
    }

    // What each change says: records, bin, category lists, and the pending rows of each type.
    void everyChange_isAnnounced_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("bin");
        QTest::addColumn<int>("categories");
        QTest::addColumn<int>("pendingExpense");
        QTest::addColumn<int>("pendingIncome");
        // In each row, pending changes announce only their own type and never recordsChanged.
        // Delete, edit, undo and restore touch both records and bin. Emptying the bin touches the
        // bin alone.
        QTest::newRow("pending add") << "add" << 0 << 0 << 0 << 1 << 0;
        QTest::newRow("pending add both types") << "addAll" << 0 << 0 << 0 << 1 << 1;
        QTest::newRow("pending remove") << "remove" << 0 << 0 << 0 << 1 << 0;
        QTest::newRow("save one type") << "save" << 1 << 0 << 0 << 1 << 0;
        QTest::newRow("save all") << "saveAll" << 1 << 0 << 0 << 1 << 1;
        QTest::newRow("discard all") << "discardAll" << 0 << 0 << 0 << 1 << 1;
        QTest::newRow("delete") << "delete" << 1 << 1 << 0 << 0 << 0;
        QTest::newRow("edit") << "edit" << 1 << 1 << 0 << 0 << 0;
        QTest::newRow("undo") << "undo" << 1 << 1 << 0 << 0 << 0;
        QTest::newRow("restore from the bin") << "restore" << 1 << 1 << 0 << 0 << 0;
        QTest::newRow("empty the bin") << "emptyBin" << 0 << 1 << 0 << 0 << 0;
        QTest::newRow("category list") << "categories" << 0 << 0 << 1 << 0 << 0;
        QTest::newRow("category entries") << "categoryEntries" << 0 << 0 << 1 << 0 << 0;
    }

    void everyChange_isAnnounced()
    {
        QFETCH(QString, change);
        QFETCH(int, records);
        QFETCH(int, bin);
        QFETCH(int, categories);
        QFETCH(int, pendingExpense);
        QFETCH(int, pendingIncome);
        auto session = open();
        Session& s = *session;
        PendingList& pending = s.pending();
        // The first stored record is read before any change and is used by delete, edit, undo,
        // restore and emptyBin.
        const Record stored = storedRecords(m_file).first();
        // What the change needs in place first, unannounced to the spies below.
        if (change == QLatin1String("remove") || change == QLatin1String("save") ||
            change == QLatin1String("saveAll") || change == QLatin1String("discardAll"))
            pending.addAll({kLunch, kPay});
        // Undo needs an earlier change, so a delete is made before the spies exist.
        if (change == QLatin1String("undo"))
            s.deleteRecord(stored);
        qint64 binned = 0;
        if (change == QLatin1String("restore") || change == QLatin1String("emptyBin"))
            binned = s.ledger().deleteRecord(anna, stored.id);

        // The spies start only after the setup above, so they count only the change under test.
        QSignalSpy recordsSpy(&s, &Session::recordsChanged);
        QSignalSpy binSpy(&s, &Session::binChanged);
        QSignalSpy categoriesSpy(&s, &Session::categoriesChanged);
        QSignalSpy pendingSpy(&pending, &PendingList::changed);
        const QHash<QString, std::function<void()>> changes = {
            {QStringLiteral("add"), [&] { pending.add(kLunch); }},
            {QStringLiteral("addAll"),
             [&] {
                 pending.addAll({kLunch, kPay});
             }},
            {QStringLiteral("remove"), [&] { pending.remove(pending.rows(RecordType::Expense).first().id); }},
            {QStringLiteral("save"), [&] { pending.save(RecordType::Expense); }},
            {QStringLiteral("saveAll"), [&] { pending.saveAll(); }},
            {QStringLiteral("discardAll"), [&] { pending.discardAll(); }},
            {QStringLiteral("delete"), [&] { s.deleteRecord(stored); }},
            {QStringLiteral("edit"),
             [&] {
                 Record edited = stored;
                 edited.note = QStringLiteral("改");
                 s.replaceRecord(stored, edited);
             }},
            {QStringLiteral("undo"), [&] { s.undo(); }},
            {QStringLiteral("restore"), [&] { s.restoreFromBin({binned}); }},
            {QStringLiteral("emptyBin"), [&] { s.emptyBin(); }},
            {QStringLiteral("categories"),
             [&] { s.saveCategories(RecordType::Expense, QStringLiteral("饭\r\n车"), std::nullopt); }},
            {QStringLiteral("categoryEntries"),
             [&] {
                 const auto loaded = s.ledger().categoryEntries(anna, RecordType::Income);
                 CategoryEntry added;
                 added.name = QStringLiteral("奖金");
                 s.saveCategoryEntries(RecordType::Income, loaded + QVector<CategoryEntry>{added}, loaded);
             }},
        };
        // Fails clearly if a row names a change the table lacks, instead of calling an empty
        // function.
        QVERIFY(changes.contains(change));
        changes.value(change)();

        QCOMPARE(recordsSpy.size(), records);
        QCOMPARE(binSpy.size(), bin);
        QCOMPARE(categoriesSpy.size(), categories);
        QCOMPARE(ofType(pendingSpy, RecordType::Expense), pendingExpense);
        QCOMPARE(ofType(pendingSpy, RecordType::Income), pendingIncome);
        if (categories > 0) {
            // Said with the list as stored, so a page shows it without reading it again.
            const auto type = categoriesSpy.first().at(0).value<RecordType>();
            QCOMPARE(categoriesSpy.first().at(1).toString(), s.ledger().categories(anna, type));
        }
    }

    // Rows are drafts from the moment they are listed; saving one type leaves the other listed, and
    // a save that fails leaves every row and draft as it was.
    void pendingList_keepsDraftsAndSavesAllOrNone()
    {
        auto session = open();
        PendingList& pending = session->pending();
        // add() returns the row with an id; a positive id shows it was stored as a draft at once.
        const Record lunch = pending.add(kLunch);
        QVERIFY(lunch.id > 0);
        pending.addAll({kPay, booked("2024-03-03", RecordType::Expense, "菜", 800)});
        QCOMPARE(pending.count(), 3);
        QCOMPARE(pending.count(RecordType::Expense), 2);
        QCOMPARE(pending.rows(RecordType::Expense).first(), lunch);
        // The ledger's drafts match the pending list row for row.
        QCOMPARE(session->ledger().drafts(anna), pending.all());

        // One more record fits; the three do not: none is stored.
        storetest::refuseRecordsFrom(m_file, 3);
        // The refused save throws and leaves all three rows listed, three drafts stored and only
        // the two records from init().
        QVERIFY_THROWS_EXCEPTION(AppError, pending.saveAll());
        QCOMPARE(pending.count(), 3);
        QCOMPARE(session->ledger().drafts(anna).size(), 3);
        QCOMPARE(storedRecords(m_file).size(), 2);
        // The limit is lifted before the real save below.
        storetest::allowRecords(m_file);

        // Saving the expenses stores two records (2 + 2 = 4); the income row stays listed and
        // stays a draft.
        pending.save(RecordType::Expense);
        QCOMPARE(pending.all(), pending.rows(RecordType::Income));
        QCOMPARE(pending.count(RecordType::Income), 1);
        QCOMPARE(session->ledger().drafts(anna), pending.all());
        QCOMPARE(storedRecords(m_file).size(), 4);

        // Discarding removes the income draft without storing it, so four records remain.
        pending.discardAll();
        QCOMPARE(pending.count(), 0);
        QVERIFY(session->ledger().drafts(anna).isEmpty());
        QCOMPARE(storedRecords(m_file).size(), 4);
    }

    // The drafts a session left come back at the next start, each type told how many.
    void start_bringsBackDraftsAndPurgesTheOldBin()
    {
        {
            // The first session lives only in this scope. It leaves three drafts behind and moves
            // both stored records to the bin.
            auto first = open();
            first->pending().addAll({kLunch, kPay, booked("2024-03-03", RecordType::Expense, "菜", 800)});
            for (const Record& r : storedRecords(m_file))
                first->deleteRecord(r);
        }
        // The first deleted record has been in the bin longer than it is kept.
        const QByteArray old = QDateTime::currentDateTime().addDays(-91).toString(Qt::ISODate).toLatin1();
        // The binned record in category 车 is dated 91 days back; the one in 菜 keeps its current
        // date.
        storetest::exec(m_file, ("UPDATE bin SET removed = '" + old +
                                 "' WHERE category IN"
                                 " (SELECT id FROM categories WHERE name = '车')")
                                    .constData());

        auto second = open();
        // The spies are made before start(), so they catch what start() announces.
        QSignalSpy restored(&second->pending(), &PendingList::restored);
        QSignalSpy binSpy(second.get(), &Session::binChanged);
        second->start();
        QCOMPARE(second->pending().count(RecordType::Expense), 2);
        QCOMPARE(second->pending().count(RecordType::Income), 1);
        QCOMPARE(second->pending().all(), second->ledger().drafts(anna));
        // restored fires once per type, and each call's second argument equals that type's row
        // count: 2 for expenses, 1 for income.
        QCOMPARE(restored.size(), 2);
        for (const QList<QVariant>& said : restored)
            QCOMPARE(said.at(1).toInt(), second->pending().count(said.at(0).value<RecordType>()));
        // One binChanged for the purge, after which only the 菜 record is left in the bin.
        QCOMPARE(binSpy.size(), 1);
        const QVector<BinEntry> kept = second->ledger().bin(anna);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().record.category, QStringLiteral("菜"));
    }

    // The end of a session makes the daily backup only when the session changed the ledger, once.
    void backUpAtEnd_onlyAfterAChange_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<int>("backups");
        QTest::newRow("nothing changed") << false << 0;
        QTest::newRow("a record saved") << true << 1;
    }

    void backUpAtEnd_onlyAfterAChange()
    {
        QFETCH(bool, change);
        QFETCH(int, backups);
        auto session = open();
        // start() runs first, so a change is measured from the start of the session.
        session->start();
        if (change) {
            session->pending().add(kLunch);
            session->pending().saveAll();
        }
        session->backUpAtEnd();
        // The second call adds no backup, so the count is 1 after a save and 0 without one.
        session->backUpAtEnd();
        QCOMPARE(int(autoBackups().size()), backups);
    }
};

// QTEST_MAIN runs every private slot, calling init() before each one; the moc include supplies the
// Q_OBJECT code.
QTEST_MAIN(TestSession)
#include "tst_session.moc"
