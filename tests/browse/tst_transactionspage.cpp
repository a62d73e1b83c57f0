/*
 * Qt Test suite that drives the transactions page of the main window against a real ledger file.
 * Before each test, init makes a fresh ledger and fills it with anna's and bob's records; most
 * tests then sign in as anna and search January to March 2010. Tests click, type and press keys
 * like a user. Questions and dialogs are answered by queueing answers and handlers on m->prompts
 * before the action that opens them. Checks cover the lists, totals, colours, focus and what the
 * ledger stores, and cleanup fails any test that left an unexpected prompt or an override cursor.
 */
#include "booking/EntryPage.h"
#include "booking/RecordDialog.h"
#include "browse/CategoryDetailDialog.h"
#include "browse/RecycleBinDialog.h"
#include "browse/TransactionsPage.h"
#include "budget/BudgetMonth.h"
#include "core/Dates.h"
#include "store/Ledger.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

using Rows = QVector<QStringList>;

namespace {
// Caption of expense amounts. Edit tests use it as a record's type text, and the details dialog's
// amount column must show it for an expense row.
const QString E = QStringLiteral("支出");
// Caption of income amounts, used like E for income rows and columns.
const QString I = QStringLiteral("收入");
const QString anna = QStringLiteral("anna");
// Background the record list must report, in the model and on screen, for the rows of the day or
// month chosen in a totals list.
const QColor kTint(224, 255, 224);
// Selection colour expected on the active ranking list's row, compared with near() because the
// painted colour may differ slightly.
const QColor kNavy(0, 0, 128);

// Builds a QStringList from a brace list so expected rows can be written as literals inside
// Rows{...}.
QStringList row(std::initializer_list<QString> cells)
{
    return QStringList(cells);
}

Record booked(const QString& date, RecordType type, const QString& category, qint64 cents,
              const QString& note = QString())
{
    // The id is 0 here; the ledger gives ids on insert, in the order fillLedger's comment lists.
    return {0, parseYmd(date), type, category, Money::fromCents(cents), note};
}

// anna's ledger, ids in this order:
//   1-40   2010-01-01 .. 2010-01-20, per day 饭 d.00 ("第d天") and 菜 0.50
//   41     2010-01-05 收入 工资 1000.00
//   42     2010-01-15 收入 奖金 300.00
//   43-57  2010-02-01 .. 2010-02-15, 菜 1.00
//   58     2010-03-07 车 5.00, the only record of its day and month
// The record list (2010-01-01 .. 2010-03-31) then has 58 rows: January 0-41 (2010-01-05 at 8-10,
// 2010-01-15 at 29-31), February 42-56, March 57. bob books on the same days.
void fillLedger(const QString& file)
{
    // Both record types are used, so income and expense totals and both rankings have rows.
    const RecordType out = RecordType::Expense;
    const RecordType in = RecordType::Income;
    QVector<Record> a, b;
    // Each January day gets one 饭 record worth d.00 and one 菜 record worth 0.50. Over 20 days that
    // is 210.00 and 10.00 of expense.
    for (int d = 1; d <= 20; ++d) {
        const QString date = QStringLiteral("2010-01-%1").arg(d, 2, 10, QLatin1Char('0'));
        a << booked(date, out, QStringLiteral("饭"), d * 100, QStringLiteral("第%1天").arg(d));
        a << booked(date, out, QStringLiteral("菜"), 50);
        // bob books 99.00 on every day anna books. A list or total that mixed users would show
        // sums far from the expected ones.
        b << booked(date, out, QStringLiteral("饭"), 9900, QStringLiteral("bob"));
    }
    // The two incomes make 1300.00, on days 5 and 15. Each of those days lists three rows instead
    // of two.
    a << booked(QStringLiteral("2010-01-05"), in, QStringLiteral("工资"), 100000);
    a << booked(QStringLiteral("2010-01-15"), in, QStringLiteral("奖金"), 30000);
    for (int d = 1; d <= 15; ++d)
        a << booked(QStringLiteral("2010-02-%1").arg(d, 2, 10, QLatin1Char('0')), out, QStringLiteral("菜"),
                    100);
    // This record is alone in both its day and its month, so deleting it must remove a day row and
    // a month row.
    a << booked(QStringLiteral("2010-03-07"), out, QStringLiteral("车"), 500);
    // bob's record shares anna's day and category but is income. delete_onlyRecordOfDayAndMonth
    // uses it to check that only anna's record goes.
    b << booked(QStringLiteral("2010-03-07"), in, QStringLiteral("车"), 800);
    // The ledger is opened on the file path and gets two users with their records. Ids follow the
    // order of insertRecords.
    Ledger db(file);
    db.addUser(anna, QStringLiteral("pw"));
    db.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    db.insertRecords(anna, a);
    db.insertRecords(QStringLiteral("bob"), b);
}

// The controls of the transactions page, found by their names.
struct PageUi {
    // All pointers come from the page's widgets() and are owned by the window. They stay usable
    // only while the test's window is alive.
    TransactionsPage* page;
    QDateEdit* from;
    QDateEdit* to;
    QPushButton* search;
    QRadioButton* showRecords;
    QRadioButton* showRankings;
    QTabBar* totalsTabs;
    ReportView* days;
    ReportView* months;
    ReportView* records;
    ReportView* incomeRanking;
    ReportView* expenseRanking;
    QLabel* recordsTotal;
    QLabel* rankingsTotal;
    QPushButton* deleteButton;
    QPushButton* editButton;
    QPushButton* moreButton;
    QPushButton* detailsButton;
    QPushButton* exportButton;
    QMenu* moreMenu;

    // Copies every needed widget pointer once, so tests write p->records instead of reaching
    // through widgets() each time.
    explicit PageUi(TransactionsPage* p)
        : page(p), from(p->widgets().from), to(p->widgets().to), search(p->widgets().search),
          showRecords(p->widgets().showRecords), showRankings(p->widgets().showRankings),
          totalsTabs(p->widgets().totalsTabs), days(p->widgets().days), months(p->widgets().months),
          records(p->widgets().records), incomeRanking(p->widgets().incomeRanking),
          expenseRanking(p->widgets().expenseRanking), recordsTotal(p->widgets().recordsTotal),
          rankingsTotal(p->widgets().rankingsTotal), deleteButton(p->widgets().deleteButton),
          editButton(p->widgets().edit), moreButton(p->widgets().more), detailsButton(p->widgets().details),
          exportButton(p->widgets().rankingsExport), moreMenu(p->widgets().moreMenu)
    {
    }

