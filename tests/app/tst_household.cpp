// The household overview in the main window's menu: the choice to take part, kept with the account,
// and the overview of the accounts that take part.
#include "app/MainWindow.h"
#include "browse/HouseholdDialog.h"
#include "core/Dates.h"
#include "store/Household.h"
#include "store/Ledger.h"
#include "store/Sqlite.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ReportView.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using storetest::rec;

namespace {
// Account names used by init and every test; carl gets records of his own so the overview test can
// show that an account that has not joined is left out.
const QString anna = QStringLiteral("anna");
const QString bob = QStringLiteral("bob");
const QString carl = QStringLiteral("carl");

// The checkable menu action for taking part; the tests read its mark and trigger it directly
// rather than clicking in the menu.
QAction* joinItem(const MainWindow& w)
{
    return w.menuActions().joinHousehold;
}

// Opens and closes the menu, as a person looks at it.
void lookAtMenu(const MainWindow& w)
{
    // Popping the menu up runs what the window does when the menu is shown, which the tests rely
    // on to refresh the mark from the ledger; closing it at once leaves no open menu in the way of
    // later triggers.
    w.mainMenu()->popup(QPoint(0, 0));
    w.mainMenu()->close();
}
} // namespace

// Qt Test calls init before every test function, so each test starts from a newly made ledger and
// no taking-part setting carries over.
class TestHousehold : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        // Path of the ledger file for the running test; every Ledger opened in a test is a
        // separate connection to this file.
        m_ledger = fixtures::freshLedger(m_dir.path());
        Ledger db(m_ledger);
        // anna last: the name list shows her first.
        for (const QString& name : {carl, bob, anna})
            db.addUser(name, QStringLiteral("pw"));
        const RecordType E = RecordType::Expense;
        const RecordType I = RecordType::Income;
        // Amounts are strings so the cents are exact; anna's January gives income 5000.01,
        // expenses 0.10 + 0.20 = 0.30 and a balance of 4999.71, while the 99 on 2024-02-01 lies
        // outside the January period searched later.
        db.insertRecords(anna, {rec("2024-01-02", E, QStringLiteral("饭"), "0.10"),
                                rec("2024-01-03", E, QStringLiteral("饭"), "0.20"),
                                rec("2024-01-31", I, QStringLiteral("工资"), "5000.01"),
                                rec("2024-02-01", E, QStringLiteral("车"), "99")});
        // bob's only record, an expense, gives him income 0.00 and a balance of -1500.55 in
        // January.
        db.insertRecords(bob, {rec("2024-01-15", E, QStringLiteral("房租"), "1500.55")});
        // An income that must never reach the household totals, because carl is set not to take
        // part.
        db.insertRecords(carl, {rec("2024-01-15", I, QStringLiteral("秘密"), "777")});
    }

    void takingPart_isOffByDefault_andKeptWithTheAccount()
    {
        auto m = fixtures::openMain(m_ledger, anna);
        MainWindow& w = *m->window;
        lookAtMenu(w);
        QVERIFY(joinItem(w)->isCheckable());
        QVERIFY(!joinItem(w)->isChecked());
        joinItem(w)->trigger();
        QVERIFY(joinItem(w)->isChecked());
        Ledger db(m_ledger);
        // Read through a second connection, so the check proves the choice was written to the
        // ledger and not only kept in the window; it is stored per account under "overview" as "1"
        // or "0".
        QCOMPARE(db.preference(anna, QStringLiteral("overview")), QStringLiteral("1"));
        // Only anna's choice changed; bob's stays at the default of not taking part.
        QVERIFY(!household::takesPart(db, bob));
        joinItem(w)->trigger();
        QCOMPARE(db.preference(anna, QStringLiteral("overview")), QStringLiteral("0"));
        // A change made elsewhere (another window of anna's) shows the next time the menu opens.
        household::setTakesPart(db, anna, true);
        lookAtMenu(w);
        QVERIFY(joinItem(w)->isChecked());
        // Switching the choice on and off raises no prompt.
        QVERIFY(m->prompts.calls.isEmpty());
    }

    void takingPart_thatCannotBeStored_isSaid_andTheMarkStays()
    {
        // The ledger refuses to store it (a full disk, a lost server).
        SqlDb(m_ledger).exec(
            "CREATE TRIGGER full BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        // The window opens after the trigger exists, so its own write of the setting is the insert
        // that fails.
        auto m = fixtures::openMain(m_ledger, anna);
        MainWindow& w = *m->window;
        lookAtMenu(w);
        joinItem(w)->trigger();
        // When the store fails the mark goes back off, and exactly one message carries the
        // database's error text.
        QVERIFY(!joinItem(w)->isChecked());
        QCOMPARE(m->prompts.messages().size(), 1);
        QVERIFY2(m->prompts.messages()[0].contains(QStringLiteral("disk full")),
                 qPrintable(m->prompts.messages()[0]));
        // No busy cursor is left set after the failure path.
        QVERIFY(!QApplication::overrideCursor());
    }

    void overview_listsTheAccountsThatTakePart_withTheirTotalsToTheCent()
    {
        Ledger db(m_ledger);
        // bob joins and carl is set off explicitly; anna joins below through the menu, so all
        // three ways of setting the choice are covered.
        household::setTakesPart(db, bob, true);
        household::setTakesPart(db, carl, false);
        auto m = fixtures::openMain(m_ledger, anna);
        MainWindow& w = *m->window;
        lookAtMenu(w);
        joinItem(w)->trigger();
        QVector<QStringList> rows, after;
        QString total, note, header;
        // Runs when the dialog is shown: it narrows the period to January, searches, captures the
        // rows, total, note and headers, then rejects the dialog to close it.
        m->prompts.dialogHandlers << [&](QDialog* d) {
            const HouseholdDialogWidgets& ui = widgetsOf<HouseholdDialog>(d);
            auto* list = ui.list;
            ui.from->setDate(QDate(2024, 1, 1));
            ui.to->setDate(QDate(2024, 1, 31));
            QTest::mouseClick(ui.search, Qt::LeftButton);
            rows = fixtures::shownRows(list->model());
            total = ui.total->text();
            note = ui.note->text();
            // Header text is gathered from column 1 on, so column 0's header is not part of the
            // comparison.
            for (int c = 1; c < list->model()->columnCount(); ++c)
                header += list->model()->headerData(c, Qt::Horizontal).toString() + QLatin1Char('|');
            return int(QDialog::Rejected);
        };
        w.menuActions().household->trigger();
        // value(0) gives an empty call when no dialog was shown, so the comparison fails instead
        // of reading past the list.
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Dialog).value(0).value,
                 QStringLiteral("householdDialog"));
        // Names and totals only, in the name list's order (anna's account is the newest); carl has
        // not said yes.
        QCOMPARE(header, QStringLiteral("账户|收入|支出|结余|"));
        QCOMPARE(rows, (QVector<QStringList>{{anna, "5000.01", "0.30", "4999.71"},
                                             {bob, "0.00", "1500.55", "-1500.55"}}));
        // Household expenses are 0.30 + 1500.55 = 1500.85 and the balance 5000.01 - 1500.85 =
        // 3499.16; carl's 777 is not counted.
        QCOMPARE(total, QStringLiteral("家庭合计    收入：5000.01    支出：1500.85    结余：3499.16"));
        QVERIFY(note.isEmpty());
    }

    void overview_withNobodyTakingPart_saysHowToTakePart()
    {
        auto m = fixtures::openMain(m_ledger, anna);
        QString note;
        // Starts at -1 so a handler that never runs fails the comparison against 0.
        int rows = -1;
        m->prompts.dialogHandlers << [&](QDialog* d) {
            rows = widgetsOf<HouseholdDialog>(d).list->model()->rowCount();
            note = widgetsOf<HouseholdDialog>(d).note->text();
            return int(QDialog::Rejected);
        };
        m->window->menuActions().household->trigger();
        QCOMPARE(rows, 0);
        QVERIFY2(note.contains(QStringLiteral("参加家庭总览")), qPrintable(note));
    }
};

QTEST_MAIN(TestHousehold)
#include "tst_household.moc"
