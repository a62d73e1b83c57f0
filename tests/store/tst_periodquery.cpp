#include "core/Dates.h"
#include "core/Text.h"
#include "store/Ledger.h"
#include "store/LedgerTables.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QRandomGenerator>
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

Rows recordsText(const RecordTable& records)
{
    Rows rows;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const bool income = records.type(i) == RecordType::Income;
        const QString amount = records.amount(i).toString();
        rows << QStringList{QString::number(records.id(i)), formatYmd(records.date(i)),  records.category(i),
                            income ? amount : QString(),    income ? QString() : amount, records.note(i)};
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

// The statements the period search ran when SQLite grouped, summed and sorted, kept as the measure
// the one pass must meet.
namespace reference {

#define RANGE " FROM data WHERE user = ?1 AND date >= ?2 AND date <= ?3"
#define CENTS_OF(param) "total(CASE WHEN type = " param " THEN round(amount * 100) END)"
const char* const kTotals = "SELECT " CENTS_OF("?4") ", " CENTS_OF("?5") RANGE;
const char* const kDays =
    "SELECT date, " CENTS_OF("?5") ", " CENTS_OF("?4") RANGE " GROUP BY date ORDER BY date";
const char* const kMonths = "SELECT substr(date, 1, 7) AS month, total(insum), total(outsum) FROM"
                            " (SELECT date, " CENTS_OF("?5") " AS insum, " CENTS_OF(
                                "?4") " AS outsum" RANGE " GROUP BY date) GROUP BY month ORDER BY month";
const char* const kRecords =
    "SELECT id, date, type, cate, round(amount * 100), notes" RANGE " ORDER BY date ASC, type DESC, id ASC";
const char* const kRanking = "SELECT cate, count(*), total(round(amount * 100)) AS cents" RANGE
                             " AND type = ?4 GROUP BY cate ORDER BY cents DESC, count(*) DESC, min(id)";
#undef CENTS_OF
#undef RANGE

struct Summary {
    QString expense, income;
    Rows days, months, records, expenseRanking, incomeRanking;
};

QString centsText(sqlite3_stmt* st, int column)
{
    return Money::fromCents(qint64(sqlite3_column_double(st, column))).toString();
}

QByteArray columnBytes(sqlite3_stmt* st, int column)
{
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                      sqlite3_column_bytes(st, column));
}

template <typename Row> void each(sqlite3* db, const char* sql, const QVector<QByteArray>& params, Row row)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    for (int i = 0; i < params.size(); ++i)
        sqlite3_bind_text(st, i + 1, params[i].constData(), int(params[i].size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        row(st);
    sqlite3_finalize(st);
}

Summary summary(const QString& file, const QString& user, const QString& from, const QString& to)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    const QByteArray expense = typeText(E).toUtf8();
    const QByteArray income = typeText(I).toUtf8();
    const QVector<QByteArray> range{encodeField(user), from.toUtf8(), to.toUtf8()};
    const QVector<QByteArray> typed = range + QVector<QByteArray>{expense, income};
    Summary s{QStringLiteral("0.00"), QStringLiteral("0.00"), {}, {}, {}, {}, {}};
    Money totals[2];
    each(db, kTotals, typed, [&](sqlite3_stmt* st) {
        totals[0] = Money::fromCents(qint64(sqlite3_column_double(st, 0)));
        totals[1] = Money::fromCents(qint64(sqlite3_column_double(st, 1)));
    });
    s.expense = totals[0].toString();
    s.income = totals[1].toString();
    each(db, kDays, typed, [&](sqlite3_stmt* st) {
        s.days << row({QString::fromUtf8(columnBytes(st, 0)), centsText(st, 1), centsText(st, 2)});
    });
    each(db, kMonths, typed, [&](sqlite3_stmt* st) {
        s.months << row({QString::fromUtf8(columnBytes(st, 0)), centsText(st, 1), centsText(st, 2)});
    });
    each(db, kRecords, range, [&](sqlite3_stmt* st) {
        const auto type = typeFromText(QString::fromUtf8(columnBytes(st, 2)));
        if (!type)
            return;
        const QString amount = centsText(st, 4);
        s.records << row({QString::number(sqlite3_column_int64(st, 0)), QString::fromUtf8(columnBytes(st, 1)),
                          decodeField(columnBytes(st, 3)), *type == I ? amount : QString(),
                          *type == I ? QString() : amount, decodeField(columnBytes(st, 5))});
    });
    for (const RecordType type : {E, I}) {
        const Money total = totals[type == I ? 1 : 0];
        each(db, kRanking, range + QVector<QByteArray>{typeText(type).toUtf8()}, [&](sqlite3_stmt* st) {
            const Money sum = Money::fromCents(qint64(sqlite3_column_double(st, 2)));
            (type == I ? s.incomeRanking : s.expenseRanking)
                << row({typeText(type), decodeField(columnBytes(st, 0)),
                        QString::number(sqlite3_column_int64(st, 1)), sum.toString(),
                        formatShare(shareHundredths(sum, total))});
        });
    }
    sqlite3_close(db);
    return s;
}

} // namespace reference

