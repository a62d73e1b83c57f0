#include "browse/TransactionsPage.h"

#include "booking/RecordDialog.h"
#include "browse/CategoryDetailDialog.h"
#include "browse/RecordListColumns.h"
#include "browse/RecycleBinDialog.h"
#include "browse/SearchDialog.h"
#include "browse/StoredRecordCommands.h"
#include "budget/BudgetMonth.h"
#include "charts/ChartWindow.h"
#include "core/Dates.h"
#include "output/ReportCommands.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSplitter>
#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>
#include <utility>

namespace {

// Shows a totals line whole however large its sums: with narrower gaps, then in a smaller font,
// where the usual line would be cut.
void showWhole(QLabel* label, const QString& text)
{
    QFont font = label->parentWidget()->font();
    font.setBold(true);
    const int room = label->contentsRect().width();
    QString shown = text;
    if (QFontMetrics(font).horizontalAdvance(shown) > room)
        shown.replace(QStringLiteral("    "), QStringLiteral("  "));
    // The window's font is sized in pixels.
    for (int size = font.pixelSize(); size > 8 && QFontMetrics(font).horizontalAdvance(shown) > room;)
        font.setPixelSize(--size);
    label->setFont(font);
    label->setText(shown);
}

const QColor kDayTint(224, 255, 224);
const QColor kActiveRow(0, 0, 128);
// The width of the lists in the smallest window.
constexpr int kListsWidth = 672;

QString amountIf(bool shown, Money amount)
{
    return shown ? amount.toString() : QString();
}

TableModel<DateTotal>* totalsModel(const QString& firstCaption, bool months, QObject* parent)
{
    return new TableModel<DateTotal>(
        {{QString(), 0},
         {firstCaption, 220},
         {QStringLiteral("收入"), 210, Qt::AlignRight},
         {QStringLiteral("支出"), 210, Qt::AlignRight}},
        [months](const DateTotal& t, int column) {
            switch (column) {
            case 1: return months ? formatYearMonth(t.date) : formatYmd(t.date);
            case 2: return t.income.toString();
            case 3: return t.expense.toString();
            default: return QString();
            }
        },
        parent);
}

TableModel<CategoryTotal>* rankingModel(RecordType type, QObject* parent)
{
    return new TableModel<CategoryTotal>(
        {{QString(), 0},
         {QStringLiteral("类别"), 80},
         {QStringLiteral("项目"), 320},
         {QStringLiteral("数量"), 80, Qt::AlignRight},
         {typeText(type), 80, Qt::AlignRight},
         {QStringLiteral("0 - 100%"), 80, Qt::AlignRight}},
        [](const CategoryTotal& t, int column) {
            switch (column) {
            case 1: return typeText(t.type);
            case 2: return groupedRankingText(t);
            case 3: return QString::number(t.count);
            case 4: return t.sum.toString();
            case 5: return formatShare(t.shareHundredths);
            default: return QString();
            }
        },
        parent);
}

QString recordCell(const RecordTable& records, int row, int column)
{
    switch (column) {
    case 1: return QString::number(records.id(row));
    case 2: return formatYmd(records.date(row));
    case 3: return records.category(row);
    case 4: return amountIf(records.type(row) == RecordType::Income, records.amount(row));
    case 5: return amountIf(records.type(row) == RecordType::Expense, records.amount(row));
    case 6: return records.outsideBudget(row) ? budgets::outsideMark() + records.note(row) : records.note(row);
    default: return QString();
    }
}

} // namespace

TransactionsPage::TransactionsPage(Session& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("pnlTransactions"));
    buildLayout();
    connectCommands();
    addChartsAndSearch();
    addOthersBar();
    connect(this, &TransactionsPage::commandStatesChanged, this, &TransactionsPage::updateCommandStates);
    // The lists always show the session's period, whoever set it.
    connect(&m_session, &Session::periodChanged, this, [this] {
        // Whatever searched, the lists are as fresh as the ledger now.
        showOthersBar(false);
        showPeriod(m_session.period());
        Q_EMIT commandStatesChanged();
    });
    showTotals(Money(), Money());
    updateCommandStates();
}