    // Clicks a tab of the totals strip.
    void chooseTab(int index) const
    {
        // Clicks the centre of the tab's rectangle, so the switch goes through the tab bar's own
        // mouse handling.
        QTest::mouseClick(totalsTabs, Qt::LeftButton, {}, totalsTabs->tabRect(index).center());
    }
};

// Reads the texts the view's model gives for every row. In the record list the first cell is the
// id, as in "41" for the income at row 8.
Rows shown(ReportView* v)
{
    return fixtures::shownRows(v->model());
}

// Counts the rows of the report model itself. This is the count the search fills, independent of
// what is painted.
int rowCount(ReportView* v)
{
    return v->reportModel()->rowCount();
}

// Background asked of column 2 only. A row is taken as tinted or not by this one cell.
QColor background(ReportView* v, int r)
{
    return v->reportModel()->data(v->reportModel()->index(r, 2), Qt::BackgroundRole).value<QColor>();
}

// The rows of the record list painted with the tint.
QList<int> tintedRows(ReportView* v)
{
    // Walks every row of the model, so rows scrolled out of view count too.
    QList<int> rows;
    for (int r = 0; r < rowCount(v); ++r)
        if (background(v, r) == kTint)
            rows << r;
    return rows;
}

// Fusion paints a selection a shade off the palette colour.
bool near(const QColor& a, const QColor& b)
{
    // Allows up to 3 per channel. For example, (0,0,131) is near navy but (0,0,132) is not.
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

int topRow(ReportView* v)
{
    // The row under a point just inside the viewport's top-left corner, that is, the first row
    // scrolled into view.
    return v->indexAt(QPoint(4, 4)).row();
}

QPoint cellPoint(ReportView* v, int r)
{
    // Scrolls first so the row is inside the viewport. Without this, visualRect of a row far down
    // the list lies outside it and a click or pixel read there hits nothing.
    v->scrollTo(v->reportModel()->index(r, 2));
    const QRect rect = v->visualRect(v->reportModel()->index(r, 2));
    // 3 pixels inside the right edge of column 2, at the row's middle height.
    return QPoint(rect.right() - 3, rect.center().y());
}

// The colour a row is painted with, away from its text.
QColor paintedAt(ReportView* v, int r)
{
    // Grabs the viewport as painted and reads one pixel, so this checks what the user sees, not
    // what the model reports.
    return v->viewport()->grab().toImage().pixelColor(cellPoint(v, r));
}

void click(ReportView* v, int r)
{
    // A real mouse click on the viewport, so selection and the page's reactions run as for a user.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cellPoint(v, r));
}

// The recycle bin's widgets; fails the test when `d` is another dialog.
const RecycleBinWidgets& binOf(QDialog* d)
{
    // qobject_cast gives null for any other dialog class. The handler then reports the dialog's
    // object name instead of using a wrong widget set.
    auto* bin = qobject_cast<RecycleBinDialog*>(d);
    if (!bin)
        qFatal("not the recycle bin: %s", d ? qPrintable(d->objectName()) : "no dialog");
    return bin->widgets();
}

// The list of the category details or of the recycle bin.
ReportView* listOf(QDialog* d)
{
    // The details dialog is tried first; anything else goes through binOf, which rejects dialogs
    // that are neither.
    if (auto* details = qobject_cast<CategoryDetailDialog*>(d))
        return details->list();
    return binOf(d).list;
}

QString amountColumnCaption(QDialog* f)
{
    // Column 3 holds the amount in both dialogs. Its header says whether the listed records are
    // income or expense.
    return listOf(f)->model()->headerData(3, Qt::Horizontal).toString();
}

// The records of anna as the ledger has them, for "nothing changed" checks.
QVector<Record> stored(const QString& file)
{
    // A fresh Ledger on the same file, read over a very wide range, so the result reflects what
    // was written, not the page's cached period.
    return Ledger(file).queryPeriod(anna, QDate(2000, 1, 1), QDate(2099, 12, 31)).records.toRecords();
}

// The record edit dialog's widgets; fails the test when `d` is another dialog.
const RecordDialogWidgets& editorOf(QDialog* d)
{
    // Same check as binOf, for the record editor opened by the edit button.
    auto* editor = qobject_cast<RecordDialog*>(d);
    if (!editor)
        qFatal("not the record editor: %s", d ? qPrintable(d->objectName()) : "no dialog");
    return editor->widgets();
}
} // namespace

// Each test slot runs with a fresh ledger from init. The window and page helpers are created on
// demand and dropped in cleanup.
class TestTransactionsPage : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of this test's ledger file inside m_dir, replaced by init before every test.
    QString m_ledger;
    // The open main window with its scripted prompts. Null in tests that never open it, and
    // cleanup then skips its checks.
    std::unique_ptr<fixtures::OpenWindow> m;
    // Widget pointers into m's window. Must be dropped before or with m.
    std::unique_ptr<PageUi> p;

    // The main window on the transactions page, searched over January to March 2010.
    void openAndSearch()
    {
        // Opens the main window signed in as anna on the ledger filled by init.
        m = fixtures::openMain(m_ledger, anna);
        MainWindow& w = *m->window;
        w.show();
        // The window must be active for the focus and key checks later, such as the focus
        // returning to the search button and Ctrl+Z reaching the page.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Switches to the transactions page first, so its widgets exist and are shown before
        // PageUi reads them.
        w.widgets().transactionsChoice->click();
        p = std::make_unique<PageUi>(w.transactionsPage());
        p->from->setDate(QDate(2010, 1, 1));
        p->to->setDate(QDate(2010, 3, 31));
        // A real click on the search button. The result must be all 58 of anna's records in the
        // range, and none of bob's.
        QTest::mouseClick(p->search, Qt::LeftButton);
        QCOMPARE(rowCount(p->records), 58);
    }

    void showCategories()
    {
        // The rankings view must be visible for clicks and pixel reads on its lists.
        p->showRankings->click();
        QVERIFY(p->incomeRanking->isVisible());
    }

private Q_SLOTS:
    // testenv::init runs once, before any test slot.
    void initTestCase() { testenv::init(); }
    void init()
    {
        // A new file per test, so edits and deletes in one test never reach the next.
        m_ledger = fixtures::freshLedger(m_dir.path());
        fillLedger(m_ledger);
    }
    void cleanup()
    {
        if (!m)
            return;
        // Any prompt that no queued answer or handler expected fails the test and lists the
        // prompts' texts.
        QVERIFY2(m->prompts.unexpected.isEmpty(), qPrintable(m->prompts.unexpected.join(QLatin1Char('\n'))));
        // An override cursor still set means an operation did not restore the cursor.
        QVERIFY(!QApplication::overrideCursor());
        // p first: it only points into widgets that m's window owns.
        p.reset();
        m.reset();
    }

