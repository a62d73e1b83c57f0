/*
 * Tests the ledger's period summary and its per-category record list. Most cases use one small
 * ledger whose record ids are known. Other cases use separate ledgers for large sums, ranking
 * ties, rows written straight into the tables and query plans. The helpers turn each result into
 * rows of strings, so QTEST can compare whole tables against the data rows. One randomized ledger
 * is also read by the `reference` statements through raw sqlite3, and the one-pass query on the
 * back-end under test must give the same strings.
 */
#include "core/Dates.h"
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
// Short aliases keep the data rows and record lists readable.
const RecordType E = RecordType::Expense;
const RecordType I = RecordType::Income;
const QString anna = QStringLiteral("anna");

// Forwards to the shared test helper, with an empty note unless one is given.
Record rec(const char* date, RecordType type, const QString& cate, const char* amount,
           const QString& note = QString())
{
    return storetest::rec(date, type, cate, amount, note);
}

// Lets each row of an expected table be written as row({...}) inside Rows{...}.
QStringList row(std::initializer_list<QString> cells)
{
    return QStringList(cells);
}

// The summary as the lists show it.
Rows totalsText(const QVector<DateTotal>& totals, bool months)
{
    // Each row is date, income, expense, with income first, matching the column order of the
    // reference day and month statements. Month rows format the date as year-month, day rows as
    // the full date.
    Rows rows;
    for (const DateTotal& t : totals)
        rows << QStringList{months ? formatYearMonth(t.date) : formatYmd(t.date), t.income.toString(),
                            t.expense.toString()};
    return rows;
}

// Six cells per record: id, date, category path, the amount in the income column or the expense
// column with the other left empty, and the note. Any type other than Income lands in the expense
// column.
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

// One row per category: type text, category, record count, sum and share. The share is formatted
// from hundredths of a percent.
Rows rankingText(const QVector<CategoryTotal>& ranking)
{
    Rows rows;
    for (const CategoryTotal& t : ranking)
        rows << QStringList{typeText(t.type), t.category, QString::number(t.count), t.sum.toString(),
                            formatShare(t.shareHundredths)};
    return rows;
}

// The per-category list carries no id or type, only date, category, amount and note.
Rows detailText(const QVector<Record>& records)
{
    Rows rows;
    for (const Record& r : records)
        rows << QStringList{formatYmd(r.date), r.category, r.amount.toString(), r.note};
    return rows;
}

// The period search as statements that let SQLite group, sum and sort, kept as the measure the one
// pass must meet.
namespace reference {

// Joins category_paths so the category cell is the full path. Restricts to the person named by ?1
// and to dates from ?2 to ?3, both ends included. The dates are compared as ISO text.
#define RANGE                                                                                                \
    " FROM records r JOIN category_paths c ON c.id = r.category"                                             \
    " WHERE r.person = (SELECT id FROM people WHERE name = ?1) AND r.date >= ?2 AND r.date <= ?3"
// total() gives 0.0 rather than NULL when no row matches, so an empty range still yields a zero
// sum. The amounts are whole cents.
#define CENTS_OF(param) "total(CASE WHEN r.type = " param " THEN r.amount END)"
// ?4 is bound to the expense text and ?5 to the income text, so this returns expense then income.
const char* const kTotals = "SELECT " CENTS_OF("?4") ", " CENTS_OF("?5") RANGE;
const char* const kDays =
    "SELECT r.date, " CENTS_OF("?5") ", " CENTS_OF("?4") RANGE " GROUP BY r.date ORDER BY r.date";
// Sums each day first, then adds those day sums into the month given by the first seven characters
// of the date, 'YYYY-MM'.
const char* const kMonths = "SELECT substr(date, 1, 7) AS month, total(insum), total(outsum) FROM"
                            " (SELECT r.date AS date, " CENTS_OF("?5") " AS insum, " CENTS_OF(
                                "?4") " AS outsum" RANGE " GROUP BY r.date) GROUP BY month ORDER BY month";
// Orders by date, then type text descending, which puts income before expense on a day, then by
// id.
const char* const kRecords = "SELECT r.id, r.date, r.type, c.path, r.amount, r.note" RANGE
                             " ORDER BY r.date ASC, r.type DESC, r.id ASC";
// Groups by category id, so names that differ only in letter case rank apart. Ties on the sum go
// to the larger count, then to the category whose first record has the lowest id.
const char* const kRanking =
    "SELECT c.path, count(*), total(r.amount) AS cents" RANGE
    " AND r.type = ?4 GROUP BY r.category ORDER BY cents DESC, count(*) DESC, min(r.id)";
#undef CENTS_OF
#undef RANGE

// The reference result, already in the string shapes the helpers above produce.
struct Summary {
    QString expense, income;
    Rows days, months, records, expenseRanking, incomeRanking;
};

// total() returns a double, so the cents are cast back to an integer before formatting. This stays
// exact while the sum is below 2^53 cents.
QString centsText(sqlite3_stmt* st, int column)
{
    return Money::fromCents(qint64(sqlite3_column_double(st, column))).toString();
}

// Copies the text with its byte length. The text is fetched before the byte count, which keeps the
// count matching the returned text.
QByteArray columnBytes(sqlite3_stmt* st, int column)
{
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                      sqlite3_column_bytes(st, column));
}

