// Recurring entries in the ledger, on a file and on a server: each occurrence made once, in order,
// however the catch-ups fall; two programs catching up at once against one server ledger.
#include "store/Ledger.h"
#include "store/Recurring.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using recurrence::End;
using recurrence::Unit;
using recurring::Mode;
using recurring::Rule;

// Lets Rule travel through the QTest data table and QFETCH.
Q_DECLARE_METATYPE(recurring::Rule)

namespace {

const QString anna = QStringLiteral("anna");

QDate d(const QString& text)
{
    return QDate::fromString(text, Qt::ISODate);
}

// Every rule made here books 3000.00 under "房租" with the note "旧", which the expected lists spell
// out.
Rule rule(const char* start, Unit unit = Unit::Month, int every = 1, Mode mode = Mode::Book)
{
    Rule r;
    r.type = RecordType::Expense;
    r.category = QStringLiteral("房租");
    r.amount = Money::fromCents(300000);
    r.note = QStringLiteral("旧");
    r.schedule.start = d(QLatin1String(start));
    r.schedule.unit = unit;
    r.schedule.every = every;
    r.mode = mode;
    return r;
}

Rule times(Rule r, int n)
{
    r.schedule.end = End::AfterTimes;
    r.schedule.times = n;
    return r;
}

// Sets madeFrom. The "begun from today" row shows that occurrences before this day are not made,
// even with an earlier start.
Rule from(Rule r, const char* day)
{
    r.madeFrom = d(QLatin1String(day));
    return r;
}

// Each record becomes "date note amount" and the records are joined with " | ", so a ledger's
// whole contents compare as one string. An empty list gives "".
QString listed(const QVector<Record>& records)
{
    QStringList rows;
    for (const Record& r : records)
        rows << QStringLiteral("%1 %2 %3").arg(r.date.toString(Qt::ISODate), r.note, r.amount.toString());
    return rows.join(QStringLiteral(" | "));
}

QVector<Record> records(Ledger& ledger)
{
    return ledger.findRecords(anna, RecordFilter());
}

} // namespace

class TestRecurringStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    // A new ledger per test, with anna added, so ids and record counts start from nothing each
    // time.
    void init()
    {
        m_ledger = storetest::freshLedger(m_dir.path());
        Ledger(m_ledger).addUser(anna, QStringLiteral("pw"));
    }

    // `steps`, one after another: "up DAY" catches up on that day; "note TEXT DAY" and "amount
    // CENTS DAY" edit the rule on that day; "delete N" deletes the user's N-th record; "pause DAY",
    // "resume DAY"; "skip DAY" skips that occurrence's pending row.
    void catchUp_makesEachOccurrenceOnce_data()
    {
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("booked");
        QTest::addColumn<QString>("pending");
        QTest::newRow("the 31st gives 28 February and 30 April")
            << rule("2026-01-31") << "up 2026-05-01"
            << "2026-01-31 旧 3000.00 | 2026-02-28 旧 3000.00 | 2026-03-31 旧 3000.00 | 2026-04-30 旧 3000.00"
            << "";
        QTest::newRow("the 31st in a leap year gives 29 February")
            << rule("2028-01-31") << "up 2028-03-31"
            << "2028-01-31 旧 3000.00 | 2028-02-29 旧 3000.00 | 2028-03-31 旧 3000.00"
            << "";
        // Weekly from 03-02, caught up on 04-11: 03-02 up to 04-06 gives six, and 04-13 is still
        // ahead. The second catch-up on the same day adds none.
        QTest::newRow("40 days closed: exactly the missed ones, once, in order")
            << rule("2026-03-02", Unit::Week) << "up 2026-03-02; up 2026-04-11; up 2026-04-11"
            << "2026-03-02 旧 3000.00 | 2026-03-09 旧 3000.00 | 2026-03-16 旧 3000.00 | 2026-03-23 旧 "
               "3000.00 | "
               "2026-03-30 旧 3000.00 | 2026-04-06 旧 3000.00"
            << "";
        QTest::newRow("editing the note makes nothing, the next one has it")
            << rule("2026-01-15") << "up 2026-03-15; note 新 2026-03-15; up 2026-03-15; up 2026-04-15"
            << "2026-01-15 旧 3000.00 | 2026-02-15 旧 3000.00 | 2026-03-15 旧 3000.00 | 2026-04-15 新 3000.00"
            << "";
        // The amount changes on 03-20, after 03-15 fell due, so 03-15 is still made at 3000.00.
        // Only 04-15 takes 5000 cents, 50.00.
        QTest::newRow("an edit first makes what was due as the rule was")
            << rule("2026-01-15") << "up 2026-01-15; amount 5000 2026-03-20; up 2026-04-15"
            << "2026-01-15 旧 3000.00 | 2026-02-15 旧 3000.00 | 2026-03-15 旧 3000.00 | 2026-04-15 旧 50.00"
            << "";
        // delete 2 removes the 02-10 record. The later catch-ups do not make it again, and they go
        // on with 04-10.
        QTest::newRow("a deleted generated record is not made again")
            << rule("2026-01-10") << "up 2026-03-10; delete 2; up 2026-03-10; up 2026-04-10"
            << "2026-01-10 旧 3000.00 | 2026-03-10 旧 3000.00 | 2026-04-10 旧 3000.00"
            << "";
        QTest::newRow("ends after 3 times")
            << times(rule("2026-01-31"), 3) << "up 2026-02-01; up 2027-12-31"
            << "2026-01-31 旧 3000.00 | 2026-02-28 旧 3000.00 | 2026-03-31 旧 3000.00"
            << "";
        QTest::newRow("begun from today: the past is not made")
            << from(rule("2026-01-01", Unit::Day), "2026-01-10") << "up 2026-01-12"
            << "2026-01-10 旧 3000.00 | 2026-01-11 旧 3000.00 | 2026-01-12 旧 3000.00"
            << "";
        QTest::newRow("a start in the future makes nothing yet") << rule("2026-06-01") << "up 2026-05-31"
                                                                 << ""
                                                                 << "";
        // Paused on 01-06, so 02-05 and 03-05 are never made. Resuming on 04-05 makes that day's
        // occurrence, and then 05-05.
        QTest::newRow("paused makes nothing; taken up again it goes on from that day")
            << rule("2026-01-05")
            << "up 2026-01-05; pause 2026-01-06; up 2026-04-01; resume 2026-04-05; up 2026-05-05"
            << "2026-01-05 旧 3000.00 | 2026-04-05 旧 3000.00 | 2026-05-05 旧 3000.00"
            << "";
        // Confirm mode drafts each due date with the suffix "（周期记账，待确认金额）" and books nothing, and
        // the repeated catch-up drafts none twice.
        QTest::newRow("amounts that vary wait in the pending list")
            << rule("2026-01-20", Unit::Month, 1, Mode::Confirm) << "up 2026-02-25; up 2026-02-25"
            << ""
            << "2026-01-20 旧（周期记账，待确认金额） 3000.00 | 2026-02-20 旧（周期记账，待确认金额） "
               "3000.00";
        // The skipped 01-20 draft is gone for good, and 03-20 joins 02-20.
        QTest::newRow("a skipped pending row stays skipped")
            << rule("2026-01-20", Unit::Month, 1, Mode::Confirm)
            << "up 2026-02-25; skip 2026-01-20; up 2026-03-20"
            << ""
            << "2026-02-20 旧（周期记账，待确认金额） 3000.00 | 2026-03-20 旧（周期记账，待确认金额） "
               "3000.00";
    }
    void catchUp_makesEachOccurrenceOnce()
    {
        QFETCH(Rule, rule);
        QFETCH(QString, steps);
        QFETCH(QString, booked);
        QFETCH(QString, pending);
        Ledger ledger(m_ledger);
        // stored carries the id, so updateRule and setPaused reach this rule. It also keeps each
        // edit, so a later edit keeps the earlier ones.
        Rule stored = rule;
        stored.id = recurring::addRule(ledger, anna, rule);
        // Steps are split on "; " and words on single spaces, so a note given to a "note" step
        // cannot hold a space.
        for (const QString& step : steps.split(QStringLiteral("; "))) {
            const QStringList w = step.split(QLatin1Char(' '));
            if (w[0] == QLatin1String("up")) {
                recurring::catchUp(ledger, anna, d(w[1]));
            } else if (w[0] == QLatin1String("note")) {
                stored.note = w[1];
                recurring::updateRule(ledger, anna, stored, d(w[2]));
            } else if (w[0] == QLatin1String("amount")) {
                stored.amount = Money::fromCents(w[1].toLongLong());
                recurring::updateRule(ledger, anna, stored, d(w[2]));
            } else if (w[0] == QLatin1String("delete")) {
                // N counts from 1, over anna's records in the order findRecords gives them at that
                // moment.
                QVERIFY(ledger.deleteRecord(anna, records(ledger).at(w[1].toInt() - 1).id) > 0);
            } else if (w[0] == QLatin1String("pause") || w[0] == QLatin1String("resume")) {
                recurring::setPaused(ledger, anna, stored.id, w[0] == QLatin1String("pause"), d(w[1]));
            } else if (w[0] == QLatin1String("skip")) {
                recurring::skip(ledger, anna, stored.id, d(w[1]));
            } else {
                QFAIL(qPrintable(step));
            }
        }
        const QVector<Record> made = records(ledger);
        QCOMPARE(listed(made), booked);
        QCOMPARE(listed(ledger.drafts(anna)), pending);
        // In order: a later day was made later.
        for (int i = 1; i < made.size(); ++i)
            QVERIFY(made[i].id > made[i - 1].id);
        // Another program opening the ledger later finds nothing left to make.
        Ledger other(m_ledger);
        // section(' ', -1) takes the last word of steps. Every row ends with an "up DAY" step, so
        // that word is the final catch-up day.
        QCOMPARE(recurring::catchUp(other, anna, d(steps.section(QLatin1Char(' '), -1))).size(), 0);
    }

    void catchUp_reportsWhatItMade()
    {
        Ledger ledger(m_ledger);
        // Rent books at once from 01-31. Salary, as income to confirm, drafts from 02-10. Up to
        // 03-01 this gives three, in due order across both rules: 01-31, 02-10, 02-28.
        const qint64 rent = recurring::addRule(ledger, anna, rule("2026-01-31"));
        Rule salary = rule("2026-02-10", Unit::Month, 1, Mode::Confirm);
        salary.type = RecordType::Income;
        salary.category = QStringLiteral("工资");
        const qint64 pay = recurring::addRule(ledger, anna, salary);
        const QVector<recurring::Made> made =
            recurring::catchUp(ledger, anna, d(QStringLiteral("2026-03-01")));
        QCOMPARE(made.size(), 3);
        QCOMPARE(made[0].rule, rent);
        QCOMPARE(made[0].due, d(QStringLiteral("2026-01-31")));
        QCOMPARE(made[1].rule, pay);
        QCOMPARE(made[1].outcome, recurring::Outcome::Drafted);
        QCOMPARE(made[1].record.type, RecordType::Income);
        QCOMPARE(made[1].made, ledger.drafts(anna).value(0).id);
        QCOMPARE(made[2].due, d(QStringLiteral("2026-02-28")));
        QCOMPARE(made[2].made, records(ledger).last().id);
        const QVector<Rule> rules = recurring::rules(ledger, anna);
        QCOMPARE(rules.size(), 2);
        // lastDue is the latest date made, 02-28. nextDue goes on from it to the month's end,
        // 03-31.
        QCOMPARE(rules[0].lastDue, d(QStringLiteral("2026-02-28")));
        QCOMPARE(recurring::nextDue(rules[0]), d(QStringLiteral("2026-03-31")));
        QCOMPARE(rules[1].category, QStringLiteral("工资"));
        QCOMPARE(rules[1].type, RecordType::Income);
    }

    // What a bill import compares its rows with: the records rules booked and that are still there.
    void generatedRecords_areTheBookedOnesStillThere()
    {
        Ledger ledger(m_ledger);
        recurring::addRule(ledger, anna, rule("2026-01-31"));
        recurring::addRule(ledger, anna, rule("2026-01-15", Unit::Month, 1, Mode::Confirm));
        // A hand-made record with the same date, category, amount and note as the rule's 02-28
        // one, which the check at the end must tell apart from the rule's.
        ledger.insertRecords(
            anna, {Record{0, d(QStringLiteral("2026-02-28")), RecordType::Expense, QStringLiteral("房租"),
                          Money::fromCents(300000), QStringLiteral("旧")}});
        recurring::catchUp(ledger, anna, d(QStringLiteral("2026-03-31")));
        const QVector<Record> all = records(ledger);
        QCOMPARE(all.size(), 4); // three booked by the rule, one by hand
        // Removes the first record listed. The expected list below shows the rule's 01-31 gone
        // from the generated ones.
        QVERIFY(ledger.deleteRecord(anna, all[0].id) > 0);
        // A pending row of the rule to confirm, saved with the month's amount, is the rule's too.
        const QVector<Record> drafts = ledger.drafts(anna);
        QCOMPARE(drafts.size(), 3);
        // The rule to confirm drafted 01-15, 02-15 and 03-15. The middle one is saved as a record
        // for 3123.45, passing its own id as the draft being saved. The other two stay drafts and
        // are not listed.
        Record confirmed = drafts[1];
        confirmed.amount = Money::fromCents(312345);
        ledger.insertRecords(anna, {confirmed}, {confirmed.id});
        // Within 01-01 to 03-30 only the confirmed 02-15 and the rule's own 02-28 are left. 03-31
        // is past the range, and the hand-made twin is not the rule's.
        const QVector<Record> generated = recurring::generatedRecords(
            ledger, anna, d(QStringLiteral("2026-01-01")), d(QStringLiteral("2026-03-30")));
        QCOMPARE(listed(generated),
                 QStringLiteral("2026-02-15 旧（周期记账，待确认金额） 3123.45 | 2026-02-28 旧 3000.00"));
        QCOMPARE(generated[1].category, QStringLiteral("房租"));
        QCOMPARE(generated[1].id, all[2].id); // the rule's, not the one booked by hand
    }

    void badRules_areRefusedWithTheReason_data()
    {
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<QString>("words");
        Rule noCategory = rule("2026-01-01");
        noCategory.category = QStringLiteral("  ");
        Rule noAmount = rule("2026-01-01");
        noAmount.amount = Money();
        Rule longReminder = rule("2026-01-01");
        // 400 days ahead is refused with a message naming the reminder.
        longReminder.remindDays = 400;
        QTest::newRow("no category") << noCategory << "类别";
        QTest::newRow("no amount") << noAmount << "金额";
        QTest::newRow("no start") << rule("") << "开始日期";
        QTest::newRow("reminder too early") << longReminder << "提醒";
    }
    void badRules_areRefusedWithTheReason()
    {
        QFETCH(Rule, rule);
        QFETCH(QString, words);
        Ledger ledger(m_ledger);
        // Reaching QFAIL means addRule stored the rule. The message must name the fault, and the
        // check after it confirms nothing was stored.
        try {
            recurring::addRule(ledger, anna, rule);
            QFAIL("stored");
        } catch (const AppError& e) {
            QVERIFY2(e.message().contains(words), qPrintable(e.message()));
        }
        QCOMPARE(recurring::rules(ledger, anna).size(), 0);
    }

    void backup_carriesRulesAndOccurrences()
    {
        Ledger ledger(m_ledger);
        recurring::addRule(ledger, anna, rule("2026-01-31"));
        // Caught up on 03-01, so the copy must carry lastDue 02-28 along with the occurrences
        // made.
        recurring::catchUp(ledger, anna, d(QStringLiteral("2026-03-01")));
        const QString copy = m_dir.filePath(QStringLiteral("copy.zendb"));
        ledger.backupTo(copy);
        Ledger restored(copy);
        const QVector<Rule> rules = recurring::rules(restored, anna);
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules[0].lastDue, d(QStringLiteral("2026-02-28")));
        // In the copy, 03-01 makes nothing again, while 03-31 makes exactly the one new
        // occurrence.
        QCOMPARE(recurring::catchUp(restored, anna, d(QStringLiteral("2026-03-01"))).size(), 0);
        QCOMPARE(recurring::catchUp(restored, anna, d(QStringLiteral("2026-03-31"))).size(), 1);
        // A new rule in the copy never takes an id the original gave.
        QVERIFY(recurring::addRule(restored, anna, rule("2026-05-01")) > rules[0].id);
    }

    void deletedAccount_takesItsRules()
    {
        Ledger ledger(m_ledger);
        recurring::addRule(ledger, anna, rule("2026-01-31"));
        recurring::catchUp(ledger, anna, d(QStringLiteral("2026-03-01")));
        // Removing anna must clear both rule and occurrence rows, checked with direct counts on
        // the file.
        ledger.deleteUser(anna);
        QCOMPARE(storetest::column(m_ledger, "SELECT count(*) FROM recurring_rules"), QStringList{"0"});
        QCOMPARE(storetest::column(m_ledger, "SELECT count(*) FROM recurring_occurrences"), QStringList{"0"});
    }

    // Two programs catching up at the same moment against one server ledger.
    void twoProgramsAtOnce_makeEachOccurrenceOnce()
    {
        // Skipped unless the ledger is on a server.
        if (!storetest::onServer())
            QSKIP("two computers share a server ledger");
        {
            Ledger ledger(m_ledger);
            // Daily rent at 3000.00 and weekly at 1.00 book different amounts, so the duplicate
            // query below can tell them apart on shared dates. The monthly rule to confirm only
            // drafts.
            recurring::addRule(ledger, anna, rule("2026-01-01", Unit::Day));
            Rule weekly = rule("2026-01-01", Unit::Week);
            weekly.amount = Money::fromCents(100);
            recurring::addRule(ledger, anna, weekly);
            Rule confirm = rule("2026-01-31", Unit::Month, 1, Mode::Confirm);
            recurring::addRule(ledger, anna, confirm);
        }
        // The helper program is looked for beside the test's own executable.
        const QString helper =
            QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel_test_catchup");
        QProcess first, second;
        for (QProcess* p : {&first, &second}) {
            p->start(helper, {m_ledger, anna, QStringLiteral("2026-04-10")});
            QVERIFY(p->waitForStarted());
        }
        // Both connected, then both told to go at once.
        for (QProcess* p : {&first, &second}) {
            while (!p->canReadLine())
                QVERIFY2(p->waitForReadyRead(60000), qPrintable(p->readAllStandardError()));
            QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
        }
        first.write("go\n");
        second.write("go\n");
        qint64 made = 0;
        for (QProcess* p : {&first, &second}) {
            QVERIFY(p->waitForFinished(120000));
            QVERIFY2(p->exitCode() == 0, qPrintable(p->readAllStandardError()));
            // Each helper prints the count it made. The sum matching the total shows that no
            // occurrence was made by both.
            made += p->readAllStandardOutput().trimmed().toLongLong();
        }
        // 100 days, 15 weeks and 3 months' ends from 1 January to 10 April.
        QCOMPARE(made, qint64(100 + 15 + 3));
        QCOMPARE(storetest::column(m_ledger, "SELECT count(*) FROM records"), QStringList{"115"});
        QCOMPARE(storetest::column(m_ledger, "SELECT count(*) FROM drafts"), QStringList{"3"});
        QCOMPARE(storetest::column(m_ledger, "SELECT count(*) FROM recurring_occurrences"),
                 QStringList{"118"});
        // Counts date and amount pairs stored more than once, which is zero unless some occurrence
        // was booked twice.
        QCOMPARE(storetest::column(m_ledger, "SELECT count(*) FROM (SELECT date, amount FROM records"
                                             " GROUP BY date, amount HAVING count(*) > 1) AS twice"),
                 QStringList{"0"});
    }
};

QTEST_GUILESS_MAIN(TestRecurringStore)
#include "tst_recurringstore.moc"