void TransactionsPage::buildLayout()
{
    QFont bold = font();
    bold.setBold(true);
    auto button = [](QWidget* parent, const QString& name, const QString& text) {
        return addFixedButton(parent, name, text);
    };
    auto picker = [this](const QString& name) {
        auto* d = new QDateEdit(this);
        d->setObjectName(name);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setFixedSize(155, 21);
        d->setFocusPolicy(Qt::ClickFocus);
        return d;
    };
    auto totalLabel = [&](QWidget* parent, const QString& name, int width) {
        auto* l = new QLabel(parent);
        l->setObjectName(name);
        makeTotalLabel(l);
        // On the buttons' line, the text a little lower than theirs.
        l->setContentsMargins(0, 5, 0, 2);
        l->setFixedSize(width, 23);
        return l;
    };
    auto action = [](QMenu* menu, const QString& name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        return a;
    };

    m_from = picker(QStringLiteral("dtpTransDate1"));
    auto* dash = new QLabel(QStringLiteral("-"), this);
    dash->setObjectName(QStringLiteral("lblTransTo"));
    dash->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    dash->setContentsMargins(0, 5, 0, 0);
    dash->setFixedSize(12, 23);
    m_to = picker(QStringLiteral("dtpTransDate2"));
    m_search = button(this, QStringLiteral("btnTransSearch"), QStringLiteral("查看(&S)"));

    auto radio = [&](const QString& name, const QString& text) {
        auto* r = new QRadioButton(text, this);
        r->setObjectName(name);
        r->setFont(bold);
        r->setStyleSheet(QStringLiteral("color: #800000;"));
        r->setFixedSize(104, 17);
        return r;
    };
    m_showRecords = radio(QStringLiteral("rdoTransTransactions"), QStringLiteral("收支记录明细"));
    m_showRankings = radio(QStringLiteral("rdoTransCategories"), QStringLiteral("收支项目排行"));

    // Along the top, at the left whatever the width: the period, its search and the choice of
    // sub-page.
    auto* periodLine = new QHBoxLayout;
    periodLine->setContentsMargins(12, 9, 0, 8);
    periodLine->setSpacing(0);
    const std::pair<QWidget*, int> row[] = {{m_from, 8},  {dash, 0},           {m_to, 6},
                                            {m_search, 50}, {m_showRecords, 12}, {m_showRankings, 0}};
    for (const auto& [widget, gap] : row) {
        periodLine->addWidget(widget, 0, Qt::AlignVCenter);
        periodLine->addSpacing(gap);
    }
    periodLine->addStretch(1);

    // Record details: totals area with its tab strip above the record list, a splitter between.
    m_recordsPage = new QFrame(this);
    m_recordsPage->setObjectName(QStringLiteral("pnlTransTransactions"));
    auto* split = new QSplitter(Qt::Vertical, m_recordsPage);
    m_recordsSplit = split;
    split->setObjectName(QStringLiteral("splTrans"));
    split->setHandleWidth(2);
    split->setChildrenCollapsible(false);
    auto* top = new QWidget(split);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    auto* totals = new QWidget(top);
    totals->setObjectName(QStringLiteral("pnlTotals"));
    auto* totalsLayout = new QVBoxLayout(totals);
    totalsLayout->setContentsMargins(0, 0, 0, 0);
    m_dayModel = totalsModel(QStringLiteral("日期"), false, this);
    m_monthModel = totalsModel(QStringLiteral("年-月"), true, this);
    m_days = new ReportView(QStringLiteral("lvwDayTotal"), m_dayModel, totals);
    m_months = new ReportView(QStringLiteral("lvwMonthTotal"), m_monthModel, totals);
    totalsLayout->addWidget(m_days);
    totalsLayout->addWidget(m_months);
    m_totalsTabs = new QTabBar(top);
    m_totalsTabs->setObjectName(QStringLiteral("TabSet1"));
    m_totalsTabs->setShape(QTabBar::RoundedSouth);
    m_totalsTabs->setFixedHeight(19);
    m_totalsTabs->setDrawBase(false);
    m_totalsTabs->setFocusPolicy(Qt::NoFocus);
    m_totalsTabs->addTab(QStringLiteral("按天统计"));
    m_totalsTabs->addTab(QStringLiteral("按月统计"));
    m_totalsTabs->setCurrentIndex(0);
    topLayout->addWidget(totals, 1);
    topLayout->addWidget(m_totalsTabs);
    m_recordModel = new RecordTableModel(recordListColumns(), recordCell, this);
    m_records = new ReportView(QStringLiteral("lvwTrans"), m_recordModel, split);
    split->addWidget(top);
    split->addWidget(m_records);
    split->setSizes({160, 200});
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    m_recordsTotal = totalLabel(m_recordsPage, QStringLiteral("lblTransTotal"), 430);
    m_delete = button(m_recordsPage, QStringLiteral("btnTransDelete"), QStringLiteral("删除(&D)"));
    m_edit = button(m_recordsPage, QStringLiteral("btnTransEdit"), QStringLiteral("编辑(&E)"));
    m_more = button(m_recordsPage, QStringLiteral("btnTransMore"), QStringLiteral("更多(&M)..."));
    layOutSubPage(m_recordsPage, split, m_recordsTotal, {m_delete, m_edit, m_more}, 6);
    m_moreMenu = new QMenu(this);
    m_moreMenu->setObjectName(QStringLiteral("mnuTransMenu"));
    action(m_moreMenu, QStringLiteral("btnTransMore_ToXls"), QStringLiteral("导出为Excel文件(*.xlsx)(&X)"));
    action(m_moreMenu, QStringLiteral("btnTransMore_ToHtml"), QStringLiteral("导出为网页文件(*.html)(&H)"));
    action(m_moreMenu, QStringLiteral("btnTransMore_ToCsv"), QStringLiteral("导出为CSV文件(*.csv)(&C)"));
    m_moreMenu->addSeparator();
    action(m_moreMenu, QStringLiteral("btnTransMore_Print"), QStringLiteral("打印(&P)"));
    m_moreMenu->addSeparator();
    action(m_moreMenu, QStringLiteral("btnTransMore_Bin"), QStringLiteral("回收站(&B)…"));

    // Category ranking: income above, expense below, an 8-pixel splitter between.
    m_rankingsPage = new QFrame(this);
    m_rankingsPage->setObjectName(QStringLiteral("pnlTransCategories"));
    auto* rankSplit = new QSplitter(Qt::Vertical, m_rankingsPage);
    m_rankingsSplit = rankSplit;
    rankSplit->setObjectName(QStringLiteral("splCates"));
    rankSplit->setHandleWidth(8);
    rankSplit->setChildrenCollapsible(false);
    m_incomeModel = rankingModel(RecordType::Income, this);
    m_expenseModel = rankingModel(RecordType::Expense, this);
    m_incomeRanking = new ReportView(QStringLiteral("lvwInCates"), m_incomeModel, rankSplit);
    m_expenseRanking = new ReportView(QStringLiteral("lvwOutCates"), m_expenseModel, rankSplit);
    rankSplit->addWidget(m_incomeRanking);
    rankSplit->addWidget(m_expenseRanking);
    rankSplit->setSizes({154, 200});
    rankSplit->setStretchFactor(0, 1);
    rankSplit->setStretchFactor(1, 0);
    m_rankingsTotal = totalLabel(m_rankingsPage, QStringLiteral("lblCatesTotal"), 400);
    // Four narrower buttons (the fourth, 图表, beside 打印) leave the totals their room.
    const QSize narrow(64, 23);
    m_details = addFixedButton(m_rankingsPage, QStringLiteral("btnMoreInfo"), QStringLiteral("详情(&M)"), narrow);
    m_rankingsExport =
        addFixedButton(m_rankingsPage, QStringLiteral("btnCatesExport"), QStringLiteral("导出(&E)..."), narrow);
    m_rankingsCharts =
        addFixedButton(m_rankingsPage, QStringLiteral("btnCatesCharts"), QStringLiteral("图表(&C)..."), narrow);
    m_rankingsPrint =
        addFixedButton(m_rankingsPage, QStringLiteral("btnCatesPrint"), QStringLiteral("打印(&P)"), narrow);
    layOutSubPage(m_rankingsPage, rankSplit, m_rankingsTotal,
                  {m_details, m_rankingsExport, m_rankingsCharts, m_rankingsPrint}, 4);

    // The period's line above; below it the bar about other computers' changes when it shows, then
    // one sub-page or the other in the same place.
    auto* subPages = new QStackedLayout;
    subPages->setStackingMode(QStackedLayout::StackAll);
    subPages->addWidget(m_recordsPage);
    subPages->addWidget(m_rankingsPage);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(periodLine);
    page->addLayout(subPages, 1);
    m_exportMenu = new QMenu(this);
    m_exportMenu->setObjectName(QStringLiteral("mnuCatesExport"));
    action(m_exportMenu, QStringLiteral("mnuCatesExport_ToXls"), QStringLiteral("导出为Excel文件(*.xlsx)(&X)"));
    action(m_exportMenu, QStringLiteral("mnuCatesExport_ToHtml"), QStringLiteral("导出为网页文件(*.html)(&H)"));
    action(m_exportMenu, QStringLiteral("mnuCatesExport_ToCsv"), QStringLiteral("导出为CSV文件(*.csv)(&C)"));

    for (ReportView* v : {m_days, m_months, m_records, m_incomeRanking, m_expenseRanking})
        v->setSelectionShownWithoutFocus(false);
    // In a wider window the notes and the category names get the room; the totals spread out.
    m_records->growColumns(kListsWidth, {6});
    for (ReportView* v : {m_days, m_months})
        v->growColumns(kListsWidth, {1, 2, 3});
    for (ReportView* v : {m_incomeRanking, m_expenseRanking})
        v->growColumns(kListsWidth, {2});
    m_rankingPalette = m_incomeRanking->palette();
}