// A ledger to compare against the statements above: records booked in random date order, amounts
// that tie, categories in two letter cases, and type texts another program may have written. The
// same rows go into `ledger`, a fresh ledger of either back-end.
void fillMixed(const QString& ledger)
{
    QRandomGenerator rnd(20240501u);
    const QStringList categories{QStringLiteral("饭"), QStringLiteral("Fan"),  QStringLiteral("fan"),
                                 QStringLiteral("车"), QStringLiteral("工资"), QString()};
    const QStringList notes{QString(), QStringLiteral("午饭"), QStringLiteral("a,b"),
                            QStringLiteral("𠮷 家")};
    const QList<QByteArray> types{"支出", "支出", "支出",   "支出",  "支出", "支出",
                                  "收入", "收入", " 收入 ", "支出 ", "other"};
    const QList<QByteArray> amounts{"1", "2", "2.5", "10", "0.01", "99.99"};
    const QDate first(2018, 1, 1);
    QByteArray sql = "BEGIN;";
    auto insert = [&](const QByteArray& user, const QDate& date, const QByteArray& type) {
        sql += "INSERT INTO data (\"user\", date, type, cate, amount, notes) VALUES ('" + user + "', '" +
               date.toString(Qt::ISODate).toLatin1() + "', '" + type + "', '" +
               encodeField(categories[rnd.bounded(int(categories.size()))]) + "', " +
               amounts[rnd.bounded(int(amounts.size()))] + ", '" +
               encodeField(notes[rnd.bounded(int(notes.size()))]) + "');";
    };
    for (int i = 0; i < 3000; ++i) {
        const QByteArray user = encodeField(i % 7 == 0 ? QStringLiteral("bob") : anna);
        insert(user, first.addDays(rnd.bounded(4 * 365)), types[rnd.bounded(int(types.size()))]);
    }
    for (const QByteArray& type : types)
        insert(encodeField(anna), QDate(2019, 7, 4), type);
    sql += "COMMIT;";
    storetest::exec(ledger, sql.constData());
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
    QString m_mixedFile; // read by the reference statements
    QString m_mixed;     // the same ledger on the back-end under test

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        m_file = storetest::freshLedger(m_dir.path());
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
        m_mixedFile = fixtures::freshLedger(m_dir.path(), QStringLiteral("mixed.zendb"));
        fillMixed(m_mixedFile);
        m_mixed = storetest::onServer() ? storetest::freshLedger(m_dir.path(), QStringLiteral("mixed.zendb"))
                                        : m_mixedFile;
        if (m_mixed != m_mixedFile)
            fillMixed(m_mixed);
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
        const QString file = storetest::freshLedger(m_dir.path(), QStringLiteral("big.zendb"));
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
        QCOMPARE(r.records.amount(2).toString(), QStringLiteral("8765432109.87"));
    }

    // Equal sums: more records first, then the category booked first (not the one dated first);
    // categories differing in letter case stay apart; within a day income comes before expense.
    void ranking_tiesAndDayOrder()
    {
        const QString file = storetest::freshLedger(m_dir.path(), QStringLiteral("ties.zendb"));
        Ledger db(file);
        db.insertRecords(anna, {rec("2020-05-20", E, QStringLiteral("C"), "3"),      // 1
                                rec("2020-05-01", E, QStringLiteral("B"), "3"),      // 2
                                rec("2020-05-02", E, QStringLiteral("D"), "1"),      // 3
                                rec("2020-05-03", E, QStringLiteral("D"), "1"),      // 4
                                rec("2020-05-04", E, QStringLiteral("D"), "1"),      // 5
                                rec("2020-05-05", E, QStringLiteral("a"), "1"),      // 6
                                rec("2020-05-06", E, QStringLiteral("A"), "2"),      // 7
                                rec("2020-05-01", E, QStringLiteral("A"), "1"),      // 8
                                rec("2020-05-04", I, QStringLiteral("工资"), "1")}); // 9
        const PeriodSummary r = db.queryPeriod(anna, QDate(2020, 5, 1), QDate(2020, 5, 31));
        QCOMPARE(rankingText(r.expenseRanking),
                 (Rows{row({"支出", "D", "3", "3.00", "23.08%"}), row({"支出", "A", "2", "3.00", "23.08%"}),
                       row({"支出", "C", "1", "3.00", "23.08%"}), row({"支出", "B", "1", "3.00", "23.08%"}),
                       row({"支出", "a", "1", "1.00", "7.69%"})}));
        QStringList ids;
        for (qsizetype i = 0; i < r.records.size(); ++i)
            ids << QString::number(r.records.id(i));
        QCOMPARE(ids, QStringList({"2", "8", "3", "4", "9", "5", "6", "7", "1"}));
    }

    // A ledger written by other means may hold any type text and any amount. A type text with
    // blanks is listed under its type but, as an exact text only is summed, counts in no sum; a
    // row of another type is not listed but its day shows; an absurd amount is held at the largest
    // amount a record may have, in the list and in the sums alike.
    void foreignRows_readSafely()
    {
        const QString file = storetest::freshLedger(m_dir.path(), QStringLiteral("foreign.zendb"));
        Ledger db(file);
        db.insertRecords(anna, {rec("2020-05-01", E, QStringLiteral("饭"), "1")});
        const QByteArray user = encodeField(anna);
        const QByteArray foreign = "INSERT INTO data (\"user\", date, type, cate, amount, notes) VALUES ('" +
                                   user + "', '2020-05-01', 'other', '', 5, ''), ('" + user +
                                   "', '2020-05-02', ' 收入 ', '', 2, ''), ('" + user +
                                   "', '2020-05-03', '支出', '', 1e308, ''), ('" + user +
                                   "', '2020-06-01', '支出', '', -1e308, '')";
        storetest::exec(file, foreign.constData());
        const PeriodSummary r = db.queryPeriod(anna, QDate(2020, 1, 1), QDate(2020, 12, 31));
        QCOMPARE(recordsText(r.records), (Rows{row({"1", "2020-05-01", "饭", "", "1.00", ""}),
                                               row({"3", "2020-05-02", "", "2.00", "", ""}),
                                               row({"4", "2020-05-03", "", "", "9999999999.99", ""}),
                                               row({"5", "2020-06-01", "", "", "-9999999999.99", ""})}));
        QCOMPARE(totalsText(r.days, false),
                 (Rows{row({"2020-05-01", "0.00", "1.00"}), row({"2020-05-02", "0.00", "0.00"}),
                       row({"2020-05-03", "0.00", "9999999999.99"}),
                       row({"2020-06-01", "0.00", "-9999999999.99"})}));
        QCOMPARE(totalsText(r.months, true), (Rows{row({"2020-05", "0.00", "10000000000.99"}),
                                                   row({"2020-06", "0.00", "-9999999999.99"})}));
        QCOMPARE(r.expense.toString(), QStringLiteral("1.00"));
        QCOMPARE(r.income.toString(), QStringLiteral("0.00"));
        QCOMPARE(rankingText(r.expenseRanking), (Rows{row({"支出", "饭", "1", "1.00", "100.00%"}),
                                                      row({"支出", "", "2", "0.00", "0.00%"})}));
        QVERIFY(r.incomeRanking.isEmpty());
    }

    // The one pass gives what the statements that grouped, summed and sorted in SQLite gave, on a
    // ledger of many ties, odd type texts, categories in two letter cases and records booked out of
    // date order.
    void onePass_matchesGroupingStatements_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("everything") << "2018-01-01"
                                    << "2021-12-31";
        QTest::newRow("one month") << "2019-02-01"
                                   << "2019-02-28";
        QTest::newRow("one day") << "2019-07-04"
                                 << "2019-07-04";
        QTest::newRow("across a year") << "2019-11-15"
                                       << "2020-01-20";
    }

    void onePass_matchesGroupingStatements()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const PeriodSummary r = Ledger(m_mixed).queryPeriod(anna, parseYmd(from), parseYmd(to));
        const reference::Summary old = reference::summary(m_mixedFile, anna, from, to);
        QVERIFY(r.records.size() > 0);
        QCOMPARE(r.expense.toString(), old.expense);
        QCOMPARE(r.income.toString(), old.income);
        QCOMPARE(totalsText(r.days, false), old.days);
        QCOMPARE(totalsText(r.months, true), old.months);
        QCOMPARE(recordsText(r.records), old.records);
        QCOMPARE(rankingText(r.expenseRanking), old.expenseRanking);
        QCOMPARE(rankingText(r.incomeRanking), old.incomeRanking);
    }

    // The period's rows come through the index in list order, without a sorter.
    void statements_useTheUserDateIndex_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("period rows") << QByteArray(tables::kPeriodRows);
        QTest::newRow("category records") << QByteArray(tables::kCategoryRecords);
    }

    void statements_useTheUserDateIndex()
    {
        ZENDREL_FILE_ONLY();
        QFETCH(QByteArray, sql);
        const QStringList plan = queryPlan(m_file, sql.constData());
        const QString text = plan.join(QLatin1Char('\n'));
        QVERIFY2(text.contains(QStringLiteral("USING INDEX records_person_date")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("TEMP B-TREE")), qPrintable(text));
        for (const QString& line : plan)
            QVERIFY2(!line.startsWith(QStringLiteral("SCAN records")), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestPeriodQuery)
#include "tst_periodquery.moc"
