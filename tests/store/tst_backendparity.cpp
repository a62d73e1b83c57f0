// The same content in a ledger file and in a server ledger reads back the same through every read
// the pages use: ids included, since the pages edit, delete and restore records by them.
#include "core/Dates.h"
#include "store/Ledger.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString anna = QStringLiteral("anna");
const QString bob = QStringLiteral("bob");
const QDate kFrom(2011, 1, 1);
const QDate kTo(2011, 12, 31);

// Record ids start at 0; the ledger gives the stored id.
Record booked(const char* date, RecordType type, const QString& category, qint64 cents,
              const QString& note = {})
{
    return {0, parseYmd(QLatin1String(date)), type, category, Money::fromCents(cents), note};
}

QString rowOf(const Record& r)
{
    // One line per record with its id first, e.g. "7|2011-01-05|…|3.50|粥", so comparing lines
    // compares ids as well as content.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(r.id)
        .arg(formatYmd(r.date), typeText(r.type), r.category, r.amount.toString(), r.note);
}

QStringList rowsOf(const QVector<Record>& records)
{
    QStringList rows;
    for (const Record& r : records)
        rows << rowOf(r);
    return rows;
}

// Two users booking in turn, so neither's ids run from 1 without gaps; level-2 categories; a delete,
// an edit and a restore from the bin; drafts kept and one removed.
void fill(const QString& location)
{
    // Opened only for filling and closed on return, before the test opens its own Ledger on the
    // same location.
    Ledger ledger(location);
    ledger.addUser(anna, QStringLiteral("pw"));
    ledger.addUser(bob, QStringLiteral("pw"));
    const RecordType out = RecordType::Expense;
    const RecordType in = RecordType::Income;
    ledger.saveCategories(anna, out, QStringLiteral("餐饮\r\n餐饮 › 早餐\r\n餐饮 › 晚餐\r\n交通"));
    // Each month gives anna four records and then bob one. That is 12 for anna, and 13 with the 交通
    // record below.
    for (int month = 1; month <= 3; ++month) {
        // Pads the month to two digits: 1 gives "2011-01-05".
        const QByteArray day = QStringLiteral("2011-%1-05").arg(month, 2, 10, QLatin1Char('0')).toLatin1();
        ledger.insertRecords(
            anna, {booked(day, out, QStringLiteral("餐饮 › 早餐"), 350 * month, QStringLiteral("粥")),
                   booked(day, out, QStringLiteral("餐饮 › 晚餐"), 2000 + month),
                   booked(day, out, QStringLiteral("餐饮"), 99),
                   booked(day, in, QStringLiteral("工资"), 500000, QStringLiteral("单号 A%1").arg(month))});
        ledger.insertRecords(bob, {booked(day, out, QStringLiteral("餐饮"), 1234)});
    }
    ledger.insertRecords(anna, {booked("2011-03-09", out, QStringLiteral("交通"), 600)});
    const QVector<Record> shown = ledger.queryPeriod(anna, kFrom, kTo).records.toRecords();
    // Listed per day: income, breakfast, dinner, 餐饮. January's pay deleted and brought back,
    // February's dinner edited, March's deleted.
    const qint64 binned = ledger.deleteRecord(anna, shown.at(0).id);
    ledger.restoreFromBin(anna, binned);
    Record edited = shown.at(6);
    edited.amount = Money::fromCents(2500);
    edited.note = QStringLiteral("改过");
    ledger.replaceRecord(anna, edited.id, edited);
    ledger.deleteRecord(anna, shown.at(10).id);
    // Three drafts are added and the first is removed, which leaves the two that binAndDrafts
    // counts.
    const QVector<qint64> drafts =
        ledger.addDrafts(anna, {booked("2011-04-01", out, QStringLiteral("交通"), 300),
                                booked("2011-04-02", in, QStringLiteral("红包"), 8800)});
    ledger.addDraft(anna, booked("2011-04-03", out, QStringLiteral("餐饮 › 早餐"), 450));
    ledger.removeDrafts(anna, {drafts.at(0)});
}

} // namespace

