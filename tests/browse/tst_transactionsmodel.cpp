// The transactions page's rules through its model, without a window: when a period can be searched,
// what a search shows (rankings, the totals line with the budget's share), what a chosen day or month
// tints, which commands may run on what is chosen, edit, delete and undo through the session, and
// what a change by another computer does.
#include "browse/TransactionsModel.h"
#include "core/Dates.h"
#include "store/Budgets.h"
#include "store/Ledger.h"
#include "tests/support/SilentPrompts.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"
#include "ui/Session.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

using storetest::booked;

const QString anna = QStringLiteral("anna");

QDate ymd(const char* text)
{
    return parseYmd(QLatin1String(text));
}

QStringList rankingNames(const QVector<CategoryTotal>& lines)
{
    QStringList names;
    for (const CategoryTotal& t : lines)
        names << t.category;
    return names;
}

} // namespace

class TestTransactionsModel : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Made once (an account's password is slow to store on purpose), copied for each test.
    QString m_prepared;
    int m_tests = 0;
    QString m_file;
    SilentPrompts m_prompts;
    std::unique_ptr<Session> m_session;

    // A model over March 2024, searched.
    std::unique_ptr<TransactionsModel> searchedMarch()
    {
        auto model = std::make_unique<TransactionsModel>(*m_session);
        model->setPeriod(ymd("2024-03-01"), ymd("2024-03-31"));
        model->search();
        return model;
    }

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        m_prepared = fixtures::freshLedger(m_dir.path(), QStringLiteral("prepared.zendb"));
        Ledger ledger(m_prepared);
        ledger.addUser(anna, QStringLiteral("pw"));
        ledger.saveCategories(anna, RecordType::Expense, QStringLiteral("餐饮\r\n餐饮 › 午饭\r\n车"),
                              std::nullopt);
        ledger.insertRecords(anna, {booked("2024-02-28", RecordType::Expense, "车", 5000),
                                    booked("2024-03-01", RecordType::Expense, "餐饮 › 午饭", 1250, "面"),
                                    booked("2024-03-01", RecordType::Income, "工资", 500000),
                                    booked("2024-03-05", RecordType::Expense, "车", 3000),
                                    booked("2024-03-05", RecordType::Expense, "餐饮", 800),
                                    booked("2024-04-02", RecordType::Expense, "车", 700)});
    }

    void init()
    {
        m_file = m_dir.filePath(QStringLiteral("test%1.zendb").arg(++m_tests));
        QVERIFY(QFile::copy(m_prepared, m_file));
        m_session = std::make_unique<Session>(std::make_unique<Ledger>(m_file), anna, m_prompts);
    }

    void cleanup() { m_session.reset(); }

    void searchNeedsOrderedDates_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("searchable");
        QTest::newRow("one day") << ymd("2024-03-05") << ymd("2024-03-05") << true;
        QTest::newRow("a month") << ymd("2024-03-01") << ymd("2024-03-31") << true;
        QTest::newRow("years") << ymd("1999-01-01") << ymd("2030-12-31") << true;
        QTest::newRow("backwards by a day") << ymd("2024-03-06") << ymd("2024-03-05") << false;
    }
    void searchNeedsOrderedDates()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, searchable);
        TransactionsModel model(*m_session);
        model.setPeriod(from, to);
        QCOMPARE(model.canSearch(), searchable);
        QSignalSpy shown(&model, &TransactionsModel::periodShown);
        model.search();
        QCOMPARE(shown.size(), searchable ? 1 : 0);
        QCOMPARE(m_session->period().from, searchable ? from : QDate());
    }

    void initDatesShowsThisMonthsRecords()
    {
        TransactionsModel model(*m_session);
        model.setView(TransactionsModel::View::Rankings);
        model.setTotals(TransactionsModel::Totals::Months);
        model.initDates(ymd("2024-03-17"));
        QCOMPARE(model.from(), ymd("2024-03-01"));
        QCOMPARE(model.to(), ymd("2024-03-17"));
        QCOMPARE(model.view(), TransactionsModel::View::Records);
        QCOMPARE(model.totals(), TransactionsModel::Totals::Days);
    }

    // The search shows the period's records, days, rankings (level-2 lines under their level-1 line)
    // and totals; the budget's share is added when the period is its budget month.
    void searchShowsThePeriod()
    {
        {
            Ledger ledger(m_file);
            BudgetRow total;
            total.month = ymd("2024-03-01");
            total.amount = Money::fromCents(10000);
            budgets::setRow(ledger, anna, total);
        }
        auto model = searchedMarch();
        QCOMPARE(model->period().records.size(), 4);
        QCOMPARE(model->period().days.size(), 2);
        QCOMPARE(rankingNames(model->ranking(RecordType::Expense)),
                 (QStringList{"车", "餐饮", "餐饮 › 午饭", "餐饮"}));
        QCOMPARE(rankingNames(model->ranking(RecordType::Income)), QStringList{"工资"});
        QCOMPARE(model->totalsText(false),
                 QStringLiteral("收入合计：5000.00    支出合计：50.50    结余合计：4949.50"));
        QCOMPARE(model->totalsText(true), model->totalsText(false) + QStringLiteral("    预算已用 50%"));
        QCOMPARE(model->budgetDetail(), QStringLiteral("总预算 100.00，已用 50.50，还剩 49.50"));
        QVERIFY(model->canShowMore());
        QVERIFY(model->canUseRankings());

        // Not a budget month: the totals alone.
        model->setPeriod(ymd("2024-03-01"), ymd("2024-03-30"));
        model->search();
        QCOMPARE(model->totalsText(true), model->totalsText(false));
        QVERIFY(model->budgetDetail().isEmpty());

        // Nothing in the period: nothing to export or rank.
        model->setPeriod(ymd("2025-01-01"), ymd("2025-01-31"));
        model->search();
        QVERIFY(!model->canShowMore());
        QVERIFY(!model->canUseRankings());
        QCOMPARE(model->totalsText(false),
                 QStringLiteral("收入合计：0.00    支出合计：0.00    结余合计：0.00"));
    }

    // A chosen day tints its records, a chosen month all of its days; the first one tinted is where
    // the list goes.
    void chosenDayOrMonthTints_data()
    {
        QTest::addColumn<bool>("month");
        QTest::addColumn<int>("row");
        QTest::addColumn<QVector<bool>>("tinted");
        QTest::addColumn<int>("first");
        // Records of the period: 03-01 income, 03-01 expense, 03-05, 03-05 (by date, income first).
        QTest::newRow("first day") << false << 0 << QVector<bool>{true, true, false, false} << 0;
        QTest::newRow("second day") << false << 1 << QVector<bool>{false, false, true, true} << 2;
        QTest::newRow("the month") << true << 0 << QVector<bool>{true, true, true, true} << 0;
        QTest::newRow("no day") << false << -1 << QVector<bool>{false, false, false, false} << -1;
    }
    void chosenDayOrMonthTints()
    {
        QFETCH(bool, month);
        QFETCH(int, row);
        QFETCH(QVector<bool>, tinted);
        auto model = searchedMarch();
        QSignalSpy changed(model.get(), &TransactionsModel::highlightChanged);
        month ? model->selectMonth(row) : model->selectDay(row);
        QCOMPARE(changed.size(), 1);
        for (int i = 0; i < tinted.size(); ++i)
            QCOMPARE(model->isHighlighted(model->period().records.date(i)), tinted.at(i));
        QFETCH(int, first);
        QCOMPARE(model->firstHighlighted(), first);
        // A new search tints nothing.
        model->search();
        QCOMPARE(model->firstHighlighted(), -1);
    }

    // Edit and delete work on a chosen record; details on a chosen line of the ranking list last
    // entered or chosen in.
    void commandStatesFollowTheChoice()
    {
        auto model = searchedMarch();
        QVERIFY(!model->canEdit() && !model->canDelete() && !model->canShowDetails());
        model->selectRecord(2);
        QVERIFY(model->canEdit() && model->canDelete());
        model->selectRecord(4);
        QVERIFY(!model->canEdit());

        model->selectRanking(RecordType::Expense, 1);
        QCOMPARE(model->activeRanking(), std::optional<RecordType>(RecordType::Expense));
        QVERIFY(model->canShowDetails());
        // Entering the income list, where nothing is chosen, leaves nothing to detail.
        model->activateRanking(RecordType::Income);
        QVERIFY(!model->canShowDetails());
        // Back in the expense list its choice counts again.
        model->activateRanking(RecordType::Expense);
        QCOMPARE(model->chosenRankingLine().category, QStringLiteral("餐饮"));
        model->selectRanking(RecordType::Expense, -1);
        QVERIFY(!model->canShowDetails());
        QCOMPARE(model->chosenRankingLine(), CategoryTotal());
    }

    // A level-1 line holds its level-2 categories' records; the line of its own records does not.
    // The dates as they stand now are asked, not those of the search.
    void detailsOfTheChosenLine_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("records");
        // Expense lines: 车, 餐饮 (with 午饭), 餐饮:午饭, 餐饮 (own records).
        QTest::newRow("level 1 with its level 2") << 1 << ymd("2024-03-31") << 2;
        QTest::newRow("level 2") << 2 << ymd("2024-03-31") << 1;
        QTest::newRow("level 1's own") << 3 << ymd("2024-03-31") << 1;
        QTest::newRow("dates changed since") << 0 << ymd("2024-04-30") << 2;
    }
    void detailsOfTheChosenLine()
    {
        QFETCH(int, row);
        auto model = searchedMarch();
        QFETCH(QDate, to);
        model->setPeriod(model->from(), to);
        model->selectRanking(RecordType::Expense, row);
        QFETCH(int, records);
        QCOMPARE(model->chosenRankingRecords().size(), records);
    }

    // Delete and edit go through the session (the old record to the bin) and can be taken back.
    void deleteEditAndUndo()
    {
        auto model = searchedMarch();
        QVERIFY(!model->canUndo());
        model->selectRecord(2);
        const Record chosen = model->chosenRecord();
        QCOMPARE(chosen.amount, Money::fromCents(3000));
        model->deleteChosen();
        QVERIFY(!model->isChanging());
        model->search();
        QCOMPARE(model->period().records.size(), 3);
        QCOMPARE(m_session->ledger().bin(anna).size(), 1);

        model->selectRecord(1);
        Record edited = model->chosenRecord();
        QCOMPARE(edited.amount, Money::fromCents(1250));
        edited.amount = Money::fromCents(999);
        model->replaceChosen(edited);
        model->search();
        QCOMPARE(model->period().expense, Money::fromCents(999 + 800));

        QVERIFY(model->canUndo());
        QVERIFY(!model->undo().isEmpty());
        model->search();
        QCOMPARE(model->period().expense, Money::fromCents(1250 + 800));
        QVERIFY(!model->undo().isEmpty());
        model->search();
        QCOMPARE(model->period().records.size(), 4);
        QVERIFY(!model->canUndo());
    }

    // A record gone meanwhile: the change fails with the reason, said as the page's command.
    void deleteOfAVanishedRecordSaysWhy()
    {
        auto model = searchedMarch();
        model->selectRecord(3);
        Ledger(m_file).deleteRecord(anna, model->chosenRecord().id);
        QVERIFY_THROWS_EXCEPTION(AppError, model->deleteChosen());
        try {
            model->deleteChosen();
        } catch (const AppError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("记录未能删除。\n")), qPrintable(e.message()));
        }
        QVERIFY(!model->isChanging());
    }

    // Another computer's change: refreshed at once while the user only looks, else the bar offers it.
    void othersChange_data()
    {
        QTest::addColumn<bool>("searched");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("commandOpen");
        QTest::addColumn<bool>("dialogOpen");
        QTest::addColumn<TransactionsModel::OthersChange>("answer");
        using C = TransactionsModel::OthersChange;
        QTest::newRow("before any search") << false << QString() << false << false << C::Nothing;
        QTest::newRow("only looking") << true << QString() << false << false << C::Refresh;
        QTest::newRow("a day chosen") << true << "day" << false << false << C::ShowBar;
        QTest::newRow("a month chosen") << true << "month" << false << false << C::ShowBar;
        QTest::newRow("a record chosen") << true << "record" << false << false << C::ShowBar;
        QTest::newRow("a ranking line chosen") << true << "ranking" << false << false << C::ShowBar;
        QTest::newRow("a command open") << true << QString() << true << false << C::ShowBar;
        QTest::newRow("a dialog open") << true << QString() << false << true << C::ShowBar;
    }
    void othersChange()
    {
        QFETCH(QString, chosen);
        QFETCH(TransactionsModel::OthersChange, answer);
        TransactionsModel model(*m_session);
        model.setPeriod(ymd("2024-03-01"), ymd("2024-03-31"));
        QFETCH(bool, searched);
        if (searched)
            model.search();
        if (chosen == QLatin1String("day"))
            model.selectDay(0);
        else if (chosen == QLatin1String("month"))
            model.selectMonth(0);
        else if (chosen == QLatin1String("record"))
            model.selectRecord(0);
        else if (chosen == QLatin1String("ranking"))
            model.selectRanking(RecordType::Income, 0, false);
        QFETCH(bool, commandOpen);
        model.setCommandOpen(commandOpen);
        QFETCH(bool, dialogOpen);
        QCOMPARE(model.othersChanged(dialogOpen), answer);
        QCOMPARE(model.othersBarShown(), answer == TransactionsModel::OthersChange::ShowBar);
        // Whatever searches next, the lists are fresh and the bar goes.
        model.search();
        QVERIFY(!model.othersBarShown());
    }
};

QTEST_GUILESS_MAIN(TestTransactionsModel)
#include "tst_transactionsmodel.moc"
