/*
 * Drives the expense and income entry pages of the main window through their widgets and checks
 * the results on screen, in the scripted prompt double and in the ledger file. Helpers in the
 * anonymous namespace collect one page's controls into EntryUi, fill them, and read back both the
 * pending list and the stored rows. QTest calls init before each test function, which takes a
 * ledger path from fixtures::freshLedger, and each test then opens its own main window over that
 * path with fixtures::openMain. Data-driven tests pair a _data slot that declares columns and rows
 * with a body that fetches them by name.
 */
#include "booking/CategoryList.h"
#include "booking/EntryPage.h"
#include "core/Dates.h"
#include "core/Text.h"
#include "store/Ledger.h"
#include "store/Sqlite.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ReportView.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The user each test opens the window as; the save tests expect it in the person column of every
// stored row.
const QString kUser = QStringLiteral("anna");
// The type texts come from typeText, so the expected list and ledger rows follow whatever text
// that function gives.
const QString kTypeExpense = typeText(RecordType::Expense);
const QString kTypeIncome = typeText(RecordType::Income);

// What the ledger file really holds: person, date, type, category, amount ("%0.2f"), note, oldest first.
QVector<QStringList> storedRecords(const QString& ledger)
{
    // A new read-only connection on each call, so each check reads the file as it stands at that
    // moment.
    SqlDb db(ledger, SqlDb::Mode::ReadOnly);
    // The checks treat id order as insertion order; save_writesRowsInListOrder relies on it to see
    // rows in the order they left the list.
    SqlStmt q = db.prepare("SELECT person, date, type, category, cents, note FROM records_list ORDER BY id");
    QVector<QStringList> rows;
    // The file keeps the amount in cents; Money turns it back into the two-decimal text the list
    // shows, e.g. 1250 cents becomes "12.50".
    while (q.step())
        rows << QStringList{
            q.text(0), q.text(1), q.text(2), q.text(3), Money::fromCents(q.integer(4)).toString(), q.text(5)};
    return rows;
}

// The controls of one entry page.
struct EntryUi {
    EntryPage* page;
    QDateEdit* date;
    QComboBox* category;
    QLineEdit* amount;
    QLineEdit* notes;
    QPushButton* add;
    QPushButton* del;
    QPushButton* edit;
    QPushButton* save;
    QPushButton* help;
    QPushButton* calc;
    ReportView* list;
    QLabel* total;
    // The page's step labels in order; help_showsThePageSteps builds the expected help text from
    // their current texts.
    QList<QLabel*> steps;

    explicit EntryUi(EntryPage* p)
        : page(p), date(p->widgets().date), category(p->widgets().category), amount(p->widgets().amount),
          notes(p->widgets().note), add(p->widgets().add), del(p->widgets().deleteButton),
          edit(p->widgets().edit), save(p->widgets().save), help(p->widgets().help),
          calc(p->widgets().calculator), list(p->widgets().list), total(p->widgets().total),
          steps(p->widgets().steps)
    {
    }
};

// For income it clicks the income choice first, as a user would, and then takes that page; for
// expense it takes the page without any click.
EntryUi pageOf(MainWindow& w, bool income)
{
    if (income)
        w.widgets().incomeChoice->click();
    return EntryUi(income ? w.incomePage() : w.expensePage());
}

// Sets all three texts, the note too even when empty, so nothing is left over from an earlier
// record. The category goes in through setEditText, so it need not be in the drop-down. Add is not
// clicked, so callers can inspect its state first.
void typeRecord(const EntryUi& p, const QString& category, const QString& amount,
                const QString& note = QString())
{
    p.category->setEditText(category);
    p.amount->setText(amount);
    p.notes->setText(note);
}

// QVERIFY records a failure and returns before the click, so a refused entry is reported here
// instead of only as a wrong row count later.
void addRecord(const EntryUi& p, const QString& category, const QString& amount,
               const QString& note = QString())
{
    typeRecord(p, category, amount, note);
    QVERIFY(p.add->isEnabled());
    QTest::mouseClick(p.add, Qt::LeftButton);
}

// The rows as the list view shows them; as the tests index them, the columns are date, type,
// category, amount and note, so [2] is the category.
QVector<QStringList> pending(const EntryUi& p)
{
    return fixtures::shownRows(p.list->model());
}

