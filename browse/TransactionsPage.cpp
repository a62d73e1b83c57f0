/*
 * Builds the transactions page's widgets and ties them to a TransactionsModel, which holds the
 * rules; the page draws what the model says and hands it the user's choices. The model's signals
 * drive the drawing: periodAsked writes the dates back, viewChanged swaps the sub-pages and totals
 * lists, periodShown refills all five lists and the totals, and highlightChanged tints records.
 * Each command that asks a question or opens a window keeps an OpenCommand alive, so a change by
 * another computer arriving meanwhile shows the bar instead of refreshing. After the page's own
 * edit, delete or undo, it searches the typed dates again.
 */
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
    // Starting from the parent's font on each call means a font shrunk for a long line does not
    // carry over to a shorter one.
    QFont font = label->parentWidget()->font();
    font.setBold(true);
    const int room = label->contentsRect().width();
    QString shown = text;
    if (QFontMetrics(font).horizontalAdvance(shown) > room)
        shown.replace(QStringLiteral("    "), QStringLiteral("  "));
    // The window's font is sized in pixels.
    for (int size = font.pixelSize(); size > 8 && QFontMetrics(font).horizontalAdvance(shown) > room;)
        font.setPixelSize(--size);
    // The loop above drops the size one pixel at a time and stops at 8. A line that still does not
    // fit at 8 pixels is shown as it is.
    label->setFont(font);
    label->setText(shown);
}

// A command of the page is open while this lives.
class OpenCommand {
public:
    // The earlier state is kept, so when a command opened inside another ends, it gives back true
    // rather than false.
    explicit OpenCommand(TransactionsModel& model) : m_model(model), m_was(model.isCommandOpen())
    {
        m_model.setCommandOpen(true);
    }
    ~OpenCommand() { m_model.setCommandOpen(m_was); }
    OpenCommand(const OpenCommand&) = delete;
    OpenCommand& operator=(const OpenCommand&) = delete;

private:
    TransactionsModel& m_model;
    bool m_was;
};

// The tint of the records that the chosen day or month covers.
const QColor kDayTint(224, 255, 224);
// Navy behind the selected row of the active ranking list.
const QColor kActiveRow(0, 0, 128);
// The width of the lists in the smallest window.
constexpr int kListsWidth = 672;

// Income and expense share the record list's two amount columns; each row fills only the column of
// its own type.
QString amountIf(bool shown, Money amount)
{
    return shown ? amount.toString() : QString();
}

TableModel<DateTotal>* totalsModel(const QString& firstCaption, bool months, QObject* parent)
{
    // Column 0 is zero wide and empty. The month list shows year and month in column 1, and the
    // day list the full date.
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
    // Records outside the budget get the budget mark in front of their note.
    case 6: return records.outsideBudget(row) ? budgets::outsideMark() + records.note(row) : records.note(row);
    default: return QString();
    }
}

} // namespace

