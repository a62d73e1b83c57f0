/*
 * Turns a recurring rule or an upcoming occurrence into the text of one list cell: each function
 * switches on the column number from the header, and any other column, 0 included, gives an empty
 * string.
 */
#include "recurring/RuleTexts.h"

#include "core/Dates.h"

namespace recurring {

QString ruleCell(const Rule& rule, int column, const QDate& today)
{
    switch (column) {
    case 1: return typeText(rule.type);
    case 2: return rule.category;
    case 3: return rule.amount.toString();
    case 4: return recurrence::describe(rule.schedule);
    case 5: return modeText(rule.mode);
    case 6: {
        const QDate next = nextDue(rule);
        if (!next.isValid())
            return QStringLiteral("已结束");
        // An invalid next date gives the ended text; a due date already before today keeps its
        // date but gets a suffix.
        return next < today ? formatYmd(next) + QStringLiteral("（待补记）") : formatYmd(next);
    }
    case 7: return rule.paused ? QStringLiteral("已暂停") : QStringLiteral("进行中");
    case 8: return rule.note;
    default: return QString();
    }
}

QString upcomingCell(const Upcoming& item, int column, const QDate& today)
{
    switch (column) {
    case 1: return formatYmd(item.due);
    case 2: return typeText(item.rule.type);
    case 3: return item.rule.category;
    case 4: return item.rule.amount.toString();
    case 5: return modeText(item.rule.mode);
    case 6:
        // With remindDays 3 and the due date two days ahead, the cell reads "2 天后"; outside the
        // window it stays empty.
        return remindsOn(item.rule, item.due, today) ? QStringLiteral("%1 天后").arg(today.daysTo(item.due))
                                                     : QString();
    default: return QString();
    }
}

int pastOccurrences(const Rule& rule, const QDate& today)
{
    return int(recurrence::between(rule.schedule, rule.schedule.start, today).size());
}

bool remindsOn(const Rule& rule, const QDate& due, const QDate& today)
{
    // Example with remindDays 3 and today the 10th: due the 13th gives 3 ≤ 3, so true; due the
    // 14th or the 9th gives false; remindDays 0 never reminds.
    return rule.remindDays > 0 && due >= today && today.daysTo(due) <= rule.remindDays;
}

} // namespace recurring
