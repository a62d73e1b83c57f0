#pragma once
// What printed reports and exported files show of a period: the heading every page or file repeats,
// and the texts of one ranking line or one record, as the lists show them.
#include "core/Records.h"

#include <QStringList>

// The user, the searched period and its totals.
struct ReportHeader {
    QString userName;
    QDate from;
    QDate to;
    Money income;
    Money expense;

    static ReportHeader of(const PeriodSummary& period, const QString& userName);
    Money balance() const { return income - expense; }
    // "(2024-01-01 至 2024-01-31)"
    QString periodText() const;
    // "<user> (2024-01-01 至 2024-01-31)"
    QString title() const;
};

enum class ReportKind {
    Rankings,    // the income ranking, then the expense ranking
    Transactions // the record list
};

// 类别, 项目, 数量, 收入, 支出, 0 - 100%: the sum stands under the line's own type, the other is empty.
QStringList rankingCells(const CategoryTotal& line);
// 日期, 项目, 收入, 支出, 备注: the amount stands under the record's type, the other is empty.
QStringList recordCells(const Record& record);