// Binds each parameter as text to ?1, ?2, … in order, and hands every result row to `row` before
// finalizing. SQLITE_TRANSIENT makes SQLite copy the bound bytes.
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
    // Type texts are bound as parameters, so the statements compare against exactly the strings
    // the program uses.
    const QByteArray expense = typeText(E).toUtf8();
    const QByteArray income = typeText(I).toUtf8();
    const QVector<QByteArray> range{user.toUtf8(), from.toUtf8(), to.toUtf8()};
    // `range` fills ?1 to ?3. `typed` adds ?4 for expense and ?5 for income.
    const QVector<QByteArray> typed = range + QVector<QByteArray>{expense, income};
    Summary s{QStringLiteral("0.00"), QStringLiteral("0.00"), {}, {}, {}, {}, {}};
    // Index 0 is expense and 1 is income, following the column order of kTotals. The rankings
    // below reuse them as the denominator of each share.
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
    // The records statement has no type parameters, so it is given only the three range values.
    each(db, kRecords, range, [&](sqlite3_stmt* st) {
        const auto type = typeFromText(QString::fromUtf8(columnBytes(st, 2)));
        // A record whose type text is neither kind is left out.
        if (!type)
            return;
        const QString amount = centsText(st, 4);
        s.records << row({QString::number(sqlite3_column_int64(st, 0)), QString::fromUtf8(columnBytes(st, 1)),
                          QString::fromUtf8(columnBytes(st, 3)), *type == I ? amount : QString(),
                          *type == I ? QString() : amount, QString::fromUtf8(columnBytes(st, 5))});
    });
    // Each type is ranked on its own, and each share is taken of that type's total. For example,
    // 60.00 of 66.50 in expenses shows as 90.23%.
    for (const RecordType type : {E, I}) {
        const Money total = totals[type == I ? 1 : 0];
        each(db, kRanking, range + QVector<QByteArray>{typeText(type).toUtf8()}, [&](sqlite3_stmt* st) {
            const Money sum = Money::fromCents(qint64(sqlite3_column_double(st, 2)));
            (type == I ? s.incomeRanking : s.expenseRanking)
                << row({typeText(type), QString::fromUtf8(columnBytes(st, 0)),
                        QString::number(sqlite3_column_int64(st, 1)), sum.toString(),
                        formatShare(shareHundredths(sum, total))});
        });
    }
    sqlite3_close(db);
    return s;
}

} // namespace reference

