// Finding records from the transactions page: Ctrl+F and the More menu, the results listed like the
// record list with their count and totals, editing and deleting from there.
#include "booking/RecordDialog.h"
#include "browse/SearchDialog.h"
#include "browse/TransactionsPage.h"
#include "core/Dates.h"
#include "store/Ledger.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using Rows = QVector<QStringList>;

namespace {
const QString anna = QStringLiteral("anna");

Record booked(const char* date, RecordType type, const QString& category, qint64 cents, const QString& note)
{
    return {0, parseYmd(QLatin1String(date)), type, category, Money::fromCents(cents), note};
}

// anna's records get the ids 1..5; bob's record 6 says what anna's first one says.
void fillLedger(const QString& file)
{
    // Record 1 and record 3 are the only notes with 超市, so a search for it sums to 12.50 + 35.00 =
    // 47.50 of expense; record 2 is the only income and the only one above 99.99.
    const RecordType out = RecordType::Expense;
    Ledger db(file);
    db.addUser(anna, QStringLiteral("pw"));
    db.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    db.insertRecords(
        anna,
        {booked("2024-01-05", out, QStringLiteral("菜场"), 1250, QStringLiteral("在超市买菜")),
         booked("2024-01-09", RecordType::Income, QStringLiteral("工资"), 800000, QStringLiteral("一月")),
         booked("2024-02-01", out, QStringLiteral("Taxi"), 3500, QStringLiteral("去超市")),
         booked("2024-02-11", out, QStringLiteral("饭"), 8880, QStringLiteral("𠮷野家")),
         booked("2024-03-01", out, QStringLiteral("书"), 9999, QString())});
    // Bob's copy of anna's first record shows that a search covers only the logged-in user:
    // searching 超市 must list two rows, not three.
    db.insertRecords(QStringLiteral("bob"),
                     {booked("2024-01-05", out, QStringLiteral("菜场"), 1250, QStringLiteral("在超市买菜"))});
}

// Rows come back as text through fixtures::shownRows, so expected rows are written as lists of
// strings.
Rows shown(ReportView* v)
{
    return fixtures::shownRows(v->model());
}

QStringList row(std::initializer_list<QString> cells)
{
    return QStringList(cells);
}

// The search dialog's widgets; fails the test when `d` is another dialog.
const SearchDialogWidgets& widgetsOf(QDialog* d)
{
    // qobject_cast gives null for any other dialog type, and qFatal ends the run before a handler
    // reads widgets that are not there.
    auto* search = qobject_cast<SearchDialog*>(d);
    if (!search)
        qFatal("not the search dialog: %s", d ? qPrintable(d->objectName()) : "none");
    return search->widgets();
}

// The controls of the search dialog.
struct FindUi {
    QDialog* dialog;
    QLineEdit* text;
    QLineEdit* least;
    QLineEdit* most;
    QComboBox* type;
    QRadioButton* inPeriod;
    QRadioButton* allDates;
    QPushButton* find;
    ReportView* found;
    QLabel* total;
    QPushButton* edit;
    QPushButton* remove;

    // The delegating constructor calls widgetsOf first, so a dialog that is not the search dialog
    // stops the run before any pointer is copied.
    explicit FindUi(QDialog* d) : FindUi(d, widgetsOf(d)) {}
    FindUi(QDialog* d, const SearchDialogWidgets& ui)
        : dialog(d), text(ui.text), least(ui.least), most(ui.most), type(ui.type), inPeriod(ui.inPeriod),
          allDates(ui.allDates), find(ui.find), found(ui.found), total(ui.total), edit(ui.edit),
          remove(ui.deleteButton)
    {
    }
    // Only the text is set here; the amount bounds, type and date choice keep whatever the test
    // set, so criteria combine, and an empty text searches by the other criteria alone.
    void search(const QString& what)
    {
        text->setText(what);
        QTest::mouseClick(find, Qt::LeftButton);
    }
};
} // namespace