// Holds one file ledger and one server ledger filled by the same steps. Each case reads both and
// compares them.
class TestBackendParity : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_file;
    QString m_server;
    std::unique_ptr<Ledger> m_fileLedger;
    std::unique_ptr<Ledger> m_serverLedger;

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        // A skip in initTestCase skips every case, so the file-only run passes without a cluster.
        if (!storetest::onServer())
            QSKIP("compares with a server ledger: run by tst_backendparity_server");
        // The file side always comes from the fixture, so the comparison runs on the server run
        // only.
        m_file = fixtures::freshLedger(m_dir.path(), QStringLiteral("parity.zendb"));
        m_server = storetest::freshLedger(m_dir.path(), QStringLiteral("parity.zendb"));
        fill(m_file);
        fill(m_server);
        // Opened after fill, so both ledgers are read in their final state.
        m_fileLedger = std::make_unique<Ledger>(m_file);
        m_serverLedger = std::make_unique<Ledger>(m_server);
    }

    void periodRecords()
    {
        const auto read = [](Ledger& l) {
            return rowsOf(l.queryPeriod(anna, kFrom, kTo).records.toRecords());
        };
        const QStringList fromFile = read(*m_fileLedger);
        // The count is checked on the file side, so two equally wrong back-ends cannot pass by
        // agreeing.
        QCOMPARE(fromFile.size(), 12);
        QCOMPARE(read(*m_serverLedger), fromFile);
    }

    void periodTotalsAndRankings()
    {
        const PeriodSummary a = m_fileLedger->queryPeriod(anna, kFrom, kTo);
        const PeriodSummary b = m_serverLedger->queryPeriod(anna, kFrom, kTo);
        QCOMPARE(b.income, a.income);
        QCOMPARE(b.expense, a.expense);
        QVERIFY(b.days == a.days);
        QVERIFY(b.months == a.months);
        QVERIFY(b.expenseRanking == a.expenseRanking);
        QVERIFY(b.incomeRanking == a.incomeRanking);
    }

    void categoryDetails_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("withChildren");
        QTest::addColumn<int>("count");
        // Three breakfasts, one per month. 餐饮 alone is the 99-cent record of each month.
        QTest::newRow("level-2") << int(RecordType::Expense) << QStringLiteral("餐饮 › 早餐") << false << 3;
        QTest::newRow("level-1 alone") << int(RecordType::Expense) << QStringLiteral("餐饮") << false << 3;
        // 8 = 3 breakfasts + 2 dinners (March's was deleted) + 3 plain 餐饮.
        QTest::newRow("level-1 with its children")
            << int(RecordType::Expense) << QStringLiteral("餐饮") << true << 8;
        // Three pays, counting January's, which was deleted and brought back.
        QTest::newRow("income") << int(RecordType::Income) << QStringLiteral("工资") << false << 3;
    }

    void categoryDetails()
    {
        QFETCH(int, type);
        QFETCH(QString, category);
        QFETCH(bool, withChildren);
        QFETCH(int, count);
        const auto read = [&](Ledger& l) {
            return l.categoryRecords(anna, kFrom, kTo, RecordType(type), category, withChildren);
        };
        const QVector<Record> fromFile = read(*m_fileLedger);
        QCOMPARE(fromFile.size(), count);
        // Each is the record the record list shows, under the same id.
        const QStringList listed = rowsOf(m_fileLedger->queryPeriod(anna, kFrom, kTo).records.toRecords());
        for (const Record& r : fromFile) {
            // A positive id is needed, as the pages act on records by id.
            QVERIFY2(r.id > 0, qPrintable(rowOf(r)));
            QVERIFY2(listed.contains(rowOf(r)), qPrintable(rowOf(r)));
        }
        QCOMPARE(rowsOf(read(*m_serverLedger)), rowsOf(fromFile));
    }

    void foundRecords()
    {
        RecordFilter filter;
        filter.text = QStringLiteral("粥");
        const QStringList fromFile = rowsOf(m_fileLedger->findRecords(anna, filter));
        // Only the breakfasts carry the note 粥, one per month.
        QCOMPARE(fromFile.size(), 3);
        QCOMPARE(rowsOf(m_serverLedger->findRecords(anna, filter)), fromFile);
    }

    void binAndDrafts()
    {
        const auto binRows = [](Ledger& l) {
            QStringList rows;
            for (const BinEntry& e : l.bin(anna))
                rows << QStringLiteral("%1|%2|%3|%4")
                            .arg(e.id)
                            .arg(rowOf(e.record))
                            .arg(int(e.reason))
                            .arg(e.replacement);
            return rows;
        };
        const QStringList fromFile = binRows(*m_fileLedger);
        // The bin is expected to hold two entries after fill.
        QCOMPARE(fromFile.size(), 2);
        QCOMPARE(binRows(*m_serverLedger), fromFile);
        QCOMPARE(rowsOf(m_serverLedger->drafts(anna)), rowsOf(m_fileLedger->drafts(anna)));
        QCOMPARE(m_fileLedger->drafts(anna).size(), 2);
    }

    void cleanupTestCase()
    {
        // Closes both ledgers when the cases end, before the object and its temporary folder go.
        m_fileLedger.reset();
        m_serverLedger.reset();
    }
};

QTEST_MAIN(TestBackendParity)
#include "tst_backendparity.moc"
