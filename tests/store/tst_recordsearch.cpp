// Finding a user's records by text, amount, type and dates; the decoded copy behind it follows every
// change of the ledger. And the household overview's totals.
#include "store/Household.h"
#include "store/Ledger.h"
#include "store/RecordCache.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using storetest::rec;

// Lets a RecordFilter travel as a column of find's data table, which QTest::addColumn and QFETCH
// need; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(RecordFilter)

namespace {
const QString anna = QStringLiteral("anna");
const QString bob = QStringLiteral("bob");
const RecordType E = RecordType::Expense;
const RecordType I = RecordType::Income;

// anna's records get the ids 1..8 in this order; bob's 9..11 say the same things.
void fillLedger(const QString& file)
{
    // The users are added anna first, then bob, and each insert numbers its records in the order
    // given, which is what the ids in the tests below rely on.
    Ledger db(file);
    db.addUser(anna, QStringLiteral("pw"));
    db.addUser(bob, QStringLiteral("pw"));
    db.insertRecords(anna,
                     {rec("2024-01-05", E, QStringLiteral("菜场"), "12.50", QStringLiteral("在超市买了菜")),
                      rec("2024-01-05", I, QStringLiteral("工资"), "8000", QStringLiteral("一月")),
                      rec("2024-01-20", E, QStringLiteral("Taxi"), "35", QStringLiteral("去机场")),
                      rec("2024-02-02", E, QStringLiteral("饭"), "88.80", QStringLiteral("𠮷野家的牛肉饭")),
                      rec("2024-02-14", E, QStringLiteral("礼物"), "520", QStringLiteral("😀 ＡＢＣ")),
                      rec("2024-03-01", E, QStringLiteral("书"), "99.99", QStringLiteral("𐐀 Deseret")),
                      rec("2024-03-01", I, QStringLiteral("红包"), "100", QStringLiteral("超市抽奖")),
                      rec("2024-03-09", E, QStringLiteral("超市"), "100.01")});
    // bob's three records repeat words of anna's (超市 in a note, 饭, Taxi), so a search that crossed
    // users would show ids 9 to 11 among anna's results.
    db.insertRecords(bob,
                     {rec("2024-01-05", E, QStringLiteral("菜场"), "12.50", QStringLiteral("在超市买了菜")),
                      rec("2024-02-02", E, QStringLiteral("饭"), "88.80", QStringLiteral("𠮷野家的牛肉饭")),
                      rec("2024-03-09", E, QStringLiteral("Taxi"), "100.00")});
}

// Tests compare id lists rather than whole records, and QCOMPARE on lists checks order too, so
// every expected list also fixes the order of the results.
QList<qint64> idsOf(const QVector<Record>& records)
{
    QList<qint64> ids;
    for (const Record& r : records)
        ids << r.id;
    return ids;
}

// Only the text is set; the other fields keep their defaults, which the "no filter at all" row
// shows restrict nothing.
RecordFilter text(const QString& t)
{
    RecordFilter f;
    f.text = t;
    return f;
}

} // namespace

