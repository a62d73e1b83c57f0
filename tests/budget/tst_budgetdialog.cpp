// The 预算 dialog as a user works it, and the note under the expense list after 保存.
#include "booking/EntryPage.h"
#include "budget/BudgetDialog.h"
#include "store/Ledger.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/Session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDate kToday(2027, 1, 20);

Record expense(const QDate& date, const QString& category, qint64 cents)
{
    return Record{0, date, RecordType::Expense, category, Money::fromCents(cents), QString()};
}

void setLine(Ledger& db, const QString& user, const QString& path, const QDate& month, qint64 cents)
{
    BudgetRow row;
    row.month = month;
    row.amount = Money::fromCents(cents);
    for (const CategoryEntry& e : db.categoryEntries(user, RecordType::Expense, true))
        if (e.path() == path)
            row.category = e.id;
    budgets::setRow(db, user, row);
}

// Each row as shown: name, budget, spent, left, the bar's text, state.
QVector<QStringList> shownLines(QTableWidget* table)
{
    QVector<QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            if (auto* bar = qobject_cast<QProgressBar*>(table->cellWidget(r, c)))
                cells << bar->text();
            else
                cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        }
        rows << cells;
    }
    return rows;
}

} // namespace

class TestBudgetDialog : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;
    int m_people = 0;

    // A fresh person with expense categories 餐饮 (with 午餐 under it) and 交通.
    QString freshPerson()
    {
        const QString user = QStringLiteral("p%1").arg(++m_people);
        fixtures::ensureUser(m_ledger, user);
        Ledger db(m_ledger);
        db.saveCategories(user, RecordType::Expense, QStringLiteral("餐饮\r\n餐饮 › 午餐\r\n交通"));
        return user;
    }

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        m_ledger = fixtures::freshLedger(m_dir.path(), QStringLiteral("budget.zendb"));
    }

    void dialog_showsNavigatesAndEditsLines()
    {
        // GIVEN a total and a 餐饮 budget from January, and January's spending
        const QString user = freshPerson();
        {
            Ledger db(m_ledger);
            db.insertRecords(user, {expense(QDate(2027, 1, 3), QStringLiteral("餐饮"), 50000),
                                    expense(QDate(2027, 1, 9), QStringLiteral("交通"), 70000)});
            setLine(db, user, QStringLiteral("总预算"), QDate(2027, 1, 1), 100000);
            setLine(db, user, QStringLiteral("餐饮"), QDate(2027, 1, 1), 60000);
        }
        ScriptedPrompts prompts;
        Session session(std::make_unique<Ledger>(m_ledger), user, prompts);
        BudgetDialog dialog(session, kToday, nullptr);
        dialog.show();
        QTableWidget* table = dialog.lineTable();

        // THEN January shows each line with its bar and state, the overspend in red
        QCOMPARE(dialog.monthLabel()->text(), QStringLiteral("2027-01（2027-01-01 至 2027-01-31）"));
        QCOMPARE(shownLines(table),
                 (QVector<QStringList>{{"总预算", "1000.00", "1200.00", "-200.00", "120%", "超支 200.00"},
                                       {"餐饮", "600.00", "500.00", "100.00", "83%", "将超支"}}));
        QCOMPARE(table->item(0, 5)->foreground().color(), QColor(190, 0, 0));
        QCOMPARE(table->item(0, 3)->foreground().color(), QColor(190, 0, 0));
        QVERIFY(!child<QPushButton>(&dialog, QStringLiteral("btnBudgetEdit"))->isEnabled());

        // WHEN moving back a month THEN December has no lines, and says how to make one
        QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("btnBudgetPrevious")), Qt::LeftButton);
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(child<QLabel>(&dialog, QStringLiteral("lblBudgetNote"))
                    ->text()
                    .contains(QStringLiteral("新预算")));

        // WHEN February's 餐饮 is set to 800 for February alone
        QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("btnBudgetNext")), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("btnBudgetNext")), Qt::LeftButton);
        QCOMPARE(dialog.shown().month, QDate(2027, 2, 1));
        table->selectRow(1);
        prompts.dialogHandlers << [](QDialog* d) {
            auto* line = qobject_cast<BudgetLineDialog*>(d);
            if (!line || line->lineBox()->currentText() != QStringLiteral("餐饮") ||
                line->lineBox()->isEnabled())
                return int(QDialog::Rejected);
            line->amountEdit()->setText(QStringLiteral("800"));
            line->thisMonthButton()->setChecked(true);
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("btnBudgetEdit")), Qt::LeftButton);
        QCOMPARE(shownLines(table).value(1).mid(0, 4), (QStringList{"餐饮", "800.00", "0.00", "800.00"}));
        // THEN January keeps what it was measured against, and March the standing amount
        QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("btnBudgetPrevious")), Qt::LeftButton);
        QCOMPARE(shownLines(table).value(1).value(1), QStringLiteral("600.00"));
        dialog.showMonth(QDate(2027, 3, 1));
        QCOMPARE(shownLines(table).value(1).value(1), QStringLiteral("600.00"));

        // WHEN a new line is added: a bad amount keeps OK off and says why
        prompts.dialogHandlers << [](QDialog* d) {
            auto* line = qobject_cast<BudgetLineDialog*>(d);
            line->lineBox()->setCurrentText(QStringLiteral("交通"));
            line->amountEdit()->setText(QStringLiteral("-3"));
            if (line->okButton()->isEnabled() || line->hintLabel()->text().isEmpty())
                return int(QDialog::Rejected);
            line->amountEdit()->setText(QStringLiteral("300"));
            line->rolloverBox()->setChecked(true);
            return line->okButton()->isEnabled() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("btnBudgetAdd")), Qt::LeftButton);
        QCOMPARE(shownLines(table).value(2).mid(0, 4), (QStringList{"交通", "300.00", "0.00", "300.00"}));
        QVERIFY(dialog.shown().lines.value(2).rollover);

        // WHEN the total is ended from March, after the question THEN it is gone from March on only
        table->selectRow(0);
        prompts.questionAnswers << true;
        QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("btnBudgetEnd")), Qt::LeftButton);
        QCOMPARE(shownLines(table).value(0).value(0), QStringLiteral("餐饮"));
        dialog.showMonth(QDate(2027, 2, 1));
        QCOMPARE(shownLines(table).value(0).value(0), QStringLiteral("总预算"));

        // WHEN budget months start on the 15th THEN the month shown runs from the 15th
        dialog.startDayBox()->setValue(15);
        QCOMPARE(dialog.monthLabel()->text(), QStringLiteral("2027-02（2027-02-15 至 2027-03-14）"));
        QCOMPARE(budgets::monthStart(session.ledger(), user), 15);
        QVERIFY2(prompts.unexpected.isEmpty(), qPrintable(prompts.unexpected.join(QLatin1Char('\n'))));
        QVERIFY(prompts.dialogHandlers.isEmpty());
    }

    void dialog_fromTheMainWindowsMenu()
    {
        auto m = fixtures::openMain(m_ledger, freshPerson());
        QString title;
        m->prompts.dialogHandlers << [&title](QDialog* d) {
            title = d->windowTitle();
            return int(QDialog::Rejected);
        };
        m->window->findChild<QAction*>(QStringLiteral("mnuMenu_Budget"))->trigger();
        QCOMPARE(title, QStringLiteral("预算"));
    }

    // Saving on the expense page: the line a saved record took to near or over says so.
    void noteAfterSave_data()
    {
        QTest::addColumn<QString>("line"); // the budget line set for this month
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<qint64>("before");    // cents already spent in 餐饮
        QTest::addColumn<QString>("category"); // of the record saved
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("note");
        QTest::newRow("near") << "餐饮" << qint64(60000) << qint64(0) << "餐饮"
                              << "516"
                              << "餐饮 本月预算已用 86%，还剩 84.00。";
        QTest::newRow("over, with the excess") << "餐饮" << qint64(60000) << qint64(0) << "餐饮"
                                               << "650"
                                               << "餐饮 本月预算已超支 50.00。";
        QTest::newRow("still normal") << "餐饮" << qint64(60000) << qint64(0) << "餐饮"
                                      << "100"
                                      << "";
        QTest::newRow("near already, stays near") << "餐饮" << qint64(60000) << qint64(50000) << "餐饮"
                                                  << "10"
                                                  << "";
        QTest::newRow("near to over") << "餐饮" << qint64(60000) << qint64(50000) << "餐饮"
                                      << "100.01"
                                      << "餐饮 本月预算已超支 0.01。";
        QTest::newRow("a child counts in its parent's line")
            << "餐饮" << qint64(60000) << qint64(0) << "餐饮 › 午餐"
            << "490"
            << "餐饮 本月预算已用 81%，还剩 110.00。";
        QTest::newRow("no line of its own: the total") << "总预算" << qint64(100000) << qint64(0) << "交通"
                                                       << "900"
                                                       << "总预算 本月预算已用 90%，还剩 100.00。";
    }
    void noteAfterSave()
    {
        QFETCH(QString, line);
        QFETCH(qint64, budget);
        QFETCH(qint64, before);
        QFETCH(QString, category);
        QFETCH(QString, amount);
        QFETCH(QString, note);
        const QDate today = QDate::currentDate();
        const QString user = freshPerson();
        {
            Ledger db(m_ledger);
            setLine(db, user, line, budgets::monthOf(today, 1), budget);
            if (before > 0)
                db.insertRecords(user, {expense(today, QStringLiteral("餐饮"), before)});
        }
        auto m = fixtures::openMain(m_ledger, user);
        auto* page = child<EntryPage>(m->window.get(), QStringLiteral("pnlExpense"));
        child<QDateEdit>(page, QStringLiteral("dtpOutDate"))->setDate(today);
        child<QComboBox>(page, QStringLiteral("cboOutCate"))->setEditText(category);
        child<QLineEdit>(page, QStringLiteral("edtOutAmount"))->setText(amount);
        QTest::mouseClick(child<QPushButton>(page, QStringLiteral("btnOutAdd")), Qt::LeftButton);
        QCOMPARE(page->pendingCount(), 1);
        m->prompts.questionAnswers << true;
        QTest::mouseClick(child<QPushButton>(page, QStringLiteral("btnOutSave")), Qt::LeftButton);
        QCOMPARE(page->pendingCount(), 0);
        QCOMPARE(child<QLabel>(page, QStringLiteral("lblOutDrafts"))->text(), note);
    }
};

QTEST_MAIN(TestBudgetDialog)
#include "tst_budgetdialog.moc"
