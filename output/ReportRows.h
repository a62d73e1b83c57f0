#pragma once
// What printed reports and exported files show of a period: the heading every page or file repeats,
// and the texts of one ranking line or one record, as the lists show them.
#include "core/Records.h"

#include <QStringList>

// The user, the searched period and its totals.
struct ReportHeader {
    // A total beside the title: its caption ("收入合计：") and its value.
    struct Total {
        QString caption;
        QString value;
    };

    QString userName;
    QDate from;
    QDate to;
    Money income;
    Money expense;
    // What the report is of, before the period ("预算 2024-01"); empty for a searched period.
    QString subject = QString();
    // The totals shown instead of the period's income, expense and balance (a budget's own).
    std::optional<QVector<Total>> ownTotals = std::nullopt;

    static ReportHeader of(const PeriodSummary& period, const QString& userName);
    Money balance() const { return income - expense; }
    // "(2024-01-01 至 2024-01-31)", after the subject when there is one.
    QString periodText() const;
    // "<user> (2024-01-01 至 2024-01-31)", the subject before the period when there is one.
    QString title() const;
    // 收入合计, 支出合计 and 结余合计 of the period, or the report's own totals.
    QVector<Total> totals() const;
};

enum class ReportKind {
    Rankings,     // the income ranking, then the expense ranking
    Transactions, // the record list
    Budget        // a budget month's lines
};

// One line of a budget month as reports show it.
struct BudgetReportLine {
    QString name; // "总预算", or the category's path
    Money budget;
    Money spent;
    Money left; // negative when over
    QString state;
};

// 类别, 项目, 数量, 收入, 支出, 0 - 100%: the sum stands under the line's own type, the other is empty.
QStringList rankingCells(const CategoryTotal& line);
// 日期, 项目, 收入, 支出, 备注: the amount stands under the record's type, the other is empty.
QStringList recordCells(const Record& record);
// 项目, 预算, 已用, 剩余, 状态.
QStringList budgetCells(const BudgetReportLine& line);
