// Money accounts, transfers and balance adjustments, on a ledger file and on a server ledger alike:
// balances follow every change of the records, transfers never count as income or expense, and
// everything goes wherever the ledger goes.
#include "core/Dates.h"
#include "store/Budgets.h"
#include "store/Ledger.h"
#include "store/LedgerCopy.h"
#include "store/MoneyAccounts.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString pw = QStringLiteral("pw");

// Every date in the cases falls in one fixed year, and the month defaults to January, so day(25)
// is January 25th and day(1, 2) is February 1st.
QDate day(int d, int m = 1)
{
    return QDate(2027, m, d);
}

// Only the digits go to Money::parse: a leading minus is taken off and put back on the cents, so
// "-1200.50" parses "1200.50" to 120050 cents and returns -120050. Text that does not parse gives
// the cents of a default Money.
Money yuan(const QString& text)
{
    const bool negative = text.startsWith(QLatin1Char('-'));
    const qint64 cents = Money::parse(negative ? text.mid(1) : text).value_or(Money()).cents();
    return Money::fromCents(negative ? -cents : cents);
}

// The accounts every case starts from: 现金 from January 1st with 100, 招行 (a bank card) from
// January 10th with 1000, 信用卡 from January 1st owing nothing with a limit of 5000, billed on the
// 5th and due on the 25th.
QHash<QString, qint64> addAccounts(Ledger& db, const QString& user)
{
    // The cash account's kind is left at the default of money::Account; only the other two set
    // one.
    money::Account cash;
    cash.name = QStringLiteral("现金");
    cash.opening = yuan(QStringLiteral("100"));
    cash.openingDate = day(1);
    money::Account bank;
    bank.name = QStringLiteral("招行");
    bank.kind = money::Kind::Debit;
    bank.opening = yuan(QStringLiteral("1000"));
    bank.openingDate = day(10);
    money::Account card;
    card.name = QStringLiteral("信用卡");
    card.kind = money::Kind::Credit;
    card.openingDate = day(1);
    card.creditLimit = yuan(QStringLiteral("5000"));
    card.statementDay = 5;
    card.dueDay = 25;
    // The accounts are added in the order cash, bank card, credit card. Later cases read balances
    // by position (value(1) for 招行, value(2) for 信用卡), which matches this order.
    QHash<QString, qint64> ids;
    for (const money::Account& a : {cash, bank, card})
        ids.insert(a.name, money::addAccount(db, user, a));
    return ids;
}

// A period as the pages show it, every part of it.
QStringList periodText(Ledger& db, const QString& user, const QDate& from, const QDate& to)
{
    // Each part of the summary is flattened into text, so that one QCOMPARE of two lists catches a
    // change in any total, day, month, ranking line or listed record.
    const PeriodSummary p = db.queryPeriod(user, from, to);
    QStringList out{p.income.toString(), p.expense.toString()};
    for (const DateTotal& t : p.days)
        out << formatYmd(t.date) + t.income.toString() + t.expense.toString();
    for (const DateTotal& t : p.months)
        out << formatYmd(t.date) + t.income.toString() + t.expense.toString();
    // The expense ranking comes first, then the income ranking. Each line carries the count and
    // the share in hundredths, so moving one record between categories changes the text.
    for (const CategoryTotal& c : p.expenseRanking + p.incomeRanking)
        out << c.category + c.sum.toString() + QString::number(c.count) + QString::number(c.shareHundredths);
    // The account is part of each record's line, so a record that silently lost or changed its
    // account would show here.
    for (const Record& r : p.records.toRecords())
        out << QString::number(r.id) + r.amount.toString() + QString::number(r.account);
    return out;
}

QString balancesText(const money::Balances& b)
{
    // The result is "name=balance" for each account in the order balances() gives them, then
    // "net=" last, joined by commas. It is the same shape recomputed() builds, so the two can be
    // compared as strings.
    QStringList out;
    for (const money::Balance& a : b.accounts)
        out << a.account.name + QLatin1Char('=') + a.balance.toString();
    out << QStringLiteral("net=") + b.netAssets.toString();
    return out.join(QLatin1Char(','));
}

// The balances at the end of `on`, worked out day by day from everything stored, the way a person
// would with pencil and paper: start on the opening day with the opening balance, add each day's
// records and transfers, and where an adjustment says how the day ended, take its word.
QString recomputed(Ledger& db, const QString& user, const QDate& on)
{
    // Everything is read once, before the day loop, with an empty filter and the widest date range
    // QDate takes for transfers, so no stored row is left out by date.
    const QVector<Record> records = db.findRecords(user, RecordFilter{});
    const QVector<money::Transfer> transfers = money::transfers(db, user, QDate(1, 1, 1), QDate(9999, 12, 31));
    const QVector<money::Adjustment> adjustments = money::adjustments(db, user);
    QStringList out;
    qint64 net = 0;
    // Each account is worked out on its own; an account opened after `on` keeps 0. Records,
    // transfers or adjustments dated before its opening day are never looked at, because the day
    // loop starts at the opening day.
    for (const money::Account& a : money::accounts(db, user)) {
        qint64 balance = 0;
        if (a.openingDate <= on) {
            balance = a.opening.cents();
            // Within one day the order is records, then transfers, then adjustments. An adjustment
            // therefore overrides everything else of its own day: with 40 spent, 50 sent out and
            // an adjustment to 500 all on the 15th, the day ends at 500.
            for (QDate d = a.openingDate; d <= on; d = d.addDays(1)) {
                for (const Record& r : records) {
                    if (r.account == a.id && r.date == d)
                        balance += r.type == RecordType::Income ? r.amount.cents() : -r.amount.cents();
                }
                // The sending account loses the amount plus the fee, and the receiving one gains
                // the amount only. For example, 100 with a fee of 1.5 from 招行 to 现金 takes 101.50
                // from 招行 and gives 100 to 现金.
                for (const money::Transfer& t : transfers) {
                    if (t.date != d)
                        continue;
                    if (t.to == a.id)
                        balance += t.amount.cents();
                    if (t.from == a.id)
                        balance -= t.amount.cents() + t.fee.cents();
                }
                // When two adjustments share a day and an account, each one assigns in turn. The
                // one that comes last in the list returned by money::adjustments decides the
                // balance.
                for (const money::Adjustment& adj : adjustments) {
                    if (adj.account == a.id && adj.date == d)
                        balance = adj.balance.cents();
                }
            }
        }
        out << a.name + QLatin1Char('=') + Money::fromCents(balance).toString();
        // Only accounts marked inNetAssets add to net; every account still gets its own "name="
        // entry.
        if (a.inNetAssets)
            net += balance;
    }
    out << QStringLiteral("net=") + Money::fromCents(net).toString();
    return out.join(QLatin1Char(','));
}

