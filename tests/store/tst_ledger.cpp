#include "core/Text.h"
#include "store/Ledger.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using storetest::column;
using storetest::rec;

namespace {
const QString u = QStringLiteral("u");
QString encoded(const QString& text)
{
    return QString::fromLatin1(encodeField(text));
}
} // namespace

class TestLedger : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_file;

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init() { m_file = storetest::freshLedger(m_dir.path()); }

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
        const QString hashOfA = "SELECT pwd FROM users WHERE name = '" + encoded(QStringLiteral("a")) + "'";
        const QStringList before = column(m_file, hashOfA.toUtf8().constData());
        QCOMPARE(before.size(), 1);

        QVERIFY(!db.logIn(QStringLiteral("a"), QStringLiteral("2")));
        QCOMPARE(db.userNames(), (QStringList{"b", "a"}));
        QCOMPARE(column(m_file, hashOfA.toUtf8().constData()), before);

        QVERIFY(db.logIn(QStringLiteral("a"), QStringLiteral("1")));
        QCOMPARE(db.userNames(), (QStringList{"a", "b"}));
        QCOMPARE(column(m_file, hashOfA.toUtf8().constData()), before);
        QVERIFY(db.checkPassword(QStringLiteral("a"), QStringLiteral("1")));
        QVERIFY(!db.logIn(QStringLiteral("nobody"), QStringLiteral("1")));
    }

    void names_compareExactly_passwordsHashed()
    {
        Ledger db(m_file);
        db.addUser(QStringLiteral("Anna"), QStringLiteral("Secret'1"));
        QVERIFY(db.userExists(QStringLiteral("Anna")));
        QVERIFY(!db.userExists(QStringLiteral("anna")));
        QVERIFY(db.checkPassword(QStringLiteral("Anna"), QStringLiteral("Secret'1")));
        QVERIFY(!db.checkPassword(QStringLiteral("Anna"), QStringLiteral("secret'1")));
        QVERIFY(!db.checkPassword(QStringLiteral("anna"), QStringLiteral("Secret'1")));
        const QStringList stored = column(m_file, "SELECT pwd FROM users");
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored[0].startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!stored[0].contains(encoded(QStringLiteral("Secret'1"))));
        QCOMPARE(column(m_file, "SELECT name FROM users"), QStringList{encoded(QStringLiteral("Anna"))});
    }

    void categories_listsIndependent()
    {
        Ledger db(m_file);
        QCOMPARE(db.categories(u, RecordType::Expense), QString());
        QCOMPARE(db.categories(u, RecordType::Income), QString());
        db.saveCategories(u, RecordType::Expense, QStringLiteral("饭\r\n车"));
        db.saveCategories(u, RecordType::Income, QStringLiteral("工资"));
        db.saveCategories(u, RecordType::Expense, QStringLiteral("房租\r\n饭\r\n车"));
        QCOMPARE(db.categories(u, RecordType::Expense), QStringLiteral("房租\r\n饭\r\n车"));
        QCOMPARE(db.categories(u, RecordType::Income), QStringLiteral("工资"));
        QCOMPARE(db.categories(QStringLiteral("v"), RecordType::Expense), QString());
        QCOMPARE(column(m_file, "SELECT count(*) FROM cates"), QStringList{QStringLiteral("1")});
        // The stored columns are the ones every ledger file has.
        QCOMPARE(column(m_file, "SELECT \"out\" FROM cates"),
                 QStringList{encoded(QStringLiteral("房租\r\n饭\r\n车"))});
    }

    void insertRecords_storesInOrderWithEncodedTexts()
    {
        Ledger db(m_file);
        db.insertRecords(u, {rec("2009-08-17", RecordType::Expense, QStringLiteral("O'Brien 饭"), "12.50",
                                 QStringLiteral("note")),
                             rec("2009-08-16", RecordType::Income, QStringLiteral("工资"), "3")});
        QCOMPARE(
            column(m_file, "SELECT date || '|' || type || '|' || CAST(round(amount * 100) AS integer) FROM "
                           "data ORDER BY id"),
            (QStringList{QStringLiteral("2009-08-17|支出|1250"), QStringLiteral("2009-08-16|收入|300")}));
        if (!storetest::onServer())
            QCOMPARE(column(m_file, "SELECT typeof(amount) FROM data").first(), QStringLiteral("real"));
        QCOMPARE(column(m_file, "SELECT cate FROM data ORDER BY id").first(),
                 encoded(QStringLiteral("O'Brien 饭")));
        QCOMPARE(column(m_file, "SELECT notes FROM data ORDER BY id").last(), QString());
        db.insertRecords(u, {});
        QCOMPARE(column(m_file, "SELECT count(*) FROM data"), QStringList{QStringLiteral("2")});
    }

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
        const Record good = rec("2009-02-03", RecordType::Expense, QStringLiteral("x"), "1");
        QVERIFY_THROWS_EXCEPTION(DbError, db.insertRecords(u, {good, good, bad, good}));
        QCOMPARE(column(m_file, "SELECT count(*) FROM data"), QStringList{QStringLiteral("0")});
    }

    void deleteRecord_onlyOwnRecords()
    {
        Ledger db(m_file);
        db.insertRecords(u, {rec("2009-02-03", RecordType::Expense, QStringLiteral("x"), "1")});
        const qint64 id = column(m_file, "SELECT id FROM data").first().toLongLong();
        db.deleteRecord(QStringLiteral("someone else"), id);
        QCOMPARE(column(m_file, "SELECT count(*) FROM data"), QStringList{QStringLiteral("1")});
        db.deleteRecord(u, id);
        QCOMPARE(column(m_file, "SELECT count(*) FROM data"), QStringList{QStringLiteral("0")});
    }

    void replaceRecord_keepsOldWhenNewFails_andRefusesVanished()
    {
        Ledger db(m_file);
        db.insertRecords(u, {rec("2009-02-03", RecordType::Expense, QStringLiteral("x"), "1")});
        const qint64 id = column(m_file, "SELECT id FROM data").first().toLongLong();
        Record bad = rec("2009-02-04", RecordType::Expense, QStringLiteral("y"), "2");
        bad.amount = Money();
        QVERIFY_THROWS_EXCEPTION(DbError, db.replaceRecord(u, id, bad));
        QCOMPARE(column(m_file, "SELECT date FROM data"), QStringList{QStringLiteral("2009-02-03")});
        db.replaceRecord(u, id, rec("2009-02-04", RecordType::Income, QStringLiteral("y"), "2"));
        QCOMPARE(column(m_file, "SELECT date || type FROM data"),
                 QStringList{QStringLiteral("2009-02-04收入")});
        QVERIFY_THROWS_EXCEPTION(
            DbError,
            db.replaceRecord(u, id, rec("2009-02-05", RecordType::Income, QStringLiteral("z"), "3")));
        QCOMPARE(column(m_file, "SELECT count(*) FROM data"), QStringList{QStringLiteral("1")});
    }

    // The account goes with everything it booked: a new account of the same name starts empty.
    void deleteUser_takesRecordsAndLists_nothingPassesToTheNameAgain()
    {
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        db.addUser(QStringLiteral("v"), QStringLiteral("pw"));
        db.saveCategories(u, RecordType::Expense, QStringLiteral("饭"));
        db.insertRecords(u, {rec("2020-01-02", RecordType::Expense, QStringLiteral("饭"), "1")});
        db.insertRecords(QStringLiteral("v"),
                         {rec("2020-01-02", RecordType::Income, QStringLiteral("薪"), "2")});
        db.deleteUser(u);
        db.addUser(u, QStringLiteral("anything"));
        QVERIFY(db.queryPeriod(u, QDate(2000, 1, 1), QDate(2099, 1, 1)).records.isEmpty());
        QCOMPARE(db.categories(u, RecordType::Expense), QString());
        // Other accounts keep theirs.
        QCOMPARE(db.queryPeriod(QStringLiteral("v"), QDate(2000, 1, 1), QDate(2099, 1, 1)).records.size(), 1);
    }

    void ledger_isWalWhileOpenAndOneFileAtRest()
    {
        ZENDREL_FILE_ONLY();
        Ledger db(m_file);
        db.addUser(u, QStringLiteral("pw"));
        QCOMPARE(column(m_file, "PRAGMA journal_mode"), QStringList{QStringLiteral("wal")});
        QCOMPARE(fixtures::listing(m_dir.path()).filter(QStringLiteral("db.zendb")),
                 QStringList{QStringLiteral("db.zendb")});
    }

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
        QVERIFY(!QFile::exists(missing));
        const QString text = m_dir.filePath(QStringLiteral("text.zendb"));
        fixtures::writeBytes(text, QByteArray(4096, 'x'));
        try {
            Ledger(text).userNames();
            QFAIL("no error");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("text.zendb")), qPrintable(e.message()));
        }
        // Every failed open closes what it opened: no descriptor is left behind.
        const auto openFiles = [] {
            return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size();
        };
        const auto before = openFiles();
        for (int i = 0; i < 200; ++i) {
            try {
                Ledger(text).userNames();
            } catch (const DbError&) {
            }
        }
        QVERIFY2(openFiles() <= before + 2, qPrintable(QString::number(openFiles() - before)));
    }
};

QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