class TestSearchDialog : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;
    std::unique_ptr<fixtures::OpenWindow> m;
    // This stays null until openAndSearch runs; the Ctrl+F test never sets it.
    TransactionsPage* m_page = nullptr;

    // The main window on the transactions page, January 2024 searched.
    void openAndSearch()
    {
        m = fixtures::openMain(m_ledger, anna);
        // The page's searched January is also what the dialog's in-period choice offers
        // (2024-01-01 至 2024-01-31).
        m_page = fixtures::searchPeriod(*m->window, QDate(2024, 1, 1), QDate(2024, 1, 31));
    }

    // Opens the search with Ctrl+F and hands it to `use` while it is shown.
    void withSearch(const std::function<void(FindUi&)>& use)
    {
        // The handler runs while the dialog is shown and closes it by returning Rejected.
        // Capturing `use` by reference holds only because the key click below runs the dialog
        // before withSearch returns.
        m->prompts.dialogHandlers << [&use](QDialog* d) {
            FindUi ui(d);
            use(ui);
            return int(QDialog::Rejected);
        };
        QTest::keyClick(m->window.get(), Qt::Key_F, Qt::ControlModifier);
        // value(0) yields an empty call when no dialog was opened, so the comparison fails instead
        // of crashing.
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Dialog).value(0).value, QStringLiteral("searchDialog"));
    }

    Rows pageRecords() const { return shown(m_page->recordList()); }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        // Each test gets a fresh ledger in the temporary directory, so ids always start at 1.
        m_ledger = fixtures::freshLedger(m_dir.path());
        fillLedger(m_ledger);
    }
    void cleanup()
    {
        // Tests that never opened the window have nothing to check.
        if (!m)
            return;
        // Any prompt with no scripted answer or handler is recorded as unexpected; they are joined
        // into the failure message.
        QVERIFY2(m->prompts.unexpected.isEmpty(), qPrintable(m->prompts.unexpected.join(QLatin1Char('\n'))));
        // A busy cursor that was never restored would still be set here.
        QVERIFY(!QApplication::overrideCursor());
        m.reset();
    }

    void ctrlF_opensTheSearchOnlyOnTheTransactionsPage()
    {
        m = fixtures::openMain(m_ledger, anna);
        MainWindow& w = *m->window;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // With the expense page shown, Ctrl+F opens nothing, so no prompt is recorded.
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier); // the expense page is shown
        QVERIFY(m->prompts.calls.isEmpty());
        w.widgets().transactionsChoice->click();
        m->prompts.dialogHandlers << [](QDialog* d) {
            // Before the first search only all dates can be searched.
            FindUi ui(d);
            return int(ui.allDates->isChecked() && !ui.inPeriod->isEnabled() ? QDialog::Accepted
                                                                             : QDialog::Rejected);
        };
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Dialog).size(), 1);
        QCOMPARE(m->prompts.calls[0].value, QStringLiteral("searchDialog"));
    }

    void moreMenu_opensTheSearch()
    {
        openAndSearch();
        m->prompts.dialogHandlers << [](QDialog*) { return int(QDialog::Rejected); };
        QAction* find = m_page->widgets().moreActions.find;
        // The action carries the standard Find key sequence, the same one the Ctrl+F test presses.
        QCOMPARE(find->shortcut(), QKeySequence(QKeySequence::Find));
        find->trigger();
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Dialog).value(0).value, QStringLiteral("searchDialog"));
    }

    void find_listsLikeTheRecordList_withCountAndTotals()
    {
        openAndSearch();
        withSearch([](FindUi& ui) {
            ui.search(QStringLiteral("超市"));
            // Over all dates; bob's record with the same note is not anna's.
            QCOMPARE(shown(ui.found), (Rows{row({"1", "2024-01-05", "菜场", "", "12.50", "在超市买菜"}),
                                            row({"3", "2024-02-01", "Taxi", "", "35.00", "去超市"})}));
            QVERIFY(ui.found->isColumnHidden(1));
            // Two expense records: 12.50 + 35.00 = 47.50; with no income the balance is 0.00 -
            // 47.50 = -47.50.
            QCOMPARE(
                ui.total->text(),
                QStringLiteral("找到 2 条记录    收入合计：0.00    支出合计：47.50    结余合计：-47.50"));
            // A new search leaves no row chosen, so edit and delete start disabled.
            QVERIFY(!ui.edit->isEnabled() && !ui.remove->isEnabled());
            // Lowercase "taxi" finds "Taxi", so the text match ignores case.
            ui.search(QStringLiteral("taxi"));
            QCOMPARE(shown(ui.found).size(), 1);
            // 𠮷 lies outside the Basic Multilingual Plane, two UTF-16 code units; it must still
            // find record 4.
            ui.search(QStringLiteral("𠮷"));
            QCOMPARE(shown(ui.found).value(0).value(0), QStringLiteral("4"));
        });
    }

    void find_byAmountTypeAndPeriod()
    {
        openAndSearch();
        withSearch([](FindUi& ui) {
            ui.least->setText(QStringLiteral("35"));
            ui.most->setText(QStringLiteral("99.99"));
            ui.search(QString());
            // Both bounds are inclusive: 35.00 and 99.99 are found, 12.50 and 8000.00 are not.
            QCOMPARE(shown(ui.found).size(), 3); // 35.00, 88.80, 99.99
            ui.inPeriod->click();                // January 2024, as searched on the page
            QVERIFY(ui.inPeriod->text().contains(QStringLiteral("2024-01-01 至 2024-01-31")));
            ui.least->clear();
            ui.most->clear();
            ui.search(QString());
            // With the bounds cleared, January holds only records 1 and 2.
            QCOMPARE(shown(ui.found).size(), 2);
            ui.type->setCurrentIndex(ui.type->findText(QStringLiteral("收入")));
            ui.search(QString());
            QCOMPARE(shown(ui.found), (Rows{row({"2", "2024-01-09", "工资", "8000.00", "", "一月"})}));
            QCOMPARE(
                ui.total->text(),
                QStringLiteral("找到 1 条记录    收入合计：8000.00    支出合计：0.00    结余合计：8000.00"));
        });
    }

    void find_anAmountThatIsNoAmount_isSaidAndNothingSearched_data()
    {
        QTest::addColumn<QString>("least");
        QTest::addColumn<QString>("most");
        QTest::addColumn<QString>("message");
        // In each row the search must not run: one message is shown and the earlier results stay.
        QTest::newRow("not a number") << "abc"
                                      << ""
                                      << "金额的下限“abc”不是有效的金额";
        QTest::newRow("zero") << ""
                              << "0"
                              << "金额的上限“0”不是有效的金额";
        QTest::newRow("range the wrong way round") << "50"
                                                   << "10"
                                                   << "金额的下限 50.00 大于上限 10.00";
    }
    void find_anAmountThatIsNoAmount_isSaidAndNothingSearched()
    {
        QFETCH(QString, least);
        QFETCH(QString, most);
        QFETCH(QString, message);
        openAndSearch();
        withSearch([&](FindUi& ui) {
            ui.search(QStringLiteral("超市"));
            ui.least->setText(least);
            ui.most->setText(most);
            // The earlier search for 超市 found two rows; this search with bad bounds must leave
            // them listed.
            ui.search(QString());
            QCOMPARE(shown(ui.found).size(), 2); // the results of before
        });
        // The message is counted after the dialog has closed; each bad input gives exactly one.
        const QStringList messages = m->prompts.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(message), qPrintable(messages[0]));
    }

    void edit_fromTheResults_refreshesResultsAndPage()
    {
        openAndSearch();
        QCOMPARE(pageRecords().value(0), row({"1", "2024-01-05", "菜场", "", "12.50", "在超市买菜"}));
        // This answers yes to the question asked before an edit.
        m->prompts.questionAnswers << true;
        withSearch([this](FindUi& ui) {
            ui.search(QStringLiteral("超市"));
            ui.found->selectRow(0);
            QVERIFY(ui.edit->isEnabled());
            // This handler, added while the search dialog is open, handles the record editor. It
            // sets 20 and saves, and returns whatever result saving left on the dialog.
            m->prompts.dialogHandlers << [](QDialog* d) {
                auto* editor = qobject_cast<RecordDialog*>(d);
                if (!editor)
                    return int(QDialog::Rejected);
                editor->widgets().amount->setText(QStringLiteral("20"));
                QTest::mouseClick(editor->widgets().save, Qt::LeftButton);
                return d->result();
            };
            // Ids 1 to 6 are taken, so the saved edit becomes record 7 and record 1 is gone.
            QTest::mouseClick(ui.edit, Qt::LeftButton);
            // The edit is a new record (id 7), found again by the same search.
            QCOMPARE(shown(ui.found), (Rows{row({"7", "2024-01-05", "菜场", "", "20.00", "在超市买菜"}),
                                            row({"3", "2024-02-01", "Taxi", "", "35.00", "去超市"})}));
            // 20.00 + 35.00 = 55.00.
            QVERIFY(ui.total->text().contains(QStringLiteral("支出合计：55.00")));
        });
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Question).value(0).text,
                 QStringLiteral("您真的想要编辑它吗？"));
        QCOMPARE(pageRecords().value(0), row({"7", "2024-01-05", "菜场", "", "20.00", "在超市买菜"}));
        // January after the edit: income 8000.00, expense 20.00, balance 8000.00 - 20.00 =
        // 7980.00.
        QCOMPARE(m_page->widgets().recordsTotal->text(),
                 QStringLiteral("收入合计：8000.00    支出合计：20.00    结余合计：7980.00"));
    }

    void delete_fromTheResults_afterYesOnly()
    {
        openAndSearch();
        // Answers are used in order: the first delete gets No, the second Yes.
        m->prompts.questionAnswers << false << true;
        withSearch([](FindUi& ui) {
            ui.search(QStringLiteral("超市"));
            ui.found->selectRow(0);
            QTest::mouseClick(ui.remove, Qt::LeftButton); // No
            QCOMPARE(shown(ui.found).size(), 2);
            QTest::mouseClick(ui.remove, Qt::LeftButton); // Yes
            QCOMPARE(shown(ui.found), (Rows{row({"3", "2024-02-01", "Taxi", "", "35.00", "去超市"})}));
            // The chosen row was deleted, so nothing is chosen and delete is disabled again.
            QVERIFY(!ui.remove->isEnabled());
        });
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Question).value(1).text,
                 QStringLiteral("您真的想要删除它吗？"));
        // The page drops record 1 as well, leaving only January's income.
        QCOMPARE(pageRecords(), (Rows{row({"2", "2024-01-09", "工资", "8000.00", "", "一月"})}));
        // Deleting anna's record leaves bob's identical record in place.
        QCOMPARE(Ledger(m_ledger).findRecords(QStringLiteral("bob"), RecordFilter()).size(), 1);

        // Like a delete on the page, it goes to the recycle bin and Ctrl+Z takes it back.
        QCOMPARE(Ledger(m_ledger).bin(QStringLiteral("anna")).size(), 1);
        QVERIFY(m->window->session()->canUndo());
        // The undo brings record 1 back on the page: two January rows again.
        m->window->session()->undo();
        QCOMPARE(pageRecords().size(), 2);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test, with
// init and cleanup around each one.
QTEST_MAIN(TestSearchDialog)
#include "tst_searchdialog.moc"