TransactionsPage::TransactionsPage(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_model(new TransactionsModel(session, this))
{
    setObjectName(QStringLiteral("transactionsPage"));
    buildLayout();
    connectCommands();
    addChartsAndSearch();
    addOthersBar();
    // The model takes the inputs' starting dates before connectModel runs, so this first
    // periodAsked is not sent back to the inputs.
    m_model->setPeriod(m_ui.from->date(), m_ui.to->date());
    connectModel();
    // Every command ends by emitting commandStatesChanged, so this one connection sets the buttons
    // for all of them.
    connect(this, &TransactionsPage::commandStatesChanged, this, &TransactionsPage::updateCommandStates);
    // The totals and buttons are set once for the period the session holds now.
    showTotals();
    updateCommandStates();
}

void TransactionsPage::connectModel()
{
    connect(m_model, &TransactionsModel::periodAsked, this, &TransactionsPage::showDates);
    connect(m_model, &TransactionsModel::viewChanged, this, &TransactionsPage::showView);
    // The lists always show the session's period, whoever set it.
    connect(m_model, &TransactionsModel::periodShown, this, [this] {
        showPeriod();
        Q_EMIT commandStatesChanged();
    });
    connect(m_model, &TransactionsModel::highlightChanged, this, guardedSlot([this] { showHighlight(); }));
    connect(m_model, &TransactionsModel::othersBarChanged, this, &TransactionsPage::showOthersBar);
}

void TransactionsPage::buildLayout()
{
    QFont bold = font();
    bold.setBold(true);
    auto button = [](QWidget* parent, const QString& name, const QString& text) {
        return addFixedButton(parent, name, text);
    };
    // Date inputs take the focus only by click, so Tab passes over them.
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

    m_ui.from = picker(QStringLiteral("fromDate"));
    auto* dash = new QLabel(QStringLiteral("-"), this);
    dash->setObjectName(QStringLiteral("periodDash"));
    dash->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    dash->setContentsMargins(0, 5, 0, 0);
    dash->setFixedSize(12, 23);
    m_ui.to = picker(QStringLiteral("toDate"));
    m_ui.search = button(this, QStringLiteral("searchButton"), QStringLiteral("查看(&S)"));

    auto radio = [&](const QString& name, const QString& text) {
        auto* r = new QRadioButton(text, this);
        r->setObjectName(name);
        r->setFont(bold);
        r->setStyleSheet(QStringLiteral("color: #800000;"));
        r->setFixedSize(104, 17);
        return r;
    };
    m_ui.showRecords = radio(QStringLiteral("showRecordsChoice"), QStringLiteral("收支记录明细"));
    m_ui.showRankings = radio(QStringLiteral("showRankingsChoice"), QStringLiteral("收支项目排行"));

    // Along the top, at the left whatever the width: the period, its search and the choice of
    // sub-page.
    auto* periodLine = new QHBoxLayout;
    periodLine->setContentsMargins(12, 9, 0, 8);
    periodLine->setSpacing(0);
    // Each widget is followed by its gap in pixels: 8 after the from date, 6 after the to date, 50
    // between the search button and the sub-page choice, and 12 between the two choices.
    const std::pair<QWidget*, int> row[] = {{m_ui.from, 8},         {dash, 0},
                                            {m_ui.to, 6},           {m_ui.search, 50},
                                            {m_ui.showRecords, 12}, {m_ui.showRankings, 0}};
    for (const auto& [widget, gap] : row) {
        periodLine->addWidget(widget, 0, Qt::AlignVCenter);
        periodLine->addSpacing(gap);
    }
    // The stretch at the end keeps the line at the left in a wider window.
    periodLine->addStretch(1);

    // Record details: totals area with its tab strip above the record list, a splitter between.
    m_ui.recordsPage = new QFrame(this);
    m_ui.recordsPage->setObjectName(QStringLiteral("recordsPage"));
    auto* split = new QSplitter(Qt::Vertical, m_ui.recordsPage);
    m_ui.recordsSplit = split;
    split->setObjectName(QStringLiteral("recordsSplitter"));
    split->setHandleWidth(2);
    // Neither part of the splitter can be dragged shut.
    split->setChildrenCollapsible(false);
    auto* top = new QWidget(split);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    auto* totals = new QWidget(top);
    totals->setObjectName(QStringLiteral("totalsPanel"));
    auto* totalsLayout = new QVBoxLayout(totals);
    totalsLayout->setContentsMargins(0, 0, 0, 0);
    // The day and month lists share one panel; showView shows one and hides the other, following
    // the tab.
    m_dayModel = totalsModel(QStringLiteral("日期"), false, this);
    m_monthModel = totalsModel(QStringLiteral("年-月"), true, this);
    m_ui.days = new ReportView(QStringLiteral("dayTotals"), m_dayModel, totals);
    m_ui.months = new ReportView(QStringLiteral("monthTotals"), m_monthModel, totals);
    totalsLayout->addWidget(m_ui.days);
    totalsLayout->addWidget(m_ui.months);
    m_ui.totalsTabs = new QTabBar(top);
    m_ui.totalsTabs->setObjectName(QStringLiteral("totalsTabs"));
    // The tabs sit under the totals and point downwards.
    m_ui.totalsTabs->setShape(QTabBar::RoundedSouth);
    m_ui.totalsTabs->setFixedHeight(19);
    m_ui.totalsTabs->setDrawBase(false);
    m_ui.totalsTabs->setFocusPolicy(Qt::NoFocus);
    m_ui.totalsTabs->addTab(QStringLiteral("按天统计"));
    m_ui.totalsTabs->addTab(QStringLiteral("按月统计"));
    m_ui.totalsTabs->setCurrentIndex(0);
    topLayout->addWidget(totals, 1);
    topLayout->addWidget(m_ui.totalsTabs);
    // The record list reads a RecordTable through recordCell rather than a vector of Record.
    m_recordModel = new RecordTableModel(recordListColumns(), recordCell, this);
    m_ui.records = new ReportView(QStringLiteral("recordList"), m_recordModel, split);
    split->addWidget(top);
    split->addWidget(m_ui.records);
    // The parts start at 160 and 200 pixels high. With stretch 1 against 0, the totals take any
    // extra height and the record list keeps its own.
    split->setSizes({160, 200});
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    m_ui.recordsTotal = totalLabel(m_ui.recordsPage, QStringLiteral("recordsTotal"), 430);
    m_ui.deleteButton = button(m_ui.recordsPage, QStringLiteral("deleteButton"), QStringLiteral("删除(&D)"));
    m_ui.edit = button(m_ui.recordsPage, QStringLiteral("editButton"), QStringLiteral("编辑(&E)"));
    m_ui.more = button(m_ui.recordsPage, QStringLiteral("moreButton"), QStringLiteral("更多(&M)..."));
    // Three buttons, 6 pixels apart.
    layOutSubPage(m_ui.recordsPage, split, m_ui.recordsTotal, {m_ui.deleteButton, m_ui.edit, m_ui.more}, 6);
    m_ui.moreMenu = new QMenu(this);
    m_ui.moreMenu->setObjectName(QStringLiteral("moreMenu"));
    TransactionsMoreActions& more = m_ui.moreActions;
    more.exportXlsx = action(m_ui.moreMenu, QStringLiteral("exportXlsxAction"),
                             QStringLiteral("导出为Excel文件(*.xlsx)(&X)"));
    more.exportHtml = action(m_ui.moreMenu, QStringLiteral("exportHtmlAction"),
                             QStringLiteral("导出为网页文件(*.html)(&H)"));
    more.exportCsv =
        action(m_ui.moreMenu, QStringLiteral("exportCsvAction"), QStringLiteral("导出为CSV文件(*.csv)(&C)"));
    m_ui.moreMenu->addSeparator();
    more.print = action(m_ui.moreMenu, QStringLiteral("printAction"), QStringLiteral("打印(&P)"));
    m_ui.moreMenu->addSeparator();
    more.recycleBin =
        action(m_ui.moreMenu, QStringLiteral("recycleBinAction"), QStringLiteral("回收站(&B)…"));

    // Category ranking: income above, expense below, an 8-pixel splitter between.
    m_ui.rankingsPage = new QFrame(this);
    m_ui.rankingsPage->setObjectName(QStringLiteral("rankingsPage"));
    auto* rankSplit = new QSplitter(Qt::Vertical, m_ui.rankingsPage);
    m_ui.rankingsSplit = rankSplit;
    rankSplit->setObjectName(QStringLiteral("rankingsSplitter"));
    // This handle is wider than the records splitter's 2 pixels.
    rankSplit->setHandleWidth(8);
    rankSplit->setChildrenCollapsible(false);
    m_incomeModel = rankingModel(RecordType::Income, this);
    m_expenseModel = rankingModel(RecordType::Expense, this);
    m_ui.incomeRanking = new ReportView(QStringLiteral("incomeRanking"), m_incomeModel, rankSplit);
    m_ui.expenseRanking = new ReportView(QStringLiteral("expenseRanking"), m_expenseModel, rankSplit);
    rankSplit->addWidget(m_ui.incomeRanking);
    rankSplit->addWidget(m_ui.expenseRanking);
    rankSplit->setSizes({154, 200});
    rankSplit->setStretchFactor(0, 1);
    rankSplit->setStretchFactor(1, 0);
    m_ui.rankingsTotal = totalLabel(m_ui.rankingsPage, QStringLiteral("rankingsTotal"), 400);
    // Four narrower buttons (the fourth, 图表, beside 打印) leave the totals their room.
    const QSize narrow(64, 23);
    m_ui.details = addFixedButton(m_ui.rankingsPage, QStringLiteral("detailsButton"),
                                  QStringLiteral("详情(&M)"), narrow);
    m_ui.rankingsExport = addFixedButton(m_ui.rankingsPage, QStringLiteral("rankingsExportButton"),
                                         QStringLiteral("导出(&E)..."), narrow);
    m_ui.rankingsCharts = addFixedButton(m_ui.rankingsPage, QStringLiteral("rankingsChartsButton"),
                                         QStringLiteral("图表(&C)..."), narrow);
    m_ui.rankingsPrint = addFixedButton(m_ui.rankingsPage, QStringLiteral("rankingsPrintButton"),
                                        QStringLiteral("打印(&P)"), narrow);
    // The four ranking buttons are 4 pixels apart, against 6 on the records page.
    layOutSubPage(m_ui.rankingsPage, rankSplit, m_ui.rankingsTotal,
                  {m_ui.details, m_ui.rankingsExport, m_ui.rankingsCharts, m_ui.rankingsPrint}, 4);

    // The period's line above; below it the bar about other computers' changes when it shows, then
    // one sub-page or the other in the same place.
    auto* subPages = new QStackedLayout;
    // StackAll keeps both sub-pages in the layout; showView's setVisible decides which one shows.
    subPages->setStackingMode(QStackedLayout::StackAll);
    subPages->addWidget(m_ui.recordsPage);
    subPages->addWidget(m_ui.rankingsPage);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // The bar about other computers' changes is inserted later at index 1, between these two
    // layouts.
    page->addLayout(periodLine);
    page->addLayout(subPages, 1);
    m_ui.exportMenu = new QMenu(this);
    m_ui.exportMenu->setObjectName(QStringLiteral("rankingsExportMenu"));
    RankingsExportActions& exports = m_ui.exportActions;
    exports.xlsx = action(m_ui.exportMenu, QStringLiteral("rankingsXlsxAction"),
                          QStringLiteral("导出为Excel文件(*.xlsx)(&X)"));
    exports.html = action(m_ui.exportMenu, QStringLiteral("rankingsHtmlAction"),
                          QStringLiteral("导出为网页文件(*.html)(&H)"));
    exports.csv = action(m_ui.exportMenu, QStringLiteral("rankingsCsvAction"),
                         QStringLiteral("导出为CSV文件(*.csv)(&C)"));

    // The lists show a selection only while they have the focus; markActiveRanking gives the
    // active ranking list its own colors instead.
    for (ReportView* v : {m_ui.days, m_ui.months, m_ui.records, m_ui.incomeRanking, m_ui.expenseRanking})
        v->setSelectionShownWithoutFocus(false);
    // In a wider window the notes and the category names get the room; the totals spread out.
    m_ui.records->growColumns(kListsWidth, {6});
    // The day and month lists spread extra width over date, income and expense; the rankings
    // spread it over the item name.
    for (ReportView* v : {m_ui.days, m_ui.months})
        v->growColumns(kListsWidth, {1, 2, 3});
    for (ReportView* v : {m_ui.incomeRanking, m_ui.expenseRanking})
        v->growColumns(kListsWidth, {2});
    // The ranking lists' palette as built. markActiveRanking starts from it on each call, so a
    // list that stops being active loses the navy.
    m_rankingPalette = m_ui.incomeRanking->palette();
}

void TransactionsPage::layOutSubPage(QWidget* subPage, QWidget* lists, QWidget* total,
                                     const QVector<QPushButton*>& buttons, int gap)
{
    // The lists take the room; under them the total at the left, the buttons at the right.
    auto* under = new QHBoxLayout;
    under->setSpacing(0);
    under->addWidget(total);
    under->addStretch(1);
    // A gap goes only between buttons: three buttons with gap 6 get two 6-pixel gaps.
    for (QPushButton* b : buttons) {
        if (b != buttons.first())
            under->addSpacing(gap);
        under->addWidget(b);
    }
    auto* layout = new QVBoxLayout(subPage);
    // Margins of 12 pixels at the sides and bottom line the sub-page up with the period line's
    // left margin.
    layout->setContentsMargins(12, 0, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(lists, 1);
    layout->addLayout(under);
}

void TransactionsPage::connectCommands()
{
    // By the list's own rows: while the session's period changes, the list may still show the last one.
    m_recordModel->setRowBackground([this](int row) {
        return m_model->isHighlighted(m_recordModel->table().date(row)) ? kDayTint : QColor();
    });

    for (QDateEdit* date : {m_ui.from, m_ui.to}) {
        connect(date, &QDateEdit::dateChanged, this, [this] {
            // m_showing is set while showDates writes the model's dates into the inputs. Without
            // it, the first setDate would hand the model the new from date with the old to date,
            // and the model would send periodAsked again in the middle of the write.
            if (!m_showing)
                m_model->setPeriod(m_ui.from->date(), m_ui.to->date());
        });
    }
    connect(m_ui.showRecords, &QRadioButton::clicked, this,
            [this] { m_model->setView(TransactionsModel::View::Records); });
    connect(m_ui.showRankings, &QRadioButton::clicked, this,
            [this] { m_model->setView(TransactionsModel::View::Rankings); });
    connect(m_ui.totalsTabs, &QTabBar::tabBarClicked, this, [this](int index) {
        // The tab moves here at once; showView moves it again from the model, which sends
        // viewChanged only when the totals choice actually changes.
        m_ui.totalsTabs->setCurrentIndex(index);
        m_model->setTotals(index == 1 ? TransactionsModel::Totals::Months : TransactionsModel::Totals::Days);
    });

    connect(m_ui.search, &QPushButton::clicked, this, guardedSlot([this] { search(); }));
    // Day and month choices go to the model, which sends highlightChanged so the records are
    // tinted.
    connect(m_ui.days, &ReportView::rowSelectionChanged, this,
            [this] { m_model->selectDay(m_ui.days->selectedRow()); });
    connect(m_ui.months, &ReportView::rowSelectionChanged, this,
            [this] { m_model->selectMonth(m_ui.months->selectedRow()); });
    connect(m_ui.records, &ReportView::rowSelectionChanged, this, [this] { recordSelectionChanged(); });
    // Delete acts on key release, and only while a record is selected.
    connect(m_ui.records, &ReportView::keyReleased, this, [this](int key) {
        if (key == Qt::Key_Delete && m_ui.records->hasSelection())
            guarded([this] { deleteRecord(); });
    });
    connect(m_ui.edit, &QPushButton::clicked, this, guardedSlot([this] { editRecord(); }));
    connect(m_ui.deleteButton, &QPushButton::clicked, this, guardedSlot([this] { deleteRecord(); }));
    connect(m_ui.more, &QPushButton::clicked, this, [this] { openMenu(m_ui.moreMenu, m_ui.more); });

    for (const RecordType type : {RecordType::Income, RecordType::Expense}) {
        ReportView* list = rankingList(type);
        // The list the detail command works on: the one last entered or chosen in, while it has a row chosen.
        connect(list, &ReportView::focusEntered, this, [this, type] {
            m_model->activateRanking(type);
            markActiveRanking();
            Q_EMIT commandStatesChanged();
        });
        connect(list, &ReportView::rowSelectionChanged, this, [this, type, list] {
            // With its default argument, selectRanking makes this list the active one, or clears
            // the active list when its row has gone.
            m_model->selectRanking(type, list->selectedRow());
            markActiveRanking();
            Q_EMIT commandStatesChanged();
        });
        // A double click opens details only on a selected row.
        connect(list, &QAbstractItemView::doubleClicked, this, guardedSlot([this, list] {
                    if (list->hasSelection())
                        showCategoryDetails();
                }));
    }
    connect(m_ui.details, &QPushButton::clicked, this, guardedSlot([this] { showCategoryDetails(); }));
    connect(m_ui.rankingsExport, &QPushButton::clicked, this,
            [this] { openMenu(m_ui.exportMenu, m_ui.rankingsExport); });
    connect(m_ui.rankingsPrint, &QPushButton::clicked, this, guardedSlot([this] {
                {
                    // Printing holds an OpenCommand and a busy button until it returns; the focus
                    // goes back to the button after both have ended.
                    OpenCommand open(*m_model);
                    BusyGuard busy(m_ui.rankingsPrint);
                    printRankings(m_session, commandsParent());
                }
                m_ui.rankingsPrint->setFocus();
            }));

    // Every menu action runs inside an OpenCommand and through guardedSlot.
    const auto onAction = [this](QAction* a, auto command) {
        connect(a, &QAction::triggered, this, guardedSlot([this, command] {
                    OpenCommand open(*m_model);
                    command();
                }));
    };
    onAction(m_ui.moreActions.exportXlsx,
             [this] { exportTransactions(m_session, commandsParent(), ExportFormat::Xlsx); });
    onAction(m_ui.moreActions.exportHtml,
             [this] { exportTransactions(m_session, commandsParent(), ExportFormat::Html); });
    onAction(m_ui.moreActions.exportCsv,
             [this] { exportTransactions(m_session, commandsParent(), ExportFormat::Csv); });
    onAction(m_ui.moreActions.recycleBin, [this] { showRecycleBin(); });
    // The undo key works only while the focus is in the page or one of its children.
    auto* undo = new QShortcut(QKeySequence::Undo, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    undo->setObjectName(QStringLiteral("undoShortcut"));
    connect(undo, &QShortcut::activated, this, guardedSlot([this] { undoLast(); }));
    // Records changed elsewhere in this session (the recycle bin, the search): the period shown is
    // read again.
    connect(&m_session, &Session::recordsChanged, this, guardedSlot([this] {
        // During the page's own edit, delete or undo the model is changing, and the page searches
        // the typed dates itself afterwards.
        if (!m_model->isChanging())
            refreshSessionPeriod(m_session);
    }));
    onAction(m_ui.moreActions.print, [this] {
        // Printing from the menu names no control to mark as busy.
        BusyGuard busy;
        printTransactions(m_session, commandsParent());
    });
    onAction(m_ui.exportActions.xlsx,
             [this] { exportRankings(m_session, commandsParent(), ExportFormat::Xlsx); });
    onAction(m_ui.exportActions.html,
             [this] { exportRankings(m_session, commandsParent(), ExportFormat::Html); });
    onAction(m_ui.exportActions.csv,
             [this] { exportRankings(m_session, commandsParent(), ExportFormat::Csv); });
}

QWidget* TransactionsPage::commandsParent()
{
    // Dialogs and menus opened by commands open over the page's window.
    return window();
}

void TransactionsPage::setPeriod(const QDate& from, const QDate& to)
{
    // Each setDate goes through dateChanged to the model, one date at a time.
    m_ui.from->setDate(from);
    m_ui.to->setDate(to);
}

void TransactionsPage::initDates(const QDate& today)
{
    // Once connected, the model sends periodAsked and viewChanged itself. These explicit calls
    // also cover dates and views the model already had, for which it sends nothing.
    m_model->initDates(today);
    showDates();
    showView();
}

void TransactionsPage::showDates()
{
    {
        QScopedValueRollback<bool> showing(m_showing, true);
        m_ui.from->setDate(m_model->from());
        m_ui.to->setDate(m_model->to());
    }
    // The search button is enabled only while the from date is not after the to date.
    m_ui.search->setEnabled(m_model->canSearch());
}

void TransactionsPage::showView()
{
    const bool records = m_model->view() == TransactionsModel::View::Records;
    (records ? m_ui.showRecords : m_ui.showRankings)->setChecked(true);
    m_ui.recordsPage->setVisible(records);
    m_ui.rankingsPage->setVisible(!records);
    const bool days = m_model->totals() == TransactionsModel::Totals::Days;
    m_ui.totalsTabs->setCurrentIndex(days ? 0 : 1);
    m_ui.days->setVisible(days);
    m_ui.months->setVisible(!days);
}

void TransactionsPage::updateCommandStates()
{
    // More needs records in the period, edit and delete need a chosen record, details needs an
    // active ranking, and the three ranking commands need any ranking line.
    m_ui.more->setEnabled(m_model->canShowMore());
    m_ui.edit->setEnabled(m_model->canEdit());
    m_ui.deleteButton->setEnabled(m_model->canDelete());
    m_ui.details->setEnabled(m_model->canShowDetails());
    const bool ranked = m_model->canUseRankings();
    m_ui.rankingsExport->setEnabled(ranked);
    m_ui.rankingsPrint->setEnabled(ranked);
    m_ui.rankingsCharts->setEnabled(ranked);
}

void TransactionsPage::showTotals()
{
    // The budget's share where it fits (both labels are placed alike; the hidden one may not be
    // laid out yet); its tip says it in full either way.
    const QString withBudget = m_model->totalsText(true);
    const bool fits =
        m_ui.recordsTotal->fontMetrics().horizontalAdvance(withBudget) <= m_ui.recordsTotal->width();
    for (QLabel* total : {m_ui.recordsTotal, m_ui.rankingsTotal}) {
        showWhole(total, fits ? withBudget : m_model->totalsText(false));
        // The tooltip carries the full budget line, or is empty when the period has no budget.
        total->setToolTip(m_model->budgetDetail());
    }
}

void TransactionsPage::showPeriod()
{
    const PeriodSummary& period = m_model->period();
    m_dayModel->setRows(period.days);
    m_monthModel->setRows(period.months);
    // The record list takes the period's table as a whole; the rankings come from the model
    // already grouped.
    m_recordModel->setTable(period.records);
    m_expenseModel->setRows(m_model->ranking(RecordType::Expense));
    m_incomeModel->setRows(m_model->ranking(RecordType::Income));
    showTotals();
}

void TransactionsPage::search()
{
    // Calls from the edit, delete and undo commands also stop here while the dates are out of
    // order, and the period then stays as it was.
    if (!m_ui.search->isEnabled())
        return;
    BusyGuard busy(m_ui.search);
    m_model->search();
    busy.release();
    m_ui.search->setFocus();
    Q_EMIT commandStatesChanged();
}

void TransactionsPage::showHighlight()
{
    // Backgrounds come from isHighlighted, so every row is recolored for the new choice.
    m_recordModel->refreshBackgrounds();
    m_ui.records->viewport()->update();
    const int first = m_model->firstHighlighted();
    if (first < 0)
        return;
    // m_selecting stops the selection cleared here from sending commandStatesChanged; the model
    // still learns that the record choice is gone.
    m_selecting = true;
    m_ui.records->clearSelectedRow();
    // Column 2 is the date column.
    m_ui.records->scrollTo(m_recordModel->index(first, 2), QAbstractItemView::PositionAtTop);
    m_selecting = false;
}

void TransactionsPage::recordSelectionChanged()
{
    m_model->selectRecord(m_ui.records->selectedRow());
    if (!m_selecting)
        Q_EMIT commandStatesChanged();
}

void TransactionsPage::openMenu(QMenu* menu, QWidget* button)
{
    // Under its button, whether the mouse or the keyboard pressed it; above it when the screen
    // ends below (Qt keeps the menu on the screen).
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    // The first item is made current, so the arrow keys start from the top of the menu.
    if (QAction* first = menu->actions().value(0))
        menu->setActiveAction(first);
}

void TransactionsPage::editRecord()
{
    // OpenCommand comes first, so a change by another computer during the question or the dialog
    // shows the bar instead of refreshing the lists underneath.
    OpenCommand open(*m_model);
    if (!m_model->canEdit())
        return;
    if (!m_session.prompts().question(window(), QStringLiteral("确认"),
                                      QStringLiteral("您真的想要编辑它吗？")))
        return;
    RecordDialog dialog(window());
    // The record keeps its type; a bad date stops the command before the dialog opens.
    dialog.setPrompts(&m_session.prompts());
    dialog.setRecord(m_model->chosenRecord());
    // A cancelled dialog leaves the record as it was, and nothing is searched.
    if (m_session.prompts().exec(&dialog) != QDialog::Accepted)
        return;
    {
        BusyGuard busy(m_ui.edit);
        m_model->replaceChosen(dialog.record());
    }
    m_ui.edit->setFocus();
    Q_EMIT commandStatesChanged();
    // search uses the dates as typed now, which can differ from the period shown.
    search();
}

void TransactionsPage::deleteRecord()
{
    OpenCommand open(*m_model);
    if (!m_model->canDelete())
        return;
    if (!m_session.prompts().question(window(), QStringLiteral("确认"),
                                      QStringLiteral("您真的想要删除它吗？")))
        return;
    {
        BusyGuard busy(m_ui.deleteButton);
        // When deleteChosen throws, the focus move and the search below are skipped.
        m_model->deleteChosen();
    }
    m_ui.deleteButton->setFocus();
    Q_EMIT commandStatesChanged();
    search();
}

ReportView* TransactionsPage::rankingList(RecordType type) const
{
    return type == RecordType::Income ? m_ui.incomeRanking : m_ui.expenseRanking;
}

void TransactionsPage::markActiveRanking()
{
    // The active list keeps its selected row navy with white text, also without the focus; the
    // other list shows its selection only while it has the focus.
    const std::optional<RecordType> active = m_model->activeRanking();
    for (ReportView* list : {m_ui.incomeRanking, m_ui.expenseRanking}) {
        QPalette p = m_rankingPalette;
        // Only the active list gets navy with white text, set for both the active and inactive
        // color groups so that it stays when the focus moves away.
        if (active && list == rankingList(*active)) {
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
    // Checked before OpenCommand, so nothing is marked open when there is no active list.
    if (!m_model->canShowDetails())
        return;
    OpenCommand open(*m_model);
    {
        // Whatever happens below, the button and the pointer come back.
        BusyGuard busy(m_ui.details);
        // The line and its records are read before the dialog opens, and the records cover the
        // dates as typed now.
        CategoryDetailDialog dialog(m_model->chosenRankingLine(), m_model->chosenRankingRecords(), window());
        m_session.prompts().exec(&dialog);
    }
    m_ui.details->setFocus();
    Q_EMIT commandStatesChanged();
}

void TransactionsPage::undoLast()
{
    OpenCommand open(*m_model);
    if (!m_model->canUndo()) {
        m_session.prompts().message(window(), Prompts::Icon::Information, QStringLiteral("撤销"),
                                    QStringLiteral("这次登录以来没有可以撤销的删除或修改。"));
        return;
    }
    QString done;
    {
        // The undo runs with no control named as busy, since a key rather than a button starts it.
        BusyGuard busy;
        done = m_model->undo();
    }
    // The period is searched again before the result is reported, so the lists behind the message
    // already show the undone change.
    search();
    m_session.prompts().message(window(), Prompts::Icon::Information, QStringLiteral("撤销"), done);
}

void TransactionsPage::showRecycleBin()
{
    OpenCommand open(*m_model);
    // Changes made in the bin reach the lists through the session's recordsChanged connection,
    // since the model is not changing then.
    RecycleBinDialog dialog(m_session, window());
    m_session.prompts().exec(&dialog);
}

void TransactionsPage::addChartsAndSearch()
{
    connect(m_ui.rankingsCharts, &QPushButton::clicked, this, guardedSlot([this] {
                showCharts();
                m_ui.rankingsCharts->setFocus();
            }));

    // Charts and find go at the end of the more menu, after the recycle bin, behind a separator of
    // their own.
    m_ui.moreMenu->addSeparator();
    QAction* charts = m_ui.moreMenu->addAction(QStringLiteral("图表(&G)…"));
    charts->setObjectName(QStringLiteral("chartsAction"));
    m_ui.moreActions.charts = charts;
    connect(charts, &QAction::triggered, this, guardedSlot([this] { showCharts(); }));
    QAction* find = m_ui.moreMenu->addAction(QStringLiteral("查找(&F)…"));
    find->setObjectName(QStringLiteral("findAction"));
    m_ui.moreActions.find = find;
    find->setShortcut(QKeySequence::Find);
    // The menu only shows the key; the page's own shortcut runs it whenever the page is shown.
    find->setShortcutContext(Qt::WidgetShortcut);
    connect(find, &QAction::triggered, this, guardedSlot([this] { findRecords(); }));
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    findKey->setObjectName(QStringLiteral("findShortcut"));
    // The window-wide shortcut is the one that runs; the action's narrower context keeps the two
    // from claiming the same key in the same place.
    findKey->setContext(Qt::WindowShortcut);
    connect(findKey, &QShortcut::activated, this, guardedSlot([this] { findRecords(); }));
}

void TransactionsPage::showCharts()
{
    // The global showCharts is called with ::, since this member has the same name.
    OpenCommand open(*m_model);
    ::showCharts(m_session, commandsParent());
}

void TransactionsPage::findRecords()
{
    OpenCommand open(*m_model);
    SearchDialog dialog(m_session, commandsParent());
    m_session.prompts().exec(&dialog);
}

void TransactionsPage::addOthersBar()
{
    m_ui.othersBar = new QFrame(this);
    m_ui.othersBar->setObjectName(QStringLiteral("othersChangedBar"));
    m_ui.othersBar->setFrameShape(QFrame::StyledPanel);
    m_ui.othersBar->setAutoFillBackground(true);
    QPalette tint = m_ui.othersBar->palette();
    tint.setColor(QPalette::Window, QColor(255, 248, 200));
    tint.setColor(QPalette::WindowText, Qt::black);
    m_ui.othersBar->setPalette(tint);
    m_ui.othersBar->setFixedHeight(26);
    auto* text = new QLabel(QStringLiteral("其他电脑修改了记录。"), m_ui.othersBar);
    text->setObjectName(QStringLiteral("othersChangedText"));
    m_ui.othersText = text;
    text->setFixedSize(400, 16);
    m_ui.othersRefresh = addFixedButton(m_ui.othersBar, QStringLiteral("othersRefreshButton"),
                                        QStringLiteral("刷新"), QSize(74, 22));
    connect(m_ui.othersRefresh, &QPushButton::clicked, this, guardedSlot([this] { refreshForOthers(); }));
    // The text at the left, the button at the right end; a layout measures inside the frame's lines.
    auto* inside = new QHBoxLayout(m_ui.othersBar);
    const int line = m_ui.othersBar->frameWidth();
    // Subtracting the frame's width puts the contents 8, 2, 4 and 2 pixels inside the outer edge;
    // with a 1-pixel frame, the layout gets margins of 7, 1, 3 and 1.
    inside->setContentsMargins(8 - line, 2 - line, 4 - line, 2 - line);
    inside->setSpacing(0);
    inside->addWidget(text, 0, Qt::AlignVCenter);
    inside->addStretch(1);
    inside->addWidget(m_ui.othersRefresh);
    // Above the lists, which make room for it rather than hide under it.
    m_othersLine = new QVBoxLayout;
    m_othersLine->addWidget(m_ui.othersBar);
    // Index 1 is right after the period line and before the sub-pages.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, m_othersLine);
    // Called once so that the bar starts hidden and takes no margins.
    showOthersBar();
    connect(&m_session, &Session::recordsChangedByOthers, this,
            guardedSlot([this] { recordsChangedByOthers(); }));
}

void TransactionsPage::showOthersBar()
{
    const bool shown = m_model->othersBarShown();
    // Its margins count even while it is hidden.
    m_othersLine->setContentsMargins(shown ? QMargins(12, 0, 12, 4) : QMargins());
    m_ui.othersBar->setVisible(shown);
}

void TransactionsPage::recordsChangedByOthers()
{
    // A dialog or menu of the window the page does not know of counts as a command open.
    const bool dialogOpen = QApplication::activeModalWidget() || QApplication::activePopupWidget();
    // On ShowBar the model has already shown the bar through othersBarChanged; Nothing, before any
    // search, changes nothing.
    if (m_model->othersChanged(dialogOpen) == TransactionsModel::OthersChange::Refresh)
        refreshSessionPeriod(m_session);
}

void TransactionsPage::refreshForOthers()
{
    // The focus is read before the refresh, which runs with the button busy.
    const bool hadFocus = m_ui.othersRefresh->hasFocus();
    {
        BusyGuard busy(m_ui.othersRefresh);
        refreshSessionPeriod(m_session);
    }
    // The model's periodChanged handler also hides the bar when the refresh sets a period; this
    // call covers a refresh that returned early. If the button had the focus, the focus then moves
    // to the record list or, on the rankings page, to the income list.
    m_model->setOthersBarShown(false);
    // The key that pressed the button goes on in the list it refreshed.
    if (hadFocus)
        (m_ui.showRecords->isChecked() ? m_ui.records : m_ui.incomeRanking)->setFocus();
    Q_EMIT commandStatesChanged();
}