void TransactionsPage::layOutSubPage(QWidget* subPage, QWidget* lists, QWidget* total,
                                     const QVector<QPushButton*>& buttons, int gap)
{
    // The lists take the room; under them the total at the left, the buttons at the right.
    auto* under = new QHBoxLayout;
    under->setSpacing(0);
    under->addWidget(total);
    under->addStretch(1);
    for (QPushButton* b : buttons) {
        if (b != buttons.first())
            under->addSpacing(gap);
        under->addWidget(b);
    }
    auto* layout = new QVBoxLayout(subPage);
    layout->setContentsMargins(12, 0, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(lists, 1);
    layout->addLayout(under);
}

void TransactionsPage::connectCommands()
{
    m_recordModel->setRowBackground([this](int row) {
        return m_highlight.covers(m_recordModel->table().date(row)) ? kDayTint : QColor();
    });

    connect(m_from, &QDateEdit::dateChanged, this, [this] { checkDates(); });
    connect(m_to, &QDateEdit::dateChanged, this, [this] { checkDates(); });
    connect(m_showRecords, &QRadioButton::clicked, this, [this] { showSubPage(); });
    connect(m_showRankings, &QRadioButton::clicked, this, [this] { showSubPage(); });
    connect(m_totalsTabs, &QTabBar::tabBarClicked, this, [this](int index) {
        m_totalsTabs->setCurrentIndex(index);
        showTotalsTab();
    });

    connect(m_search, &QPushButton::clicked, this, guardedSlot([this] { search(); }));
    connect(m_days, &ReportView::rowSelectionChanged, this, guardedSlot([this] { highlightFrom(m_days); }));
    connect(m_months, &ReportView::rowSelectionChanged, this,
            guardedSlot([this] { highlightFrom(m_months); }));
    connect(m_records, &ReportView::rowSelectionChanged, this, [this] { recordSelectionChanged(); });
    connect(m_records, &ReportView::keyReleased, this, [this](int key) {
        if (key == Qt::Key_Delete && m_records->hasSelection())
            guarded([this] { deleteRecord(); });
    });
    connect(m_edit, &QPushButton::clicked, this, guardedSlot([this] { editRecord(); }));
    connect(m_delete, &QPushButton::clicked, this, guardedSlot([this] { deleteRecord(); }));
    connect(m_more, &QPushButton::clicked, this, [this] { openMenu(m_moreMenu, m_more); });

    for (ReportView* list : {m_incomeRanking, m_expenseRanking}) {
        connect(list, &ReportView::focusEntered, this, [this, list] { setActiveRanking(list); });
        connect(list, &ReportView::rowSelectionChanged, this, [this, list] { setActiveRanking(list); });
        connect(list, &QAbstractItemView::doubleClicked, this, guardedSlot([this, list] {
                    if (list->hasSelection())
                        showCategoryDetails();
                }));
    }
    connect(m_details, &QPushButton::clicked, this, guardedSlot([this] { showCategoryDetails(); }));
    connect(m_rankingsExport, &QPushButton::clicked, this, [this] { openMenu(m_exportMenu, m_rankingsExport); });
    connect(m_rankingsPrint, &QPushButton::clicked, this, guardedSlot([this] {
                {
                    QScopedValueRollback<bool> open(m_commandOpen, true);
                    BusyGuard busy(m_rankingsPrint);
                    printRankings(m_session, commandsParent());
                }
                m_rankingsPrint->setFocus();
            }));

    const auto onAction = [this](QMenu* menu, const char* name, auto command) {
        QAction* a = menu->findChild<QAction*>(QLatin1String(name));
        connect(a, &QAction::triggered, this, guardedSlot([this, command] {
                    QScopedValueRollback<bool> open(m_commandOpen, true);
                    command();
                }));
    };
    onAction(m_moreMenu, "btnTransMore_ToXls",
             [this] { exportTransactions(m_session, commandsParent(), ExportFormat::Xlsx); });
    onAction(m_moreMenu, "btnTransMore_ToHtml",
             [this] { exportTransactions(m_session, commandsParent(), ExportFormat::Html); });
    onAction(m_moreMenu, "btnTransMore_ToCsv",
             [this] { exportTransactions(m_session, commandsParent(), ExportFormat::Csv); });
    onAction(m_moreMenu, "btnTransMore_Bin", [this] { showRecycleBin(); });
    auto* undo = new QShortcut(QKeySequence::Undo, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    undo->setObjectName(QStringLiteral("scUndo"));
    connect(undo, &QShortcut::activated, this, guardedSlot([this] { undoLast(); }));
    // Records changed elsewhere in this session (the recycle bin, the search): the period shown is
    // read again.
    connect(&m_session, &Session::recordsChanged, this, guardedSlot([this] {
        if (!m_changing)
            refreshSessionPeriod(m_session);
    }));
    onAction(m_moreMenu, "btnTransMore_Print", [this] {
        BusyGuard busy;
        printTransactions(m_session, commandsParent());
    });
    onAction(m_exportMenu, "mnuCatesExport_ToXls",
             [this] { exportRankings(m_session, commandsParent(), ExportFormat::Xlsx); });
    onAction(m_exportMenu, "mnuCatesExport_ToHtml",
             [this] { exportRankings(m_session, commandsParent(), ExportFormat::Html); });
    onAction(m_exportMenu, "mnuCatesExport_ToCsv",
             [this] { exportRankings(m_session, commandsParent(), ExportFormat::Csv); });
}

QWidget* TransactionsPage::commandsParent()
{
    return window();
}

void TransactionsPage::setPeriod(const QDate& from, const QDate& to)
{
    m_from->setDate(from);
    m_to->setDate(to);
}

void TransactionsPage::initDates(const QDate& today)
{
    m_from->setDate(today.addDays(1 - today.day()));
    m_to->setDate(today);
    checkDates();
    m_showRecords->setChecked(true);
    showSubPage();
    showTotalsTab();
}

void TransactionsPage::updateCommandStates()
{
    m_more->setEnabled(m_recordModel->rowCount() > 0);
    m_edit->setEnabled(m_records->hasSelection());
    m_delete->setEnabled(m_records->hasSelection());
    m_details->setEnabled(m_activeRanking != nullptr);
    const bool ranked = m_incomeModel->rowCount() > 0 || m_expenseModel->rowCount() > 0;
    m_rankingsExport->setEnabled(ranked);
    m_rankingsPrint->setEnabled(ranked);
    m_rankingsCharts->setEnabled(ranked);
}

void TransactionsPage::showTotals(Money income, Money expense)
{
    const QString text = QStringLiteral("收入合计：%1    支出合计：%2    结余合计：%3")
                             .arg(income.toString(), expense.toString(), (income - expense).toString());
    // The budget's share where it fits (both labels are placed alike; the hidden one may not be
    // laid out yet); its tip says it in full either way.
    const QString withBudget = text + m_budgetUsed;
    const bool fits = m_recordsTotal->fontMetrics().horizontalAdvance(withBudget) <= m_recordsTotal->width();
    for (QLabel* total : {m_recordsTotal, m_rankingsTotal}) {
        showWhole(total, fits ? withBudget : text);
        total->setToolTip(m_budgetDetail);
    }
}

void TransactionsPage::findBudgetUsed(const PeriodSummary& period)
{
    m_budgetUsed.clear();
    m_budgetDetail.clear();
    if (!period.from.isValid())
        return;
    try {
        Ledger& ledger = m_session.ledger();
        const int startDay = budgets::monthStart(ledger, m_session.user());
        const QDate month = budgets::monthOf(period.from, startDay);
        if (budgets::periodOf(month, startDay) != std::make_pair(period.from, period.to))
            return;
        const BudgetMonth shown = budgets::budgetMonth(ledger, m_session.user(), month);
        if (shown.lines.isEmpty() || shown.lines.first().category != 0)
            return;
        const BudgetLine& total = shown.lines.first();
        m_budgetUsed = QStringLiteral("    预算已用 %1%").arg(total.usedPercent());
        m_budgetDetail =
            QStringLiteral("%1 %2，已用 %3，还剩 %4")
                .arg(total.name, total.budget.toString(), total.spent.toString(), total.left.toString());
    } catch (const AppError&) {
        // The period's figures stand without it.
    }
}

void TransactionsPage::checkDates()
{
    // Dates carry no time of day here; only their order decides whether a search can run.
    m_search->setEnabled(m_from->date() <= m_to->date());
}

void TransactionsPage::showTotalsTab()
{
    m_days->setVisible(m_totalsTabs->currentIndex() == 0);
    m_months->setVisible(m_totalsTabs->currentIndex() == 1);
}

void TransactionsPage::showSubPage()
{
    m_recordsPage->setVisible(m_showRecords->isChecked());
    m_rankingsPage->setVisible(m_showRankings->isChecked());
}

void TransactionsPage::showPeriod(const PeriodSummary& period)
{
    m_dayModel->setRows(period.days);
    m_monthModel->setRows(period.months);
    m_recordModel->setTable(period.records);
    m_expenseModel->setRows(groupedRanking(period.expenseRanking, period.expense));
    m_incomeModel->setRows(groupedRanking(period.incomeRanking, period.income));
    findBudgetUsed(period);
    showTotals(period.income, period.expense);
}

void TransactionsPage::search()
{
    if (!m_search->isEnabled())
        return;
    BusyGuard busy(m_search);
    m_highlight = PeriodKey();
    // Asked first, shown after: when the query fails, what was shown stays as it was (the message says
    // why) instead of totals of 0.00 that would look like a period without records.
    m_session.setPeriod(m_session.ledger().queryPeriod(m_session.user(), m_from->date(), m_to->date()));
    busy.release();
    m_search->setFocus();
    Q_EMIT commandStatesChanged();
}

void TransactionsPage::highlightFrom(ReportView* totals)
{
    const int selected = totals->selectedRow();
    if (selected < 0)
        m_highlight = PeriodKey();
    else if (totals == m_days)
        m_highlight = PeriodKey::day(m_dayModel->row(selected).date);
    else
        m_highlight = PeriodKey::month(m_monthModel->row(selected).date);
    m_recordModel->refreshBackgrounds();
    m_records->viewport()->update();
    if (m_highlight.isEmpty())
        return;
    const RecordTable& records = m_recordModel->table();
    for (int i = 0; i < records.size(); ++i) {
        if (m_highlight.covers(records.date(i))) {
            m_selecting = true;
            m_records->clearSelectedRow();
            m_records->scrollTo(m_recordModel->index(i, 2), QAbstractItemView::PositionAtTop);
            m_selecting = false;
            return;
        }
    }
}

void TransactionsPage::recordSelectionChanged()
{
    if (!m_selecting)
        Q_EMIT commandStatesChanged();
}

void TransactionsPage::openMenu(QMenu* menu, QWidget* button)
{
    // Under its button, whether the mouse or the keyboard pressed it; above it when the screen
    // ends below (Qt keeps the menu on the screen).
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    if (QAction* first = menu->actions().value(0))
        menu->setActiveAction(first);
}

void TransactionsPage::editRecord()
{
    QScopedValueRollback<bool> open(m_commandOpen, true);
    const int selected = m_records->selectedRow();
    if (selected < 0)
        return;
    if (!m_session.prompts().question(window(), QStringLiteral("确认"),
                                      QStringLiteral("您真的想要编辑它吗？")))
        return;
    const Record old = m_recordModel->table().record(selected);
    RecordDialog dialog(window());
    // The record keeps its type; a bad date stops the command before the dialog opens.
    dialog.setPrompts(&m_session.prompts());
    dialog.setRecord(old);
    if (m_session.prompts().exec(&dialog) != QDialog::Accepted)
        return;
    {
        BusyGuard busy(m_edit);
        QScopedValueRollback<bool> changing(m_changing, true);
        try {
            m_session.replaceRecord(old, dialog.record());
        } catch (const AppError& e) {
            throw AppError(QStringLiteral("记录未能修改。\n%1").arg(e.message()));
        }
    }
    m_edit->setFocus();
    Q_EMIT commandStatesChanged();
    search();
}

void TransactionsPage::deleteRecord()
{
    QScopedValueRollback<bool> open(m_commandOpen, true);
    const int selected = m_records->selectedRow();
    if (selected < 0)
        return;
    if (!m_session.prompts().question(window(), QStringLiteral("确认"),
                                      QStringLiteral("您真的想要删除它吗？")))
        return;
    {
        BusyGuard busy(m_delete);
        QScopedValueRollback<bool> changing(m_changing, true);
        try {
            m_session.deleteRecord(m_recordModel->table().record(selected));
        } catch (const AppError& e) {
            throw AppError(QStringLiteral("记录未能删除。\n%1").arg(e.message()));
        }
    }
    m_delete->setFocus();
    Q_EMIT commandStatesChanged();
    search();
}

void TransactionsPage::setActiveRanking(ReportView* list)
{
    m_activeRanking = list->hasSelection() ? list : nullptr;
    markActiveRanking();
    Q_EMIT commandStatesChanged();
}

void TransactionsPage::markActiveRanking()
{
    // The active list keeps its selected row navy with white text, also without the focus; the
    // other list shows its selection only while it has the focus.
    for (ReportView* list : {m_incomeRanking, m_expenseRanking}) {
        QPalette p = m_rankingPalette;
        if (list == m_activeRanking) {
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
                p.setColor(g, QPalette::Highlight, kActiveRow);
                p.setColor(g, QPalette::HighlightedText, Qt::white);
            }
        }
        list->setPalette(p);
        list->viewport()->update();
    }
}

void TransactionsPage::showCategoryDetails()
{
    ReportView* list = m_activeRanking;
    if (!list || !list->hasSelection())
        return;
    QScopedValueRollback<bool> open(m_commandOpen, true);
    {
        // Whatever happens below, the button and the pointer come back.
        BusyGuard busy(m_details);
        const auto* model = list == m_incomeRanking ? m_incomeModel : m_expenseModel;
        const CategoryTotal line = model->row(list->selectedRow());
        // The range the pickers show now, which may differ from the one the ranking was searched with.
        // A level-1 line holds its level-2 categories; the line of its own records does not.
        const QVector<Record> records =
            m_session.ledger().categoryRecords(m_session.user(), m_from->date(), m_to->date(), line.type,
                                               line.category, line.parent.isEmpty());
        CategoryDetailDialog dialog(line, records, window());
        m_session.prompts().exec(&dialog);
    }
    m_details->setFocus();
    Q_EMIT commandStatesChanged();
}

void TransactionsPage::undoLast()
{
    QScopedValueRollback<bool> open(m_commandOpen, true);
    if (!m_session.canUndo()) {
        m_session.prompts().message(window(), Prompts::Icon::Information, QStringLiteral("撤销"),
                                    QStringLiteral("这次登录以来没有可以撤销的删除或修改。"));
        return;
    }
    QString done;
    {
        BusyGuard busy;
        QScopedValueRollback<bool> changing(m_changing, true);
        done = m_session.undo();
    }
    search();
    m_session.prompts().message(window(), Prompts::Icon::Information, QStringLiteral("撤销"), done);
}

void TransactionsPage::showRecycleBin()
{
    QScopedValueRollback<bool> open(m_commandOpen, true);
    RecycleBinDialog dialog(m_session, window());
    m_session.prompts().exec(&dialog);
}

void TransactionsPage::addChartsAndSearch()
{
    connect(m_rankingsCharts, &QPushButton::clicked, this, guardedSlot([this] {
                showCharts();
                m_rankingsCharts->setFocus();
            }));

    m_moreMenu->addSeparator();
    QAction* charts = m_moreMenu->addAction(QStringLiteral("图表(&G)…"));
    charts->setObjectName(QStringLiteral("btnTransMore_Charts"));
    connect(charts, &QAction::triggered, this, guardedSlot([this] { showCharts(); }));
    QAction* find = m_moreMenu->addAction(QStringLiteral("查找(&F)…"));
    find->setObjectName(QStringLiteral("btnTransMore_Find"));
    find->setShortcut(QKeySequence::Find);
    // The menu only shows the key; the page's own shortcut runs it whenever the page is shown.
    find->setShortcutContext(Qt::WidgetShortcut);
    connect(find, &QAction::triggered, this, guardedSlot([this] { findRecords(); }));
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    findKey->setObjectName(QStringLiteral("keyTransFind"));
    findKey->setContext(Qt::WindowShortcut);
    connect(findKey, &QShortcut::activated, this, guardedSlot([this] { findRecords(); }));
}

void TransactionsPage::showCharts()
{
    QScopedValueRollback<bool> open(m_commandOpen, true);
    ::showCharts(m_session, commandsParent());
}

void TransactionsPage::findRecords()
{
    QScopedValueRollback<bool> open(m_commandOpen, true);
    SearchDialog dialog(m_session, commandsParent());
    m_session.prompts().exec(&dialog);
}

void TransactionsPage::addOthersBar()
{
    m_othersBar = new QFrame(this);
    m_othersBar->setObjectName(QStringLiteral("pnlOthersChanged"));
    m_othersBar->setFrameShape(QFrame::StyledPanel);
    m_othersBar->setAutoFillBackground(true);
    QPalette tint = m_othersBar->palette();
    tint.setColor(QPalette::Window, QColor(255, 248, 200));
    tint.setColor(QPalette::WindowText, Qt::black);
    m_othersBar->setPalette(tint);
    m_othersBar->setFixedHeight(26);
    auto* text = new QLabel(QStringLiteral("其他电脑修改了记录。"), m_othersBar);
    text->setObjectName(QStringLiteral("lblOthersChanged"));
    text->setFixedSize(400, 16);
    m_othersRefresh =
        addFixedButton(m_othersBar, QStringLiteral("btnOthersRefresh"), QStringLiteral("刷新"), QSize(74, 22));
    connect(m_othersRefresh, &QPushButton::clicked, this, guardedSlot([this] { refreshForOthers(); }));
    // The text at the left, the button at the right end; a layout measures inside the frame's lines.
    auto* inside = new QHBoxLayout(m_othersBar);
    const int line = m_othersBar->frameWidth();
    inside->setContentsMargins(8 - line, 2 - line, 4 - line, 2 - line);
    inside->setSpacing(0);
    inside->addWidget(text, 0, Qt::AlignVCenter);
    inside->addStretch(1);
    inside->addWidget(m_othersRefresh);
    // Above the lists, which make room for it rather than hide under it.
    m_othersLine = new QVBoxLayout;
    m_othersLine->addWidget(m_othersBar);
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, m_othersLine);
    showOthersBar(false);
    connect(&m_session, &Session::recordsChangedByOthers, this,
            guardedSlot([this] { recordsChangedByOthers(); }));
}