// A ledger to compare against the statements above, written row by row as another program may
// write it: records of two people interleaved, booked in random date order, amounts that tie,
// categories in two letter cases and an empty one. The same rows go into `ledger`, a fresh ledger
// of either back-end.
void fillMixed(const QString& ledger)
{
    // The fixed seed makes the rows the same on every run. Both ledgers in initTestCase therefore
    // get identical content.
    QRandomGenerator rnd(20240501u);
    // Includes two names that differ only in letter case, and an empty name.
    const QList<QByteArray> categories{"饭", "Fan", "fan", "车", "工资", ""};
    const QList<QByteArray> notes{"", "午饭", "a,b", "𠮷 家"};
    // The repeated entries make expenses twice as likely as incomes.
    const QList<QByteArray> types{"支出", "支出", "支出", "支出", "支出", "支出", "收入", "收入", "收入"};
    // Amounts are in cents, and the short list makes equal amounts and equal sums common.
    const QList<QByteArray> amounts{"100", "200", "250", "1000", "1", "9999"};
    const QDate first(2018, 1, 1);
    // The whole script runs as one transaction of SQL text, the way a foreign program might write
    // it.
    QByteArray sql =
        "BEGIN;"
        "INSERT INTO people (name, password_hash, position) VALUES ('anna', 'x', 1), ('bob', 'x', 2);";
    // Every person gets every category name under both types, with the list index as its position.
    // The record inserts below then always find a category by name.
    for (const char* person : {"anna", "bob"}) {
        for (const char* type : {"支出", "收入"}) {
            for (int i = 0; i < categories.size(); ++i)
                sql += QByteArray("INSERT INTO categories (person, type, name, position) SELECT id, '") +
                       type + "', '" + categories[i] + "', " + QByteArray::number(i) +
                       " FROM people WHERE name = '" + person + "';";
        }
    }
    // Each record's person and category are looked up by name through subqueries. The category is
    // drawn at random from the names of that person and type.
    auto insert = [&](const QByteArray& person, const QDate& date, const QByteArray& type) {
        const QByteArray of = "(SELECT id FROM people WHERE name = '" + person + "')";
        sql += "INSERT INTO records (person, date, type, category, amount, note) VALUES (" + of + ", '" +
               date.toString(Qt::ISODate).toLatin1() + "', '" + type +
               "', (SELECT id FROM categories WHERE person = " + of + " AND type = '" + type +
               "' AND name = '" + categories[rnd.bounded(int(categories.size()))] + "'), " +
               amounts[rnd.bounded(int(amounts.size()))] + ", '" + notes[rnd.bounded(int(notes.size()))] +
               "');";
    };
    // 3000 records, every seventh one bob's. Day offsets 0 to 1459 from 2018-01-01 reach
    // 2021-12-30, so the "everything" range covers them all.
    for (int i = 0; i < 3000; ++i)
        insert(i % 7 == 0 ? "bob" : "anna", first.addDays(rnd.bounded(4 * 365)),
               types[rnd.bounded(int(types.size()))]);
    // Nine more records for anna on 2019-07-04, one per entry in `types`, which gives six expenses
    // and three incomes on the "one day" case.
    for (const QByteArray& type : types)
        insert("anna", QDate(2019, 7, 4), type);
    sql += "COMMIT;";
    storetest::exec(ledger, sql.constData());
}

