// Budget lines and their months, on a ledger file and on a server ledger alike.
#include "budget/BudgetMonth.h"
#include "core/Dates.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/LedgerCopy.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every person these tests add is given this password.
const QString pw = QStringLiteral("pw");

// Turns a "yyyy-MM" text into the first day of that month, the form budget rows and budgetMonth
// use to name a month; "2027-01" becomes parseYmd("2027-01-01").
QDate month(const QString& text)
{
    return parseYmd(text + QStringLiteral("-01"));
}

// "2027-01-03|支出|餐饮 › 午餐|30", "|outside" for a record marked 不计入预算.
Record record(const QString& fields)
{
    // Fields 0 to 3 must be present, since at() is used on them; only the fifth field is optional.
    const QStringList f = fields.split(QLatin1Char('|'));
    Record r;
    r.date = parseYmd(f.at(0));
    r.type = *typeFromText(f.at(1));
    r.category = f.at(2);
    r.amount = *Money::parse(f.at(3));
    // value(4) gives an empty string when there is no fifth field, so a record counts in budgets
    // unless that field is exactly "outside".
    r.outsideBudget = f.value(4) == QLatin1String("outside");
    return r;
}

// The flags of the records as a period, a search and a category's details read them, by id.
QStringList flagsRead(Ledger& db, const QString& user)
{
    // A span from 2000 to 2100 takes in every date these tests book, so each of the three lists
    // returns all of a person's records.
    const QDate from(2000, 1, 1), to(2100, 1, 1);
    QStringList out;
    // Each list adds lines such as "period 7 1" (source, record id, flag as 1 or 0), in the order
    // its call returns them; the tests compare the whole list, so the order is period, then
    // search, then details.
    const RecordTable period = db.queryPeriod(user, from, to).records;
    for (qsizetype i = 0; i < period.size(); ++i)
        out << QStringLiteral("period %1 %2").arg(period.id(i)).arg(period.record(i).outsideBudget);
    for (const Record& r : db.findRecords(user, RecordFilter{}))
        out << QStringLiteral("search %1 %2").arg(r.id).arg(r.outsideBudget);
    // Only records in the expense category 餐饮 come back here; the tests book their records there,
    // so this list holds them all.
    for (const Record& r : db.categoryRecords(user, from, to, RecordType::Expense, QStringLiteral("餐饮"), true))
        out << QStringLiteral("details %1 %2").arg(r.id).arg(r.outsideBudget);
    return out;
}

// Searches only the person's expense categories, matching the full path such as "餐饮 › 午餐", and
// returns -1 when no path matches.
qint64 categoryId(Ledger& db, const QString& user, const QString& path)
{
    for (const CategoryEntry& e : db.categoryEntries(user, RecordType::Expense, true))
        if (e.path() == path)
            return e.id;
    return -1;
}

// "2027-01|餐饮|1000|only|rollover": month, line (总预算 for the total), amount ("-" ends the line).
BudgetRow budgetRow(Ledger& db, const QString& user, const QString& fields)
{
    const QStringList f = fields.split(QLatin1Char('|'));
    BudgetRow row;
    row.month = month(f.at(0));
    // The total line is stored with category 0; any other name is looked up by path among the
    // expense categories.
    row.category = f.at(1) == budgets::totalName() ? 0 : categoryId(db, user, f.at(1));
    // With "-" the amount stays as a default-built BudgetRow has it; the ended-line case uses
    // this.
    if (f.at(2) != QLatin1String("-"))
        row.amount = *Money::parse(f.at(2));
    // contains() checks the whole field list, so "only" and "rollover" may follow the amount in
    // either order.
    row.onlyThisMonth = f.contains(QStringLiteral("only"));
    row.rollover = f.contains(QStringLiteral("rollover"));
    return row;
}

// One "name,budget,spent,left,state" text per line in the month's own order, so a QCOMPARE against
// a list checks order as well as figures, e.g. "餐饮,600.00,500.00,100.00,将超支".
QStringList linesText(const BudgetMonth& m)
{
    QStringList out;
    for (const BudgetLine& l : m.lines)
        out << QStringList{l.name, l.budget.toString(), l.spent.toString(), l.left.toString(),
                           budgets::stateText(l.state)}
                   .join(QLatin1Char(','));
    return out;
}

} // namespace

