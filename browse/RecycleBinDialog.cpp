/*
 * Shows the user's recycle bin, several entries selectable at once. Restore hands the chosen
 * entries' ids to the session, and Empty clears the bin after a question. The list is reloaded
 * from the ledger at construction and on each binChanged from the session, whichever window caused
 * it. Restore is enabled by a selection and Empty by any row. updateButtons reruns after each
 * reload and each selection change.
 */
#include "browse/RecycleBinDialog.h"

#include "budget/BudgetMonth.h"
#include "core/Dates.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>

namespace {
QString binCell(const BinEntry& e, int column)
{
    // The amount goes under 收入 for income and under 支出 for any other type. Any reason other than
    // Deleted shows as 修改.
    const bool income = e.record.type == RecordType::Income;
    switch (column) {
    case 1: return e.removed.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    case 2: return e.reason == BinEntry::Reason::Deleted ? QStringLiteral("删除") : QStringLiteral("修改");
    case 3: return formatYmd(e.record.date);
    case 4: return e.record.category;
    case 5: return income ? e.record.amount.toString() : QString();
    case 6: return income ? QString() : e.record.amount.toString();
    case 7: return budgets::shownNote(e.record);
    default: return QString();
    }
}
} // namespace

RecycleBinDialog::RecycleBinDialog(Session& session, QWidget* parent)
    : QDialog(parent, kGrowingDialogFlags), m_session(session)
{
    setObjectName(QStringLiteral("recycleBinDialog"));
    setWindowTitle(QStringLiteral("回收站"));
    setFont(windowFont());
    m_model = new TableModel<BinEntry>({{QString(), 0},
                                        {QStringLiteral("删除时间"), 110},
                                        {QStringLiteral("原因"), 40},
                                        {QStringLiteral("日期"), 80},
                                        {QStringLiteral("项目"), 140},
                                        {QStringLiteral("收入"), 80, Qt::AlignRight},
                                        {QStringLiteral("支出"), 80, Qt::AlignRight},
                                        {QStringLiteral("备注"), 150}},
                                       binCell, this);
    // The list in its bevel above, the buttons under it at the right; a larger window widens the
    // list and its notes.
    QFrame* bevel = addBevel(this, QMargins(8, 8, 8, 8));
    m_ui.list = new ReportView(QStringLiteral("binList"), m_model, bevel);
    bevel->layout()->addWidget(m_ui.list);
    m_ui.list->growColumns(668, {7});
    // Several entries can be chosen at once.
    m_ui.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Strong focus lets the list take focus by both Tab and click, so keyboard selection works in
    // it.
    m_ui.list->setFocusPolicy(Qt::StrongFocus);
    m_ui.restore = addFixedButton(this, QStringLiteral("restoreButton"), QStringLiteral("恢复(&R)"));
    m_ui.empty = addFixedButton(this, QStringLiteral("emptyButton"), QStringLiteral("清空(&E)"));
    m_ui.close = addFixedButton(this, QStringLiteral("closeButton"), QStringLiteral("关闭(&C)"));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 10, 0);
    buttons->setSpacing(6);
    buttons->addStretch(1);
    for (QPushButton* b : {m_ui.restore, m_ui.empty, m_ui.close})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 12);
    layout->setSpacing(11);
    layout->addWidget(bevel, 1);
    layout->addLayout(buttons);
    setMinimumSize(700, 420);
    resize(700, 420);
    connect(m_ui.restore, &QPushButton::clicked, this, guardedSlot([this] { restoreChosen(); }));
    connect(m_ui.empty, &QPushButton::clicked, this, guardedSlot([this] { emptyBin(); }));
    connect(m_ui.close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui.list, &ReportView::rowSelectionChanged, this, [this] { updateButtons(); });
    // The list follows the bin, whoever changed it through the session.
    connect(&m_session, &Session::binChanged, this, guardedSlot([this] { reload(); }));
    reload();
}

void RecycleBinDialog::reload()
{
    // setRows replaces every row with the bin as the ledger gives it. The buttons are recomputed
    // because the rows and the selection may have changed.
    m_model->setRows(m_session.ledger().bin(m_session.user()));
    updateButtons();
}

void RecycleBinDialog::updateButtons()
{
    m_ui.restore->setEnabled(m_ui.list->selectionModel()->hasSelection());
    m_ui.empty->setEnabled(m_model->rowCount() > 0);
}

void RecycleBinDialog::restoreChosen()
{
    const QModelIndexList chosen = m_ui.list->selectionModel()->selectedRows();
    if (chosen.isEmpty())
        return;
    // Ids are read from the model before restoring, since a binChanged during the restore reloads
    // the rows the selected indexes point at.
    QVector<qint64> ids;
    for (const QModelIndex& index : chosen)
        ids << m_model->row(index.row()).id;
    {
        // The inner block ends the busy guard before the message box opens.
        BusyGuard busy(m_ui.restore);
        m_session.restoreFromBin(ids);
    }
    // The count is the number of selected rows, taken before the restore.
    m_session.prompts().message(this, Prompts::Icon::Information, QStringLiteral("回收站"),
                                QStringLiteral("已恢复 %1 条记录。").arg(chosen.size()));
}

void RecycleBinDialog::emptyBin()
{
    // An empty list returns without asking. The question names how many entries will be lost.
    if (m_model->rowCount() == 0 ||
        !m_session.prompts().question(this, QStringLiteral("确认"),
                                      QStringLiteral("您真的想要清空回收站吗？其中的 %1 条记录将不能再恢复。")
                                          .arg(m_model->rowCount())))
        return;
    {
        BusyGuard busy(m_ui.empty);
        // Nothing here reloads the list; it is refreshed only through the binChanged connection
        // made in the constructor.
        m_session.emptyBin();
    }
}
