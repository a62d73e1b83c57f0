#pragma once
// The columns of a list of stored records (the transactions page, the search), after the hidden
// first column and the id: 日期, 项目, 收入, 支出, 备注, as every such list shows them.
#include "ui/ReportModel.h"

#include <QVector>

inline QVector<ReportColumn> recordListColumns()
{
    return {{QString(), 0},
            {QString(), 0, Qt::AlignLeft, true},
            {QStringLiteral("日期"), 80},
            {QStringLiteral("项目"), 180},
            {QStringLiteral("收入"), 80, Qt::AlignRight},
            {QStringLiteral("支出"), 80, Qt::AlignRight},
            {QStringLiteral("备注"), 220}};
}
