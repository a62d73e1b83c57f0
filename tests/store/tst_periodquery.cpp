#include "core/Dates.h"
#include "core/Text.h"
#include "store/Ledger.h"
#include "store/PeriodQuery.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using Rows = QVector<QStringList>;

namespace {
const RecordType E = RecordType::Expense;
const RecordType I = RecordType::Income;
const QString anna = QStringLiteral("anna");

Record rec(const char* date, RecordType type, const QString& cate, const char* amount,
           const QString& note = QString())
{
    return storetest::rec(date, type, cate, amount, note);
}

QStringList row(std::initializer_list<QString> cells)
{
    return QStringList(cells);
}

// The summary as the lists show it.
Rows totalsText(const QVector<DateTotal>& totals, bool months)
{
    Rows rows;
    for (const DateTotal& t : totals)
        rows << QStringList{months ? formatYearMonth(t.date) : formatYmd(t.date), t.income.toString(),
                            t.expense.toString()};
    return rows;
}

Rows recordsText(const QVector<Record>& records)
{
    Rows rows;
    for (const Record& r : records) {
        const bool income = r.type == RecordType::Income;
        rows << QStringList{QString::number(r.id),
                            formatYmd(r.date),
                            r.category,
                            income ? r.amount.toString() : QString(),
                            income ? QString() : r.amount.toString(),
                            r.note};
    }
    return rows;
}

Rows rankingText(const QVector<CategoryTotal>& ranking)
{
    Rows rows;
    for (const CategoryTotal& t : ranking)
        rows << QStringList{typeText(t.type), t.category, QString::number(t.count), t.sum.toString(),
                            formatShare(t.shareHundredths)};
    return rows;
}

Rows detailText(const QVector<Record>& records)
{
    Rows rows;
    for (const Record& r : records)
        rows << QStringList{formatYmd(r.date), r.category, r.amount.toString(), r.note};
    return rows;
}

// Every line of the query plan of one statement.
QStringList queryPlan(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    const QByteArray explain = QByteArray("EXPLAIN QUERY PLAN ") + sql;
    sqlite3_prepare_v2(db, explain.constData(), -1, &st, nullptr);
    QStringList lines;
    while (sqlite3_step(st) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return lines;
}
} // namespace

// One small ledger for every case: anna's records (ids 1-8 in this order) and bob's beside them on
// the same days, which must never show up in anna's results.
class TestPeriodQuery : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_file;

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        m_file = fixtures::freshLedger(m_dir.path());
        Ledger db(m_file);
        db.insertRecords(anna,
                         {rec("2009-12-30", E, QStringLiteral("饭"), "10.00", QStringLiteral("午饭")),
                          rec("2009-12-31", I, QStringLiteral("工资"), "1000.00"),
                          rec("2009-12-31", E, QStringLiteral("饭"), "20.00", QStringLiteral("晚饭")),
                          rec("2010-01-01", E, QStringLiteral("车"), "5.50", QStringLiteral("地铁")),
                          rec("2009-12-31", E, QStringLiteral("饭"), "30.00"),
                          rec("2010-01-05", I, QStringLiteral("奖金"), "200.00", QStringLiteral("年终")),
                          rec("2010-01-05", E, QStringLiteral("Fan"), "1.00", QStringLiteral("A")),
                          rec("2010-02-10", E, QStringLiteral("fan"), "2.00", QStringLiteral("b"))});
        db.insertRecords(QStringLiteral("bob"),
                         {rec("2009-12-31", E, QStringLiteral("饭"), "999.00", QStringLiteral("bob")),
                          rec("2010-01-05", I, QStringLiteral("工资"), "5000.00"),
                          rec("2011-06-01", E, QStringLiteral("饭"), "7.00")});
    }

    void queryPeriod_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expenseTotal");
        QTest::addColumn<QString>("incomeTotal");
        QTest::addColumn<Rows>("days");
        QTest::addColumn<Rows>("months");
        QTest::addColumn<Rows>("records");
        QTest::addColumn<Rows>("expenseRanking");
        QTest::addColumn<Rows>("incomeRanking");

        // bob has a record in this range; anna has none.
        QTest::newRow("empty range") << "2011-01-01"
                                     << "2011-12-31"
                                     << "0.00"
                                     << "0.00" << Rows() << Rows() << Rows() << Rows() << Rows();

        QTest::newRow("one type only")
            << "2009-12-30"
            << "2009-12-30"
            << "10.00"
            << "0.00" << Rows{row({"2009-12-30", "0.00", "10.00"})} << Rows{row({"2009-12", "0.00", "10.00"})}
            << Rows{row({"1", "2009-12-30", "饭", "", "10.00", "午饭"})}
            << Rows{row({"支出", "饭", "1", "10.00", "100.00%"})} << Rows();

        // Income before expense (type text descending); the two expenses in the order they were stored.
        QTest::newRow("expense and income on one day")
            << "2009-12-31"
            << "2009-12-31"
            << "50.00"
            << "1000.00" << Rows{row({"2009-12-31", "1000.00", "50.00"})}
            << Rows{row({"2009-12", "1000.00", "50.00"})}
            << Rows{row({"2", "2009-12-31", "工资", "1000.00", "", ""}),
                    row({"3", "2009-12-31", "饭", "", "20.00", "晚饭"}),
                    row({"5", "2009-12-31", "饭", "", "30.00", ""})}
            << Rows{row({"支出", "饭", "2", "50.00", "100.00%"})}
            << Rows{row({"收入", "工资", "1", "1000.00", "100.00%"})};

        QTest::newRow("year boundary, a category booked three times")
            << "2009-12-01"
            << "2010-01-31"
            << "66.50"
            << "1200.00"
            << Rows{row({"2009-12-30", "0.00", "10.00"}), row({"2009-12-31", "1000.00", "50.00"}),
                    row({"2010-01-01", "0.00", "5.50"}), row({"2010-01-05", "200.00", "1.00"})}
            << Rows{row({"2009-12", "1000.00", "60.00"}), row({"2010-01", "200.00", "6.50"})}
            << Rows{row({"1", "2009-12-30", "饭", "", "10.00", "午饭"}),
                    row({"2", "2009-12-31", "工资", "1000.00", "", ""}),
                    row({"3", "2009-12-31", "饭", "", "20.00", "晚饭"}),
                    row({"5", "2009-12-31", "饭", "", "30.00", ""}),
                    row({"4", "2010-01-01", "车", "", "5.50", "地铁"}),
                    row({"6", "2010-01-05", "奖金", "200.00", "", "年终"}),
                    row({"7", "2010-01-05", "Fan", "", "1.00", "A"})}
            << Rows{row({"支出", "饭", "3", "60.00", "90.23%"}), row({"支出", "车", "1", "5.50", "8.27%"}),
                    row({"支出", "Fan", "1", "1.00", "1.50%"})}
            << Rows{row({"收入", "工资", "1", "1000.00", "83.33%"}),
                    row({"收入", "奖金", "1", "200.00", "16.67%"})};

        // Both ends are included; categories differing only in letter case are ranked apart.
        QTest::newRow("ends included, letter case kept")
            << "2010-01-05"
            << "2010-02-10"
            << "3.00"
            << "200.00" << Rows{row({"2010-01-05", "200.00", "1.00"}), row({"2010-02-10", "0.00", "2.00"})}
            << Rows{row({"2010-01", "200.00", "1.00"}), row({"2010-02", "0.00", "2.00"})}
            << Rows{row({"6", "2010-01-05", "奖金", "200.00", "", "年终"}),
                    row({"7", "2010-01-05", "Fan", "", "1.00", "A"}),
                    row({"8", "2010-02-10", "fan", "", "2.00", "b"})}
            << Rows{row({"支出", "fan", "1", "2.00", "66.67%"}), row({"支出", "Fan", "1", "1.00", "33.33%"})}
            << Rows{row({"收入", "奖金", "1", "200.00", "100.00%"})};
    }

    void queryPeriod()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const PeriodSummary r = Ledger(m_file).queryPeriod(anna, parseYmd(from), parseYmd(to));
        QCOMPARE(r.from, parseYmd(from));
        QCOMPARE(r.to, parseYmd(to));
        QTEST(r.expense.toString(), "expenseTotal");
        QTEST(r.income.toString(), "incomeTotal");
        QTEST(totalsText(r.days, false), "days");
        QTEST(totalsText(r.months, true), "months");
        QTEST(recordsText(r.records), "records");
        QTEST(rankingText(r.expenseRanking), "expenseRanking");
        QTEST(rankingText(r.incomeRanking), "incomeRanking");
    }

    void categoryRecords_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<RecordType>("type");
        QTest::addColumn<QString>("category");
        QTest::addColumn<Rows>("records");

        QTest::newRow("oldest first, same day by id, other user left out")
            << "2009-01-01"
            << "2010-12-31" << E << "饭"
            << Rows{row({"2009-12-30", "饭", "10.00", "午饭"}), row({"2009-12-31", "饭", "20.00", "晚饭"}),
                    row({"2009-12-31", "饭", "30.00", ""})};
        QTest::newRow("range ends") << "2009-12-31"
                                    << "2009-12-31" << E << "饭"
                                    << Rows{row({"2009-12-31", "饭", "20.00", "晚饭"}),
                                            row({"2009-12-31", "饭", "30.00", ""})};
        QTest::newRow("exact letter case: fan")
            << "2009-01-01"
            << "2010-12-31" << E << "fan" << Rows{row({"2010-02-10", "fan", "2.00", "b"})};
        QTest::newRow("exact letter case: Fan")
            << "2009-01-01"
            << "2010-12-31" << E << "Fan" << Rows{row({"2010-01-05", "Fan", "1.00", "A"})};
        QTest::newRow("no part match") << "2009-01-01"
                                       << "2010-12-31" << E << "饭 " << Rows();
        QTest::newRow("other type") << "2009-01-01"
                                    << "2010-12-31" << I << "饭" << Rows();
    }

    void categoryRecords()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(RecordType, type);
        QFETCH(QString, category);
        QTEST(detailText(Ledger(m_file).categoryRecords(anna, parseYmd(from), parseYmd(to), type, category)),
              "records");
    }

    // Sums of the largest amounts stay exact to the cent.
    void sums_exactToTheCent()
    {
        const QString file = fixtures::freshLedger(m_dir.path(), QStringLiteral("big.zendb"));
        QVector<Record> records;
        for (const char* a : {"9999999999.99", "9999999999.99", "8765432109.87", "0.01"})
            records << rec("2020-05-01", E, QStringLiteral("房"), a);
        Ledger db(file);
        db.insertRecords(anna, records);
        const PeriodSummary r = db.queryPeriod(anna, QDate(2020, 1, 1), QDate(2020, 12, 31));
        const QString total = QStringLiteral("28765432109.86");
        QCOMPARE(r.expense.toString(), total);
        QCOMPARE(totalsText(r.days, false), (Rows{row({"2020-05-01", "0.00", total})}));
        QCOMPARE(totalsText(r.months, true), (Rows{row({"2020-05", "0.00", total})}));
        QCOMPARE(rankingText(r.expenseRanking), (Rows{row({"支出", "房", "4", total, "100.00%"})}));
        QCOMPARE(r.records.value(2).amount.toString(), QStringLiteral("8765432109.87"));
    }

    // A ledger written by other means may hold any type text and any amount: no crash, no overflow.
    void foreignRows_readSafely()
    {
        const QString file = fixtures::freshLedger(m_dir.path(), QStringLiteral("foreign.zendb"));
        Ledger db(file);
        db.insertRecords(anna, {rec("2020-05-01", E, QStringLiteral("饭"), "1")});
        sqlite3* raw = nullptr;
        sqlite3_open(file.toUtf8().constData(), &raw);
        const QByteArray user = encodeField(anna);
        const QByteArray sql = "INSERT INTO data (user, date, type, cate, amount, notes) VALUES ('" + user +
                               "', '2020-05-01', 'other', '', 5, ''), ('" + user +
                               "', '2020-05-02', ' 收入 ', '', 2, ''), ('" + user +
                               "', '2020-05-03', '支出', '', 1e308, '')";
        QCOMPARE(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        const PeriodSummary r = db.queryPeriod(anna, QDate(2020, 1, 1), QDate(2020, 12, 31));
        QCOMPARE(r.records.size(), 3); // the row of another type is neither income nor expense
        QCOMPARE(r.records.at(1).type, RecordType::Income);
        QCOMPARE(r.records.at(2).amount, Money::fromCents(Money::kMaxCents));
        QVERIFY(r.expense.cents() > 0);
    }

    // Every statement finds the user's range through the index instead of reading the whole table.
    void statements_useTheUserDateIndex_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("totals") << QByteArray(periodsql::kTotals);
        QTest::newRow("days") << QByteArray(periodsql::kDays);
        QTest::newRow("months") << QByteArray(periodsql::kMonths);
        QTest::newRow("records") << QByteArray(periodsql::kRecords);
        QTest::newRow("ranking") << QByteArray(periodsql::kRanking);
        QTest::newRow("category records") << QByteArray(periodsql::kCategoryRecords);
    }

    void statements_useTheUserDateIndex()
    {
        QFETCH(QByteArray, sql);
        const QStringList plan = queryPlan(m_file, sql.constData());
        QVERIFY2(plan.join(QLatin1Char('\n')).contains(QStringLiteral("USING INDEX data_user_date")),
                 qPrintable(plan.join(QLatin1Char('\n'))));
        for (const QString& line : plan)
            QVERIFY2(!line.startsWith(QStringLiteral("SCAN data")), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestPeriodQuery)
#include "tst_periodquery.moc"
