#pragma once
// Shorthands for output tests: records and ranking lines written the way the lists show them.
#include "core/Dates.h"
#include "core/Paths.h"
#include "output/ReportRows.h"

#include <QStringList>

namespace outputtest {

// A record from its list texts: id, date, category, income or "", expense or "", note.
inline Record record(const QStringList& cells)
{
    const bool income = !cells.value(3).isEmpty();
    const QString amount = income ? cells.value(3) : cells.value(4);
    return {cells.value(0).toLongLong(),
            parseYmd(cells.value(1)),
            income ? RecordType::Income : RecordType::Expense,
            cells.value(2),
            Money::parse(amount).value_or(Money()),
            cells.value(5)};
}

inline RecordTable records(const QVector<QStringList>& rows)
{
    RecordTable out;
    for (const QStringList& r : rows)
        out.append(record(r));
    return out;
}

// A ranking line from its list texts: type, category, count, sum, share ("12.50%").
inline CategoryTotal line(const QStringList& cells)
{
    QString share = cells.value(4);
    share.chop(1);
    return {cells.value(0) == typeText(RecordType::Income) ? RecordType::Income : RecordType::Expense,
            cells.value(1), cells.value(2).toLongLong(), Money::parse(cells.value(3)).value_or(Money()),
            qRound64(share.toDouble() * 100), QString()};
}

inline QVector<CategoryTotal> lines(const QVector<QStringList>& rows)
{
    QVector<CategoryTotal> out;
    for (const QStringList& r : rows)
        out << line(r);
    return out;
}

// 张三, January 2024, income 10.00 and expense 45.00.
inline ReportHeader header()
{
    return {QStringLiteral("张三"), QDate(2024, 1, 1), QDate(2024, 1, 31), Money::fromCents(1000),
            Money::fromCents(4500)};
}

inline QString installed(const QString& name)
{
    return installedFile(name);
}

} // namespace outputtest
