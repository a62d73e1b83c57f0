/*
 * Builds the budget window and the small dialog that edits one budget line. BudgetDialog keeps the
 * current budget month in m_shown. showMonth reads that month from the ledger through
 * budgets::budgetMonth, and fill redraws the month label, the table and the note from it alone.
 * Adding, editing or ending a line and changing the start day each write through a budgets:: call
 * and then call showMonth again for the same month, so the table shows stored data.
 * BudgetLineDialog only collects a BudgetRow; runLineDialog stores it, and only when its amount
 * parsed.
 */
#include "budget/BudgetDialog.h"

#include "core/Dates.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Over-budget red, used for the Left and State cells, the progress bar and the line dialog's hint.
const QColor kOverRed(190, 0, 0);
// Near-limit orange, used for the State cell and the bar.
const QColor kNearOrange(214, 120, 0);

// Column indexes of the line table; ColumnCount gives the table's column count, so it has to stay
// last.
enum Column { Name, Budget, Spent, Left, Bar, State, ColumnCount };

// Makes a read-only table item: the flags leave out ItemIsEditable, so a cell can be selected but
// not typed into, on top of the table's NoEditTriggers.
QTableWidgetItem* cell(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Over lines show how far the line exceeds its budget, 超支 followed by excess(); the other states
// use the shared state text.
QString stateCellText(const BudgetLine& line)
{
    if (line.state == BudgetLine::State::Over)
        return QStringLiteral("超支 %1").arg(line.excess().toString());
    return budgets::stateText(line.state);
}

} // namespace

BudgetLineDialog::BudgetLineDialog(const QVector<CategoryEntry>& categories, const QDate& month,
                                   QWidget* parent)
    : QDialog(parent), m_month(month)
{
    setObjectName(QStringLiteral("budgetLineDialog"));
    setWindowTitle(QStringLiteral("设定预算"));
    setFont(windowFont());
    auto* form = new QFormLayout;
    m_line = new QComboBox(this);
    m_line->setObjectName(QStringLiteral("lineBox"));
    // The list starts with the total under category id 0, then each category with its id as item
    // data, so row() reads the chosen line straight from currentData().
    m_line->addItem(budgets::totalName(), qint64(0));
    for (const CategoryEntry& e : categories)
        m_line->addItem(e.path(), e.id);
    form->addRow(QStringLiteral("项目(&L)："), m_line);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("amountEdit"));
    form->addRow(QStringLiteral("金额(&A)："), m_amount);
    // Every-month is the default choice; both radio buttons have this dialog as parent, so Qt
    // keeps exactly one of them checked.
    m_everyMonth = new QRadioButton(QStringLiteral("从 %1 起每月相同(&E)").arg(formatYearMonth(month)), this);
    m_everyMonth->setObjectName(QStringLiteral("everyMonthChoice"));
    m_everyMonth->setChecked(true);
    m_thisMonth = new QRadioButton(QStringLiteral("只设 %1 这一个月(&O)").arg(formatYearMonth(month)), this);
    m_thisMonth->setObjectName(QStringLiteral("thisMonthChoice"));
    form->addRow(QString(), m_everyMonth);
    form->addRow(QString(), m_thisMonth);
    m_rollover = new QCheckBox(QStringLiteral("结余或超支转入下个月(&R)"), this);
    m_rollover->setObjectName(QStringLiteral("rolloverBox"));
    form->addRow(QString(), m_rollover);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("hintLabel"));
    // The label is plain text in red and carries only the range message set by checkAmount.
    m_hint->setTextFormat(Qt::PlainText);
    QPalette red = m_hint->palette();
    red.setColor(QPalette::WindowText, kOverRed);
    m_hint->setPalette(red);
    form->addRow(QString(), m_hint);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Each edit re-checks the amount; the direct call below sets the OK button and the hint for
    // the empty start, so OK begins disabled.
    connect(m_amount, &QLineEdit::textChanged, this, &BudgetLineDialog::checkAmount);
    checkAmount();
}

void BudgetLineDialog::setLine(const BudgetLine& line)
{
    // findData returns -1 for a category not in the list, and clamping to 0 falls back to the
    // total line. The box is then disabled, so an edit keeps the line it started from.
    m_line->setCurrentIndex(std::max(0, m_line->findData(line.category)));
    m_line->setEnabled(false);
    m_amount->setText(line.amount.toString());
    (line.onlyThisMonth ? m_thisMonth : m_everyMonth)->setChecked(true);
    m_rollover->setChecked(line.rollover);
}

