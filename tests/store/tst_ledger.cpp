/*
 * Qt Test suite for the Ledger store. Before each test function, init() gives the suite a fresh
 * ledger file, and most tests build their own Ledger objects on that file. Each test drives the
 * public methods, then reads the raw tables and views back through storetest::column to check
 * exactly what was stored. Some tests hold several Ledger objects on one file, or restore or
 * rename the file underneath one, to check that a held object refuses accounts it no longer
 * matches. Data-driven tests pair a _data function with QFETCH or QTEST on the same column names.
 */
#include "store/Ledger.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using storetest::column;
using storetest::rec;

namespace {
// Shared account name for most tests; other names such as "v" and "U" stand for other accounts.
const QString u = QStringLiteral("u");
} // namespace

// m_dir lives as long as the test object, so every ledger file created under it goes away with the
// object.
class TestLedger : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of the ledger for the current test function, set again by init() before each one.
    QString m_file;

private Q_SLOTS:
    // QtTest calls initTestCase once before all test functions and init before every one,
    // including each data row.
    void initTestCase() { testenv::init(); }
    void init() { m_file = storetest::freshLedger(m_dir.path()); }

    // Names come newest first. After adding a, b and c the list is c, b, a. Deleting b and adding
    // it again puts it on top (b, c, a). replaceUser on a moves a above both and swaps its
    // password.
    void userNames_mostRecentFirst_andReinsertMovesToTop()
    {
        Ledger db(m_file);
        QCOMPARE(db.userNames(), QStringList());
        db.addUser(QStringLiteral("a"), QStringLiteral("1"));
        db.addUser(QStringLiteral("b"), QStringLiteral("2"));
        db.addUser(QStringLiteral("c"), QStringLiteral("3"));
        QCOMPARE(db.userNames(), (QStringList{"c", "b", "a"}));
        db.deleteUser(QStringLiteral("b"));
        db.addUser(QStringLiteral("b"), QStringLiteral("x"));
        QCOMPARE(db.userNames(), (QStringList{"b", "c", "a"}));
        db.replaceUser(QStringLiteral("a"), QStringLiteral("new"));
        QCOMPARE(db.userNames(), (QStringList{"a", "b", "c"}));
        QVERIFY(db.checkPassword(QStringLiteral("a"), QStringLiteral("new")));
        QVERIFY(!db.checkPassword(QStringLiteral("a"), QStringLiteral("1")));
    }

    // The login verifies once and carries the stored hash over: the account moves to the top with
    // the very hash it had (a second hash would have a new salt). A wrong password changes nothing.
    void logIn_movesAccountToTopWithItsStoredHash()
    {
        Ledger db(m_file);
        db.addUser(QStringLiteral("a"), QStringLiteral("1"));
        db.addUser(QStringLiteral("b"), QStringLiteral("2"));
        // SQL kept as a QString and turned into UTF-8 at each use, since column() takes a C
        // string.
        const QString hashOfA = QStringLiteral("SELECT password_hash FROM people WHERE name = 'a'");
        const QStringList before = column(m_file, hashOfA.toUtf8().constData());
        // Exactly one row, so comparing the lists later compares that one stored hash.
        QCOMPARE(before.size(), 1);

        // A wrong password returns false and leaves both the order (b, a) and the stored hash as
        // they were.
        QVERIFY(!db.logIn(QStringLiteral("a"), QStringLiteral("2")));
        QCOMPARE(db.userNames(), (QStringList{"b", "a"}));
        QCOMPARE(column(m_file, hashOfA.toUtf8().constData()), before);

        // The right password moves a above b while the hash stays byte-identical. Hashing again
        // would draw a new salt and change it.
        QVERIFY(db.logIn(QStringLiteral("a"), QStringLiteral("1")));
        QCOMPARE(db.userNames(), (QStringList{"a", "b"}));
        QCOMPARE(column(m_file, hashOfA.toUtf8().constData()), before);
        QVERIFY(db.checkPassword(QStringLiteral("a"), QStringLiteral("1")));
        // An unknown name fails by returning false, not by throwing.
        QVERIFY(!db.logIn(QStringLiteral("nobody"), QStringLiteral("1")));
    }

    // Names are compared with their letter case. The quote in the password must survive storage,
    // and only an Argon2id encoded string, never the password, reaches the table.
    void names_compareExactly_passwordsHashed()
    {
        Ledger db(m_file);
        db.addUser(QStringLiteral("Anna"), QStringLiteral("Secret'1"));
        QVERIFY(db.userExists(QStringLiteral("Anna")));
        QVERIFY(!db.userExists(QStringLiteral("anna")));
        QVERIFY(db.checkPassword(QStringLiteral("Anna"), QStringLiteral("Secret'1")));
        QVERIFY(!db.checkPassword(QStringLiteral("Anna"), QStringLiteral("secret'1")));
        QVERIFY(!db.checkPassword(QStringLiteral("anna"), QStringLiteral("Secret'1")));
        const QStringList stored = column(m_file, "SELECT password_hash FROM people");
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored[0].startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!stored[0].contains(QStringLiteral("Secret'1")));
        QCOMPARE(column(m_file, "SELECT name FROM people"), QStringList{QStringLiteral("Anna")});
    }

    // Expense and income lists are kept apart per person, and a save replaces the whole list of
    // that type. In the raw check, categories saved as a list have offered = 1. Sorting type DESC
    // by code point puts 收 (U+6536) above 支 (U+652F), so the income row comes first, followed by
    // the expense rows in list position.
    void categories_listsIndependent()
    {
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        QCOMPARE(db.categories(u, RecordType::Expense), QString());
        QCOMPARE(db.categories(u, RecordType::Income), QString());
        db.saveCategories(u, RecordType::Expense, QStringLiteral("饭\r\n车"));
        db.saveCategories(u, RecordType::Income, QStringLiteral("工资"));
        db.saveCategories(u, RecordType::Expense, QStringLiteral("房租\r\n饭\r\n车"));
        QCOMPARE(db.categories(u, RecordType::Expense), QStringLiteral("房租\r\n饭\r\n车"));
        QCOMPARE(db.categories(u, RecordType::Income), QStringLiteral("工资"));
        // A name without an account reads as an empty list instead of raising, unlike the writes
        // tested further down.
        QCOMPARE(db.categories(QStringLiteral("v"), RecordType::Expense), QString());
        // One row per category, of the person, in the list's order.
        QCOMPARE(column(m_file, "SELECT p.name || '|' || c.type || '|' || c.name || '|' || c.offered"
                                " FROM categories c JOIN people p ON p.id = c.person"
                                " ORDER BY c.type DESC, c.position"),
                 (QStringList{"u|收入|工资|1", "u|支出|房租|1", "u|支出|饭|1", "u|支出|车|1"}));
    }

    // A list text names each category once, exactly as written: letter case and blanks (also around
    // the first and the last) set categories apart; an empty or repeated line names none more.
    void categories_listTextRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        // Each row is the category's parent name and its own name, joined by "|".
        QTest::addColumn<QStringList>("rows"); // "parent|name" in list order, "-" for no parent
        // Leading and trailing blanks are kept, so " a", "a" and "b " are three distinct
        // categories.
        QTest::newRow("blank variants apart")
            << QStringLiteral(" a\r\na\r\nb ") << QStringLiteral(" a\r\na\r\nb ")
            << QStringList{"-| a", "-|a", "-|b "};
        QTest::newRow("case variants apart")
            << QStringLiteral("Food\r\nfood") << QStringLiteral("Food\r\nfood")
            << QStringList{"-|Food", "-|food"};
        // The empty line and the second "a" are dropped. The bare "\n" also ends a line, and the
        // trailing break adds nothing. What remains is joined back with "\r\n" as "a\r\nb".
        QTest::newRow("empty and repeated lines")
            << QStringLiteral("a\r\n\r\na\nb\r\n") << QStringLiteral("a\r\nb") << QStringList{"-|a", "-|b"};
        // A line "parent › child" stores the child under its parent. The text comes back written
        // the same way.
        QTest::newRow("level 2 under its parent")
            << QStringLiteral("餐饮\r\n餐饮 › 早餐\r\n车") << QStringLiteral("餐饮\r\n餐饮 › 早餐\r\n车")
            << QStringList{"-|餐饮", "餐饮|早餐", "-|车"};
    }
    // saveCategories returns the list text as it kept it, and reading the list back must give that
    // same text.
    void categories_listTextRoundTrips()
    {
        QFETCH(QString, text);
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        QTEST(db.saveCategories(u, RecordType::Expense, text), "stored");
        QTEST(db.categories(u, RecordType::Expense), "stored");
        // A child sorts by its parent's position, and "c.parent IS NOT NULL" (0 for top level, 1
        // for a child) puts it right after the parent. For example, 餐饮 and 早餐 share 餐饮's position,
        // and 早餐 comes second.
        QTEST(column(m_file, "SELECT coalesce(p.name, '-') || '|' || c.name FROM categories c"
                             " LEFT JOIN categories p ON p.id = c.parent"
                             " ORDER BY coalesce(p.position, c.position), c.parent IS NOT NULL, c.position"),
              "rows");
    }

    // Plain texts, whole cents, the category by its key; the reading view shows yuan and names.
    void insertRecords_storesInOrderAsTextAndCents()
    {
        // Amounts are stored as whole cents: "12.50" becomes 1250 and "3" becomes 300. The
        // records_list view turns them back into two-decimal yuan.
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        db.insertRecords(u, {rec("2009-08-17", RecordType::Expense, QStringLiteral("O'Brien 饭"), "12.50",
                                 QStringLiteral("note")),
                             rec("2009-08-16", RecordType::Income, QStringLiteral("工资"), "3")});
        QCOMPARE(
            column(m_file, "SELECT date || '|' || type || '|' || amount FROM records ORDER BY id"),
            (QStringList{QStringLiteral("2009-08-17|支出|1250"), QStringLiteral("2009-08-16|收入|300")}));
        // The storage class check is SQLite's typeof, so it runs only when the ledger is not on a
        // server.
        if (!storetest::onServer())
            QCOMPARE(column(m_file, "SELECT typeof(amount) FROM records").first(), QStringLiteral("integer"));
        // Categories created while booking records have offered = 0, unlike those saved as a list.
        QCOMPARE(column(m_file,
                        "SELECT c.name || '|' || c.type || '|' || c.offered FROM records r"
                        " JOIN categories c ON c.id = r.category AND c.person = r.person ORDER BY r.id"),
                 (QStringList{QStringLiteral("O'Brien 饭|支出|0"), QStringLiteral("工资|收入|0")}));
        // A record built without a note stores an empty text.
        QCOMPARE(column(m_file, "SELECT note FROM records ORDER BY id"), (QStringList{"note", ""}));
        // records_list resolves person and category keys to names, and 300 cents shows as "3.00".
        QCOMPARE(column(m_file,
                        "SELECT person || '|' || category || '|' || yuan || '|' || note FROM records_list"
                        " ORDER BY id"),
                 (QStringList{QStringLiteral("u|O'Brien 饭|12.50|note"), QStringLiteral("u|工资|3.00|")}));
        // An empty batch stores nothing and does not throw.
        db.insertRecords(u, {});
        QCOMPARE(column(m_file, "SELECT count(*) FROM records"), QStringList{QStringLiteral("2")});
    }

    // Each bad record is copied from the one before it and then changed, so it breaks exactly one
    // rule: the date, a zero amount, or one cent above Money::kMaxCents.
    void insertRecords_failingRecordStoresNone_data()
    {
        QTest::addColumn<Record>("bad");
        Record noDate = rec("2009-02-03", RecordType::Expense, QStringLiteral("x"), "1");
        noDate.date = QDate();
        Record zero = noDate;
        zero.date = QDate(2009, 2, 3);
        zero.amount = Money();
        Record tooMuch = zero;
        tooMuch.amount = Money::fromCents(Money::kMaxCents + 1);
        QTest::newRow("no date") << noDate;
        QTest::newRow("zero amount") << zero;
        QTest::newRow("above the largest amount") << tooMuch;
    }
    void insertRecords_failingRecordStoresNone()
    {
        QFETCH(Record, bad);
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        const Record good = rec("2009-02-03", RecordType::Expense, QStringLiteral("x"), "1");
        // The bad record sits third, after two good ones. The whole batch is rolled back,
        // including the category "x" the good records would have created.
        QVERIFY_THROWS_EXCEPTION(DbError, db.insertRecords(u, {good, good, bad, good}));
        QCOMPARE(column(m_file, "SELECT count(*) FROM records"), QStringList{QStringLiteral("0")});
        QCOMPARE(column(m_file, "SELECT count(*) FROM categories"), QStringList{QStringLiteral("0")});
    }

    // deleteRecord returns 0 for another account's record and for a name without an account. Only
    // the owner removes it, and its id is then written to the bin table.
    void deleteRecord_onlyOwnRecords()
    {
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        db.addUser(QStringLiteral("someone else"), QStringLiteral("pw"));
        db.insertRecords(u, {rec("2009-02-03", RecordType::Expense, QStringLiteral("x"), "1")});
        const qint64 id = column(m_file, "SELECT id FROM records").first().toLongLong();
        QCOMPARE(db.deleteRecord(QStringLiteral("someone else"), id), qint64(0));
        QCOMPARE(db.deleteRecord(QStringLiteral("nobody"), id), qint64(0));
        QCOMPARE(column(m_file, "SELECT count(*) FROM records"), QStringList{QStringLiteral("1")});
        QVERIFY(db.deleteRecord(u, id) > 0);
        QCOMPARE(column(m_file, "SELECT count(*) FROM records"), QStringList{QStringLiteral("0")});
        QCOMPARE(column(m_file, "SELECT record FROM bin"), QStringList{QString::number(id)});
    }

    void replaceRecord_keepsOldWhenNewFails_andRefusesVanished()
    {
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        db.insertRecords(u, {rec("2009-02-03", RecordType::Expense, QStringLiteral("x"), "1")});
        const qint64 id = column(m_file, "SELECT id FROM records").first().toLongLong();
        Record bad = rec("2009-02-04", RecordType::Expense, QStringLiteral("y"), "2");
        bad.amount = Money();
        // A zero amount makes the replacement throw, and the old record stays unchanged.
        QVERIFY_THROWS_EXCEPTION(DbError, db.replaceRecord(u, id, bad));
        QCOMPARE(column(m_file, "SELECT date FROM records"), QStringList{QStringLiteral("2009-02-03")});
        db.replaceRecord(u, id, rec("2009-02-04", RecordType::Income, QStringLiteral("y"), "2"));
        QCOMPARE(column(m_file, "SELECT date || type FROM records"),
                 QStringList{QStringLiteral("2009-02-04收入")});
        // After the successful replacement the id no longer names a record, so replacing by it
        // again throws and the count stays at one.
        QVERIFY_THROWS_EXCEPTION(
            DbError,
            db.replaceRecord(u, id, rec("2009-02-05", RecordType::Income, QStringLiteral("z"), "3")));
        QCOMPARE(column(m_file, "SELECT count(*) FROM records"), QStringList{QStringLiteral("1")});
    }

    // Every write belongs to an account by its key: one for a name without an account is refused
    // and stores nothing.
    void writes_forANameWithoutAccount_refused_data()
    {
        // Index into the writes array below, in the same order.
        QTest::addColumn<int>("write");
        QTest::newRow("records") << 0;
        QTest::newRow("category list") << 1;
        QTest::newRow("setting") << 2;
        QTest::newRow("draft") << 3;
    }
    void writes_forANameWithoutAccount_refused()
    {
        QFETCH(int, write);
        Ledger db(m_file);
        // "U" differs from "u" only in letter case, and names compare exactly, so "u" has no
        // account.
        db.addUser(QStringLiteral("U"), QStringLiteral("pw")); // another name, not this one
        const Record r = rec("2009-02-03", RecordType::Expense, QStringLiteral("x"), "1");
        const std::function<void()> writes[] = {
            [&] { db.insertRecords(u, {r}); },
            [&] { db.saveCategories(u, RecordType::Expense, QStringLiteral("x")); },
            [&] { db.setPreference(u, QStringLiteral("overview"), QStringLiteral("1")); },
            [&] { db.addDraft(u, r); },
        };
        try {
            writes[write]();
            // Reached only if the write did not throw.
            QFAIL("stored");
        } catch (const AppError& e) {
            // The error names the account in curly quotes.
            QVERIFY2(e.message().contains(QStringLiteral("“u”")), qPrintable(e.message()));
        }
        // None of the four tables gained a row.
        for (const char* table : {"records", "categories", "settings", "drafts"})
            QCOMPARE(column(m_file, (QByteArray("SELECT count(*) FROM ") + table).constData()),
                     QStringList{QStringLiteral("0")});
    }

    // A ledger object keeps to the account it met: deleted and made anew elsewhere, the name is
    // another person, whose books get nothing of the old object's writes.
    void accountMadeAnewElsewhere_isNotWrittenTo()
    {
        // Two objects on one file. window met u's first account and other replaces it.
        Ledger window(m_file);
        window.addUser(u, QStringLiteral("pw"));
        window.insertRecords(u, {rec("2009-02-03", RecordType::Expense, QStringLiteral("x"), "1")});
        Ledger other(m_file);
        other.deleteUser(u);
        other.addUser(u, QStringLiteral("pw2"));
        // window's writes for u are refused because the account under that name is a new one.
        QVERIFY_THROWS_EXCEPTION(AppError, window.insertRecords(u, {rec("2009-02-04", RecordType::Expense,
                                                                        QStringLiteral("y"), "2")}));
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 window.setPreference(u, QStringLiteral("overview"), QStringLiteral("1")));
        QCOMPARE(column(m_file, "SELECT count(*) FROM records"), QStringList{QStringLiteral("0")});
        // The new u sees neither window's records nor its setting.
        QVERIFY(other.queryPeriod(u, QDate(2000, 1, 1), QDate(2099, 1, 1)).records.isEmpty());
        QCOMPARE(other.preference(u, QStringLiteral("overview")), QString());
    }

    // Restored from a backup in which the keys belong to other accounts, the ledger is no longer
    // what another window's ledger object met: that object neither shows nor changes the books of
    // the account that has its key now.
    void restoreElsewhere_keyOfAnotherAccount_isNotUsed()
    {
        // The backup adds bob before u, the opposite order of m_file, so the keys pair with the
        // other names.
        const QString backup = fixtures::freshLedger(m_dir.path(), QStringLiteral("swapped.zendb"));
        {
            Ledger b(backup);
            b.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
            b.addUser(u, QStringLiteral("pw"));
            b.insertRecords(QStringLiteral("bob"),
                            {rec("2009-02-03", RecordType::Expense, QStringLiteral("bob's"), "7")});
        }
        Ledger window(m_file);
        window.addUser(u, QStringLiteral("pw"));
        window.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        window.insertRecords(u, {rec("2009-02-03", RecordType::Expense, QStringLiteral("x"), "1")});
        // A temporary Ledger does the restore, so window is not the object that restored.
        Ledger(m_file).restoreFrom(backup, QString());

        // window shows nothing for u after the restore.
        QVERIFY(window.queryPeriod(u, QDate(2000, 1, 1), QDate(2099, 1, 1)).records.isEmpty());
        // A fresh object looks up bob's record so that window can be tried on it.
        const qint64 bobsRecord =
            Ledger(m_file)
                .queryPeriod(QStringLiteral("bob"), QDate(2000, 1, 1), QDate(2099, 1, 1))
                .records.id(0);
        // window cannot delete bob's record, although that key may now belong to u.
        QCOMPARE(window.deleteRecord(u, bobsRecord), qint64(0));
        QVERIFY_THROWS_EXCEPTION(AppError, window.insertRecords(u, {rec("2009-02-04", RecordType::Expense,
                                                                        QStringLiteral("y"), "2")}));
        // Only the backup's record remains: the restore dropped window's "x" record, and window's
        // refused insert added nothing.
        QCOMPARE(column(m_file, "SELECT person || '|' || category FROM records_list"),
                 QStringList{QStringLiteral("bob|bob's")});
    }

    // The account goes with everything it booked: a new account of the same name starts empty.
    void deleteUser_takesRecordsAndLists_nothingPassesToTheNameAgain()
    {
        // v's records are there to show that deleting u touches only u's rows.
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        db.addUser(QStringLiteral("v"), QStringLiteral("pw"));
        db.saveCategories(u, RecordType::Expense, QStringLiteral("饭"));
        db.insertRecords(u, {rec("2020-01-02", RecordType::Expense, QStringLiteral("饭"), "1")});
        db.insertRecords(QStringLiteral("v"),
                         {rec("2020-01-02", RecordType::Income, QStringLiteral("薪"), "2")});
        const QStringList before = column(m_file, "SELECT id FROM people WHERE name = 'u'");
        db.deleteUser(u);
        db.addUser(u, QStringLiteral("anything"));
        // A new person: a key never given before.
        const QStringList after = column(m_file, "SELECT id FROM people WHERE name = 'u'");
        QCOMPARE(after.size(), 1);
        // The new key is larger than the old one, so keys are not reused. value(0) yields an empty
        // string, which reads as 0, if no row existed before.
        QVERIFY(after[0].toLongLong() > before.value(0).toLongLong());
        QVERIFY(db.queryPeriod(u, QDate(2000, 1, 1), QDate(2099, 1, 1)).records.isEmpty());
        QCOMPARE(db.categories(u, RecordType::Expense), QString());
        // Other accounts keep theirs.
        QCOMPARE(db.queryPeriod(QStringLiteral("v"), QDate(2000, 1, 1), QDate(2099, 1, 1)).records.size(), 1);
    }

    void ledger_isWalWhileOpenAndOneFileAtRest()
    {
        ZENDREL_FILE_ONLY();
        {
            // The connection is kept while the ledger is in use.
            Ledger db(m_file);
            db.addUser(u, QStringLiteral("pw"));
            // column's own connection sees WAL mode while db still holds its connection.
            QCOMPARE(column(m_file, "PRAGMA journal_mode"), QStringList{QStringLiteral("wal")});
            db.insertRecords(u, {rec("2020-01-02", RecordType::Expense, QStringLiteral("饭"), "1")});
        }
        // The filter matches every name containing "db.zendb", so any leftover "-wal" or "-shm"
        // file would show up here.
        QCOMPARE(fixtures::listing(m_dir.path()).filter(QStringLiteral("db.zendb")),
                 QStringList{QStringLiteral("db.zendb")});
        // The record reached the main file after db closed.
        QCOMPARE(column(m_file, "SELECT count(*) FROM records"), QStringList{QStringLiteral("1")});
    }

    void keptConnection_fileMovedAway_isNotWrittenBehindIt()
    {
        ZENDREL_FILE_ONLY();
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        // The file is renamed while db still holds its connection.
        QVERIFY(QFile::rename(m_file, m_file + QStringLiteral(".moved")));
        // The ledger is gone from where it was: saying so, not saving into the moved file.
        QVERIFY_THROWS_EXCEPTION(AppError, db.insertRecords(u, {rec("2020-01-02", RecordType::Expense,
                                                                    QStringLiteral("饭"), "1")}));
        // The moved file got nothing from the refused insert.
        QCOMPARE(column(m_file + QStringLiteral(".moved"), "SELECT count(*) FROM records"),
                 QStringList{QStringLiteral("0")});
    }

    // Both a missing file and a non-ledger file raise DbError naming the file.
    void missingOrForeignFile_errorNamesTheFile()
    {
        ZENDREL_FILE_ONLY();
        const QString missing = m_dir.filePath(QStringLiteral("nothing.zendb"));
        try {
            Ledger(missing).userNames();
            QFAIL("no error");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("nothing.zendb")), qPrintable(e.message()));
        }
        // Opening a missing path does not create it.
        QVERIFY(!QFile::exists(missing));
        const QString text = m_dir.filePath(QStringLiteral("text.zendb"));
        // 4096 bytes of 'x' are not a database.
        fixtures::writeBytes(text, QByteArray(4096, 'x'));
        try {
            Ledger(text).userNames();
            QFAIL("no error");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("text.zendb")), qPrintable(e.message()));
        }
        // Every failed open closes what it opened: no descriptor is left behind.
        const auto openFiles = [] {
            // Counts this process's open descriptors via /proc/self/fd, which exists only on
            // Linux.
            return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size();
        };
        const auto before = openFiles();
        // 200 failed opens, so a descriptor kept by each one would show well above the tolerance.
        for (int i = 0; i < 200; ++i) {
            try {
                Ledger(text).userNames();
            } catch (const DbError&) {
            }
        }
        // Allows up to two descriptors opened elsewhere meanwhile.
        QVERIFY2(openFiles() <= before + 2, qPrintable(QString::number(openFiles() - before)));
    }
};

// Runs the suite under a QCoreApplication without a GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