// Also true when focus sits on a child of w, such as a combo box's line edit, which plain equality
// would miss.
bool focusIn(QWidget* w)
{
    QWidget* f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

// Return goes to whatever has focus, so the Enter chain is driven by where focus really is, not by
// the widget the test expects.
void pressEnter()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// setFocus and keys sent to the focus widget only land in a shown, active window; the wait fails
// the test if activation times out.
void activate(MainWindow& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

} // namespace

// QTest runs each private slot as a test function: initTestCase once, then init before each one.
// m_dir lasts for the whole run, so every test's ledger lies in the same temporary directory.
class TestEntryPage : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of the current test's ledger, replaced in init before each test function.
    QString m_ledger;
    // Today's date as the list shows it; addRule expects it for records added without touching the
    // date edit.
    QString m_today;

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        m_today = formatYmd(QDate::currentDate());
    }
    void init() { m_ledger = fixtures::freshLedger(m_dir.path()); }

    // Each row types a category, amount and note on one page and names what the list then shows;
    // an empty listed means Add must stay off.
    void addRule_data()
    {
        QTest::addColumn<bool>("income");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("listed"); // category, amount, note; empty: Add stays disabled

        // An empty list marks the rows where Add must stay disabled.
        const QStringList refused;
        QTest::newRow("empty amount") << false << "Food"
                                      << ""
                                      << "" << refused;
        QTest::newRow("letters") << false << "Food"
                                 << "abc"
                                 << "" << refused;
        // Grouping by two digits is refused, while "1,000" with a group of three is accepted
        // further down.
        QTest::newRow("thousands separators by two") << false << "Food"
                                                     << "1,00,000"
                                                     << "" << refused;
        // A comma followed by fewer than three digits counts as a decimal comma and is refused.
        QTest::newRow("decimal comma") << false << "Food"
                                       << "12,5"
                                       << "" << refused;
        QTest::newRow("zero") << false << "Food"
                              << "0"
                              << "" << refused;
        QTest::newRow("below a cent") << false << "Food"
                                      << "0.009"
                                      << "" << refused;
        QTest::newRow("negative") << false << "Food"
                                  << "-5"
                                  << "" << refused;
        // Too large for a double; the next row shows that even a finite exponent form such as 1e3
        // (1000) is refused.
        QTest::newRow("beyond a double") << false << "Food"
                                         << "1e999"
                                         << "" << refused;
        QTest::newRow("exponent") << false << "Rent"
                                  << "1e3"
                                  << "" << refused;
        // Refused for its third decimal, not for its size: 0.015 is above one cent.
        QTest::newRow("three decimals") << false << "Food"
                                        << "0.015"
                                        << "" << refused;
        QTest::newRow("two numbers") << false << "Food"
                                     << "1 2"
                                     << "" << refused;
        QTest::newRow("empty category") << false << ""
                                        << "5"
                                        << "" << refused;
        // A category of blanks and a tab counts as empty once trimmed.
        QTest::newRow("blank category") << false << "  \t "
                                        << "5"
                                        << "" << refused;
        // The income page keeps the same rule; zero is refused there too.
        QTest::newRow("income page refuses too") << true << "工资"
                                                 << "0"
                                                 << "" << refused;

        QTest::newRow("one cent") << false << "Food"
                                  << "0.01"
                                  << "" << QStringList{"Food", "0.01", ""};
        // Blanks around every field are trimmed, and 12.5 is shown with two decimals as 12.50.
        QTest::newRow("blanks trimmed") << false << " Food "
                                        << " 12.5 "
                                        << "  lunch " << QStringList{"Food", "12.50", "lunch"};
        QTest::newRow("whole number") << false << "Rent"
                                      << "3"
                                      << "" << QStringList{"Rent", "3.00", ""};
        QTest::newRow("thousands separator") << false << "Rent"
                                             << "1,000"
                                             << "" << QStringList{"Rent", "1000.00", ""};
        // Full-width yen sign, digits and comma, the ideographic full stop as decimal point and a
        // trailing 元 all read as 8500.50.
        QTest::newRow("as a Chinese keyboard types it") << false << "Rent"
                                                        << "￥８，５００。５元"
                                                        << "" << QStringList{"Rent", "8500.50", ""};
        // A leading plus is accepted and 0.5 becomes 0.50; non-ASCII category and note pass
        // through unchanged.
        QTest::newRow("plus sign") << false << "饭"
                                   << "+0.5"
                                   << "午饭" << QStringList{"饭", "0.50", "午饭"};
        // A large amount keeps its cents exactly in the list.
        QTest::newRow("income page") << true << "工资"
                                     << "8000008.88"
                                     << "x" << QStringList{"工资", "8000008.88", "x"};
    }

    void addRule()
    {
        QFETCH(bool, income);
        QFETCH(QString, category);
        QFETCH(QString, amount);
        QFETCH(QString, note);
        QFETCH(QStringList, listed);
        auto m = fixtures::openMain(m_ledger, kUser);
        const EntryUi p = pageOf(*m->window, income);

        typeRecord(p, category, amount, note);
        // Add is enabled exactly for the rows that expect a listed record.
        QCOMPARE(p.add->isEnabled(), !listed.isEmpty());
        // Enter in the note runs Add, which adds nothing while the rule does not hold.
        p.notes->setFocus();
        // Return in the note follows the same path as Add, so a refused row must not be added this
        // way either.
        QTest::keyClick(p.notes, Qt::Key_Return);

        // A refused row leaves the inputs as typed so they can be corrected.
        if (listed.isEmpty()) {
            QVERIFY(pending(p).isEmpty());
            QCOMPARE(p.category->currentText(), category);
            QCOMPARE(p.amount->text(), amount);
        } else {
            const QString type = income ? kTypeIncome : kTypeExpense;
            // The list row is today's date, the page's type, then the trimmed category,
            // two-decimal amount and note.
            QCOMPARE(pending(p), (QVector<QStringList>{QStringList{m_today, type} + listed}));
            // With one record listed the total equals its amount, e.g. "合计：0.01" for the one-cent
            // row.
            QCOMPARE(p.total->text(), QStringLiteral("合计：") + listed[1]);
            // Adding clears the inputs, so Add turns off again.
            QVERIFY(!p.add->isEnabled());
        }
        // Neither a refused nor an accepted entry shows any prompt.
        QVERIFY(m->prompts.calls.isEmpty());
    }

    // Pairs a category and amount with the hint text expected under the inputs.
    void addHint_saysWhyAddIsOff_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("hint"); // under the inputs; empty while Add may run
        // Nothing typed gives no hint even though Add is off; a hint only appears once something
        // has been entered.
        QTest::newRow("nothing typed") << "" << "" << "";
        QTest::newRow("no category") << "" << "5" << "请填写项目";
        QTest::newRow("no amount") << "饭" << "" << "请填写金额";
        QTest::newRow("three decimals") << "饭" << "8.505" << "金额最多两位小数";
        QTest::newRow("exponent") << "饭" << "1e3" << "金额不能用科学计数法";
        QTest::newRow("decimal comma") << "饭" << "12,5" << "小数点请用“.”或“。”";
        QTest::newRow("letters") << "饭" << "abc" << "金额只能是数字，例如 8500 或 8,500.50";
        // Accepted forms show no hint, so Add depends only on the category.
        QTest::newRow("full-width, 。 and 元") << "饭" << "８５００。５元" << "";
        QTest::newRow("¥ and separators") << "饭" << "¥8,500" << "";
    }
    void addHint_saysWhyAddIsOff()
    {
        QFETCH(QString, category);
        QFETCH(QString, amount);
        QFETCH(QString, hint);
        auto m = fixtures::openMain(m_ledger, kUser);
        m->window->show();
        const EntryUi p = pageOf(*m->window, false);
        auto* shown = p.page->widgets().addHint;
        typeRecord(p, category, amount);
        QCOMPARE(shown->text(), hint);
        // Add is on only with no hint and a category; the "nothing typed" row has no hint yet
        // keeps Add off.
        QCOMPARE(p.add->isEnabled(), hint.isEmpty() && !category.isEmpty());
        // Under the inputs, inside the page, and the whole text has room.
        QVERIFY(shown->isVisible());
        // The hint lies between the note field and the list, and its whole text fits the label
        // width.
        QVERIFY(shown->geometry().top() >= p.notes->geometry().bottom());
        QVERIFY(shown->geometry().bottom() < p.list->geometry().top());
        QVERIFY(shown->fontMetrics().horizontalAdvance(shown->text()) <= shown->width());
        // Once added, the inputs are empty and the hint is gone.
        if (p.add->isEnabled()) {
            // Adding clears the inputs, and with them the hint.
            QTest::mouseClick(p.add, Qt::LeftButton);
            QCOMPARE(shown->text(), QString());
        }
    }

    // Add's state must be recomputed on every change of either text, whether set in code, chosen
    // from the list or typed.
    void addRule_followsEveryTextChange()
    {
        auto m = fixtures::openMain(m_ledger, kUser);
        const EntryUi p = pageOf(*m->window, false);
        QVERIFY(!p.add->isEnabled());
        p.amount->setText(QStringLiteral("5"));
        QVERIFY(!p.add->isEnabled());
        // Choosing a drop-down entry is a change of the category text as well.
        p.category->addItems({QStringLiteral("Food"), QStringLiteral("Rent")});
        p.category->setEditText(QString());
        QVERIFY(!p.add->isEnabled());
        // Index 1 is "Rent"; choosing it fills the category text, which turns Add on with the
        // amount "5" already there.
        p.category->setCurrentIndex(1);
        QVERIFY(p.add->isEnabled());
        p.amount->setText(QStringLiteral("5x"));
        QVERIFY(!p.add->isEnabled());
        // Backspace removes the x, leaving "5", so a key edit must update Add as well.
        QTest::keyClick(p.amount, Qt::Key_Backspace);
        QVERIFY(p.add->isEnabled());
    }

    void enterChain_recordByKeyboardAlone_data()
    {
        QTest::addColumn<bool>("income");
        QTest::newRow("expense") << false;
        QTest::newRow("income") << true;
    }

    // Enter moves focus date, category, amount, note, and Enter in the note adds the record, with
    // no mouse and no prompt.
    void enterChain_recordByKeyboardAlone()
    {
        QFETCH(bool, income);
        auto m = fixtures::openMain(m_ledger, kUser);
        MainWindow& w = *m->window;
        const EntryUi p = pageOf(w, income);
        activate(w);
        const QDate day(2024, 2, 29);
        // The date set here must survive adding, as checked below.
        p.date->setDate(day);

        p.date->setFocus();
        pressEnter();
        QVERIFY(focusIn(p.category));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Food"));
        pressEnter();
        QVERIFY(focusIn(p.amount));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12.5"));
        pressEnter();
        QVERIFY(focusIn(p.notes));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("lunch"));
        pressEnter();

        const QString type = income ? kTypeIncome : kTypeExpense;
        QCOMPARE(pending(p), (QVector<QStringList>{{"2024-02-29", type, "Food", "12.50", "lunch"}}));
        // Ready for the next record of the same day.
        QVERIFY(focusIn(p.category));
        QVERIFY(p.category->currentText().isEmpty());
        QVERIFY(p.amount->text().isEmpty());
        QVERIFY(p.notes->text().isEmpty());
        QVERIFY(!p.add->isEnabled());
        QCOMPARE(p.date->date(), day);
        QVERIFY(p.save->isEnabled());

        // Enter in the note with Add disabled only goes back to the category box.
        p.notes->setFocus();
        QTest::keyClicks(p.notes, QStringLiteral("more"));
        pressEnter();
        QVERIFY(focusIn(p.category));
        QCOMPARE(pending(p).size(), 1);
        QCOMPARE(p.notes->text(), QStringLiteral("more"));

        // Tab from the note reaches Add, and Enter there adds as well.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Rent"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(focusIn(p.add));
        pressEnter();
        QCOMPARE(pending(p).size(), 2);
        QCOMPARE(pending(p)[1], (QStringList{"2024-02-29", type, "Rent", "3.00", "more"}));
        QVERIFY(focusIn(p.category));
        QVERIFY(m->prompts.calls.isEmpty());
    }

    // Three records: a 0.10 on May 1, b 0.20 and c 5 on May 2, giving totals 0.30 and then 5.30.
    void editTakesRowBack_totalFollows_addAppendsAtEnd()
    {
        auto m = fixtures::openMain(m_ledger, kUser);
        const EntryUi p = pageOf(*m->window, false);
        p.date->setDate(QDate(2023, 5, 1));
        addRecord(p, QStringLiteral("a"), QStringLiteral("0.10"), QStringLiteral("first"));
        p.date->setDate(QDate(2023, 5, 2));
        addRecord(p, QStringLiteral("b"), QStringLiteral("0.20"));
        QCOMPARE(p.total->text(), QStringLiteral("合计：0.30"));
        addRecord(p, QStringLiteral("c"), QStringLiteral("5"));
        QCOMPARE(p.total->text(), QStringLiteral("合计：5.30"));
        const QStringList first = pending(p)[0];

        p.list->selectRow(0);
        QVERIFY(p.edit->isEnabled());
        QVERIFY(p.del->isEnabled());
        // Queues a yes for the confirmation question that Edit asks.
        m->prompts.questionAnswers << true;
        QTest::mouseClick(p.edit, Qt::LeftButton);

        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Question)[0].text,
                 QStringLiteral("您真的想要编辑它吗？"));
        // Edit loads row 0 back into the inputs, its own date included.
        QCOMPARE(p.date->date(), QDate(2023, 5, 1));
        QCOMPARE(p.category->currentText(), QStringLiteral("a"));
        QCOMPARE(p.amount->text(), QStringLiteral("0.10"));
        QCOMPARE(p.notes->text(), QStringLiteral("first"));
        QVERIFY(p.add->isEnabled());
        // The row leaves the list, so b is now first and the total drops by 0.10 to 5.20.
        QCOMPARE(pending(p).size(), 2);
        QCOMPARE(pending(p)[0][2], QStringLiteral("b"));
        QCOMPARE(p.total->text(), QStringLiteral("合计：5.20"));
        // No row is selected after the edit, so Edit and Delete turn off.
        QVERIFY(!p.edit->isEnabled());
        QVERIFY(!p.del->isEnabled());

        // Adding again appends the record at the end, not at its old place, and the total returns
        // to 5.30.
        QTest::mouseClick(p.add, Qt::LeftButton);
        QCOMPARE(pending(p).size(), 3);
        QCOMPARE(pending(p)[2], first);
        QCOMPARE(p.total->text(), QStringLiteral("合计：5.30"));
    }

    void deleteKey_asksOnlyWithSelection_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("useKey");
        QTest::newRow("key without selection") << false << true;
        QTest::newRow("key with selection") << true << true;
        QTest::newRow("button") << true << false;
    }

    // The Delete key asks for confirmation only when a row is selected; the button path is checked
    // the same way.
    void deleteKey_asksOnlyWithSelection()
    {
        QFETCH(bool, selected);
        QFETCH(bool, useKey);
        auto m = fixtures::openMain(m_ledger, kUser);
        const EntryUi p = pageOf(*m->window, false);
        addRecord(p, QStringLiteral("a"), QStringLiteral("1"));
        addRecord(p, QStringLiteral("b"), QStringLiteral("2"));
        if (selected)
            p.list->selectRow(0);
        // The yes is queued even when no question is expected, so any question that did appear
        // would be answered and counted.
        m->prompts.questionAnswers << true;
        if (useKey)
            QTest::keyClick(p.list, Qt::Key_Delete);
        else
            QTest::mouseClick(p.del, Qt::LeftButton);

        const auto questions = m->prompts.callsOf(ScriptedPrompts::Kind::Question);
        if (!selected) {
            QVERIFY(questions.isEmpty());
            QCOMPARE(pending(p).size(), 2);
            return;
        }
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].caption, QStringLiteral("确认"));
        QCOMPARE(questions[0].text, QStringLiteral("您真的想要删除它吗？"));
        // Row 0 (a, 1) is deleted, leaving b alone with a total of 2.00.
        QCOMPARE(pending(p).size(), 1);
        QCOMPARE(pending(p)[0][2], QStringLiteral("b"));
        QCOMPARE(p.total->text(), QStringLiteral("合计：2.00"));
        // The selection is gone after deleting, so Delete turns off; Save stays on for the
        // remaining record.
        QVERIFY(!p.del->isEnabled());
        QVERIFY(p.save->isEnabled());
    }

    void answeringNo_changesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        QTest::newRow("delete") << "Delete"
                                << "您真的想要删除它吗？";
        QTest::newRow("edit") << "Edit"
                              << "您真的想要编辑它吗？";
        QTest::newRow("save") << "Save"
                              << "您真的想要保存吗？";
    }

    // Each of the three buttons asks one question; answering no must change neither the list, the
    // selection, the total, the inputs nor the file.
    void answeringNo_changesNothing()
    {
        QFETCH(QString, button);
        QFETCH(QString, question);
        auto m = fixtures::openMain(m_ledger, kUser);
        const EntryUi p = pageOf(*m->window, false);
        addRecord(p, QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("n"));
        addRecord(p, QStringLiteral("b"), QStringLiteral("2"));
        // Half-typed inputs with no amount; Edit answered with no must not overwrite them with the
        // selected row.
        typeRecord(p, QStringLiteral("half"), QString(), QStringLiteral("typed"));
        // Row 1 is b; the selection must still be there afterwards.
        p.list->selectRow(1);
        const QVector<QStringList> before = pending(p);

        m->prompts.questionAnswers << false;
        const QHash<QString, QPushButton*> buttons{{QStringLiteral("Delete"), p.del},
                                                   {QStringLiteral("Edit"), p.edit},
                                                   {QStringLiteral("Save"), p.save}};
        QTest::mouseClick(buttons.value(button), Qt::LeftButton);

        const auto questions = m->prompts.callsOf(ScriptedPrompts::Kind::Question);
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].text, question);
        QCOMPARE(pending(p), before);
        QCOMPARE(p.list->selectedRow(), 1);
        // The total stays at 1 + 2 = 3.00.
        QCOMPARE(p.total->text(), QStringLiteral("合计：3.00"));
        QCOMPARE(p.category->currentText(), QStringLiteral("half"));
        QVERIFY(p.amount->text().isEmpty());
        QCOMPARE(p.notes->text(), QStringLiteral("typed"));
        // Nothing was ever saved, and Save answered with no writes nothing either.
        QVERIFY(storedRecords(m_ledger).isEmpty());
        QVERIFY(m->prompts.messages().isEmpty());
    }

    void save_writesRowsInListOrder_data()
    {
        QTest::addColumn<bool>("income");
        QTest::newRow("expense") << false;
        QTest::newRow("income") << true;
    }

    // Save asks once, then writes the pending records in list order, empties the list and reports
    // success in one information message.
    void save_writesRowsInListOrder()
    {
        QFETCH(bool, income);
        auto m = fixtures::openMain(m_ledger, kUser);
        const EntryUi p = pageOf(*m->window, income);
        // A later day first: the list order is kept, not the date order.
        p.date->setDate(QDate(2024, 3, 2));
        // Quotes in the note and, below, an emoji outside the basic plane must be stored
        // unchanged.
        addRecord(p, QStringLiteral("饭"), QStringLiteral("12.5"), QStringLiteral("午饭 \"x\"'"));
        p.date->setDate(QDate(2024, 3, 1));
        addRecord(p, QStringLiteral("Rent"), QStringLiteral("1,000"));
        addRecord(p, QStringLiteral("饭"), QStringLiteral("0.01"), QStringLiteral("😀"));

        m->prompts.questionAnswers << true;
        QTest::mouseClick(p.save, Qt::LeftButton);

        const QString type = income ? kTypeIncome : kTypeExpense;
        QCOMPARE(storedRecords(m_ledger), (QVector<QStringList>{
                                              {kUser, "2024-03-02", type, "饭", "12.50", "午饭 \"x\"'"},
                                              {kUser, "2024-03-01", type, "Rent", "1000.00", ""},
                                              {kUser, "2024-03-01", type, "饭", "0.01", "😀"},
                                          }));
        // After saving the list is empty, the total shows 0.00 and Save is off until a record is
        // added.
        QVERIFY(pending(p).isEmpty());
        QCOMPARE(p.total->text(), QStringLiteral("合计：0.00"));
        QVERIFY(!p.save->isEnabled());
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Question)[0].caption, QStringLiteral("确认"));
        const auto messages = m->prompts.callsOf(ScriptedPrompts::Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("Zendrel"));
        QCOMPARE(messages[0].icon, Prompts::Icon::Information);
        // The success text uses \r\n line breaks.
        QCOMPARE(messages[0].text, QStringLiteral("成功！\r\n\r\n想查看收支记录明细，请点击“收支目录”。"));
        QVERIFY(m->prompts.unexpected.isEmpty());
    }

    // Two ways for Save to fail: the ledger file is renamed away, or a trigger refuses the third
    // insert.
    void saveFails_storesNothing_keepsList_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("ledger removed") << "removed";
        QTest::newRow("third insert refused") << "trigger";
    }

    void saveFails_storesNothing_keepsList()
    {
        QFETCH(QString, fault);
        auto m = fixtures::openMain(m_ledger, kUser);
        const EntryUi p = pageOf(*m->window, false);
        addRecord(p, QStringLiteral("a"), QStringLiteral("1"));
        addRecord(p, QStringLiteral("b"), QStringLiteral("2"));
        addRecord(p, QStringLiteral("c"), QStringLiteral("3"));
        const QVector<QStringList> before = pending(p);

        const QString away = m_ledger + QStringLiteral(".away");
        if (fault == QLatin1String("removed")) {
            QVERIFY(QFile::rename(m_ledger, away));
        } else {
            SqlDb db(m_ledger);
            // The trigger aborts any insert once records already holds two rows, so the first two
            // inserts of a save succeed and the third fails.
            db.exec("CREATE TRIGGER full BEFORE INSERT ON records WHEN (SELECT count(*) FROM records) >= 2 "
                    "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        }
        m->prompts.questionAnswers << true;
        QTest::mouseClick(p.save, Qt::LeftButton);

        // A failed save shows one error message and keeps the list, the total (1 + 2 + 3 = 6.00)
        // and Save as they were.
        const auto messages = m->prompts.callsOf(ScriptedPrompts::Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, Prompts::Icon::Error);
        QVERIFY(!messages[0].text.isEmpty());
        QCOMPARE(pending(p), before);
        QCOMPARE(p.total->text(), QStringLiteral("合计：6.00"));
        QVERIFY(p.save->isEnabled());
        // No override cursor may be left set after the failure.
        QVERIFY(!QApplication::overrideCursor());

        // Put right, the second Save stores every record exactly once.
        if (fault == QLatin1String("removed"))
            QVERIFY(QFile::rename(away, m_ledger));
        else
            SqlDb(m_ledger).exec("DROP TRIGGER full");
        // The two inserts that went through before the failure must not be in the file.
        QVERIFY(storedRecords(m_ledger).isEmpty());
        m->prompts.questionAnswers << true;
        QTest::mouseClick(p.save, Qt::LeftButton);
        const QVector<QStringList> stored = storedRecords(m_ledger);
        // Each stored row without its person column equals the list row, and there are three in
        // all, so the failed attempt added no duplicates.
        QCOMPARE(stored.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(stored[i].mid(1), before[i]);
        QVERIFY(pending(p).isEmpty());
    }

    // With the ledger renamed away, Add fails: one message, nothing listed, the category not in
    // the drop-down, and the inputs and Add left as they were for a retry.
    void addFails_keepsInputsAndRetriesOnce()
    {
        auto m = fixtures::openMain(m_ledger, kUser);
        const EntryUi p = pageOf(*m->window, false);
        const QString away = m_ledger + QStringLiteral(".away");
        QVERIFY(QFile::rename(m_ledger, away));
        typeRecord(p, QStringLiteral("Food"), QStringLiteral("4"), QStringLiteral("n"));
        QTest::mouseClick(p.add, Qt::LeftButton);

        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Message).size(), 1);
        QVERIFY(pending(p).isEmpty());
        QCOMPARE(p.category->count(), 0);
        QCOMPARE(p.category->currentText(), QStringLiteral("Food"));
        QCOMPARE(p.amount->text(), QStringLiteral("4"));
        QVERIFY(p.add->isEnabled());
        QVERIFY(!QApplication::overrideCursor());

        QVERIFY(QFile::rename(away, m_ledger));
        QTest::mouseClick(p.add, Qt::LeftButton);
        QCOMPARE(pending(p).size(), 1);
        // After the retry the expense category list holds "Food" exactly once.
        QCOMPARE(Ledger(m_ledger).categories(kUser, RecordType::Expense), QStringLiteral("Food"));
    }

    // Category lists are stored as lines joined by \r\n. A typed category that matches a line,
    // ignoring case for A-Z and surrounding blanks, changes nothing; otherwise its trimmed text
    // goes first. Only the page's own list changes.
    void categoryLists_data()
    {
        QTest::addColumn<bool>("income");
        QTest::addColumn<QString>("outBefore");
        QTest::addColumn<QString>("inBefore");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("outAfter");
        QTest::addColumn<QString>("inAfter");

        QTest::newRow("listed in another case") << false << "food\r\nrent"
                                                << ""
                                                << "Food"
                                                << "food\r\nrent"
                                                << "";
        QTest::newRow("listed with blanks") << false << "rent\r\n food "
                                            << ""
                                            << "Food"
                                            << "rent\r\n food "
                                            << "";
        QTest::newRow("new one goes first") << false << "饭\r\n车"
                                            << ""
                                            << "菜"
                                            << "菜\r\n饭\r\n车"
                                            << "";
        QTest::newRow("typed with blanks") << false << "饭"
                                           << ""
                                           << "  菜 "
                                           << "菜\r\n饭"
                                           << "";
        QTest::newRow("first of an empty list") << false << ""
                                                << ""
                                                << "Food"
                                                << "Food"
                                                << "";
        // Ä and ä are not folded together, so äpfel is a new category.
        QTest::newRow("only A-Z folded") << false << "Äpfel"
                                         << ""
                                         << "äpfel"
                                         << "äpfel\r\nÄpfel"
                                         << "";
        // The empty inner line is dropped when the list is rewritten with the new category first.
        QTest::newRow("inner empty line names no category") << false << "a\r\n\r\nb"
                                                            << ""
                                                            << "c"
                                                            << "c\r\na\r\nb"
                                                            << "";
        QTest::newRow("expense leaves income list") << false << "x"
                                                    << "y"
                                                    << "z"
                                                    << "z\r\nx"
                                                    << "y";
        QTest::newRow("income leaves expense list") << true << "x"
                                                    << "y"
                                                    << "z"
                                                    << "x"
                                                    << "z\r\ny";
        // z matches Z on the income list, so both lists stay as they were.
        QTest::newRow("income listed already") << true << "z"
                                               << "Z"
                                               << "z"
                                               << "z"
                                               << "Z";
    }

    void categoryLists()
    {
        QFETCH(bool, income);
        QFETCH(QString, outBefore);
        QFETCH(QString, inBefore);
        QFETCH(QString, category);
        QFETCH(QString, outAfter);
        QFETCH(QString, inAfter);
        {
            Ledger db(m_ledger);
            db.addUser(kUser, QStringLiteral("pw"));
            db.saveCategories(kUser, RecordType::Expense, outBefore);
            db.saveCategories(kUser, RecordType::Income, inBefore);
        }
        auto m = fixtures::openMain(m_ledger, kUser);
        const EntryUi p = pageOf(*m->window, income);
        addRecord(p, category, QStringLiteral("1"));

        Ledger db(m_ledger);
        QCOMPARE(db.categories(kUser, RecordType::Expense), outAfter);
        QCOMPARE(db.categories(kUser, RecordType::Income), inAfter);
        // The list shows the category trimmed, whatever the stored list held.
        QCOMPARE(pending(p)[0][2], trimBlanks(category));
        // The drop-downs, now and after a restart.
        auto again = fixtures::openMain(m_ledger, kUser);
        for (MainWindow* w : {m->window.get(), again->window.get()}) {
            for (bool incomePage : {false, true}) {
                const EntryUi page(incomePage ? w->incomePage() : w->expensePage());
                QStringList entries;
                for (int i = 0; i < page.category->count(); ++i)
                    entries << page.category->itemText(i);
                QCOMPARE(entries, splitCategoryText(incomePage ? inAfter : outAfter));
            }
        }
        QVERIFY(m->prompts.calls.isEmpty());
    }

    void newCategories_goFirstInOrderOfBooking()
    {
        auto m = fixtures::openMain(m_ledger, kUser);
        const EntryUi p = pageOf(*m->window, true);
        addRecord(p, QStringLiteral("工资"), QStringLiteral("1"));
        addRecord(p, QStringLiteral("奖金"), QStringLiteral("2"));
        // The newest category first; the box is left empty for the next record.
        QCOMPARE(p.category->currentText(), QString());
        QCOMPARE(p.category->itemText(0), QStringLiteral("奖金"));
        // The newest category comes first in the stored text as well as in the drop-down.
        QCOMPARE(Ledger(m_ledger).categories(kUser, RecordType::Income), QStringLiteral("奖金\r\n工资"));
    }

    void help_showsThePageSteps_data()
    {
        QTest::addColumn<bool>("income");
        QTest::newRow("expense") << false;
        QTest::newRow("income") << true;
    }

    // Help shows one information message built from the page's step labels.
    void help_showsThePageSteps()
    {
        QFETCH(bool, income);
        auto m = fixtures::openMain(m_ledger, kUser);
        const EntryUi p = pageOf(*m->window, income);
        QTest::mouseClick(p.help, Qt::LeftButton);

        // Expected text: a heading line, then each step indented by two spaces and ended by \r\n,
        // then a closing line.
        QString expected = QStringLiteral("- 例子：\r\n");
        for (QLabel* step : p.steps)
            expected += QStringLiteral("  ") + step->text() + QStringLiteral("\r\n");
        expected += QStringLiteral("\r\n- 想查看收支记录明细，请点击“收支目录”。");
        const auto messages = m->prompts.callsOf(ScriptedPrompts::Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("帮助"));
        QCOMPARE(messages[0].icon, Prompts::Icon::Information);
        QCOMPARE(messages[0].text, expected);
        QStringEncoder gb18030("GB18030");
        const QByteArray bytes = gb18030.encode(expected);
        // The text encoded as GB18030 must be exactly 288 bytes long.
        QCOMPARE(bytes.size(), 288);
    }

    void calculator_startsFirstFoundSilently()
    {
        QTemporaryDir bin;
        // The path is saved so it can be restored once the calculator has been started.
        const QByteArray oldPath = qgetenv("PATH");
        auto m = fixtures::openMain(m_ledger, kUser);
        const EntryUi p = pageOf(*m->window, false);

        // None on the path: nothing happens and nothing is said.
        qputenv("PATH", bin.path().toLocal8Bit());
        QTest::mouseClick(p.calc, Qt::LeftButton);

        const QString marker = bin.filePath(QStringLiteral("started"));
        for (const char* name : {"galculator", "xcalc"}) {
            QFile script(bin.filePath(QString::fromLatin1(name)));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QByteArray("#!/bin/sh\necho ") + name + " > '" + marker.toLocal8Bit() + "'\n");
            script.close();
            // Owner execute permission lets the script be run as a program.
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        QTest::mouseClick(p.calc, Qt::LeftButton);
        // The path is restored right after the click, so the program must be looked up during the
        // click; QTRY_COMPARE then polls until the started process has written the marker.
        qputenv("PATH", oldPath);

        auto started = [&marker] {
            QFile file(marker);
            return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
        };
        QTRY_COMPARE(started(), QByteArray("galculator"));
        QVERIFY(m->prompts.calls.isEmpty());
    }
};

// QTEST_MAIN creates the QApplication and runs the class; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestEntryPage)
#include "tst_entrypage.moc"