BudgetRow BudgetLineDialog::row() const
{
    BudgetRow row;
    row.category = m_line->currentData().toLongLong();
    row.month = m_month;
    AmountProblem problem = AmountProblem::None;
    // A parsed amount is stored as it is, and a zero entry reported as AmountProblem::Zero is
    // stored as a default Money. Any other problem leaves row.amount empty, which checkAmount and
    // runLineDialog read as invalid.
    const auto amount = Money::parse(m_amount->text(), &problem);
    if (amount || problem == AmountProblem::Zero)
        row.amount = amount.value_or(Money());
    row.onlyThisMonth = m_thisMonth->isChecked();
    row.rollover = m_rollover->isChecked();
    return row;
}

void BudgetLineDialog::checkAmount()
{
    // OK follows row().amount. The range hint shows only for non-blank invalid text, so an empty
    // box disables OK without a message.
    const bool valid = row().amount.has_value();
    m_ok->setEnabled(valid);
    m_hint->setText(valid || m_amount->text().trimmed().isEmpty()
                        ? QString()
                        : QStringLiteral("请输入 0 到 9999999999.99 之间的金额。"));
}

BudgetDialog::BudgetDialog(Session& session, const QDate& today, QWidget* parent)
    : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("budgetDialog"));
    setWindowTitle(QStringLiteral("预算"));
    setFont(windowFont());
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_previous = new QPushButton(QStringLiteral("◀ 上月(&P)"), this);
    m_previous->setObjectName(QStringLiteral("previousButton"));
    m_monthLabel = new QLabel(this);
    m_monthLabel->setObjectName(QStringLiteral("monthLabel"));
    m_monthLabel->setAlignment(Qt::AlignCenter);
    m_monthLabel->setMinimumWidth(260);
    m_next = new QPushButton(QStringLiteral("下月(&N) ▶"), this);
    m_next->setObjectName(QStringLiteral("nextButton"));
    m_startDay = new QSpinBox(this);
    m_startDay->setObjectName(QStringLiteral("startDayBox"));
    // Start days run from 1 to budgets::kLatestMonthStart.
    m_startDay->setRange(1, budgets::kLatestMonthStart);
    m_startDay->setPrefix(QStringLiteral("每月 "));
    m_startDay->setSuffix(QStringLiteral(" 日"));
    auto* startLabel = new QLabel(QStringLiteral("预算月开始于(&D)："), this);
    startLabel->setBuddy(m_startDay);
    top->addWidget(m_previous);
    top->addWidget(m_monthLabel, 1);
    top->addWidget(m_next);
    top->addSpacing(16);
    top->addWidget(startLabel);
    top->addWidget(m_startDay);
    layout->addLayout(top);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("lineTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("预算"),
                                        QStringLiteral("已用"), QStringLiteral("剩余"),
                                        QStringLiteral("进度"), QStringLiteral("状态")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    m_table->setColumnWidth(Budget, 100);
    m_table->setColumnWidth(Spent, 100);
    m_table->setColumnWidth(Left, 100);
    m_table->setColumnWidth(Bar, 120);
    m_table->setColumnWidth(State, 120);
    layout->addWidget(m_table, 1);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("noteLabel"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    auto* bottom = new QHBoxLayout;
    m_add = new QPushButton(QStringLiteral("新预算(&A)…"), this);
    m_add->setObjectName(QStringLiteral("addButton"));
    m_edit = new QPushButton(QStringLiteral("修改(&E)…"), this);
    m_edit->setObjectName(QStringLiteral("editButton"));
    m_end = new QPushButton(QStringLiteral("取消预算(&X)"), this);
    m_end->setObjectName(QStringLiteral("endButton"));
    m_print = new QPushButton(QStringLiteral("打印(&T)…"), this);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_export = new QPushButton(QStringLiteral("导出(&O)…"), this);
    m_export->setObjectName(QStringLiteral("exportButton"));
    // The button opens the menu, by mouse, Space or Enter; the letters pick a format there.
    m_exportMenu = new QMenu(m_export);
    m_exportMenu->setObjectName(QStringLiteral("exportMenu"));
    // Adds one menu entry per format; each entry runs exportReport through guardedSlot.
    const auto exportAction = [this](const char* name, const QString& text, ExportFormat format) {
        QAction* action = m_exportMenu->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, guardedSlot([this, format] { exportReport(format); }));
        return action;
    };
    m_exportActions.xlsx =
        exportAction("exportXlsxAction", QStringLiteral("导出为Excel文件(*.xlsx)(&X)"), ExportFormat::Xlsx);
    m_exportActions.pdf =
        exportAction("exportPdfAction", QStringLiteral("导出为PDF文件(*.pdf)(&P)"), ExportFormat::Pdf);
    m_exportActions.html =
        exportAction("exportHtmlAction", QStringLiteral("导出为网页文件(*.html)(&H)"), ExportFormat::Html);
    m_exportActions.csv =
        exportAction("exportCsvAction", QStringLiteral("导出为CSV文件(*.csv)(&C)"), ExportFormat::Csv);
    m_export->setMenu(m_exportMenu);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    // No button is auto-default, so Enter in the dialog doesn't click whichever button last had
    // focus.
    for (QPushButton* b : {m_previous, m_next, m_add, m_edit, m_end, m_print, m_export, close})
        b->setAutoDefault(false);
    bottom->addWidget(m_add);
    bottom->addWidget(m_edit);
    bottom->addWidget(m_end);
    bottom->addStretch(1);
    bottom->addWidget(m_print);
    bottom->addWidget(m_export);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(760, 380);

    // A read-only ledger disables every writing control: add and the start day here, edit and end
    // through selectionChanged, and double-click editing in its own slot.
    const bool writable = !session.ledger().isReadOnly();
    m_add->setEnabled(writable);
    m_startDay->setEnabled(writable);
    // Edit and end need both a writable ledger and a selected row; this runs on each selection
    // change and once at the end of the constructor.
    const auto selectionChanged = [this, writable] {
        const bool selected = !m_table->selectedItems().isEmpty();
        m_edit->setEnabled(writable && selected);
        m_end->setEnabled(writable && selected);
    };
    connect(m_table, &QTableWidget::itemSelectionChanged, this, selectionChanged);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, guardedSlot([this, writable] {
                if (writable)
                    editLine();
            }));
    connect(m_previous, &QPushButton::clicked, this, guardedSlot([this] { showPreviousMonth(); }));
    connect(m_next, &QPushButton::clicked, this, guardedSlot([this] { showNextMonth(); }));
    connect(m_add, &QPushButton::clicked, this, guardedSlot([this] { addLine(); }));
    connect(m_edit, &QPushButton::clicked, this, guardedSlot([this] { editLine(); }));
    connect(m_end, &QPushButton::clicked, this, guardedSlot([this] { endLine(); }));
    connect(m_print, &QPushButton::clicked, this, guardedSlot([this] { printReport(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The spin box gets the stored start day before valueChanged is connected, so filling it
    // doesn't call setStartDay and write to the ledger.
    const int startDay = budgets::monthStart(session.ledger(), session.user());
    m_startDay->setValue(startDay);
    connect(m_startDay, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int day) { guarded([this, day] { setStartDay(day); }); });
    // Opens on the budget month that contains today under that start day.
    showMonth(budgets::monthOf(today, startDay));
    selectionChanged();
}

void BudgetDialog::showMonth(const QDate& month)
{
    // BusyGuard is held during the ledger read; m_shown is replaced whole before fill redraws.
    BusyGuard busy;
    m_shown = budgets::budgetMonth(m_session.ledger(), m_session.user(), month);
    fill();
}

void BudgetDialog::showPreviousMonth()
{
    // m_shown.month is the first of its calendar month, as compute sets it, so stepping by a month
    // never lands on a shorter month's end.
    showMonth(m_shown.month.addMonths(-1));
}

void BudgetDialog::showNextMonth()
{
    showMonth(m_shown.month.addMonths(1));
}

void BudgetDialog::fill()
{
    // The label shows the month and its actual period, m_shown.from to m_shown.to, which moves
    // with the start day.
    m_monthLabel->setText(
        QStringLiteral("%1（%2 至 %3）")
            .arg(formatYearMonth(m_shown.month), formatYmd(m_shown.from), formatYmd(m_shown.to)));
    // Clears all cells, then sizes the table to the line count; every row is filled again below.
    m_table->clearContents();
    m_table->setRowCount(int(m_shown.lines.size()));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int r = 0; r < m_shown.lines.size(); ++r) {
        const BudgetLine& line = m_shown.lines[r];
        QTableWidgetItem* name = cell(line.name);
        // The category id (0 for the total) is kept in UserRole on the name cell.
        name->setData(Qt::UserRole, line.category);
        m_table->setItem(r, Name, name);
        QTableWidgetItem* budget = cell(line.budget.toString(), right);
        // When money was carried in from the month before, the tooltip splits the budget into this
        // month's amount and the carried part. For example, an amount of 1000.00 with 200.00
        // carried shows a budget of 1200.00.
        if (!line.carried.isZero())
            budget->setToolTip(
                QStringLiteral("本月 %1，上月转入 %2").arg(line.amount.toString(), line.carried.toString()));
        m_table->setItem(r, Budget, budget);
        m_table->setItem(r, Spent, cell(line.spent.toString(), right));
        QTableWidgetItem* left = cell(line.left.toString(), right);
        QTableWidgetItem* state = cell(stateCellText(line));
        if (line.state == BudgetLine::State::Over) {
            left->setForeground(kOverRed);
            state->setForeground(kOverRed);
        } else if (line.state == BudgetLine::State::Near) {
            state->setForeground(kNearOrange);
        }
        m_table->setItem(r, Left, left);
        m_table->setItem(r, State, state);
        auto* bar = new QProgressBar(m_table);
        bar->setRange(0, 100);
        // The bar stops at 100 while its text keeps the true percentage, so 1300 spent of 1000
        // shows a full bar labelled 130%.
        bar->setValue(std::min(100, line.usedPercent()));
        bar->setFormat(QStringLiteral("%1%").arg(line.usedPercent()));
        // Near and Over lines color the bar's filled part through the Highlight palette role.
        if (line.state != BudgetLine::State::Normal) {
            QPalette p = bar->palette();
            p.setColor(QPalette::Highlight, line.state == BudgetLine::State::Over ? kOverRed : kNearOrange);
            bar->setPalette(p);
        }
        m_table->setCellWidget(r, Bar, bar);
    }
    // The note appears only for a month without lines and tells the user how to start one.
    m_note->setText(m_shown.lines.isEmpty()
                        ? QStringLiteral("这个月还没有预算。点“新预算”设定总预算或某个支出类别的预算。")
                        : QString());
}

void BudgetDialog::runLineDialog(const BudgetLine* line)
{
    // The line dialog offers the user's expense categories and builds rows for the month shown.
    BudgetLineDialog dialog(m_session.ledger().categoryEntries(m_session.user(), RecordType::Expense),
                            m_shown.month, this);
    if (line)
        dialog.setLine(*line);
    // Runs through the session's prompts rather than calling exec() directly; cancelling stores
    // nothing.
    if (m_session.prompts().exec(&dialog) != QDialog::Accepted)
        return;
    const BudgetRow row = dialog.row();
    // A row without an amount is never stored from here; endLine is the path that stores such a
    // row to end a line.
    if (!row.amount)
        return;
    {
        BusyGuard busy;
        budgets::setRow(m_session.ledger(), m_session.user(), row);
    }
    // Rereads the same month, so the new row's budget, carry and state all come from storage.
    showMonth(m_shown.month);
}

void BudgetDialog::editLine()
{
    const int r = m_table->currentRow();
    // Without a valid current row and a selection, editing turns into adding a new line.
    if (r < 0 || r >= m_shown.lines.size() || m_table->selectedItems().isEmpty())
        return addLine();
    // A copy, since runLineDialog ends by replacing m_shown and its lines.
    const BudgetLine line = m_shown.lines[r];
    runLineDialog(&line);
}

void BudgetDialog::addLine()
{
    runLineDialog(nullptr);
}

void BudgetDialog::endLine()
{
    const int r = m_table->currentRow();
    // The current row has to index m_shown.lines; otherwise nothing happens.
    if (r < 0 || r >= m_shown.lines.size())
        return;
    const BudgetLine line = m_shown.lines[r];
    if (!m_session.prompts().question(this, QStringLiteral("确认"),
                                      QStringLiteral("从 %1 起取消“%2”的预算吗？之前各月不变。")
                                          .arg(formatYearMonth(m_shown.month), line.name)))
        return;
    // The row names the line and the month but leaves the amount unset. Storing it ends the line
    // from the month shown onward, while the question tells the user that earlier months stay
    // unchanged.
    BudgetRow row;
    row.category = line.category;
    row.month = m_shown.month;
    {
        BusyGuard busy;
        budgets::setRow(m_session.ledger(), m_session.user(), row);
    }
    showMonth(m_shown.month);
}

void BudgetDialog::setStartDay(int day)
{
    // Nothing is written when the day matches the one m_shown was computed with.
    if (day == m_shown.startDay)
        return;
    {
        BusyGuard busy;
        budgets::setMonthStart(m_session.ledger(), m_session.user(), day);
    }
    // The same calendar month is reread, so its period and lines are recomputed under the new
    // start day.
    showMonth(m_shown.month);
}

void BudgetDialog::printReport()
{
    // Printing and exporting both build their header and lines from m_shown, so they match the
    // table as last read.
    printBudget(m_session, this, budgets::reportHeader(m_shown, m_session.user()), budgets::reportLines(m_shown));
}

void BudgetDialog::exportReport(ExportFormat format)
{
    exportBudget(m_session, this, format, budgets::reportHeader(m_shown, m_session.user()),
                 budgets::reportLines(m_shown));
}
