/*
 * Builds the heading texts and the cell lists that printed reports and exported files show for a
 * period. A header takes its totals either from the period's income and expense or from a list
 * given in ownTotals. The three cell functions put an amount under the income or the expense
 * column according to the line's type and leave the other cell empty.
 */
#include "output/ReportRows.h"

#include "core/Dates.h"

ReportHeader ReportHeader::of(const PeriodSummary& period, const QString& userName)
{
    return {userName, period.from, period.to, period.income, period.expense};
}

QString ReportHeader::periodText() const
{
    const QString period = QStringLiteral("(%1 至 %2)").arg(formatYmd(from), formatYmd(to));
    // With an empty subject only the bracketed period is returned; otherwise the subject comes
    // first, for example "预算 2024-01 (2024-01-01 至 2024-01-31)".
    return subject.isEmpty() ? period : subject + QLatin1Char(' ') + period;
}

QString ReportHeader::title() const
{
    return userName + QLatin1Char(' ') + periodText();
}

QVector<ReportHeader::Total> ReportHeader::totals() const
{
    // A set ownTotals replaces all three default totals, even when the list it holds is empty.
    if (ownTotals)
        return *ownTotals;
    return {{QStringLiteral("收入合计："), income.toString()},
            {QStringLiteral("支出合计："), expense.toString()},
            {QStringLiteral("结余合计："), balance().toString()}};
}

QStringList rankingCells(const CategoryTotal& line)
{
    const bool income = line.type == RecordType::Income;
    const QString sum = line.sum.toString();
    return {typeText(line.type),         line.category,
            QString::number(line.count), income ? sum : QString(),
            income ? QString() : sum,    formatShare(line.shareHundredths)};
}

QStringList recordCells(const Record& record)
{
    const bool income = record.type == RecordType::Income;
    const QString amount = record.amount.toString();
    return {formatYmd(record.date), record.category, income ? amount : QString(), income ? QString() : amount,
            record.note};
}

QStringList budgetCells(const BudgetReportLine& line)
{
    return {line.name, line.budget.toString(), line.spent.toString(), line.left.toString(), line.state};
}