// Most tests share the one ledger made in initTestCase and add a new person each, so their rows
// and records never mix; the older-ledger tests work on files of their own.
class TestBudgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        // The temporary folder must exist before freshLedger writes the shared ledger into it.
        QVERIFY(m_dir.isValid());
        // Every test that opens Ledger db(m_ledger) reuses this path.
        m_ledger = storetest::freshLedger(m_dir.path());
    }

    void monthPeriods_data()
    {
        QTest::addColumn<int>("startDay");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // With start day 1 a month is the calendar month, so February 2027 runs from the 1st to
        // the 28th.
        QTest::newRow("first of the month") << 1 << "2027-02-28"
                                            << "2027-02"
                                            << "2027-02-01"
                                            << "2027-02-28";
        // A day before the start day belongs to the month that began the previous month:
        // 2027-01-14 with start 15 falls in the month that runs 2026-12-15 to 2027-01-14.
        QTest::newRow("15th, before it: last month across the year") << 15 << "2027-01-14"
                                                                     << "2026-12"
                                                                     << "2026-12-15"
                                                                     << "2027-01-14";
        // The start day itself opens its month, and the period ends the day before the next start.
        QTest::newRow("15th, on it") << 15 << "2026-12-15"
                                     << "2026-12"
                                     << "2026-12-15"
                                     << "2027-01-14";
        // With start 28, 2028-03-01 comes before March 28, so it falls in February's month, which
        // runs 2028-02-28 to 2028-03-27 across the leap day.
        QTest::newRow("28th across February of a leap year") << 28 << "2028-03-01"
                                                             << "2028-02"
                                                             << "2028-02-28"
                                                             << "2028-03-27";
    }
    void monthPeriods()
    {
        QFETCH(int, startDay);
        QFETCH(QString, day);
        QFETCH(QString, month);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // monthOf gives the first day of the month that the day falls in; periodOf then gives that
        // month's first and last day, both inclusive.
        const QDate m = budgets::monthOf(parseYmd(day), startDay);
        QCOMPARE(formatYearMonth(m), month);
        const auto period = budgets::periodOf(m, startDay);
        QCOMPARE(formatYmd(period.first), from);
        QCOMPARE(formatYmd(period.second), to);
    }

    // Each case is a person of its own: categories, records, budget rows set in order, a month asked.
    void monthLines_data()
    {
        QTest::addColumn<int>("startDay");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("budgets");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QStringList>("expected");

        // Expense 餐饮 300, its child 午餐 200 and 交通 50 add up to 550; the income of 9000 in 工资
        // counts in no line.
        const QStringList meals{"2027-01-03|支出|餐饮|300", "2027-01-09|支出|餐饮 › 午餐|200",
                                "2027-01-20|支出|交通|50", "2027-01-21|收入|工资|9000"};
        // 餐饮 spends its own 300 plus its child's 200, 500 of 600 (over 80 %, so 将超支); the total
        // takes all 550 of 1000 (55 %, 正常); 午餐 200 of 250 is exactly 80 %.
        QTest::newRow("a child counted once in its parent, the total counts all expense")
            << 1 << meals << QStringList{"2027-01|总预算|1000", "2027-01|餐饮|600", "2027-01|餐饮 › 午餐|250"}
            << "2027-01"
            << QStringList{"总预算,1000.00,550.00,450.00,正常", "餐饮,600.00,500.00,100.00,将超支",
                           "餐饮 › 午餐,250.00,200.00,50.00,将超支"};
        // Income in a budgeted category counts as a refund: 餐饮 500 − 120 − 30 = 350, 午餐 200 − 30 =
        // 170, total 550 − 150 = 400, which puts all three under 80 %.
        QTest::newRow("a refund in the same category lowers spent, also in the total")
            << 1
            << (QStringList(meals) << "2027-01-25|收入|餐饮|120"
                                   << "2027-01-26|收入|餐饮 › 午餐|30")
            << QStringList{"2027-01|总预算|1000", "2027-01|餐饮|600", "2027-01|餐饮 › 午餐|250"} << "2027-01"
            << QStringList{"总预算,1000.00,400.00,600.00,正常", "餐饮,600.00,350.00,250.00,正常",
                           "餐饮 › 午餐,250.00,170.00,80.00,正常"};
        // 餐饮 spends 500 of 480, so left is −20 and the state is 已超支; 交通 spends 50 of 62.50,
        // exactly 80 %, and already reads 将超支.
        QTest::newRow("over with the excess, near at exactly 80 %")
            << 1 << meals << QStringList{"2027-01|餐饮|480", "2027-01|交通|62.50"} << "2027-01"
            << QStringList{"餐饮,480.00,500.00,-20.00,已超支", "交通,62.50,50.00,12.50,将超支"};
        // With start 15 the month 2026-12 runs Dec 15 to Jan 14, so only 10 + 20 = 30 count; the 1
        // of Dec 14 and the 100 of Jan 15 lie outside it.
        QTest::newRow("month start 15: Dec 15 to Jan 14 across the year")
            << 15
            << QStringList{"2026-12-14|支出|餐饮|1", "2026-12-15|支出|餐饮|10", "2027-01-14|支出|餐饮|20",
                           "2027-01-15|支出|餐饮|100"}
            << QStringList{"2026-12|餐饮|100"} << "2026-12" << QStringList{"餐饮,100.00,30.00,70.00,正常"};
        // A row set for 2027-02 does not change the 1000 set for 2027-01.
        QTest::newRow("a changed budget leaves last month alone")
            << 1 << meals << QStringList{"2027-01|餐饮|1000", "2027-02|餐饮|100"} << "2027-01"
            << QStringList{"餐饮,1000.00,500.00,500.00,正常"};
        // A row of 2027-01 without "only" still applies in 2027-03, so 交通 has 100 there.
        QTest::newRow("a standing amount holds in later months")
            << 1 << QStringList{"2027-03-02|支出|交通|10"} << QStringList{"2027-01|交通|100"} << "2027-03"
            << QStringList{"交通,100.00,10.00,90.00,正常"};
        // February's 300 marked "only" applies to February alone; March falls back on January's
        // standing 100.
        QTest::newRow("a month's own amount holds for that month alone")
            << 1 << QStringList{"2027-03-02|支出|交通|10"}
            << QStringList{"2027-01|交通|100", "2027-02|交通|300|only"} << "2027-03"
            << QStringList{"交通,100.00,10.00,90.00,正常"};
        // Setting an "only" 40 over February's standing 100 changes February alone; March still
        // reads 100, and February's record of 10 lies outside March, so spent is 0.
        QTest::newRow("a month's own amount in place of a standing one keeps it for later")
            << 1 << QStringList{"2027-02-02|支出|交通|10"}
            << QStringList{"2027-02|交通|100", "2027-02|交通|40|only"} << "2027-03"
            << QStringList{"交通,100.00,0.00,100.00,正常"};
        // Ended from 2027-01 with "-", the line started in 2026-11 gives no line at all in
        // January, so the list is empty.
        QTest::newRow("an ended line is gone from that month")
            << 1 << meals << QStringList{"2026-11|餐饮|100", "2027-01|餐饮|-"} << "2027-01" << QStringList{};
        // December's 100 minus the 70 spent leaves 30, which is added to January's standing 100:
        // 130 budget, 20 spent, 110 left.
        QTest::newRow("rollover of a surplus")
            << 1 << QStringList{"2026-12-05|支出|餐饮|70", "2027-01-05|支出|餐饮|20"}
            << QStringList{"2026-12|餐饮|100|rollover"} << "2027-01"
            << QStringList{"餐饮,130.00,20.00,110.00,正常"};
        // The total counts every expense, so the 150 booked in 餐饮 falls on it; the carry chains
        // through December even though nothing was booked there.
        QTest::newRow("rollover of an overspend")
            << 1 << QStringList{"2026-11-05|支出|餐饮|150", "2027-01-05|支出|餐饮|60"}
            << QStringList{"2026-11|总预算|100|rollover"}
            << "2027-01"
            // November leaves -50, December (nothing spent) +50, January starts with 150.
            << QStringList{"总预算,150.00,60.00,90.00,正常"};
        // The marked 900 and 10 count in no line, and the marked refund of 100 does not lower 餐饮,
        // so the figures match the first case: total 550, 餐饮 500, 交通 50.
        QTest::newRow("records marked 不计入预算 count in no line, a refund so marked neither")
            << 1
            << (QStringList(meals) << "2027-01-04|支出|餐饮 › 午餐|900|outside"
                                   << "2027-01-05|支出|交通|10|outside"
                                   << "2027-01-25|收入|餐饮|100|outside")
            << QStringList{"2027-01|总预算|1000", "2027-01|餐饮|600", "2027-01|交通|100"} << "2027-01"
            << QStringList{"总预算,1000.00,550.00,450.00,正常", "餐饮,600.00,500.00,100.00,将超支",
                           "交通,100.00,50.00,50.00,正常"};
        // Without rollover December's overspend of 50 does not carry: January has 100 and spends
        // 90, which is 90 % and reads 将超支.
        QTest::newRow("no rollover: each month starts afresh")
            << 1 << QStringList{"2026-12-05|支出|餐饮|150", "2027-01-05|支出|餐饮|90"}
            << QStringList{"2026-12|餐饮|100"} << "2027-01" << QStringList{"餐饮,100.00,90.00,10.00,将超支"};
    }
    void monthLines()
    {
        QFETCH(int, startDay);
        QFETCH(QStringList, records);
        QFETCH(QStringList, budgets);
        QFETCH(QString, asked);
        QFETCH(QStringList, expected);

        // GIVEN a person with two levels of categories, records and budget rows
        const QString user = QStringLiteral("p%1").arg(++m_people);
        Ledger db(m_ledger);
        db.addUser(user, pw);
        // Categories are saved as one text with CRLF between paths; "餐饮 › 午餐" is the child that
        // the parent line 餐饮 also counts.
        db.saveCategories(user, RecordType::Expense, QStringLiteral("餐饮\r\n餐饮 › 午餐\r\n交通"));
        // The income side carries the same paths as the expense side, so the refund cases can book
        // income in 餐饮 and its child.
        db.saveCategories(user, RecordType::Income, QStringLiteral("工资\r\n餐饮\r\n餐饮 › 午餐"));
        QVector<Record> booked;
        for (const QString& r : records)
            booked << record(r);
        // budgetRow looks up category ids, so the categories are saved before any row is built.
        db.insertRecords(user, booked);
        budgets::setMonthStart(db, user, startDay);
        // Rows are set in the order listed, so a later row of the same category and month is the
        // one in force.
        for (const QString& b : budgets)
            budgets::setRow(db, user, budgetRow(db, user, b));

        // WHEN the month is worked out THEN each line reads as expected
        QCOMPARE(linesText(budgets::budgetMonth(db, user, month(asked))), expected);
    }

    void monthStartOutOfRange_refused_data()
    {
        QTest::addColumn<int>("day");
        // 0 and 29 lie just outside the start days setMonthStart accepts.
        QTest::newRow("0") << 0;
        QTest::newRow("29") << 29;
    }
    void monthStartOutOfRange_refused()
    {
        QFETCH(int, day);
        Ledger db(m_ledger);
        const QString user = QStringLiteral("p%1").arg(++m_people);
        db.addUser(user, pw);
        QVERIFY_THROWS_EXCEPTION(AppError, budgets::setMonthStart(db, user, day));
        // A refused start day leaves the person's start day at 1, the value a new person has.
        QCOMPARE(budgets::monthStart(db, user), 1);
    }

    // The schema itself holds one total and one line per category for a person and month.
    void schemaRefusesImpossibleRows_data()
    {
        // Each statement carries the markers %p, %c and %i, which the test replaces with the
        // person's id, the id of the expense category 餐饮 and the id of the income category.
        QTest::addColumn<QByteArray>("sql");
        // The test has already set a total for 2027-01, so this row with a NULL category would be
        // a second one.
        QTest::newRow("a second total of the month") << QByteArray(
            "INSERT INTO budgets (person, category, month, amount) VALUES (%p, NULL, '2027-01', 5)");
        // 餐饮 already has a 2027-01 row set through setRow, so this would be a second one.
        QTest::newRow("a second line of a category and month") << QByteArray(
            "INSERT INTO budgets (person, category, month, amount) VALUES (%p, %c, '2027-01', 5)");
        // Setting only_month does not make a second row for the same category and month
        // acceptable.
        QTest::newRow("a second line even as a month's own amount")
            << QByteArray("INSERT INTO budgets (person, category, month, only_month, amount) "
                          "VALUES (%p, %c, '2027-01', 1, 5)");
        // The category id is the person's income category 工资, so the row points at a category of
        // the wrong type.
        QTest::newRow("an income category")
            << QByteArray("INSERT INTO budgets (person, category, type, month, amount) "
                          "VALUES (%p, %i, '收入', '2027-02', 5)");
        // Earlier tests have already added people, so the lowest id in people belongs to someone
        // other than the owner of category %c.
        QTest::newRow("another person's category")
            << QByteArray("INSERT INTO budgets (person, category, month, amount) "
                          "VALUES ((SELECT min(id) FROM people), %c, '2027-02', 5)");
        // '2027-13' names a month 13.
        QTest::newRow("a month that is not one") << QByteArray(
            "INSERT INTO budgets (person, category, month, amount) VALUES (%p, NULL, '2027-13', 5)");
        QTest::newRow("a negative amount") << QByteArray(
            "INSERT INTO budgets (person, category, month, amount) VALUES (%p, NULL, '2027-03', -1)");
    }
    void schemaRefusesImpossibleRows()
    {
        QFETCH(QByteArray, sql);
        Ledger db(m_ledger);
        const QString user = QStringLiteral("p%1").arg(++m_people);
        db.addUser(user, pw);
        db.saveCategories(user, RecordType::Expense, QStringLiteral("餐饮"));
        db.saveCategories(user, RecordType::Income, QStringLiteral("工资"));
        const qint64 meals = categoryId(db, user, QStringLiteral("餐饮"));
        qint64 person = 0;
        // readAs hands the callback the person's row id, which the raw SQL needs for %p.
        db.readAs(user, [&](SqlPort&, qint64 p) { person = p; });
        // Two valid rows go in first, so the duplicate cases have rows to collide with and the
        // count below is a known 2.
        budgets::setRow(db, user, budgetRow(db, user, QStringLiteral("2027-01|总预算|100")));
        budgets::setRow(db, user, budgetRow(db, user, QStringLiteral("2027-01|餐饮|50")));
        // value(0) takes the first income category, 工资, the only one saved for this person.
        const qint64 wage = db.categoryEntries(user, RecordType::Income).value(0).id;
        sql.replace("%p", QByteArray::number(person))
            .replace("%c", QByteArray::number(meals))
            .replace("%i", QByteArray::number(wage));
        // storetest::exec sends the SQL straight to the ledger file, past setRow, so only the
        // schema can refuse it; the refusal arrives as AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, storetest::exec(m_ledger, sql.constData()));
        // Still two rows: the refused insert left nothing behind.
        QCOMPARE(budgets::rows(db, user).size(), 2);
    }

    void setRow_refusesAnotherPersonsOrIncomeCategory()
    {
        Ledger db(m_ledger);
        const QString user = QStringLiteral("p%1").arg(++m_people);
        db.addUser(user, pw);
        db.saveCategories(user, RecordType::Income, QStringLiteral("工资"));
        BudgetRow row;
        row.month = month(QStringLiteral("2027-01"));
        row.amount = Money::fromCents(100);
        // The only category this person has is the income one 工资, so the row names a category of
        // the wrong type.
        row.category = db.categoryEntries(user, RecordType::Income).value(0).id;
        QVERIFY_THROWS_EXCEPTION(AppError, budgets::setRow(db, user, row));
        // The refused row leaves the person with no rows at all.
        QVERIFY(budgets::rows(db, user).isEmpty());
    }

    // A budget goes with the ledger: into a backup and back, and across to another back-end.
    void budgetSurvivesBackupRestoreAndCopy()
    {
        Ledger db(m_ledger);
        const QString user = QStringLiteral("p%1").arg(++m_people);
        db.addUser(user, pw);
        db.saveCategories(user, RecordType::Expense, QStringLiteral("餐饮\r\n餐饮 › 午餐"));
        // The second record is marked outside and dated January 12.
        db.insertRecords(user, {record(QStringLiteral("2027-01-03|支出|餐饮 › 午餐|30")),
                                record(QStringLiteral("2027-01-12|支出|餐饮|70|outside"))});
        // Start day 10 makes 2027-01 run from January 10, so the 午餐 record of January 3 falls in
        // the December month.
        budgets::setMonthStart(db, user, 10);
        // The three rows cover a rollover total, a standing line and an "only" line, so the
        // restore and the copy have to keep both flags.
        for (const char* line :
             {"2026-12|总预算|900|rollover", "2027-01|餐饮|200", "2027-01|餐饮 › 午餐|80|only"})
            budgets::setRow(db, user, budgetRow(db, user, QString::fromUtf8(line)));
        // Rows and month lines are read before the backup; they are what the restore and the copy
        // must give back.
        const QVector<BudgetRow> rows = budgets::rows(db, user);
        const QStringList lines = linesText(budgets::budgetMonth(db, user, month(QStringLiteral("2027-01"))));
        QCOMPARE(rows.size(), 3);
        // The month runs from January 10th: the marked record of the 12th counts in no line.
        QCOMPARE(lines.value(1), QStringLiteral("餐饮,200.00,0.00,200.00,正常"));

        const QString backup = m_dir.filePath(QStringLiteral("budget-backup.zendb"));
        // The backup file is the source for both the restore and the copy below.
        db.backupTo(backup);
        const QString restored = storetest::freshLedger(m_dir.path(), QStringLiteral("restored.zendb"));
        Ledger back(restored);
        // The second path is a file in the test folder that this test never reads.
        back.restoreFrom(backup, m_dir.filePath(QStringLiteral("kept.zendb")));
        // Comparing the row vectors checks every field of every BudgetRow, flags included.
        QCOMPARE(budgets::rows(back, user), rows);
        QCOMPARE(linesText(budgets::budgetMonth(back, user, month(QStringLiteral("2027-01")))), lines);

        // To the server in the server run; to another file otherwise.
        const QString target = storetest::onServer()
                                   ? storetest::serverDatabase(QStringLiteral("t_budgetcopy"))
                                   : m_dir.filePath(QStringLiteral("copy.zendb"));
        // The copy starts from the backup file, not from the live ledger.
        copyLedger(backup, target, false);
        Ledger copy(target);
        QCOMPARE(budgets::rows(copy, user), rows);
        QCOMPARE(linesText(budgets::budgetMonth(copy, user, month(QStringLiteral("2027-01")))), lines);
    }

    // The mark goes wherever the record goes: the lists that read it, an edit, the recycle bin and
    // back, the pending rows.
    void outsideMarkTravelsWithTheRecord()
    {
        Ledger db(m_ledger);
        const QString user = QStringLiteral("p%1").arg(++m_people);
        db.addUser(user, pw);
        db.saveCategories(user, RecordType::Expense, QStringLiteral("餐饮"));
        db.insertRecords(user, {record(QStringLiteral("2027-01-03|支出|餐饮|30|outside")),
                                record(QStringLiteral("2027-01-04|支出|餐饮|40"))});
        // The test takes the first row as the marked record of the 3rd and the second as the plain
        // one of the 4th.
        const RecordTable stored = db.queryPeriod(user, QDate(2027, 1, 1), QDate(2027, 1, 31)).records;
        QCOMPARE(stored.size(), 2);
        const qint64 marked = stored.id(0), plain = stored.id(1);
        // Six lines, two for each list in the order flagsRead builds them; the marked record reads
        // 1 in every list and the plain one 0.
        QCOMPARE(flagsRead(db, user), (QStringList{QStringLiteral("period %1 1").arg(marked),
                                                   QStringLiteral("period %1 0").arg(plain),
                                                   QStringLiteral("search %1 1").arg(marked),
                                                   QStringLiteral("search %1 0").arg(plain),
                                                   QStringLiteral("details %1 1").arg(marked),
                                                   QStringLiteral("details %1 0").arg(plain)}));

        // An edit that takes the mark off keeps the marked one in the bin; undoing brings it back.
        Record edited = stored.record(0);
        edited.outsideBudget = false;
        // The replacement keeps the record's id and puts the old, marked version into the bin;
        // replaced.binned is the handle that undoReplacement takes.
        const Ledger::Replacement replaced = db.replaceRecord(user, marked, edited);
        // The edit in place carries no mark.
        QCOMPARE(db.queryPeriod(user, QDate(2027, 1, 1), QDate(2027, 1, 31)).records.record(0).outsideBudget, false);
        // The bin holds the version from before the edit, mark included.
        QCOMPARE(db.bin(user).value(0).record.outsideBudget, true);
        db.undoReplacement(user, replaced.binned);
        // After the undo, the first period line again shows the marked record's id with 1.
        QCOMPARE(flagsRead(db, user).value(0), QStringLiteral("period %1 1").arg(marked));

        // Deleted and restored, it keeps the mark.
        const qint64 binned = db.deleteRecord(user, marked);
        QCOMPARE(db.bin(user).value(0).record.outsideBudget, true);
        db.restoreFromBin(user, binned);
        // The restored record comes back under its old id, still marked.
        QCOMPARE(flagsRead(db, user).value(0), QStringLiteral("period %1 1").arg(marked));

        // A pending row keeps it too.
        db.addDraft(user, record(QStringLiteral("2027-01-05|支出|餐饮|5|outside")));
        db.addDraft(user, record(QStringLiteral("2027-01-06|支出|餐饮|6")));
        const QVector<Record> drafts = db.drafts(user);
        QCOMPARE(drafts.size(), 2);
        // Drafts come back in the order they were added, each with its own flag.
        QCOMPARE(drafts[0].outsideBudget, true);
        QCOMPARE(drafts[1].outsideBudget, false);
    }

    // A ledger of this format from before budgets gets the table when opened for writing.
    void olderLedgerGetsTheTable()
    {
        const QString file = storetest::freshLedger(m_dir.path(), QStringLiteral("older.zendb"));
        // Dropping the table makes the file look like one made before budgets existed.
        storetest::exec(file, "DROP TABLE budgets");
        {
            // The inner scope closes this Ledger before the raw query below reads the file.
            Ledger db(file);
            db.addUser(QStringLiteral("anna"), pw);
            budgets::setRow(db, QStringLiteral("anna"),
                            budgetRow(db, QStringLiteral("anna"), QStringLiteral("2027-01|总预算|100")));
        }
        // The 100 of the row is stored as 10000, so the column holds cents.
        QCOMPARE(storetest::column(file, "SELECT amount FROM budgets"), QStringList{"10000"});
    }

    // A ledger of this format from before the mark reads the same, every record counting in budgets,
    // and gets the mark's column when opened for writing; a backup of it restores.
    void olderLedgerGetsTheMark()
    {
        const QString file = storetest::freshLedger(m_dir.path(), QStringLiteral("older-mark.zendb"));
        const QString anna = QStringLiteral("anna");
        QStringList before;
        {
            Ledger db(file);
            db.addUser(anna, pw);
            db.saveCategories(anna, RecordType::Expense, QStringLiteral("餐饮"));
            db.insertRecords(anna, {record(QStringLiteral("2027-01-03|支出|餐饮|30")),
                                    record(QStringLiteral("2027-01-04|支出|餐饮|40"))});
            // The second record of the period goes to the bin, leaving one in records, one in the
            // bin and, after the next line, one draft.
            db.deleteRecord(anna, db.queryPeriod(anna, QDate(2027, 1, 1), QDate(2027, 1, 31)).records.id(1));
            db.addDraft(anna, record(QStringLiteral("2027-01-05|支出|餐饮|5")));
            budgets::setRow(db, anna, budgetRow(db, anna, QStringLiteral("2027-01|餐饮|100")));
            // before holds the flags read while the column still existed: every line shows 0.
            before = flagsRead(db, anna);
        }
        // Dropping the three outside_budget columns makes the file look like one made before the
        // mark.
        storetest::exec(file, "ALTER TABLE records DROP COLUMN outside_budget;"
                              " ALTER TABLE drafts DROP COLUMN outside_budget;"
                              " ALTER TABLE bin DROP COLUMN outside_budget");
        // One record remains after the delete; the raw query proves the file still holds it after
        // the columns are dropped.
        QCOMPARE(storetest::column(file, "SELECT count(*) FROM records"), QStringList{"1"});

        // The restore step runs only when the ledger is a file.
        if (!storetest::onServer()) {
            // Restored from a backup made before the mark: every record counts in budgets.
            const QString restored = storetest::freshLedger(m_dir.path(), QStringLiteral("older-restored.zendb"));
            Ledger back(restored);
            back.restoreFrom(file, m_dir.filePath(QStringLiteral("older-kept.zendb")));
            // A restore from the older file reads every flag as 0, as before, and keeps the bin
            // and the draft.
            QCOMPARE(flagsRead(back, anna), before);
            QCOMPARE(back.bin(anna).size(), 1);
            QCOMPARE(back.drafts(anna).size(), 1);
        }

        // Opening the file for writing adds the dropped columns back, as the raw queries at the
        // end show.
        Ledger db(file);
        QCOMPARE(flagsRead(db, anna), before);
        // 30 of 100 spent: the record in the bin does not count.
        QCOMPARE(linesText(budgets::budgetMonth(db, anna, month(QStringLiteral("2027-01")))),
                 QStringList{"餐饮,100.00,30.00,70.00,正常"});
        // A newly booked record marked outside adds nothing, so the line stays at 30 spent.
        db.insertRecords(anna, {record(QStringLiteral("2027-01-09|支出|餐饮|50|outside"))});
        QCOMPARE(linesText(budgets::budgetMonth(db, anna, month(QStringLiteral("2027-01")))),
                 QStringList{"餐饮,100.00,30.00,70.00,正常"});
        // The old record reads 0 in the added column and the new marked one 1, so older rows get 0
        // when the column is added.
        QCOMPARE(storetest::column(file, "SELECT outside_budget FROM records ORDER BY id"), (QStringList{"0", "1"}));
        QCOMPARE(storetest::column(file, "SELECT outside_budget FROM bin"), QStringList{"0"});
        QCOMPARE(storetest::column(file, "SELECT outside_budget FROM drafts"), QStringList{"0"});
    }

    // Looked at only, a ledger from before the mark reads the same and stays as it lies.
    void olderLedgerReadOnly_readsTheSame_staysAsItLies()
    {
        ZENDREL_FILE_ONLY();
        // A folder of its own, so its permissions can be changed without touching the shared
        // folder.
        QTemporaryDir folder;
        const QString file = storetest::freshLedger(folder.path(), QStringLiteral("older.zendb"));
        const QString anna = QStringLiteral("anna");
        {
            Ledger db(file);
            db.addUser(anna, pw);
            db.saveCategories(anna, RecordType::Expense, QStringLiteral("餐饮"));
            db.insertRecords(anna, {record(QStringLiteral("2027-01-03|支出|餐饮|30"))});
            budgets::setRow(db, anna, budgetRow(db, anna, QStringLiteral("2027-01|餐饮|100")));
        }
        // Going back to DELETE journal mode leaves no write-ahead files beside the database, so
        // the read-only open has only the main file to read.
        storetest::exec(file, "ALTER TABLE records DROP COLUMN outside_budget;"
                              " ALTER TABLE drafts DROP COLUMN outside_budget;"
                              " ALTER TABLE bin DROP COLUMN outside_budget; PRAGMA journal_mode=DELETE");
        // With the file read-only and the folder closed to writing, the ledger can neither change
        // the file nor create files next to it.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
        QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // The guard gives write permission back when the test leaves, even after a failed check,
        // so the temporary folder can be removed.
        const auto writableAgain = qScopeGuard([&] {
            QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });
        // The file's bytes before opening, or an empty array if it cannot be read, to prove
        // afterwards that reading changed nothing.
        const QByteArray bytes = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        Ledger db(file);
        // If this user can still write the file, the test skips, since the file could then change.
        if (!db.isReadOnly())
            QSKIP("this user may write a read-only file");
        QCOMPARE(db.queryPeriod(anna, QDate(2027, 1, 1), QDate(2027, 1, 31)).records.size(), 1);
        QCOMPARE(linesText(budgets::budgetMonth(db, anna, month(QStringLiteral("2027-01")))),
                 QStringList{"餐饮,100.00,30.00,70.00,正常"});
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Byte-for-byte equality shows that no column was added and nothing else was written.
        QCOMPARE(f.readAll(), bytes);
    }

private:
    // Holds the shared ledger and the backup, restore and copy files made by the tests; all go
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_ledger;
    // Counts the people added, so each test's person gets a new name, p1, p2 and so on.
    int m_people = 0;
};

// These tests run with no GUI application object.
QTEST_GUILESS_MAIN(TestBudgets)
#include "tst_budgets.moc"