    // Checks the full result of the default search, then that a reversed range cannot search and
    // that an income-free period gives a negative balance.
    void search_fillsEveryListAndTheTotals()
    {
        openAndSearch();
        const Session& session = *m->window->session();
        QCOMPARE(session.period().from, QDate(2010, 1, 1));
        QCOMPARE(session.period().to, QDate(2010, 3, 31));
        // 1000.00 + 300.00 of income.
        QCOMPARE(session.period().income.toString(), QStringLiteral("1300.00"));
        // 210.00 + 10.00 in January, 15 × 1.00 in February and 5.00 in March gives 240.00.
        QCOMPARE(session.period().expense.toString(), QStringLiteral("240.00"));
        const QString summary = QStringLiteral("收入合计：1300.00    支出合计：240.00    结余合计：1060.00");
        QCOMPARE(p->recordsTotal->text(), summary);
        QCOMPARE(p->rankingsTotal->text(), summary);
        // 20 January days, 15 February days and one March day make 36 day rows.
        QCOMPARE(rowCount(p->days), 36);
        // Row 4 is 2010-01-05: income 1000.00, expense 5.00 + 0.50 = 5.50.
        QCOMPARE(shown(p->days)[4], row({"2010-01-05", "1000.00", "5.50"}));
        // January's expense is 210.00 of 饭 plus 20 × 0.50 of 菜, which is 220.00.
        QCOMPARE(shown(p->months),
                 (Rows{row({"2010-01", "1300.00", "220.00"}), row({"2010-02", "0.00", "15.00"}),
                       row({"2010-03", "0.00", "5.00"})}));
        // On 2010-01-05 the income record, id 41, is listed before that day's expenses, ids 9 and
        // 10.
        QCOMPARE(shown(p->records)[8], row({"41", "2010-01-05", "工资", "1000.00", "", ""}));
        QCOMPARE(shown(p->records)[9], row({"9", "2010-01-05", "饭", "", "5.00", "第5天"}));
        // Shares of 240.00: 210/240 = 87.50%, 25/240 = 10.42%, 5/240 = 2.08%. 菜 counts 20 January
        // plus 15 February records, 35 in all.
        QCOMPARE(shown(p->expenseRanking), (Rows{row({"支出", "饭", "20", "210.00", "87.50%"}),
                                                 row({"支出", "菜", "35", "25.00", "10.42%"}),
                                                 row({"支出", "车", "1", "5.00", "2.08%"})}));
        // Shares of 1300.00: 1000/1300 = 76.92% and 300/1300 = 23.08%.
        QCOMPARE(shown(p->incomeRanking), (Rows{row({"收入", "工资", "1", "1000.00", "76.92%"}),
                                                row({"收入", "奖金", "1", "300.00", "23.08%"})}));
        // The id column is there but not shown.
        QVERIFY(p->records->isColumnHidden(1));
        QVERIFY(p->search->isEnabled());
        // After a search the focus is back on the search button.
        QCOMPARE(QApplication::focusWidget(), p->search);
        QVERIFY(p->moreButton->isEnabled());
        // No record or ranking row is selected yet, so edit and details are off while export is
        // on.
        QVERIFY(!p->editButton->isEnabled());
        QVERIFY(p->exportButton->isEnabled());
        QVERIFY(!p->detailsButton->isEnabled());

        // Dates in the wrong order: no search, from the button or from a refresh.
        p->from->setDate(QDate(2010, 4, 1));
        // From 2010-04-01 to 2010-03-31 is a reversed range, so the button turns off at once.
        QVERIFY(!p->search->isEnabled());
        // Called directly, as a refresh would. With the reversed range it must leave the rows and
        // the session's period as they were.
        p->page->search();
        QCOMPARE(rowCount(p->records), 58);
        QCOMPARE(session.period().from, QDate(2010, 1, 1));

        // Expenses only: the balance is negative.
        p->from->setDate(QDate(2010, 2, 1));
        p->to->setDate(QDate(2010, 2, 28));
        QTest::mouseClick(p->search, Qt::LeftButton);
        // February has 15.00 of expense and no income, so the balance is 0.00 − 15.00 = −15.00.
        QCOMPARE(p->recordsTotal->text(),
                 QStringLiteral("收入合计：0.00    支出合计：15.00    结余合计：-15.00"));
        QCOMPARE(rowCount(p->incomeRanking), 0);
        QCOMPARE(session.period().from, QDate(2010, 2, 1));
    }

    // The totals lines show every digit of the largest sums a ledger can hold, on both views, at the
    // window's smallest size.
    void totals_showTheLargestSumsWhole()
    {
        // 100 incomes and 1000 expenses of the largest amount one record may hold, all in June
        // 2011 and outside the default search.
        QVector<Record> rows;
        for (int i = 0; i < 100; ++i)
            rows << booked(QStringLiteral("2011-06-01"), RecordType::Income, QStringLiteral("工资"), Money::kMaxCents);
        for (int i = 0; i < 1000; ++i)
            rows << booked(QStringLiteral("2011-06-02"), RecordType::Expense, QStringLiteral("饭"), Money::kMaxCents);
        Ledger(m_ledger).insertRecords(anna, rows);
        openAndSearch();
        p->from->setDate(QDate(2011, 1, 1));
        p->to->setDate(QDate(2011, 12, 31));
        QTest::mouseClick(p->search, Qt::LeftButton);
        // Expected totals: 100 × and 1000 × kMaxCents. The balance is their difference, −900 ×
        // kMaxCents.
        const QString income = Money::fromCents(Money::kMaxCents * 100).toString();
        const QString expense = Money::fromCents(Money::kMaxCents * 1000).toString();
        const QString balance = Money::fromCents(Money::kMaxCents * -900).toString();
        showCategories();
        for (QLabel* total : {p->recordsTotal, p->rankingsTotal}) {
            const QString text = total->text();
            // Each label must hold all three numbers in full.
            QVERIFY2(text.contains(income) && text.contains(expense) && text.contains(balance), qPrintable(text));
            // The text's width in the label's font must fit its contents rect. This is checked for
            // both labels, the rankings one after showCategories makes it visible.
            QVERIFY2(total->fontMetrics().horizontalAdvance(text) <= total->contentsRect().width(),
                     qPrintable(QStringLiteral("%1 in %2 px").arg(text).arg(total->contentsRect().width())));
            // The label may shrink its font to fit, but not below 8 pixels.
            QVERIFY(total->font().pixelSize() >= 8);
        }
    }

    // A list of many records makes the text of the rows it paints, not of every row.
    void recordList_makesTextOnlyForPaintedRows()
    {
        // Builds a table of 100000 rows directly, without a ledger. Each row has the same date and
        // category and its index as the amount in cents.
        RecordTable table;
        const int day = table.addDate(QDate(2020, 1, 1));
        const int category = table.addText(QStringLiteral("饭"));
        for (int i = 0; i < 100000; ++i)
            table.appendRow(i + 1, day, RecordType::Expense, Money::fromCents(i), category, 0);
        int cells = 0;
        // The cell callback counts each call, so the test can see how many cell texts the model
        // made.
        auto* model = new RecordTableModel(
            {{QString(), 0}, {QStringLiteral("项目"), 100}, {QStringLiteral("支出"), 80}},
            [&cells](const RecordTable& t, int row, int column) {
                ++cells;
                return column == 1 ? t.category(row) : t.amount(row).toString();
            });
        // No page is needed; a bare ReportView at 300×400 pixels shows only a few dozen rows.
        ReportView view(QStringLiteral("manyRows"), model, nullptr);
        view.resize(300, 400);
        view.show();
        // The table is set after show(), so the first paint happens with all rows present.
        model->setTable(table);
        QApplication::processEvents();
        // A forced repaint makes the visible rows ask for their text before the count is read.
        view.repaint();
        QCOMPARE(model->rowCount(), 100000);
        // Far fewer than 100000 × 2 cell texts: only painted rows may have asked.
        QVERIFY2(cells > 0 && cells < 2000, qPrintable(QString::number(cells)));
        view.scrollToBottom();
        view.repaint();
        // The last row's amount is 99999 cents, which prints as 999.99.
        QCOMPARE(model->cellText(99999, 2), QStringLiteral("999.99"));
    }

    // A search that fails keeps what was shown (no totals of 0.00 that look like an empty period)
    // and says why.
    void search_failure_keepsWhatWasShownAndRestoresTheButton()
    {
        // After a good search, a day row is selected, and the row counts and totals are recorded
        // as the state to keep.
        openAndSearch();
        // A selection exists before the failing search, with every view holding data.
        click(p->days, 3);
        QList<int> rows;
        for (ReportView* v : {p->days, p->months, p->records, p->incomeRanking, p->expenseRanking})
            rows << rowCount(v);
        const QString totals = p->recordsTotal->text();
        QVERIFY(!m->window->session()->period().income.isZero());
        // With the ledger file gone, the next search must fail.
        QFile::remove(m_ledger);
        QTest::mouseClick(p->search, Qt::LeftButton);
        const QStringList msgs = m->prompts.messages();
        QCOMPARE(msgs.size(), 1);
        // One message, naming the ledger file by the name this test expects.
        QVERIFY2(msgs[0].contains(QStringLiteral("db.zendb")), qPrintable(msgs[0]));
        QVERIFY(p->search->isEnabled());
        QList<int> after;
        for (ReportView* v : {p->days, p->months, p->records, p->incomeRanking, p->expenseRanking})
            after << rowCount(v);
        // Every list keeps its rows, and the session keeps its non-zero income.
        QCOMPARE(after, rows);
        QVERIFY(!m->window->session()->period().income.isZero());
        QCOMPARE(p->recordsTotal->text(), totals);
    }