void TransactionsPage::showOthersBar(bool shown)
{
    // Its margins count even while it is hidden.
    m_othersLine->setContentsMargins(shown ? QMargins(12, 0, 12, 4) : QMargins());
    m_othersBar->setVisible(shown);
}

bool TransactionsPage::isOnlyLooking() const
{
    for (const ReportView* list : {m_days, m_months, m_records, m_incomeRanking, m_expenseRanking}) {
        if (list->hasSelection())
            return false;
    }
    return !m_commandOpen && !m_changing && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget();
}

void TransactionsPage::recordsChangedByOthers()
{
    // Before the first search nothing shown can be out of date.
    if (!m_session.period().from.isValid())
        return;
    if (isOnlyLooking())
        refreshSessionPeriod(m_session);
    else
        showOthersBar(true);
}

void TransactionsPage::refreshForOthers()
{
    const bool hadFocus = m_othersRefresh->hasFocus();
    {
        BusyGuard busy(m_othersRefresh);
        refreshSessionPeriod(m_session);
    }
    showOthersBar(false);
    // The key that pressed the button goes on in the list it refreshed.
    if (hadFocus)
        (m_showRecords->isChecked() ? m_records : m_incomeRanking)->setFocus();
    Q_EMIT commandStatesChanged();
}
