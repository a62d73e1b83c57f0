/*
 * Lists the given records of one ranked category in a resizable dialog, in the order they are
 * passed. The caption carries the ranking line's count and sum.
 */
#include "browse/CategoryDetailDialog.h"

#include "budget/BudgetMonth.h"
#include "core/Dates.h"
#include "ui/FormKit.h"
#include "ui/ReportView.h"

#include <QFrame>
#include <QVBoxLayout>

namespace {
// Column 0 is the hidden zero-width column. The amount is shown without a sign, since the column
// header names the record type.
QString detailCell(const Record& r, int column)
{
    switch (column) {
    case 1: return formatYmd(r.date);
    case 2: return r.category;
    case 3: return r.amount.toString();
    case 4: return budgets::shownNote(r);
    default: return QString();
    }
}
} // namespace

CategoryDetailDialog::CategoryDetailDialog(const CategoryTotal& line, const QVector<Record>& records,
                                           QWidget* parent)
    : QDialog(parent, kGrowingDialogFlags)
{
    setObjectName(QStringLiteral("categoryDetailDialog"));
    setFont(windowFont());
    setWindowTitle(QStringLiteral("数量：%1  合计：%2").arg(line.count).arg(line.sum.toString()));

    QFrame* bevel = addBevel(this, QMargins(12, 12, 11, 13));
    auto* model = new TableModel<Record>({{QString(), 0},
                                          {QStringLiteral("日期"), 80},
                                          {QStringLiteral("项目"), 180},
                                          {typeText(line.type), 80, Qt::AlignRight},
                                          {QStringLiteral("备注"), 220}},
                                         detailCell, this);
    model->setRows(records);
    m_list = new ReportView(QStringLiteral("detailList"), model, bevel);
    bevel->layout()->addWidget(m_list);
    // A larger window gives the notes the room.
    m_list->growColumns(592, {4});
    // The selected row is not highlighted while the list lacks focus.
    m_list->setSelectionShownWithoutFocus(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 13);
    layout->addWidget(bevel);
    // The minimum equals the opening size, so the dialog can only grow from it.
    setMinimumSize(631, 453);
    resize(631, 453);
}