    // Two cases: a day row and a month row of the totals lists, with the record rows each one must
    // tint.
    void totalsRow_tintsAndScrollsToItsFirstRecord_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("totalsRow");
        QTest::addColumn<QList<int>>("tinted");
        // Day row 14 is 2010-01-15, whose three records sit at rows 29 to 31.
        QTest::newRow("day") << 0 << 14 << QList<int>{29, 30, 31};
        QList<int> february;
        for (int r = 42; r <= 56; ++r)
            february << r;
        // Month row 1 is February, records at rows 42 to 56.
        QTest::newRow("month") << 1 << 1 << february;
    }

    // Tab 0 shows the day totals and tab 1 the month totals. The record list must tint the chosen
    // period's rows and scroll its first one to the top.
    void totalsRow_tintsAndScrollsToItsFirstRecord()
    {
        QFETCH(int, tab);
        QFETCH(int, totalsRow);
        QFETCH(QList<int>, tinted);
        openAndSearch();
        // Picks the totals list that the data row's tab shows.
        ReportView* totals = tab == 0 ? p->days : p->months;
        p->chooseTab(tab);
        QVERIFY(totals->isVisible());
        // A record chosen first loses its selection; the buttons are not recomputed by that.
        click(p->records, 2);
        QVERIFY(p->editButton->isEnabled());
        QVERIFY(tintedRows(p->records).isEmpty());

        // Choosing the totals row tints its records and scrolls to the first one.
        click(totals, totalsRow);
        QCOMPARE(tintedRows(p->records), tinted);
        QCOMPARE(topRow(p->records), tinted.first());
        QVERIFY(!p->records->hasSelection());
        QVERIFY(p->editButton->isEnabled());
        // The tint is also what is painted on screen, not only what the model reports.
        QCOMPARE(paintedAt(p->records, tinted.first()), kTint);
        // With no record selected the commands do nothing, and ask nothing.
        QTest::mouseClick(p->deleteButton, Qt::LeftButton);
        QVERIFY(m->prompts.calls.isEmpty());

        // The other tab changes nothing of it.
        p->chooseTab(1 - tab);
        QCOMPARE(tintedRows(p->records), tinted);

        // Unselected again: no tint.
        totals->clearSelectedRow();
        QVERIFY(tintedRows(p->records).isEmpty());
    }

    // Selects rows in every list, and a record row besides the tint, then searches again. Every
    // selection, the tint and the buttons that depend on them must be cleared.
    void newSearch_clearsTintAndEverySelection()
    {
        openAndSearch();
        // Day row 14 gives the tint over January 15's records.
        click(p->days, 14);
        p->chooseTab(1);
        click(p->months, 0);
        showCategories();
        click(p->incomeRanking, 0);
        QVERIFY(p->detailsButton->isEnabled());
        p->showRecords->click();
        click(p->records, 5);
        // The tint from day row 14 survives all the clicks in other lists.
        QVERIFY(!tintedRows(p->records).isEmpty());

        // Same dates as before, yet the search must reset every list's state.
        QTest::mouseClick(p->search, Qt::LeftButton);
        QVERIFY(tintedRows(p->records).isEmpty());
        for (ReportView* v : {p->days, p->months, p->records, p->incomeRanking, p->expenseRanking})
            QVERIFY2(!v->hasSelection(), qPrintable(v->objectName()));
        QVERIFY(!p->editButton->isEnabled());
        QVERIFY(!p->deleteButton->isEnabled());
        // No ranking row is chosen any more, so there are no details to show.
        QVERIFY(!p->detailsButton->isEnabled());
    }

    // Each case edits one record through the editor. It gives the row where the result must be
    // listed and the totals that follow.
    void edit_keepsTypeAndRefreshes_data()
    {
        QTest::addColumn<int>("selectRow");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("newRow"); // where the edited record is listed afterwards, -1: not at all
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("summary");

        // A new id: the record moves behind the other expense of its day.
        QTest::newRow("expense, new amount")
            << 9 << QDate(2010, 1, 5) << "7"
            << "第5天" << 10 << row({"2010-01-05", "饭", "", "7.00", "第5天"})
            << "收入合计：1300.00    支出合计：242.00    结余合计：1058.00";
        // Row 8 is the income. The padded note must be stored trimmed, and the row stays at 8
        // because income comes first on its day.
        QTest::newRow("income, new note")
            << 8 << QDate(2010, 1, 5) << "1000.00"
            << "  一月  " << 8 << row({"2010-01-05", "工资", "1000.00", "", "一月"})
            << "收入合计：1300.00    支出合计：240.00    结余合计：1060.00";
        // Moved to 2010-03-07. Removing row 9 shifts the rest up by one, so it lands at 57, after
        // the 车 record of that day.
        QTest::newRow("moved to another day in the period")
            << 9 << QDate(2010, 3, 7) << "5.00"
            << "" << 57 << row({"2010-03-07", "饭", "", "5.00", ""})
            << "收入合计：1300.00    支出合计：240.00    结余合计：1060.00";
        // The 1000.00 income moves to 2011, outside the search, leaving 57 rows, income 300.00 and
        // balance 60.00.
        QTest::newRow("moved out of the period")
            << 8 << QDate(2011, 1, 5) << "1000.00"
            << "年初" << -1 << QStringList() << "收入合计：300.00    支出合计：240.00    结余合计：60.00";
    }

    // Answers Yes to the question, then fills and saves the editor. Checks the listing, the totals
    // and the focus, and that the ledger holds exactly one matching record with the old type.
    void edit_keepsTypeAndRefreshes()
    {
        QFETCH(int, selectRow);
        QFETCH(QDate, date);
        QFETCH(QString, amount);
        QFETCH(QString, note);
        QFETCH(int, newRow);
        QFETCH(QStringList, cells);
        QFETCH(QString, summary);
        openAndSearch();
        const QStringList before = shown(p->records)[selectRow];
        // An empty income cell means the row is an expense. The editor must keep that type.
        const QString type = before.value(3).isEmpty() ? E : I;
        p->records->selectRow(selectRow);
        // Answer for the confirmation question the edit button asks first.
        m->prompts.questionAnswers << true;
        // If the editor did not open filled from the selected row, the handler rejects, and the
        // later checks fail.
        m->prompts.dialogHandlers << [&](QDialog* d) {
            // Filled from the row.
            if (editorOf(d).date->date() != parseYmd(before.value(1)) ||
                editorOf(d).category->text() != before.value(2) ||
                editorOf(d).note->text() != before.value(5))
                return int(QDialog::Rejected);
            editorOf(d).date->setDate(date);
            editorOf(d).amount->setText(amount);
            editorOf(d).note->setText(note);
            QTest::mouseClick(editorOf(d).save, Qt::LeftButton);
            return d->result();
        };
        // The question, then the editor, appear in that order on this one click.
        QTest::mouseClick(p->editButton, Qt::LeftButton);
        const auto questions = m->prompts.callsOf(ScriptedPrompts::Kind::Question);
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].caption, QStringLiteral("确认"));
        QCOMPARE(questions[0].text, QStringLiteral("您真的想要编辑它吗？"));
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Dialog).value(0).caption, QStringLiteral("编辑"));

        // A record moved out of the searched period leaves the list one row shorter.
        QCOMPARE(rowCount(p->records), newRow < 0 ? 57 : 58);
        if (newRow >= 0)
            QCOMPARE(shown(p->records)[newRow].mid(1), cells);
        // The edited record must not keep its old id in any row.
        for (const QStringList& r : shown(p->records))
            QVERIFY(r.value(0) != before.value(0));
        QCOMPARE(p->recordsTotal->text(), summary);
        QVERIFY(!p->records->hasSelection());
        QVERIFY(!p->editButton->isEnabled());
        QCOMPARE(QApplication::focusWidget(), p->search);
        // Exactly one row of the record, with its old type.
        const QVector<Record> all = stored(m_ledger);
        // The total stays 58: an edit replaces a record, it neither adds nor loses one.
        QCOMPARE(all.size(), 58);
        int found = 0;
        // A match needs date, category, old type, amount and trimmed note all to agree.
        for (const Record& r : all)
            if (r.date == date && r.category == before.value(2) && typeText(r.type) == type &&
                r.amount == *Money::parse(amount) && r.note == note.trimmed())
                ++found;
        QCOMPARE(found, 1);
    }

    // No to the edit question, Yes and then Cancel in the editor, or No to the delete question.
    // None of these may change anything.
    void noAndCancel_changeNothing_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("yes");
        QTest::newRow("edit: No") << true << false;
        QTest::newRow("edit: Yes, then Cancel") << true << true;
        QTest::newRow("delete: No") << false << false;
    }

    // After each refusal, the ledger, the list, the selected row and the edit button must be as
    // before.
    void noAndCancel_changeNothing()
    {
        QFETCH(bool, edit);
        QFETCH(bool, yes);
        openAndSearch();
        const QVector<Record> before = stored(m_ledger);
        const Rows listed = shown(p->records);
        click(p->records, 9);
        // The single question is answered with the case's choice. Only the edit with Yes gets an
        // editor handler, which types 99 and cancels.
        m->prompts.questionAnswers << yes;
        if (yes) {
            m->prompts.dialogHandlers << [](QDialog* d) {
                editorOf(d).amount->setText(QStringLiteral("99"));
                QTest::mouseClick(editorOf(d).cancel, Qt::LeftButton);
                return d->result();
            };
        }
        QTest::mouseClick(edit ? p->editButton : p->deleteButton, Qt::LeftButton);
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Question).size(), 1);
        // The ledger read again compares equal, so no write happened.
        QCOMPARE(stored(m_ledger), before);
        QCOMPARE(shown(p->records), listed);
        // The selection stays on row 9, so the user can try again.
        QCOMPARE(p->records->selectedRow(), 9);
        QVERIFY(p->editButton->isEnabled());
    }

    // Deletes the only March record. Each list must drop its row, and bob's record on that day
    // must stay.
    void delete_onlyRecordOfDayAndMonth()
    {
        openAndSearch();
        // Row 57 is anna's 车 record on 2010-03-07.
        click(p->records, 57);
        m->prompts.questionAnswers << true;
        QTest::mouseClick(p->deleteButton, Qt::LeftButton);
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Question).value(0).text,
                 QStringLiteral("您真的想要删除它吗？"));
        QCOMPARE(rowCount(p->records), 57);
        // One day row fewer, and the last day is now 2010-02-15.
        QCOMPARE(rowCount(p->days), 35);
        QCOMPARE(shown(p->days).last().value(0), QStringLiteral("2010-02-15"));
        QCOMPARE(rowCount(p->months), 2);
        QCOMPARE(rowCount(p->expenseRanking), 2);
        // 240.00 − 5.00 gives 235.00, and the balance rises to 1065.00.
        QCOMPARE(p->rankingsTotal->text(),
                 QStringLiteral("收入合计：1300.00    支出合计：235.00    结余合计：1065.00"));
        QCOMPARE(stored(m_ledger).size(), 57);
        // bob's record of that day stays.
        QCOMPARE(Ledger(m_ledger)
                     .categoryRecords(QStringLiteral("bob"), QDate(2010, 3, 7), QDate(2010, 3, 7),
                                      RecordType::Income, QStringLiteral("车"))
                     .size(),
                 1);
    }

    // The Delete key must behave like the button: no question without a selected row, one question
    // with one, and a deletion only after Yes.
    void deleteKey_asksLikeTheButton_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("rowsAfter");
        // With no selection, no answer is queued, and any question would be unexpected in cleanup.
        QTest::newRow("nothing selected") << false << false << 0 << 58;
        QTest::newRow("No") << true << false << 1 << 58;
        QTest::newRow("Yes") << true << true << 1 << 57;
    }

    // Presses Delete in the record list and checks the questions asked, the rows listed and the
    // records stored.
    void deleteKey_asksLikeTheButton()
    {
        QFETCH(bool, selected);
        QFETCH(bool, yes);
        QFETCH(int, questions);
        QFETCH(int, rowsAfter);
        openAndSearch();
        // Without a click, the list still needs the focus so the key press reaches it.
        if (selected)
            click(p->records, 3);
        else
            p->records->setFocus();
        if (questions)
            m->prompts.questionAnswers << yes;
        // The key goes to the record list itself, not to the button.
        QTest::keyClick(p->records, Qt::Key_Delete);
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Question).size(), questions);
        QCOMPARE(rowCount(p->records), rowsAfter);
        QCOMPARE(stored(m_ledger).size(), rowsAfter);
        if (yes)
            QCOMPARE(QApplication::focusWidget(), p->search);
    }

    // Another window deleted the record meanwhile: the edit says so and does not bring it back.
    void edit_ofVanishedRecord_failsClearly()
    {
        // The record is deleted through a second ledger, so the page still lists and selects it.
        openAndSearch();
        click(p->records, 9);
        // Id 9 is the record at row 9.
        Ledger(m_ledger).deleteRecord(anna, 9);
        m->prompts.questionAnswers << true;
        m->prompts.dialogHandlers << [](QDialog* d) {
            editorOf(d).amount->setText(QStringLiteral("7"));
            QTest::mouseClick(editorOf(d).save, Qt::LeftButton);
            return d->result();
        };
        QTest::mouseClick(p->editButton, Qt::LeftButton);
        const auto msgs = m->prompts.callsOf(ScriptedPrompts::Kind::Message);
        QCOMPARE(msgs.size(), 1);
        QCOMPARE(msgs[0].icon, Prompts::Icon::Error);
        QCOMPARE(msgs[0].text, QStringLiteral("记录未能修改。\n该记录已被修改或删除，请重新查看。"));
        // The failed edit must not write the record back: 57 remain.
        QCOMPARE(stored(m_ledger).size(), 57);
        QVERIFY(p->editButton->isEnabled());
    }

    // Another window deleted or edited the record meanwhile: the delete says so, as an edit does.
    void delete_ofVanishedRecord_failsClearly()
    {
        openAndSearch();
        click(p->records, 9);
        // Same setup as the edit case: the selected record is already gone when Delete is
        // confirmed.
        Ledger(m_ledger).deleteRecord(anna, 9);
        m->prompts.questionAnswers << true;
        QTest::mouseClick(p->deleteButton, Qt::LeftButton);
        const auto msgs = m->prompts.callsOf(ScriptedPrompts::Kind::Message);
        QCOMPARE(msgs.size(), 1);
        QCOMPARE(msgs[0].text, QStringLiteral("记录未能删除。\n该记录已被修改或删除，请重新查看。"));
        QCOMPARE(stored(m_ledger).size(), 57);
        QVERIFY(p->deleteButton->isEnabled());
    }

    void delete_failure_restoresButtonAndSaysWhatFailed()
    {
        openAndSearch();
        click(p->records, 9);
        // The ledger file is removed after the selection, so the delete itself fails.
        QFile::remove(m_ledger);
        m->prompts.questionAnswers << true;
        QTest::mouseClick(p->deleteButton, Qt::LeftButton);
        const QStringList msgs = m->prompts.messages();
        QCOMPARE(msgs.size(), 1);
        // The message must say the delete failed and name the ledger file.
        QVERIFY2(msgs[0].contains(QStringLiteral("记录未能删除")) &&
                     msgs[0].contains(QStringLiteral("db.zendb")),
                 qPrintable(msgs[0]));
        QVERIFY(p->deleteButton->isEnabled());
        QCOMPARE(rowCount(p->records), 58);
    }

    // Checks that the ranking list with a selected row paints it navy, with or without focus, and
    // that the details button follows the active list.
    void rankings_activeListMarkedAndDetailButton()
    {
        openAndSearch();
        showCategories();
        // The look of an unselected row, for later comparisons.
        const QColor base = paintedAt(p->incomeRanking, 1);
        click(p->incomeRanking, 0);
        QVERIFY(p->detailsButton->isEnabled());
        // Marked navy, also once the focus is elsewhere.
        QVERIFY(near(paintedAt(p->incomeRanking, 0), kNavy));
        // Moving the focus away must not change the selected row's colour.
        p->detailsButton->setFocus();
        QVERIFY(near(paintedAt(p->incomeRanking, 0), kNavy));
        QCOMPARE(paintedAt(p->incomeRanking, 1), base);

        // Into the other list where nothing is selected: no active list, no details, and the income
        // row is no longer shown as selected.
        QTest::mouseClick(p->expenseRanking->viewport(), Qt::LeftButton, {},
                          QPoint(20, p->expenseRanking->viewport()->height() - 4));
        // A click below the rows leaves the expense list without a selection, and it becomes the
        // list that counts, so details turn off.
        QVERIFY(!p->detailsButton->isEnabled());
        QVERIFY(p->incomeRanking->hasSelection());
        QCOMPARE(paintedAt(p->incomeRanking, 0), base);
        // Called directly, with no active row it must open nothing and ask nothing.
        p->page->showCategoryDetails();
        QVERIFY(m->prompts.calls.isEmpty());

        // A row of the other list takes over.
        click(p->expenseRanking, 1);
        QVERIFY(p->detailsButton->isEnabled());
        QVERIFY(near(paintedAt(p->expenseRanking, 1), kNavy));
        QCOMPARE(paintedAt(p->incomeRanking, 0), base);
    }

    // The details dialog opens from the button and from a double click on a ranking row. Both must
    // behave alike.
    void details_listTheCategoryInThePickersRange_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("detail button") << false;
        QTest::newRow("double click") << true;
    }

    // Opens the details of a ranking row after the date pickers changed. The caption keeps the
    // searched count and total, while the list uses the pickers' range.
    void details_listTheCategoryInThePickersRange()
    {
        QFETCH(bool, doubleClick);
        openAndSearch();
        showCategories();
        // The pickers changed after the search: the details follow them, the ranking does not.
        p->from->setDate(QDate(2010, 1, 18));
        // Row 0 of the expense ranking is 饭: 20 records, 210.00.
        click(p->expenseRanking, 0);
        QString caption, amountCaption;
        Rows rows;
        QSize size;
        m->prompts.dialogHandlers << [&](QDialog* d) {
            caption = d->windowTitle();
            amountCaption = amountColumnCaption(d);
            rows = shown(listOf(d));
            size = d->size();
            return int(QDialog::Rejected);
        };
        if (doubleClick)
            QTest::mouseDClick(p->expenseRanking->viewport(), Qt::LeftButton, {},
                               cellPoint(p->expenseRanking, 0));
        else
            QTest::mouseClick(p->detailsButton, Qt::LeftButton);
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Dialog).size(), 1);
        // The caption keeps the ranking row's count and total from the search, not the three
        // records listed.
        QCOMPARE(caption, QStringLiteral("数量：20  合计：210.00"));
        QCOMPARE(amountCaption, E);
        // The dialog opens at this size, the one dialogs_growWithTheirLists also expects as its
        // smallest.
        QCOMPARE(size, QSize(631, 453));
        QCOMPARE(rows, (Rows{row({"2010-01-18", "饭", "18.00", "第18天"}),
                             row({"2010-01-19", "饭", "19.00", "第19天"}),
                             row({"2010-01-20", "饭", "20.00", "第20天"})}));
        QVERIFY(p->detailsButton->isEnabled());
        QCOMPARE(QApplication::focusWidget(), p->detailsButton);
        // The ranking still has its three rows; changing the pickers did not search again.
        QCOMPARE(rowCount(p->expenseRanking), 3);

        // An income row: the amount column says so.
        click(p->incomeRanking, 1);
        m->prompts.dialogHandlers << [&](QDialog* d) {
            caption = d->windowTitle();
            amountCaption = amountColumnCaption(d);
            rows = shown(listOf(d));
            return int(QDialog::Rejected);
        };
        // With from back at 2010-01-01 the 2010-01-15 bonus is inside the range again.
        p->from->setDate(QDate(2010, 1, 1));
        QTest::mouseClick(p->detailsButton, Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("数量：1  合计：300.00"));
        QCOMPARE(amountCaption, I);
        QCOMPARE(rows, (Rows{row({"2010-01-15", "奖金", "300.00", ""})}));
    }

    // Ctrl+Z takes back the last change first, then the one before, and says what it did each time.
    void undo_takesBackEditThenDelete()
    {
        // Deletes 车, then edits row 0 from 1.00 to 7.00. Each Ctrl+Z takes back one change, newest
        // first, and a third press finds nothing.
        openAndSearch();
        // The last stored record is 车. Its id must come back unchanged after the undo.
        const qint64 carId = stored(m_ledger).last().id;
        click(p->records, 57);
        m->prompts.questionAnswers << true;
        QTest::mouseClick(p->deleteButton, Qt::LeftButton);
        // Row 0 is 饭 1.00 on 2010-01-01, id 1.
        p->records->selectRow(0);
        m->prompts.questionAnswers << true;
        m->prompts.dialogHandlers << [](QDialog* d) {
            editorOf(d).amount->setText(QStringLiteral("7"));
            QTest::mouseClick(editorOf(d).save, Qt::LeftButton);
            return d->result();
        };
        QTest::mouseClick(p->editButton, Qt::LeftButton);
        // 240.00 − 5.00 − 1.00 + 7.00 gives 241.00.
        QCOMPARE(p->recordsTotal->text(),
                 QStringLiteral("收入合计：1300.00    支出合计：241.00    结余合计：1059.00"));

        // The shortcut goes to whatever widget has the focus, as a user's key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m->prompts.messages().value(0),
                 QStringLiteral("已撤销修改，恢复了原来的记录：2010-01-01 支出 饭 1.00"));
        QCOMPARE(p->recordsTotal->text(),
                 QStringLiteral("收入合计：1300.00    支出合计：235.00    结余合计：1065.00"));
        QCOMPARE(shown(p->records)[0].mid(1), row({"2010-01-01", "饭", "", "1.00", "第1天"}));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m->prompts.messages().value(1),
                 QStringLiteral("已撤销删除，恢复了记录：2010-03-07 支出 车 5.00"));
        QCOMPARE(rowCount(p->records), 58);
        // Undoing the delete restores the record with its old id, not as a new one.
        QCOMPARE(stored(m_ledger).last().id, carId);
        QCOMPARE(p->recordsTotal->text(),
                 QStringLiteral("收入合计：1300.00    支出合计：240.00    结余合计：1060.00"));
        QVERIFY(Ledger(m_ledger).bin(anna).isEmpty());

        // With both changes undone, the next Ctrl+Z reports nothing to undo and writes nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m->prompts.messages().value(2), QStringLiteral("这次登录以来没有可以撤销的删除或修改。"));
        QCOMPARE(stored(m_ledger).size(), 58);
    }

    // Deletes two records, opens the recycle bin from the More menu, restores one, answers No and
    // then Yes to emptying, and closes.
    void recycleBin_restoresChosen_emptiesAfterQuestion()
    {
        openAndSearch();
        // 车 goes first, then row 0's meal, so the meal is the newer deletion.
        for (int r : {57, 0}) {
            click(p->records, r);
            m->prompts.questionAnswers << true;
            QTest::mouseClick(p->deleteButton, Qt::LeftButton);
        }
        QCOMPARE(p->page->widgets().moreActions.recycleBin->text(), QStringLiteral("回收站(&B)…"));
        Rows listed;
        // Answers for the two emptying questions, after the two delete questions answered in the
        // loop.
        m->prompts.questionAnswers << false << true;
        m->prompts.dialogHandlers << [&](QDialog* d) {
            const RecycleBinWidgets& ui = binOf(d);
            ReportView* bin = ui.list;
            listed = shown(bin);
            // Row 1 is the older deletion, 车, since the list shows the newest first.
            bin->selectRow(1);
            QTest::mouseClick(ui.restore, Qt::LeftButton);
            // Asked first; No keeps the rest.
            QTest::mouseClick(ui.empty, Qt::LeftButton);
            // After No the one remaining record must still be there, otherwise the handler rejects
            // and the checks below fail.
            if (rowCount(bin) != 1)
                return int(QDialog::Rejected);
            QTest::mouseClick(ui.empty, Qt::LeftButton);
            // After Yes the bin is empty and its empty button turns off.
            if (rowCount(bin) != 0 || ui.empty->isEnabled())
                return int(QDialog::Rejected);
            QTest::mouseClick(ui.close, Qt::LeftButton);
            return d->result();
        };
        p->page->widgets().moreActions.recycleBin->trigger();
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Dialog).value(0).value,
                 QStringLiteral("recycleBinDialog"));
        // Newest first.
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].mid(1), row({"删除", "2010-01-01", "饭", "", "1.00", "第1天"}));
        QCOMPARE(listed[1].mid(1), row({"删除", "2010-03-07", "车", "", "5.00", ""}));
        // Only the restore reports a message; emptying does not.
        QCOMPARE(m->prompts.messages(), QStringList{QStringLiteral("已恢复 1 条记录。")});
        // Question 2 is the first emptying question, after the two delete questions. It counts the
        // one record left.
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Question).value(2).text,
                 QStringLiteral("您真的想要清空回收站吗？其中的 1 条记录将不能再恢复。"));
        // The lists follow: the car is back, the first day's meal is gone for good.
        QCOMPARE(rowCount(p->records), 57);
        QCOMPARE(shown(p->records).last().mid(1), row({"2010-03-07", "车", "", "5.00", ""}));
        QVERIFY(Ledger(m_ledger).bin(anna).isEmpty());
    }

    // Saving on an entry page changes the searched period: the page shows it without a new search,
    // whichever entry page saved, and stays as it was when the record lies outside the period.
    // A period that is one budget month with a total budget shows how much of it is used.
    void budgetMonth_showsTheShareUsed_data()
    {
        // Each case sets the budget month's start day and searches a range. The totals line must
        // end with the share of the total budget used, or with nothing.
        QTest::addColumn<int>("startDay");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("used");
        // January: 220.00 spent of 300.00; from the 15th: 105.00 + 3.00 in January, 14.00 in February.
        QTest::newRow("calendar month") << 1 << QDate(2010, 1, 1) << QDate(2010, 1, 31) << "    预算已用 73%";
        QTest::newRow("not a budget month") << 1 << QDate(2010, 1, 1) << QDate(2010, 1, 30) << "";
        // 105.00 + 3.00 + 14.00 = 122.00 of 300.00 is 40.7%, shown as 40%, so the share is not
        // rounded up.
        QTest::newRow("month from the 15th")
            << 15 << QDate(2010, 1, 15) << QDate(2010, 2, 14) << "    预算已用 40%";
        // With months starting on the 15th, January 1 to 31 is not a budget month.
        QTest::newRow("calendar month, start the 15th")
            << 15 << QDate(2010, 1, 1) << QDate(2010, 1, 31) << "";
        // March's budget row has no amount, so there is no total to measure against.
        QTest::newRow("no total in March") << 1 << QDate(2010, 3, 1) << QDate(2010, 3, 31) << "";
    }
    // The budget rows are written through a ledger that closes at the end of the block, before the
    // window opens.
    void budgetMonth_showsTheShareUsed()
    {
        QFETCH(int, startDay);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, used);
        {
            Ledger ledger(m_ledger);
            // Day of the month on which anna's budget months begin.
            budgets::setMonthStart(ledger, anna, startDay);
            BudgetRow total;
            // The expected shares measure January and February against this 300.00 total set for
            // December 2009.
            total.month = QDate(2009, 12, 1);
            total.amount = Money::fromCents(30000);
            budgets::setRow(ledger, anna, total);
            // A March row with an empty amount gives March no total.
            total.month = QDate(2010, 3, 1);
            total.amount.reset();
            budgets::setRow(ledger, anna, total);
        }
        openAndSearch();
        p->from->setDate(from);
        p->to->setDate(to);
        QTest::mouseClick(p->search, Qt::LeftButton);
        // The line must end with the session's balance, then the share text or nothing.
        QVERIFY2(p->recordsTotal->text().endsWith(
                     QStringLiteral("结余合计：%1").arg(m->window->session()->period().balance().toString()) +
                     used),
                 qPrintable(p->recordsTotal->text()));
        // The narrower line of the rankings says the same, whole, with narrower gaps where needed.
        QCOMPARE(p->rankingsTotal->text().simplified(), p->recordsTotal->text().simplified());
        // A tooltip is present exactly when a share is shown.
        QCOMPARE(p->recordsTotal->toolTip().isEmpty(), used.isEmpty());
    }

    // Saving a 7.00 菜 record from an entry page. The transactions page must show the change inside
    // the searched period and stay the same outside it.
    void entryPageSave_refreshesTheSearchedPeriod_data()
    {
        QTest::addColumn<bool>("income");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("summary");
        // 240.00 + 7.00 of expense gives 247.00 and a balance of 1053.00.
        QTest::newRow("expense in the period")
            << false << QDate(2010, 2, 10) << 59
            << QStringLiteral("收入合计：1300.00    支出合计：247.00    结余合计：1053.00");
        QTest::newRow("income in the period")
            << true << QDate(2010, 3, 1) << 59
            << QStringLiteral("收入合计：1307.00    支出合计：240.00    结余合计：1067.00");
        // May 2010 lies outside the search, so 58 rows and the same totals.
        QTest::newRow("outside the period")
            << false << QDate(2010, 5, 1) << 58
            << QStringLiteral("收入合计：1300.00    支出合计：240.00    结余合计：1060.00");
    }

    // Saves through the expense or income entry page, then returns to the transactions page
    // without searching again.
    void entryPageSave_refreshesTheSearchedPeriod()
    {
        QFETCH(bool, income);
        QFETCH(QDate, date);
        QFETCH(int, records);
        QFETCH(QString, summary);
        openAndSearch();
        MainWindow& w = *m->window;
        (income ? w.widgets().incomeChoice : w.widgets().expenseChoice)->click();
        // The chosen entry page's widgets. Add puts the record in the page's list, then Save
        // writes it after a Yes.
        const EntryPageWidgets& page = (income ? w.incomePage() : w.expensePage())->widgets();
        page.date->setDate(date);
        page.category->setEditText(QStringLiteral("菜"));
        page.amount->setText(QStringLiteral("7"));
        // Add must come before Save, or there is nothing to save.
        QTest::mouseClick(page.add, Qt::LeftButton);
        m->prompts.questionAnswers << true;
        QTest::mouseClick(page.save, Qt::LeftButton);
        // The record reaches the ledger in every case, even when it lies outside the period.
        QCOMPARE(stored(m_ledger).size(), 59);

        w.widgets().transactionsChoice->click();
        // The list, totals and session period follow the save with no new click on search.
        QCOMPARE(rowCount(p->records), records);
        QCOMPARE(p->recordsTotal->text(), summary);
        QCOMPARE(m->window->session()->period().records.size(), records);
    }

    // The details and the recycle bin open at their size of old and can be made larger: their list
    // takes the room, the notes the extra width, the buttons stay at the bottom right.
    void dialogs_growWithTheirLists_data()
    {
        QTest::addColumn<bool>("bin");
        QTest::addColumn<QSize>("smallest");
        QTest::addColumn<QRect>("listAtSmallest");
        QTest::addColumn<int>("noteColumn");
        QTest::addColumn<int>("noteWidth");
        QTest::newRow("details") << false << QSize(631, 453) << QRect(20, 20, 592, 407) << 4 << 220;
        QTest::newRow("recycle bin") << true << QSize(700, 420) << QRect(16, 16, 668, 350) << 7 << 150;
    }
    // Opens the details dialog or the recycle bin and measures it. Then it grows the dialog by
    // 300×200 and measures again.
    void dialogs_growWithTheirLists()
    {
        QFETCH(bool, bin);
        QFETCH(QSize, smallest);
        QFETCH(QRect, listAtSmallest);
        QFETCH(int, noteColumn);
        QFETCH(int, noteWidth);
        // The growth applied to each dialog. The note column must take all of its width.
        const QSize more(300, 200);
        openAndSearch();
        // Dialog size, minimum size, the list's rectangle in dialog coordinates, every column
        // width and, for the bin, the close button.
        struct Seen {
            QSize size, minimum;
            QRect list;
            QList<int> widths; // every column's
            QRect close;
        };
        Seen small, large;
        // Maps the list's top-left into the dialog, so the rectangle compares with fixed
        // coordinates.
        auto see = [&](QDialog* d) {
            ReportView* list = listOf(d);
            Seen s{d->size(), d->minimumSize(), QRect(list->mapTo(d, QPoint(0, 0)), list->size()), {}, {}};
            for (int c = 0; c < list->model()->columnCount(); ++c)
                s.widths << list->columnWidth(c);
            if (auto* binDialog = qobject_cast<RecycleBinDialog*>(d))
                s.close = binDialog->widgets().close->geometry();
            return s;
        };
        // Shows the dialog so it lays out for real before measuring. It waits after the resize
        // until the list has grown, and rejects when done.
        m->prompts.dialogHandlers << [&](QDialog* d) {
            d->show();
            if (!QTest::qWaitForWindowExposed(d))
                return int(QDialog::Rejected);
            small = see(d);
            // Grows the dialog from its opening size.
            d->resize(smallest + more);
            // Checked below, by the list's size.
            (void)QTest::qWaitFor([&] { return listOf(d)->width() > listAtSmallest.width(); });
            large = see(d);
            d->hide();
            return int(QDialog::Rejected);
        };
        // The bin needs a deleted record to list; the details need a selected ranking row.
        if (bin) {
            click(p->records, 0);
            m->prompts.questionAnswers << true;
            QTest::mouseClick(p->deleteButton, Qt::LeftButton);
            p->page->widgets().moreActions.recycleBin->trigger();
        } else {
            showCategories();
            click(p->expenseRanking, 0);
            QTest::mouseClick(p->detailsButton, Qt::LeftButton);
        }
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Dialog).size(), 1);

        // The opening size is also the minimum, so the dialog can grow but not shrink.
        QCOMPARE(small.size, smallest);
        QCOMPARE(small.minimum, smallest);
        QCOMPARE(small.list, listAtSmallest);
        QCOMPARE(small.widths.value(noteColumn), noteWidth);
        if (bin)
            QCOMPARE(small.close, QRect(608, 385, 74, 23));

        QCOMPARE(large.size, smallest + more);
        // The list keeps its top-left and takes all 300×200 of the extra room.
        QCOMPARE(large.list, QRect(listAtSmallest.topLeft(), listAtSmallest.size() + more));
        QList<int> widened = small.widths;
        // Only the note column widens, by the full 300 pixels.
        widened[noteColumn] += more.width();
        QCOMPARE(large.widths, widened);
        if (bin)
            QCOMPARE(large.close, QRect(608 + more.width(), 385 + more.height(), 74, 23));
    }

    // Places the pointer inside the window, away from the More button, then clicks the button. The
    // menu must open at the button, not at the pointer.
    void moreButton_opensTheMenuAtTheButton()
    {
        openAndSearch();
        // Wherever the pointer is, the menu opens under its button (or above it at the screen's end).
        QCursor::setPos(m->window->mapToGlobal(QPoint(300, 300)));
        // Opens the menu from a mouse click, as a user would.
        QTest::mouseClick(p->moreButton, Qt::LeftButton);
        QVERIFY(p->moreMenu->isVisible());
        const QRect button(p->moreButton->mapToGlobal(QPoint(0, 0)), p->moreButton->size());
        const QRect menu = p->moreMenu->geometry();
        // The menu overlaps the button horizontally.
        QVERIFY(menu.left() <= button.right() && menu.right() >= button.left());
        // The menu starts right below the button, ends above it, or overlaps it.
        QVERIFY(menu.top() == button.bottom() + 1 || menu.bottom() <= button.top() ||
                menu.intersects(button));
        // The menu must not cover the pointer unless the pointer is on the button itself.
        QVERIFY(!menu.contains(QCursor::pos()) || button.contains(QCursor::pos()));
        p->moreMenu->close();
    }
};

// Creates the application and runs each private slot in turn, with init and cleanup around every
// test and initTestCase once before all.
QTEST_MAIN(TestTransactionsPage)
#include "tst_transactionspage.moc"