// A record by a statement of another program: INSERT INTO records ... SELECT <values> FROM the row
// of anna's category 饭.
const QByteArray kRecordInto = "INSERT INTO records (person, date, type, category, amount, note) SELECT ";
// The person, type and id in the SELECT list are columns of this category row. A record written
// this way takes the category's own person and type unless the statement puts other values in
// their place.
const QByteArray kOfAnnasFan =
    " FROM categories WHERE name = '饭' AND person = (SELECT id FROM people WHERE name = 'anna')";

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
    // The small ledger shared by queryPeriod, categoryRecords and the index check.
    QString m_file;
    QString m_mixedFile; // read by the reference statements
    QString m_mixed;     // the same ledger on the back-end under test

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        m_file = storetest::freshLedger(m_dir.path());
        Ledger db(m_file);
        db.addUser(anna, QStringLiteral("pw"));
        db.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        // Record 5 is dated 2009-12-31 but inserted after 2010-01-01, so sorting by date differs
        // from insert order.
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
        // Always a plain file, so the reference statements can open it directly with sqlite3.
        m_mixedFile = fixtures::freshLedger(m_dir.path(), QStringLiteral("mixed.zendb"));
        fillMixed(m_mixedFile);
        // On the server back-end a second ledger is made. fillMixed runs again only when the
        // ledger under test is not the same file, and the fixed seed gives it the same rows.
        m_mixed = storetest::onServer() ? storetest::freshLedger(m_dir.path(), QStringLiteral("mixed.zendb"))
                                        : m_mixedFile;
        if (m_mixed != m_mixedFile)
            fillMixed(m_mixed);
    }

    // Each row lists the expected totals and tables for anna over one inclusive date range.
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

        // Only one expense in range: the income total is 0.00, the income ranking is empty, and
        // the single category holds 100.00%.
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

        // Expenses are 10 + 20 + 30 + 5.50 + 1 = 66.50 and incomes 1000 + 200 = 1200. 饭's 60.00 of
        // 66.50 gives 90.23%, and 车's 5.50 gives 8.27%. Record 4 follows record 5 because the date
        // sorts first.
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

    // Opens the ledger anew for each row, and checks that the range is echoed back unchanged.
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

    // Category lookups must match type and name exactly and stay within the inclusive range.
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
        // A trailing space makes the name differ, so nothing matches.
        QTest::newRow("no part match") << "2009-01-01"
                                       << "2010-12-31" << E << "饭 " << Rows();
        // anna's 饭 exists only under expense, so asking for income finds nothing.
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
        // 9999999999.99 × 2 + 8765432109.87 + 0.01 = 28765432109.86. In cents that is far beyond
        // 32 bits, yet well below 2^53.
        const QString file = storetest::freshLedger(m_dir.path(), QStringLiteral("big.zendb"));
        QVector<Record> records;
        for (const char* a : {"9999999999.99", "9999999999.99", "8765432109.87", "0.01"})
            records << rec("2020-05-01", E, QStringLiteral("房"), a);
        Ledger db(file);
        db.addUser(anna, QStringLiteral("pw"));
        db.insertRecords(anna, records);
        const PeriodSummary r = db.queryPeriod(anna, QDate(2020, 1, 1), QDate(2020, 12, 31));
        const QString total = QStringLiteral("28765432109.86");
        QCOMPARE(r.expense.toString(), total);
        QCOMPARE(totalsText(r.days, false), (Rows{row({"2020-05-01", "0.00", total})}));
        QCOMPARE(totalsText(r.months, true), (Rows{row({"2020-05", "0.00", total})}));
        QCOMPARE(rankingText(r.expenseRanking), (Rows{row({"支出", "房", "4", total, "100.00%"})}));
        // All four records share a day and a type, so they stay in id order, and index 2 is the
        // third one inserted.
        QCOMPARE(r.records.amount(2).toString(), QStringLiteral("8765432109.87"));
    }

    // Equal sums: more records first, then the category booked first (not the one dated first);
    // categories differing in letter case stay apart; within a day income comes before expense.
    void ranking_tiesAndDayOrder()
    {
        const QString file = storetest::freshLedger(m_dir.path(), QStringLiteral("ties.zendb"));
        Ledger db(file);
        db.addUser(anna, QStringLiteral("pw"));
        // Expenses total 13. C, B, D (three records) and A (2 + 1) each sum to 3, which is 23.08%,
        // and a sums to 1, which is 7.69%.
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
        // D comes first with three records and A next with two. C ranks before B because C was
        // booked first, though B is dated earlier.
        QCOMPARE(rankingText(r.expenseRanking),
                 (Rows{row({"支出", "D", "3", "3.00", "23.08%"}), row({"支出", "A", "2", "3.00", "23.08%"}),
                       row({"支出", "C", "1", "3.00", "23.08%"}), row({"支出", "B", "1", "3.00", "23.08%"}),
                       row({"支出", "a", "1", "1.00", "7.69%"})}));
        QStringList ids;
        for (qsizetype i = 0; i < r.records.size(); ++i)
            ids << QString::number(r.records.id(i));
        // Date order, with record 9 (income) before 5 (expense) on 2020-05-04, and 2 before 8 on
        // 2020-05-01 by id.
        QCOMPARE(ids, QStringList({"2", "8", "3", "4", "9", "5", "6", "7", "1"}));
    }

    // A program other than ours may write to the tables, but only rows a record may be: a type of
    // neither kind, an amount out of bounds, a day that is no date, a category of another person or
    // type, a third level of categories are refused, and the period reads as before.
    void foreignRows_refused_data()
    {
        // Each row is a statement that must fail with DbError.
        QTest::addColumn<QByteArray>("sql");
        const QByteArray into = kRecordInto;
        const QByteArray mine = kOfAnnasFan;
        QTest::newRow("type of neither kind") << into + "person, '2020-05-01', 'other', id, 5, ''" + mine;
        QTest::newRow("type with blanks") << into + "person, '2020-05-01', ' 支出 ', id, 5, ''" + mine;
        QTest::newRow("no amount") << into + "person, '2020-05-01', type, id, 0, ''" + mine;
        QTest::newRow("less than nothing") << into + "person, '2020-05-01', type, id, -100, ''" + mine;
        // 1000000000000 cents is 10000000000.00, one cent above the 9999999999.99 used in
        // sums_exactToTheCent.
        QTest::newRow("above the largest amount")
            << into + "person, '2020-05-01', type, id, 1000000000000, ''" + mine;
        // February 30 is not a date.
        QTest::newRow("no date") << into + "person, '2020-02-30', type, id, 5, ''" + mine;
        // The category 饭 is an expense category, but the record claims income.
        QTest::newRow("category of the other type")
            << into + "person, '2020-05-01', '收入', id, 5, ''" + mine;
        // bob's person id with anna's category.
        QTest::newRow("category of another person")
            << into + "(SELECT id FROM people WHERE name = 'bob'), '2020-05-01', type, id, 5, ''" + mine;
        QTest::newRow("category of no one")
            << QByteArray("INSERT INTO categories (person, type, name, position)"
                          " VALUES (999, '支出', 'x', 0)");
        // b is a child of a, set up by saveCategories in the test, so c would be a third level.
        QTest::newRow("a third level") << QByteArray(
            "INSERT INTO categories (person, type, name, parent, position) SELECT person, type, 'c',"
            " id, 0 FROM categories WHERE name = 'b'");
    }
    void foreignRows_refused()
    {
        QFETCH(QByteArray, sql);
        const QString file = storetest::freshLedger(m_dir.path(), QStringLiteral("foreign.zendb"));
        Ledger db(file);
        db.addUser(anna, QStringLiteral("pw"));
        db.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        db.insertRecords(anna, {rec("2020-05-01", E, QStringLiteral("饭"), "1")});
        // The category text holds one path per CRLF-separated line, and "a › b" makes b a child of
        // a, as the check against category_paths below confirms.
        db.saveCategories(anna, E, QStringLiteral("饭\r\na\r\na › b"));
        // A row that fits is taken, written the same way.
        storetest::exec(
            file, (kRecordInto + "person, '2020-05-02', type, id, 250, 'theirs'" + kOfAnnasFan).constData());
        const auto read = [&] {
            const PeriodSummary r = db.queryPeriod(anna, QDate(2020, 1, 1), QDate(2020, 12, 31));
            return QVector<Rows>{recordsText(r.records), totalsText(r.days, false),
                                 rankingText(r.expenseRanking)};
        };
        const QVector<Rows> before = read();
        // The ledger's own record plus the accepted foreign one.
        QCOMPARE(before[0].size(), 2);
        const QStringList categoriesBefore =
            storetest::column(file, "SELECT path FROM category_paths ORDER BY id");
        QCOMPARE(categoriesBefore, (QStringList{"饭", "a", "a › b"}));
        // The statement must throw. The period and the category paths must then read exactly as
        // before.
        QVERIFY_THROWS_EXCEPTION(DbError, storetest::exec(file, sql.constData()));
        QCOMPARE(read(), before);
        QCOMPARE(storetest::column(file, "SELECT path FROM category_paths ORDER BY id"), categoriesBefore);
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

    // The back-end under test reads m_mixed, while the reference reads the identical m_mixedFile
    // directly.
    void onePass_matchesGroupingStatements()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const PeriodSummary r = Ledger(m_mixed).queryPeriod(anna, parseYmd(from), parseYmd(to));
        const reference::Summary old = reference::summary(m_mixedFile, anna, from, to);
        // Guards against both sides being empty and comparing equal for no reason.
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
        // The plan must use the person-and-date index.
        QVERIFY2(text.contains(QStringLiteral("USING INDEX records_person_date")), qPrintable(text));
        // A TEMP B-TREE line would mean SQLite sorts or groups in a separate step.
        QVERIFY2(!text.contains(QStringLiteral("TEMP B-TREE")), qPrintable(text));
        // A line starting with "SCAN records" would mean the whole records table is read instead
        // of searched through the index.
        for (const QString& line : plan)
            QVERIFY2(!line.startsWith(QStringLiteral("SCAN records")), qPrintable(line));
    }
};

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(TestPeriodQuery)
#include "tst_periodquery.moc"