class TestRecordSearch : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_file;

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        // Each test starts from a newly made ledger filled the same way, so changes one test makes
        // never shift the ids another expects.
        m_file = storetest::freshLedger(m_dir.path());
        fillLedger(m_file);
    }

    void find_data()
    {
        QTest::addColumn<RecordFilter>("filter");
        QTest::addColumn<QList<qint64>>("ids");
        // f is reused across rows, so it is reset with RecordFilter() before each new group; a
        // field left from an earlier row would silently narrow the next one.
        RecordFilter f;
        // 超市 is found in the notes of 1 and 7 and in the category of 8, so both fields are
        // searched.
        QTest::newRow("a word of a note, in the list's order")
            << text(QStringLiteral("超市")) << QList<qint64>{1, 7, 8};
        QTest::newRow("blanks around the text do not count")
            << text(QStringLiteral("  机场 ")) << QList<qint64>{3};
        QTest::newRow("a category in other letter case") << text(QStringLiteral("tAXI")) << QList<qint64>{3};
        QTest::newRow("full-width letters in other case")
            << text(QStringLiteral("ａｂｃ")) << QList<qint64>{5};
        QTest::newRow("a character outside the BMP") << text(QStringLiteral("𠮷野")) << QList<qint64>{4};
        QTest::newRow("an emoji") << text(QStringLiteral("😀")) << QList<qint64>{5};
        // 𐐨 is the small form of the letter that opens record 6's note, so letter case is folded
        // beyond the BMP as well.
        QTest::newRow("a letter outside the BMP in other case")
            << text(QStringLiteral("𐐨")) << QList<qint64>{6};
        QTest::newRow("nothing matches") << text(QStringLiteral("火车")) << QList<qint64>{};
        f = RecordFilter();
        f.least = Money::fromCents(3500);
        f.most = Money::fromCents(10000);
        // From 35.00 to 100.00: 3 (35) and 7 (100) sit on the ends and count, 8 (100.01) and 5
        // (520) fall outside; 7 comes before 6 since both are dated 2024-03-01 and income goes
        // first.
        QTest::newRow("an amount range, both ends included") << f << QList<qint64>{3, 4, 7, 6};
        // The amount range stays set: of the records with 超市, only 7 at 100 lies in it, while 1 at
        // 12.50 and 8 at 100.01 do not.
        f.text = QStringLiteral("超市");
        QTest::newRow("a text within an amount range") << f << QList<qint64>{7};
        f = RecordFilter();
        f.type = I;
        QTest::newRow("a type") << f << QList<qint64>{2, 7};
        f = text(QStringLiteral("超市"));
        f.type = E;
        QTest::newRow("a text and a type") << f << QList<qint64>{1, 8};
        f = RecordFilter();
        f.from = QDate(2024, 1, 20);
        f.to = QDate(2024, 3, 1);
        QTest::newRow("a period, both ends included, income first on a day")
            << f << QList<qint64>{3, 4, 5, 7, 6};
        f.text = QStringLiteral("超市");
        QTest::newRow("a text in a period") << f << QList<qint64>{7};
        // On 2024-01-05 the income 2 comes before the expense 1, and on 2024-03-01 the income 7
        // before 6, the same rule as within a period.
        QTest::newRow("no filter at all: every record of the user")
            << RecordFilter() << QList<qint64>{2, 1, 3, 4, 5, 7, 6, 8};
    }
    void find()
    {
        QFETCH(RecordFilter, filter);
        QFETCH(QList<qint64>, ids);
        Ledger db(m_file);
        QCOMPARE(idsOf(db.findRecords(anna, filter)), ids);
    }

    void find_neverAnotherUsersRecords()
    {
        Ledger db(m_file);
        // bob's Taxi is record 11; anna's record 3 carries the same category and is not returned
        // for bob.
        const QVector<Record> found = db.findRecords(bob, text(QStringLiteral("taxi")));
        QCOMPARE(idsOf(found), QList<qint64>{11});
        // The same ledger object then searches anna's records, not bob's copy.
        QCOMPARE(idsOf(db.findRecords(anna, text(QStringLiteral("taxi")))), QList<qint64>{3});
        // A name with no account gives an empty list rather than an error.
        QCOMPARE(idsOf(db.findRecords(QStringLiteral("carl"), RecordFilter())), QList<qint64>{});
    }

    void find_givesWholeRecords()
    {
        Ledger db(m_file);
        const QVector<Record> found = db.findRecords(anna, text(QStringLiteral("牛肉")));
        QCOMPARE(found.size(), 1);
        // The amount 88.80 comes back as 8880 cents, and the note keeps its character outside the
        // BMP whole.
        QCOMPARE(found[0], (Record{4, QDate(2024, 2, 2), E, QStringLiteral("饭"), Money::fromCents(8880),
                                   QStringLiteral("𠮷野家的牛肉饭")}));
    }

    void find_seesEveryChangeOfTheLedger()
    {
        Ledger db(m_file);
        QCOMPARE(idsOf(db.findRecords(anna, text(QStringLiteral("超市")))), (QList<qint64>{1, 7, 8}));
        // Changes made through the same ledger object...
        db.deleteRecord(anna, 7);
        QCOMPARE(idsOf(db.findRecords(anna, text(QStringLiteral("超市")))), (QList<qint64>{1, 8}));
        db.replaceRecord(anna, 1,
                         rec("2024-01-05", E, QStringLiteral("菜场"), "12.50", QStringLiteral("菜")));
        QCOMPARE(idsOf(db.findRecords(anna, text(QStringLiteral("超市")))), (QList<qint64>{8}));
        // ...and through another one, as another window or program makes them.
        Ledger(m_file).insertRecords(
            anna, {rec("2024-01-01", E, QStringLiteral("水"), "1", QStringLiteral("超市"))});
        // The record added by the other object is dated 2024-01-01 and so comes before 8.
        QCOMPARE(idsOf(db.findRecords(anna, text(QStringLiteral("超市")))), (QList<qint64>{13, 8}));
    }

    void find_seesATextChangedInPlaceByAnotherProgram()
    {
        Ledger db(m_file);
        QCOMPARE(idsOf(db.findRecords(anna, text(QStringLiteral("机场")))), QList<qint64>{3});
        // Another program rewrites record 3's note and puts record 6 in another category where they
        // stand...
        storetest::exec(m_file,
                        "UPDATE records SET note = '去火车站' WHERE id = 3;"
                        "INSERT INTO categories (person, type, name, position)"
                        " SELECT person, type, '教材', 99 FROM records WHERE id = 6;"
                        "UPDATE records SET category = (SELECT id FROM categories WHERE name = '教材')"
                        " WHERE id = 6");
        // The other program writes through plain SQL, not through a Ledger, and the same db object
        // still sees the new note at once.
        QCOMPARE(idsOf(db.findRecords(anna, text(QStringLiteral("机场")))), QList<qint64>{});
        QCOMPARE(idsOf(db.findRecords(anna, text(QStringLiteral("火车站")))), QList<qint64>{3});
        // The note confirms that the record found under its new category is record 6.
        QCOMPARE(db.findRecords(anna, text(QStringLiteral("教材"))).value(0).note,
                 QStringLiteral("𐐀 Deseret"));
        // ...and renames a category, which changes no record row but what record 5 shows.
        storetest::exec(m_file, "UPDATE categories SET name = '情人节' WHERE name = '礼物'");
        // Renaming a category touches only the categories table, yet the search must drop the old
        // name and find 5 under the new one.
        QCOMPARE(idsOf(db.findRecords(anna, text(QStringLiteral("礼物")))), QList<qint64>{});
        QCOMPARE(idsOf(db.findRecords(anna, text(QStringLiteral("情人节")))), QList<qint64>{5});
    }

    void ledgerObjectGone_leavesOneFile()
    {
        ZENDREL_FILE_ONLY();
        {
            Ledger db(m_file);
            db.findRecords(anna, text(QStringLiteral("超市")));
            // The temporary object writes and is destroyed while db keeps its connection open; db
            // then sees 1 gone, leaving 7 and 8.
            Ledger(m_file).deleteRecord(anna, 1); // written while the search's connection is open
            QCOMPARE(db.findRecords(anna, text(QStringLiteral("超市"))).size(), 2);
        }
        // With every ledger object destroyed, no -wal or -shm file is left beside the ledger.
        QVERIFY(!QFile::exists(m_file + QStringLiteral("-wal")));
        QVERIFY(!QFile::exists(m_file + QStringLiteral("-shm")));
    }

    void cache_readsTheLedgerOnlyAfterAChange()
    {
        Ledger cache(m_file);
        QCOMPARE(cache.findRecords(anna, text(QStringLiteral("超市"))).size(), 3);
        QCOMPARE(cache.findRecords(anna, text(QStringLiteral("饭"))).size(), 1);
        QCOMPARE(cache.findRecords(anna, RecordFilter()).size(), 8);
        // Three searches with different filters for the same user share one reading of the ledger.
        QCOMPARE(cache.searchLoads(), 1);
        // A change to bob's records still makes the next search of anna's read the ledger again,
        // so any change of the file counts.
        Ledger(m_file).deleteRecord(bob, 9);
        QCOMPARE(cache.findRecords(anna, text(QStringLiteral("超市"))).size(), 3);
        QCOMPARE(cache.searchLoads(), 2);
        // A search for another user reads the ledger again too: the copy serves only the user it
        // was loaded for.
        QCOMPARE(cache.findRecords(bob, text(QStringLiteral("超市"))).size(), 0);
        QCOMPARE(cache.searchLoads(), 3);
    }

    void overview_membersAreOnlyTheAccountsThatTakePart()
    {
        Ledger db(m_file);
        db.addUser(QStringLiteral("carl"), QStringLiteral("pw"));
        // Off by default.
        QVERIFY(!household::takesPart(db, anna));
        QCOMPARE(household::members(db), QStringList());
        household::setTakesPart(db, anna, true);
        household::setTakesPart(db, QStringLiteral("carl"), true);
        household::setTakesPart(db, bob, false);
        QCOMPARE(db.preference(anna, QStringLiteral("overview")), QStringLiteral("1"));
        QCOMPARE(db.preference(bob, QStringLiteral("overview")), QStringLiteral("0"));
        // In the name list's order, most recent first; bob is left out.
        QCOMPARE(household::members(db), (QStringList{QStringLiteral("carl"), anna}));
        household::setTakesPart(db, QStringLiteral("carl"), false);
        QCOMPARE(household::members(db), QStringList{anna});
    }

    void overview_sumsToTheCent()
    {
        Ledger db(m_file);
        db.addUser(QStringLiteral("carl"), QStringLiteral("pw"));
        // 0.10 and 0.20 a thousand times each: sums that floating point would miss by a hair.
        QVector<Record> cents;
        // A thousand expenses of 0.10 make 100.00 and a thousand incomes of 0.20 make 200.00,
        // which carl's totals below must hit to the cent.
        for (int i = 0; i < 1000; ++i) {
            cents << rec("2024-04-01", E, QStringLiteral("零"), "0.10")
                  << rec("2024-04-30", I, QStringLiteral("利"), "0.20");
        }
        db.insertRecords(QStringLiteral("carl"), cents);
        db.insertRecords(QStringLiteral("carl"),
                         {rec("2024-05-01", E, QStringLiteral("零"), "7")}); // outside
        // Totals come in the order of the names asked for; dora has no account and still gets a
        // row of zeros.
        const QVector<AccountTotals> totals =
            db.accountTotals({QStringLiteral("carl"), anna, bob, QStringLiteral("dora")}, QDate(2024, 1, 1),
                             QDate(2024, 4, 30));
        QCOMPARE(totals.size(), 4);
        QCOMPARE(totals[0],
                 (AccountTotals{QStringLiteral("carl"), Money::fromCents(20000), Money::fromCents(10000)}));
        // anna's income is 8000 + 100 = 8100.00; her expenses are 12.50 + 35 + 88.80 + 520 + 99.99
        // + 100.01 = 856.30.
        QCOMPARE(totals[1], (AccountTotals{anna, Money::fromCents(810000), Money::fromCents(85630)}));
        // bob has only expenses: 12.50 + 88.80 + 100.00 = 201.30.
        QCOMPARE(totals[2], (AccountTotals{bob, Money(), Money::fromCents(20130)}));
        QCOMPARE(totals[3], (AccountTotals{QStringLiteral("dora"), Money(), Money()}));
        const AccountTotals all = household::sum(totals);
        // 200 + 8100 = 8300.00 income and 100 + 856.30 + 201.30 = 1157.60 expense, so the balance
        // is 8300.00 − 1157.60 = 7142.40.
        QCOMPARE(all.income, Money::fromCents(830000));
        QCOMPARE(all.expense, Money::fromCents(115760));
        QCOMPARE(all.balance(), Money::fromCents(714240));
    }

    void overview_totalsLeaveOutWhoDoesNotTakePart()
    {
        Ledger db(m_file);
        household::setTakesPart(db, bob, true);
        const QVector<AccountTotals> totals = household::totals(db, QDate(2024, 1, 1), QDate(2024, 12, 31));
        // Only bob is set to take part, so the totals hold his row alone, though anna has records
        // in the same year.
        QCOMPARE(totals, (QVector<AccountTotals>{{bob, Money(), Money::fromCents(20130)}}));
    }
};

QTEST_GUILESS_MAIN(TestRecordSearch)
#include "tst_recordsearch.moc"
