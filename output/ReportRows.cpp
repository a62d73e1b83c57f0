#include "output/ReportRows.h"

#include "core/Dates.h"

ReportHeader ReportHeader::of(const PeriodSummary& period, const QString& userName)
{
    return {userName, period.from, period.to, period.income, period.expense};
}

QString ReportHeader::periodText() const
{
    return QStringLiteral("(%1 至 %2)").arg(formatYmd(from), formatYmd(to));
}

QString ReportHeader::title() const
{
    return QStringLiteral("%1 (%2 至 %3)").arg(userName, formatYmd(from), formatYmd(to));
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