// An account of 0 stands for a record with no account, as the cases use it and as the "-" step
// maps to.
Record record(const QDate& date, RecordType type, const QString& category, const QString& amount, qint64 account)
{
    Record r;
    r.date = date;
    r.type = type;
    r.category = category;
    r.amount = yuan(amount);
    r.account = account;
    return r;
}

} // namespace

class TestMoneyAccounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One ledger serves every case. Each case keeps to itself by adding a fresh person through
    // nextUser, so the earlier cases' rows stay in the tables.
    void initTestCase()
    {
        testenv::init();
        QVERIFY(m_dir.isValid());
        m_ledger = storetest::freshLedger(m_dir.path());
    }

    // A transfer, a card repaid from the bank card and money lent change no total, ranking, day or
    // month of any period, and no budget's spent; they move the balances only.
    void transfers_changeNoIncomeOrExpense()
    {
        // The ledger is opened again for each case; it is the same file or server database each
        // time.
        Ledger db(m_ledger);
        const QString user = nextUser(db);
        const auto ids = addAccounts(db, user);
        money::Account lent;
        lent.name = QStringLiteral("借给小王");
        lent.kind = money::Kind::Lent;
        lent.openingDate = day(1);
        const qint64 lentId = money::addAccount(db, user, lent);
        db.insertRecords(user, {record(day(3), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("30"),
                                       ids[QStringLiteral("信用卡")]),
                                record(day(12), RecordType::Income, QStringLiteral("工资"), QStringLiteral("8000"),
                                       ids[QStringLiteral("招行")]),
                                record(day(13), RecordType::Expense, QStringLiteral("交通"), QStringLiteral("4"), 0)});
        const QStringList before = periodText(db, user, day(1), day(31));
        // The per-account totals, the period text and the budget spent are all taken before any
        // transfer, to be compared after all three.
        const QVector<AccountTotals> totalsBefore = db.accountTotals({user}, day(1), day(31));
        const budgets::Book bookBefore = budgets::readBook(db, user, day(1));

        // The fields go in this order: id 0 (the store gives the id), date, from, to, amount, fee,
        // note. The 招行 to 借给小王 transfer below sends 500 with a fee of 2, so 502 leaves 招行.
        money::Transfer repay{0, day(25), ids[QStringLiteral("招行")], ids[QStringLiteral("信用卡")],
                              yuan(QStringLiteral("30")), Money(), QStringLiteral("还款")};
        money::addTransfer(db, user, repay);
        money::addTransfer(db, user,
                           {0, day(26), ids[QStringLiteral("招行")], lentId, yuan(QStringLiteral("500")),
                            yuan(QStringLiteral("2")), QString()});
        money::addTransfer(db, user,
                           {0, day(27), ids[QStringLiteral("现金")], ids[QStringLiteral("招行")],
                            yuan(QStringLiteral("50")), Money(), QString()});

        QCOMPARE(periodText(db, user, day(1), day(31)), before);
        QCOMPARE(db.accountTotals({user}, day(1), day(31)), totalsBefore);
        const budgets::Book bookAfter = budgets::readBook(db, user, day(1));
        // The sizes are compared first, because value(0) on an empty list would give a default
        // month and let the expense check pass by accident.
        QCOMPARE(bookAfter.months.size(), bookBefore.months.size());
        QCOMPARE(bookAfter.months.value(0).expense, bookBefore.months.value(0).expense);
        // Transfers add no record: the three inserted above are still all there is.
        QCOMPARE(db.findRecords(user, RecordFilter{}).size(), 3);

        // The card is paid off, the bank card paid it, the fee and the loan left it.
        QCOMPARE(balancesText(money::balances(db, user, day(31))),
                 QStringLiteral("现金=50.00,招行=8518.00,信用卡=0.00,借给小王=500.00,net=9068.00"));
        // Traced by hand, 现金 is 100 minus 50 sent on the 27th, giving 50. 招行 opens with 1000 on
        // the 10th, adds 8000 on the 12th, loses 30, then 502, then gains 50, giving 8518. 信用卡 is
        // -30 then +30, giving 0. The unassigned 4 counts nowhere, and net = 50+8518+0+500 = 9068.
        QCOMPARE(recomputed(db, user, day(31)), balancesText(money::balances(db, user, day(31))));
    }

    // Balances after any sequence of changes equal a recomputation from scratch, on every day of the
    // month and after it; and the named balances at its end.
    void balances_afterChanges_equalRecomputation_data()
    {
        // A step is a word and its arguments. The steps are "rec day i|e amount account", "edit n
        // account amount", "undo", "del n", "restore", "xfer day from to amount fee", "xedit n day
        // from to amount fee", "xdel n", "adj day account balance" and "adjdel n". Here n counts
        // the earlier steps of the same kind from 1, and "-" means no account.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");
        // 现金 is 100-30=70. The 200 on the 5th comes before 招行 opens on the 10th, so 招行 is
        // 1000+8000=9000. 信用卡 is -99.50, and the 7 has no account, so net = 70+9000-99.50 =
        // 8970.50.
        QTest::newRow("records only; one before the bank card's opening day does not count")
            << "rec 2 e 30 现金; rec 5 e 200 招行; rec 12 i 8000 招行; rec 14 e 99.5 信用卡; rec 15 e 7 -"
            << "现金=70.00,招行=9000.00,信用卡=-99.50,net=8970.50";
        // The undo puts the 30 back on 现金 (100-30=70), and 招行 returns to its 1000.
        QTest::newRow("an edit moves a record to another account, undo takes it back")
            << "rec 11 e 30 现金; edit 1 招行 30; undo"
            << "现金=70.00,招行=1000.00,信用卡=0.00,net=1070.00";
        // 现金 is untouched again at 100, and 信用卡 owes 45: net = 100+1000-45 = 1055.
        QTest::newRow("an edit changes the amount and the account")
            << "rec 11 e 30 现金; edit 1 信用卡 45"
            << "现金=100.00,招行=1000.00,信用卡=-45.00,net=1055.00";
        QTest::newRow("an edit takes the account off")
            << "rec 11 e 30 现金; edit 1 - 30"
            << "现金=100.00,招行=1000.00,信用卡=0.00,net=1100.00";
        // Restore takes the most recently deleted record, the 20, so 现金 is 100-20=80 while the 30
        // stays in the bin.
        QTest::newRow("deleted records stop counting, restored ones count again")
            << "rec 11 e 30 现金; rec 12 e 20 现金; del 1; del 2; restore"
            << "现金=80.00,招行=1000.00,信用卡=0.00,net=1080.00";
        // The edit gives the record a new id, which takes its slot; "del 1" then deletes the
        // edited 50, and 现金 is back to 100.
        QTest::newRow("an edited then deleted record, its edit undone from the bin")
            << "rec 11 i 30 现金; edit 1 现金 50; del 1"
            << "现金=100.00,招行=1000.00,信用卡=0.00,net=1100.00";
        // After the edit, transfer 1 is 250 on the 13th. 招行 is 1000-250-101.50=648.50 and 现金 is
        // 100+100=200; transfer 3, 5 back to 招行, is deleted, so it counts nowhere.
        QTest::newRow("transfers with a fee, one edited, one deleted")
            << "xfer 11 招行 信用卡 300 0; xfer 12 招行 现金 100 1.5; xedit 1 13 招行 信用卡 250 0; xfer 14 现金 招行 5 0;"
               " xdel 3"
            << "现金=200.00,招行=648.50,信用卡=250.00,net=1098.50";
        // 招行 is 970 after the 11th. On the 15th the 40 and the 50 are overridden by the adjustment
        // to 500, then -10 on the 16th and -50 on the 20th give 440. 现金 gains both transfers:
        // 100+50+50=200.
        QTest::newRow("an adjustment fixes its day; what came before it stops counting")
            << "rec 11 e 30 招行; rec 15 e 40 招行; adj 15 招行 500; rec 16 e 10 招行; xfer 15 招行 现金 50 0;"
               " xfer 20 招行 现金 50 0"
            << "现金=200.00,招行=440.00,信用卡=0.00,net=640.00";
        // 20 replaces 10 on the 12th, +5 gives 25, the adjustment on the 20th sets 1, and -2 ends
        // at -1. Net is -1+1000 = 999.
        QTest::newRow("a second adjustment on the same day replaces the first; a later one wins")
            << "adj 12 现金 10; adj 12 现金 20; rec 13 i 5 现金; adj 20 现金 1; rec 21 e 2 现金"
            << "现金=-1.00,招行=1000.00,信用卡=0.00,net=999.00";
        // Without the adjustment, 现金 is its opening 100 plus the income of 5.
        QTest::newRow("an adjustment deleted counts no more")
            << "adj 12 现金 10; rec 13 i 5 现金; adjdel 1"
            << "现金=105.00,招行=1000.00,信用卡=0.00,net=1105.00";
        // The adjustment on the 5th is before 招行's opening day, the 10th, so 招行 is 1000-1=999.
        QTest::newRow("an adjustment before the opening day counts for nothing")
            << "adj 5 招行 1; rec 12 e 1 招行"
            << "现金=100.00,招行=999.00,信用卡=0.00,net=1099.00";
    }
    void balances_afterChanges_equalRecomputation()
    {
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        Ledger db(m_ledger);
        const QString user = nextUser(db);
        const auto ids = addAccounts(db, user);
        // An unknown name also gives 0, as ids.value does for a missing key, so a misspelt account
        // in the data would read as no account.
        const auto account = [&](const QString& name) { return name == QLatin1String("-") ? 0 : ids.value(name); };
        // These lists are indexed by n-1; they are never shortened by deletes, so the numbering in
        // later steps stays stable.
        QVector<qint64> records;  // by the step that made them (1 the first)
        QVector<money::Transfer> transfers;
        QVector<qint64> adjustmentIds;
        QVector<qint64> binned;   // deleted
        QVector<qint64> replaced; // the bin entries of edits
        // simplified() trims and collapses blanks, so " xdel 3", which follows a string break and
        // a space in the data, still splits into two words.
        for (const QString& step : steps.split(QLatin1Char(';'))) {
            const QStringList w = step.simplified().split(QLatin1Char(' '));
            const QString op = w.value(0);
            if (op == QLatin1String("rec")) {
                const RecordType type = w[2] == QLatin1String("i") ? RecordType::Income : RecordType::Expense;
                const Record r = record(day(w[1].toInt()), type, QStringLiteral("类别"), w[3], account(w[4]));
                db.insertRecords(user, {r});
                records << db.findRecords(user, RecordFilter{}).constLast().id;
                // The search list keeps the order of days; the newest id of them is ours.
                for (const Record& found : db.findRecords(user, RecordFilter{}))
                    records.last() = std::max(records.last(), found.id);
            } else if (op == QLatin1String("edit")) {
                const qint64 id = records.at(w[1].toInt() - 1);
                Record r;
                // The stored copy is edited, not a freshly built record, so every field other than
                // the account and the amount goes back to replaceRecord as it was stored.
                for (const Record& found : db.findRecords(user, RecordFilter{}))
                    if (found.id == id)
                        r = found;
                // A failed QVERIFY returns from the test function, so no later step runs on an
                // empty record.
                QVERIFY(r.id != 0);
                r.account = account(w[2]);
                r.amount = yuan(w[3]);
                // The new id replaces the old one in its slot, so a later "del" or "edit" of the
                // same n acts on the current row. The bin entry of the replaced version is pushed
                // for "undo".
                const Ledger::Replacement done = db.replaceRecord(user, id, r);
                records[w[1].toInt() - 1] = done.record;
                replaced << done.binned;
            } else if (op == QLatin1String("undo")) {
                // Undo works on the most recent edit still on the stack, through its bin entry.
                db.undoReplacement(user, replaced.takeLast());
            } else if (op == QLatin1String("del")) {
                // deleteRecord gives the id of the new bin entry; the check asserts that one was
                // made.
                binned << db.deleteRecord(user, records.at(w[1].toInt() - 1));
                QVERIFY(binned.last() != 0);
            } else if (op == QLatin1String("restore")) {
                db.restoreFromBin(user, binned.takeLast());
            } else if (op == QLatin1String("xfer")) {
                money::Transfer t{0, day(w[1].toInt()), account(w[2]), account(w[3]), yuan(w[4]), yuan(w[5]), QString()};
                // The id the store gave is kept, because xedit and xdel need it.
                t.id = money::addTransfer(db, user, t);
                transfers << t;
            } else if (op == QLatin1String("xedit")) {
                // A reference into the list, so the assignment after the replace updates the kept
                // copy.
                money::Transfer& t = transfers[w[1].toInt() - 1];
                const money::Transfer after{t.id,       day(w[2].toInt()), account(w[3]), account(w[4]),
                                            yuan(w[5]), yuan(w[6]),        QString()};
                // The kept value is passed as the old transfer. That is what the store compares
                // with the stored row (see transferChangedMeanwhile_refused), so the copy must
                // match the store.
                money::replaceTransfer(db, user, t, after);
                // Keeping the copy equal to what was stored lets a later xedit or xdel of the same
                // transfer pass the comparison.
                t = after;
            } else if (op == QLatin1String("xdel")) {
                // The deleted transfer stays in the list, so the numbers of the transfers after it
                // do not shift.
                money::deleteTransfer(db, user, transfers.at(w[1].toInt() - 1));
            } else if (op == QLatin1String("adj")) {
                // The fields go in this order: id 0, account, date, and the balance the day ended
                // with. The returned id is kept for "adjdel".
                adjustmentIds << money::adjustBalance(db, user, {0, account(w[2]), day(w[1].toInt()), yuan(w[3]), {}});
            } else if (op == QLatin1String("adjdel")) {
                money::deleteAdjustment(db, user, adjustmentIds.at(w[1].toInt() - 1));
            } else {
                // A misspelt step word in the data fails the row instead of being skipped.
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
        // The expected text is checked on February 1st, after every day of January.
        QCOMPARE(balancesText(money::balances(db, user, day(1, 2))), expected);
        // From the day before the month, when no account has opened and all hold 0, through
        // February 1st, each day's balances must equal the pencil-and-paper recomputation.
        for (QDate d = QDate(2026, 12, 31); d <= day(1, 2); d = d.addDays(1))
            QCOMPARE(balancesText(money::balances(db, user, d)), recomputed(db, user, d));
        // An account's history runs through its balances: the last line of each day ends where the
        // day's balance is.
        const money::Balances end = money::balances(db, user, day(1, 2));
        for (int a = 0; a < end.accounts.size(); ++a) {
            // Each account's statement must have at least one line, even an account with no
            // records or transfers, such as 信用卡 in most rows.
            const QVector<money::StatementLine> lines = money::statement(db, user, end.accounts[a].account.id);
            QVERIFY(!lines.isEmpty());
            // The last statement line must end on the balance of February 1st.
            QCOMPARE(lines.constLast().balance, end.accounts[a].balance);
            // Only the last line of each date is compared: earlier lines of the same date are
            // steps within the day, and balances() gives the end of the day only.
            for (int i = 0; i < lines.size(); ++i) {
                if (i + 1 < lines.size() && lines[i + 1].date == lines[i].date)
                    continue;
                // This relies on balances() listing the accounts in the same order on every day,
                // as index a is taken from the February 1st list.
                QCOMPARE(lines[i].balance, money::balances(db, user, lines[i].date).accounts.value(a).balance);
            }
        }
    }

    // An opening balance dated after some records: they do not move the account; before its day
    // the account holds nothing. Moved earlier later on, they count.
    void openingBalance_datedAfterRecords()
    {
        Ledger db(m_ledger);
        const QString user = nextUser(db);
        const auto ids = addAccounts(db, user);
        const qint64 bank = ids[QStringLiteral("招行")];
        db.insertRecords(user, {record(day(3), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("20"), bank),
                                record(day(10), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("5"), bank)});
        // On the 9th, before the opening day of the 10th, 招行 holds nothing, even though 20 was
        // spent on it on the 3rd.
        QCOMPARE(money::balances(db, user, day(9)).accounts.value(1).balance, Money());
        // Only the record of the 10th counts: 1000-5 = 995. The 20 of the 3rd is before the
        // opening day.
        QCOMPARE(money::balances(db, user, day(10)).accounts.value(1).balance, yuan(QStringLiteral("995")));
        // The account is taken from balances() so that updateAccount receives every other field as
        // stored, with only the opening day moved.
        money::Account a = money::balances(db, user, day(10)).accounts.value(1).account;
        a.openingDate = day(2);
        money::updateAccount(db, user, a);
        // Opening on the 2nd, the record of the 3rd counts: 1000-20 = 980 on the 9th, then -5 on
        // the 10th gives 975.
        QCOMPARE(money::balances(db, user, day(9)).accounts.value(1).balance, yuan(QStringLiteral("980")));
        QCOMPARE(money::balances(db, user, day(10)).accounts.value(1).balance, yuan(QStringLiteral("975")));
    }

    // A card read as people read it: what is owed, what is still available, when the bill is due.
    void creditCard_owedAvailableAndDueDate_data()
    {
        QTest::addColumn<int>("statementDay");
        QTest::addColumn<int>("dueDay");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("due");
        // The statement comes on the 5th and payment is due on the 25th of the same month, so on
        // the 10th the next due date is January 25th.
        QTest::newRow("due later in the month of the statement") << 5 << 25 << day(10) << day(25);
        QTest::newRow("due on the day itself") << 5 << 25 << day(25) << day(25);
        // On the 26th, January's due day has passed; February's statement is due February 25th.
        QTest::newRow("past the due day: the next statement's") << 5 << 25 << day(26) << day(25, 2);
        // On the 3rd, before this month's statement on the 5th, the bill still open is the one due
        // January 25th.
        QTest::newRow("before the statement: last month's bill") << 5 << 25 << day(3) << day(25);
        // A due day of 8, before the statement day of 20, falls in the following month: the
        // statement of January 20th is due February 8th.
        QTest::newRow("due in the month after the statement") << 20 << 8 << day(21) << day(8, 2);
        // February has no 31st. On March 1st the next due date expected is March 20th.
        QTest::newRow("a statement on the 31st in a short month") << 31 << 20 << QDate(2027, 3, 1) << QDate(2027, 3, 20);
        // A due day of 31 in February is clamped to February 28th.
        QTest::newRow("due on the 31st of February: its last day") << 10 << 31 << QDate(2027, 2, 11)
                                                                   << QDate(2027, 2, 28);
    }
    void creditCard_owedAvailableAndDueDate()
    {
        QFETCH(int, statementDay);
        QFETCH(int, dueDay);
        QFETCH(QDate, today);
        QFETCH(QDate, due);
        money::Account card;
        card.kind = money::Kind::Credit;
        card.statementDay = statementDay;
        card.dueDay = dueDay;
        card.creditLimit = yuan(QStringLiteral("5000"));
        QCOMPARE(money::nextDueDate(card, today), due);
        // A negative balance is owed as a positive amount; a positive balance owes nothing.
        QCOMPARE(money::owed(yuan(QStringLiteral("-1200.50"))), yuan(QStringLiteral("1200.50")));
        QCOMPARE(money::owed(yuan(QStringLiteral("20"))), Money());
        // What is available is the limit less what is owed: 5000-1200.50 = 3799.50. These three
        // checks do not depend on the row.
        QCOMPARE(money::available(card, yuan(QStringLiteral("-1200.50"))), yuan(QStringLiteral("3799.50")));
    }

    // Repaying the card from the bank card leaves the month's expense as it was: the spending was
    // counted when it was booked on the card.
    void cardRepayment_leavesMonthExpense()
    {
        Ledger db(m_ledger);
        const QString user = nextUser(db);
        const auto ids = addAccounts(db, user);
        db.insertRecords(user, {record(day(12), RecordType::Expense, QStringLiteral("购物"), QStringLiteral("600"),
                                       ids[QStringLiteral("信用卡")])});
        // The expense is taken after booking the 600 on the card and before the repayment, to be
        // compared after it.
        const Money expense = db.queryPeriod(user, day(1), day(31)).expense;
        money::addTransfer(db, user,
                           {0, day(25), ids[QStringLiteral("招行")], ids[QStringLiteral("信用卡")],
                            yuan(QStringLiteral("600")), Money(), QStringLiteral("还款")});
        QCOMPARE(db.queryPeriod(user, day(1), day(31)).expense, expense);
        QCOMPARE(expense, yuan(QStringLiteral("600")));
        const money::Balances b = money::balances(db, user, day(31));
        // The card is at 0 (-600+600), and 招行 is 1000-600 = 400; both are read by position in the
        // balances list.
        QCOMPARE(b.accounts.value(2).balance, Money());
        QCOMPARE(b.accounts.value(1).balance, yuan(QStringLiteral("400")));
    }

    // An account in use is kept: refused with a message that says what uses it. The recycle bin
    // and pending rows do not hold it back; they forget it.
    void accountInUse_cannotBeDeleted_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<bool>("deletable");
        QTest::addColumn<QString>("message");
        // The message must contain the use and its count, and, as checked below, "隐藏" as well.
        QTest::newRow("a record") << "record" << false << "1 条收支记录";
        QTest::newRow("a transfer out") << "transfer" << false << "1 笔转账";
        QTest::newRow("an adjustment") << "adjustment" << false << "1 次余额校准";
        // The record is deleted into the bin, so only the bin holds the account.
        QTest::newRow("a record in the bin") << "bin" << true << "";
        QTest::newRow("a pending row") << "draft" << true << "";
        QTest::newRow("nothing") << "" << true << "";
    }
    void accountInUse_cannotBeDeleted()
    {
        QFETCH(QString, use);
        QFETCH(bool, deletable);
        QFETCH(QString, message);
        Ledger db(m_ledger);
        const QString user = nextUser(db);
        const auto ids = addAccounts(db, user);
        const qint64 cash = ids[QStringLiteral("现金")];
        const Record r = record(day(3), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("1"), cash);
        if (use == QLatin1String("record") || use == QLatin1String("bin"))
            db.insertRecords(user, {r});
        // The new person's only record is the one just inserted, so value(0) is that record.
        if (use == QLatin1String("bin"))
            db.deleteRecord(user, db.findRecords(user, RecordFilter{}).value(0).id);
        if (use == QLatin1String("draft"))
            db.addDraft(user, r);
        // A transfer of 1 out of 现金, with a default fee and note.
        if (use == QLatin1String("transfer"))
            money::addTransfer(db, user, {0, day(3), cash, ids[QStringLiteral("招行")], yuan(QStringLiteral("1")), {}, {}});
        if (use == QLatin1String("adjustment"))
            money::adjustBalance(db, user, {0, cash, day(3), yuan(QStringLiteral("1")), {}});
        if (!deletable) {
            // QFAIL runs only if deleteAccount returns normally, which fails the row.
            try {
                money::deleteAccount(db, user, cash);
                QFAIL("deleted");
            } catch (const AppError& e) {
                QVERIFY2(e.message().contains(message) && e.message().contains(QStringLiteral("隐藏")),
                         qPrintable(e.message()));
            }
            // After a refusal the person still has three accounts.
            QCOMPARE(money::accounts(db, user).size(), 3);
            money::setHidden(db, user, cash, true);
            // The false argument leaves hidden accounts out; without it they are listed, as the
            // next line shows, with 现金 first.
            QCOMPARE(money::accounts(db, user, false).size(), 2);
            QCOMPARE(money::accounts(db, user).value(0).hidden, true);
            return;
        }
        // Allowed cases delete the account, leaving 招行 and 信用卡.
        money::deleteAccount(db, user, cash);
        QCOMPARE(money::accounts(db, user).size(), 2);
        if (use == QLatin1String("bin")) {
            // The binned record has its account cleared to 0, and the record keeps 0 when it comes
            // back from the bin.
            QCOMPARE(db.bin(user).value(0).record.account, 0);
            db.restoreFromBin(user, db.bin(user).value(0).id);
            QCOMPARE(db.findRecords(user, RecordFilter{}).value(0).account, 0);
        }
        if (use == QLatin1String("draft"))
            QCOMPARE(db.drafts(user).value(0).account, 0);
    }

    // The account goes wherever the record goes: the lists that read it, an edit that changes
    // something else, the bin and back, undo, pending rows.
    void recordKeepsItsAccount_everyPath()
    {
        Ledger db(m_ledger);
        const QString user = nextUser(db);
        const auto ids = addAccounts(db, user);
        const qint64 card = ids[QStringLiteral("信用卡")];
        db.insertRecords(user, {record(day(3), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("30"), card),
                                record(day(4), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("40"), 0)});
        // Listing order follows the day: index 0 is the record of the 3rd on the card, and index 1
        // is the one of the 4th with no account.
        const RecordTable listed = db.queryPeriod(user, day(1), day(31)).records;
        QCOMPARE(listed.account(0), card);
        QCOMPARE(listed.account(1), 0);
        QCOMPARE(db.findRecords(user, RecordFilter{}).value(0).account, card);
        QCOMPARE(db.categoryRecords(user, day(1), day(31), RecordType::Expense, QStringLiteral("餐饮")).value(0).account,
                 card);

        // The record dialog edits what the list gives it: the note changes, the account stays.
        Record edited = listed.record(0);
        edited.note = QStringLiteral("改了备注");
        // The replace keeps the card on the new row, and the bin entry holds the old version, also
        // with the card.
        const Ledger::Replacement replaced = db.replaceRecord(user, edited.id, edited);
        QCOMPARE(db.findRecords(user, RecordFilter{}).value(0).account, card);
        QCOMPARE(db.bin(user).value(0).record.account, card);
        // Undo brings back the version from before the edit, and the listing again shows the card
        // first.
        db.undoReplacement(user, replaced.binned);
        QCOMPARE(db.queryPeriod(user, day(1), day(31)).records.account(0), card);

        // listed.id(0) is the id from before the edit and undo; the delete has to find the record
        // under that id.
        const qint64 binned = db.deleteRecord(user, listed.id(0));
        QCOMPARE(db.bin(user).value(0).record.account, card);
        db.restoreFromBin(user, binned);
        // The whole record is compared with the very first listing, so edit, undo, delete and
        // restore together leave it as it was.
        QCOMPARE(db.queryPeriod(user, day(1), day(31)).records.record(0), listed.record(0));

        Record pending = record(day(5), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("5"), card);
        db.addDraft(user, pending);
        QCOMPARE(db.drafts(user).value(0).account, card);
        // The record is booked from the draft, with the draft's id in the second list.
        db.insertRecords(user, {db.drafts(user).value(0)}, {db.drafts(user).value(0).id});
        // It is dated the 5th, the latest day, so it is last in the search list.
        QCOMPARE(db.findRecords(user, RecordFilter{}).constLast().account, card);
    }

    // Another person's account is no account of this one: refused by the program and by the schema.
    void anotherPersonsAccount_refused()
    {
        Ledger db(m_ledger);
        const QString anna = nextUser(db), bob = nextUser(db);
        const auto annas = addAccounts(db, anna);
        const auto bobs = addAccounts(db, bob);
        const qint64 bobsCash = bobs[QStringLiteral("现金")];
        // Each of the three ways of naming bob's account under anna is refused with an AppError.
        QVERIFY_THROWS_EXCEPTION(
            AppError, db.insertRecords(anna, {record(day(3), RecordType::Expense, QStringLiteral("餐饮"),
                                                     QStringLiteral("1"), bobsCash)}));
        QVERIFY_THROWS_EXCEPTION(AppError, money::addTransfer(db, anna,
                                                              {0, day(3), annas[QStringLiteral("现金")], bobsCash,
                                                               yuan(QStringLiteral("1")), {}, {}}));
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 money::adjustBalance(db, anna, {0, bobsCash, day(3), yuan(QStringLiteral("1")), {}}));
        // The refused insert left nothing behind.
        QVERIFY(db.findRecords(anna, RecordFilter{}).isEmpty());
        // Rows that are valid for anna are put in, so the raw updates below have something to
        // change.
        db.insertRecords(anna, {record(day(3), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("1"), 0)});
        money::addTransfer(db, anna, {0, day(3), annas[QStringLiteral("现金")], annas[QStringLiteral("招行")],
                                      yuan(QStringLiteral("1")), {}, {}});
        // This SQL goes around the Ledger API; the schema itself refuses every record moving to
        // bob's 现金.
        const QByteArray sql = "UPDATE records SET account = " + QByteArray::number(bobsCash);
        QVERIFY_THROWS_EXCEPTION(AppError, storetest::exec(m_ledger, sql.constData()));
        // A transfer from an account to itself is refused by the schema as well.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 storetest::exec(m_ledger, "UPDATE transfers SET to_account = from_account"));
    }

    // Names are unique per person; a bad account is refused with a message and nothing is stored.
    void badAccounts_refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("statementDay");
        QTest::addColumn<QString>("message");
        // The refusal quotes the name already taken.
        QTest::newRow("a name taken") << "现金" << int(money::Kind::Cash) << 0 << "已有名为“现金”的账户";
        // Blanks around the name are trimmed before the comparison, so " 现金 " collides with 现金.
        QTest::newRow("a name taken, blanks around it") << " 现金 " << int(money::Kind::Debit) << 0 << "已有名为";
        QTest::newRow("no name") << "  " << int(money::Kind::Cash) << 0 << "请输入账户名称";
        // 201 characters are refused as too long.
        QTest::newRow("a name too long") << QString(201, QLatin1Char('x')) << int(money::Kind::Cash) << 0 << "太长";
        // A statement day of 32 is outside 1 to 31.
        QTest::newRow("a statement day out of range") << "卡" << int(money::Kind::Credit) << 32 << "1 到 31";
    }
    void badAccounts_refused()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(int, statementDay);
        QFETCH(QString, message);
        Ledger db(m_ledger);
        const QString user = nextUser(db);
        addAccounts(db, user);
        money::Account a;
        a.name = name;
        a.kind = money::Kind(kind);
        a.openingDate = day(1);
        a.statementDay = statementDay;
        try {
            money::addAccount(db, user, a);
            QFAIL("added");
        } catch (const AppError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // Every refusal leaves the three starting accounts and nothing more.
        QCOMPARE(money::accounts(db, user).size(), 3);
    }

    // An edit or a delete of a transfer that another computer changed or deleted meanwhile is
    // refused; the other's word stands.
    void transferChangedMeanwhile_refused()
    {
        Ledger mine(m_ledger);
        const QString user = nextUser(mine);
        const auto ids = addAccounts(mine, user);
        money::Transfer t{0, day(12), ids[QStringLiteral("招行")], ids[QStringLiteral("现金")],
                          yuan(QStringLiteral("100")), Money(), QString()};
        t.id = money::addTransfer(mine, user, t);
        // A second Ledger on the same ledger plays the other computer.
        Ledger theirs(m_ledger);
        money::Transfer changed = t;
        changed.amount = yuan(QStringLiteral("120"));
        money::replaceTransfer(theirs, user, t, changed);

        money::Transfer stale = t;
        stale.amount = yuan(QStringLiteral("80"));
        // Mine still holds the amount 100 as the old value, while the store has 120, so the edit
        // is refused.
        QVERIFY_THROWS_EXCEPTION(AppError, money::replaceTransfer(mine, user, t, stale));
        QVERIFY_THROWS_EXCEPTION(AppError, money::deleteTransfer(mine, user, t));
        // The other computer's 120 is what remains.
        QCOMPARE(money::transfers(mine, user, day(1), day(31)), QVector<money::Transfer>{changed});
        money::deleteTransfer(theirs, user, changed);
        // Even with the up-to-date old value, a transfer already deleted cannot be edited.
        QVERIFY_THROWS_EXCEPTION(AppError, money::replaceTransfer(mine, user, changed, stale));
        QVERIFY(money::transfers(mine, user, day(1), day(31)).isEmpty());
    }

    // Another computer hears of transfers, adjustments and accounts as it hears of records: the
    // balances it shows have moved.
    void otherComputersHearOfTransfersAndAdjustments()
    {
        // Only a server ledger sends changes to other connections.
        if (!storetest::onServer())
            QSKIP("a file ledger tells no other computer");
        Ledger desk(m_ledger), laptop(m_ledger);
        desk.userNames();
        const QString user = nextUser(laptop);
        const auto ids = addAccounts(laptop, user);
        // The wait and this take clear whatever desk heard about the new person and their
        // accounts, so that each heard() below sees one change only.
        QTest::qWait(300);
        desk.takeChangesByOthers();
        const auto heard = [&] {
            QStringList names;
            // The loop polls every 100 ms, up to 50 times (about five seconds), and stops at the
            // first non-empty answer.
            for (int i = 0; i < 50 && names.isEmpty(); ++i) {
                QTest::qWait(100);
                names = desk.takeChangesByOthers();
            }
            return names;
        };
        money::Transfer t{0, day(12), ids[QStringLiteral("招行")], ids[QStringLiteral("现金")],
                          yuan(QStringLiteral("100")), Money(), QString()};
        t.id = money::addTransfer(laptop, user, t);
        QCOMPARE(heard(), QStringList{user});
        money::adjustBalance(laptop, user, {0, ids[QStringLiteral("现金")], day(20), yuan(QStringLiteral("5")), {}});
        QCOMPARE(heard(), QStringList{user});
        money::deleteTransfer(laptop, user, t);
        QCOMPARE(heard(), QStringList{user});
        money::setHidden(laptop, user, ids[QStringLiteral("现金")], true);
        QCOMPARE(heard(), QStringList{user});
        // The transfer was deleted and the adjustment on the 20th set 5, so 现金 is 5. The hidden 现金
        // still counts in net: 5+1000 = 1005.
        QCOMPARE(balancesText(money::balances(desk, user, day(31))),
                 QStringLiteral("现金=5.00,招行=1000.00,信用卡=0.00,net=1005.00"));
    }

    // Deleting a person deletes their accounts, transfers and adjustments with everything else.
    void deletingPerson_deletesTheirs()
    {
        Ledger db(m_ledger);
        const QString user = nextUser(db);
        const auto ids = addAccounts(db, user);
        db.insertRecords(user, {record(day(3), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("1"),
                                       ids[QStringLiteral("现金")])});
        db.deleteRecord(user, db.findRecords(user, RecordFilter{}).value(0).id);
        db.insertRecords(user, {record(day(4), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("1"),
                                       ids[QStringLiteral("现金")])});
        money::addTransfer(db, user, {0, day(12), ids[QStringLiteral("招行")], ids[QStringLiteral("现金")],
                                      yuan(QStringLiteral("1")), {}, {}});
        money::adjustBalance(db, user, {0, ids[QStringLiteral("现金")], day(3), yuan(QStringLiteral("1")), {}});
        // The counts cover every person in the shared ledger, so the case compares the drop rather
        // than the totals.
        const QStringList before = storetest::column(
            m_ledger, "SELECT (SELECT count(*) FROM money_accounts) + (SELECT count(*) FROM transfers)"
                      " + (SELECT count(*) FROM balance_adjustments)");
        db.deleteUser(user);
        // The drop is 5: three accounts, one transfer and one adjustment of this person.
        QCOMPARE(storetest::column(m_ledger, "SELECT (SELECT count(*) FROM money_accounts) + (SELECT count(*) FROM "
                                             "transfers) + (SELECT count(*) FROM balance_adjustments)"),
                 QStringList{QString::number(before.value(0).toInt() - 5)});
    }

    // Accounts, transfers, adjustments and the records' accounts go with the ledger: into a backup
    // and back, and across to another back-end.
    void accountsSurviveBackupRestoreAndCopy()
    {
        Ledger db(m_ledger);
        const QString user = nextUser(db);
        const auto ids = addAccounts(db, user);
        db.insertRecords(user, {record(day(12), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("30"),
                                       ids[QStringLiteral("信用卡")])});
        // 30 with a fee of 0.5 from 招行 repays the card's 30.
        money::addTransfer(db, user, {0, day(25), ids[QStringLiteral("招行")], ids[QStringLiteral("信用卡")],
                                      yuan(QStringLiteral("30")), yuan(QStringLiteral("0.5")), QStringLiteral("还款")});
        money::adjustBalance(db, user, {0, ids[QStringLiteral("现金")], day(20), yuan(QStringLiteral("66")), {}});
        money::setHidden(db, user, ids[QStringLiteral("现金")], true);
        const auto seen = [&](Ledger& l) {
            QStringList out{balancesText(money::balances(l, user, day(31)))};
            for (const money::Account& a : money::accounts(l, user))
                out << QString::number(a.id) + a.name + QString::number(a.hidden) +
                           (a.creditLimit ? a.creditLimit->toString() : QString()) + QString::number(a.dueDay);
            for (const money::Transfer& t : money::transfers(l, user, day(1), day(31)))
                out << QString::number(t.id) + t.fee.toString() + t.note;
            for (const money::Adjustment& a : money::adjustments(l, user))
                out << QString::number(a.id) + a.balance.toString();
            for (const Record& r : l.findRecords(user, RecordFilter{}))
                out << QString::number(r.id) + QLatin1Char(' ') + QString::number(r.account);
            return out;
        };
        const QStringList before = seen(db);
        // 现金 is set to 66 by the adjustment. 招行 is 1000-30.50 = 969.50, and the card is back at 0.
        // Net includes the hidden 现金: 66+969.50 = 1035.50.
        QCOMPARE(before.value(0), QStringLiteral("现金=66.00,招行=969.50,信用卡=0.00,net=1035.50"));

        const QString backup = m_dir.filePath(QStringLiteral("accounts-backup.zendb"));
        db.backupTo(backup);
        const QString restored = storetest::freshLedger(m_dir.path(), QStringLiteral("restored.zendb"));
        Ledger back(restored);
        // The backup replaces the contents of the freshly made ledger; the second path names
        // another file in the test folder.
        back.restoreFrom(backup, m_dir.filePath(QStringLiteral("kept.zendb")));
        QCOMPARE(seen(back), before);
        // Ids once given are not given again: a new account after the restore gets a new one.
        money::Account later;
        later.name = QStringLiteral("微信");
        later.kind = money::Kind::Wechat;
        later.openingDate = day(1);
        // 信用卡 was the last account added before the backup, so a larger id shows the restored
        // ledger did not reuse ids.
        QVERIFY(money::addAccount(back, user, later) > ids[QStringLiteral("信用卡")]);

        // On a server run the copy goes to a server database, otherwise to another file.
        const QString target = storetest::onServer() ? storetest::serverDatabase(QStringLiteral("t_accountcopy"))
                                                     : m_dir.filePath(QStringLiteral("copy.zendb"));
        copyLedger(backup, target, false);
        Ledger copy(target);
        QCOMPARE(seen(copy), before);
    }

    // A ledger of this format from before accounts reads the same, gets the tables and columns when
    // opened for writing, and a backup of it restores.
    void olderLedger_readsTheSame_getsAccounts()
    {
        const QString file = storetest::freshLedger(m_dir.path(), QStringLiteral("older.zendb"));
        const QString anna = QStringLiteral("anna");
        QStringList before;
        const auto seen = [&](Ledger& l) {
            QStringList out;
            for (const Record& r : l.findRecords(anna, RecordFilter{}))
                out << QString::number(r.id) + r.amount.toString() + QString::number(r.account);
            out << periodText(l, anna, day(1), day(31));
            out << QString::number(l.bin(anna).size()) << QString::number(l.drafts(anna).size());
            return out;
        };
        {
            Ledger db(file);
            db.addUser(anna, pw);
            db.insertRecords(anna, {record(day(3), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("30"), 0),
                                    record(day(4), RecordType::Income, QStringLiteral("工资"), QStringLiteral("40"), 0)});
            // The second record in the search list goes to the bin, so the older ledger has a
            // record, a bin entry and a draft.
            db.deleteRecord(anna, db.findRecords(anna, RecordFilter{}).value(1).id);
            db.addDraft(anna, record(day(5), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("5"), 0));
            // The view is captured inside the block, so that Ledger is destroyed before the schema
            // is changed below.
            before = seen(db);
        }
        if (storetest::onServer()) {
            // On the server, plain ALTER and DROP statements can remove the column and the tables.
            storetest::exec(file, "ALTER TABLE records DROP COLUMN account; ALTER TABLE drafts DROP COLUMN account;"
                                  " ALTER TABLE bin DROP COLUMN account;"
                                  " DROP TABLE balance_adjustments, transfers, money_accounts");
        } else {
            // The tables as a ledger from before accounts wrote them: without the column, the
            // triggers and the index that name it.
            storetest::exec(file,
                            "DROP TRIGGER records_account_insert; DROP TRIGGER records_account_update;"
                            " DROP INDEX records_account; DROP TABLE balance_adjustments; DROP TABLE transfers;"
                            " PRAGMA foreign_keys = OFF; DROP TABLE money_accounts; PRAGMA writable_schema = ON;"
                            " UPDATE sqlite_schema SET sql = replace(sql, '    account  INTEGER REFERENCES"
                            " money_accounts (id),' || char(10), '') WHERE name = 'records';"
                            " UPDATE sqlite_schema SET sql = replace(sql, ',' || char(10) || '    account  INTEGER"
                            " REFERENCES money_accounts (id) ON DELETE SET NULL', '') WHERE name = 'drafts';"
                            " UPDATE sqlite_schema SET sql = replace(sql, '    account     INTEGER REFERENCES"
                            " money_accounts (id) ON DELETE SET NULL,' || char(10), '') WHERE name = 'bin';"
                            " PRAGMA writable_schema = RESET");
        }
        // One record is left in the table, the other being in the bin.
        QCOMPARE(storetest::column(file, "SELECT count(*) FROM records"), QStringList{"1"});
        // No column named account remains, in either back-end.
        QCOMPARE(storetest::column(file, storetest::onServer()
                                             ? "SELECT count(*) FROM information_schema.columns WHERE column_name ="
                                               " 'account' AND table_schema = current_schema()"
                                             : "SELECT count(*) FROM pragma_table_info('records') WHERE name = "
                                               "'account'"),
                 QStringList{"0"});

        // A restore from the older file is tried on file ledgers only.
        if (!storetest::onServer()) {
            // Restored from a backup made before accounts: no record has one.
            const QString restored = storetest::freshLedger(m_dir.path(), QStringLiteral("older-restored.zendb"));
            Ledger back(restored);
            back.restoreFrom(file, m_dir.filePath(QStringLiteral("older-kept.zendb")));
            QCOMPARE(seen(back), before);
            QVERIFY(money::accounts(back, anna).isEmpty());
        }

        // Opening for writing brings the older ledger to the current format. The view must be
        // unchanged, with no accounts and no balances.
        Ledger db(file);
        QCOMPARE(seen(db), before);
        QVERIFY(money::accounts(db, anna).isEmpty());
        QVERIFY(money::balances(db, anna, day(31)).accounts.isEmpty());
        money::Account cash;
        cash.name = QStringLiteral("现金");
        cash.openingDate = day(1);
        const qint64 id = money::addAccount(db, anna, cash);
        db.insertRecords(anna, {record(day(9), RecordType::Expense, QStringLiteral("餐饮"), QStringLiteral("7"), id)});
        // The new 现金 has no opening amount set, so the single expense of 7 makes net -7.
        QCOMPARE(money::balances(db, anna, day(31)).netAssets, yuan(QStringLiteral("-7")));
        // The record from before accounts has no account (NULL, read as 0), while the new one
        // holds the new account's id.
        QCOMPARE(storetest::column(file, "SELECT coalesce(account, 0) FROM records ORDER BY id"),
                 (QStringList{"0", QString::number(id)}));
    }

private:
    // The counter runs across the whole test run, so every call gives a person not yet in the
    // shared ledger: p1, p2 and so on, all with the same password.
    QString nextUser(Ledger& db)
    {
        const QString user = QStringLiteral("p%1").arg(++m_people);
        db.addUser(user, pw);
        return user;
    }

    QTemporaryDir m_dir;
    // This is the file path or server name freshLedger gave in initTestCase, opened again by each
    // case.
    QString m_ledger;
    int m_people = 0;
};

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestMoneyAccounts)
#include "tst_moneyaccounts.moc"
