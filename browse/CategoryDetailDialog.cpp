#include "browse/CategoryDetailDialog.h"

#include "budget/BudgetMonth.h"
#include "core/Dates.h"
#include "ui/FormKit.h"
#include "ui/ReportView.h"

namespace {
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
    : QDialog(parent, kFixedDialogFlags)
{
    setObjectName(QStringLiteral("frmMoreInfo"));
    setFont(windowFont());
    setFixedSize(631, 453);
    setWindowTitle(QStringLiteral("数量：%1  合计：%2").arg(line.count).arg(line.sum.toString()));

    addBevel(this, QRect(8, 8, 615, 432));
    auto* model = new TableModel<Record>({{QString(), 0},
                                          {QStringLiteral("日期"), 80},
                                          {QStringLiteral("项目"), 180},
                                          {typeText(line.type), 80, Qt::AlignRight},
                                          {QStringLiteral("备注"), 220}},
                                         detailCell, this);
    model->setRows(records);
    auto* list = new ReportView(QStringLiteral("lvwRecs"), model, this);
    list->setGeometry(20, 20, 592, 407);
    list->setSelectionShownWithoutFocus(false);
}
