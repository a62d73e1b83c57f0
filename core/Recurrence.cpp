/*
 * Turns a Schedule into due dates by direct arithmetic from its start. candidate computes the k-th
 * date from the start itself rather than from the previous date, so a clamped month never shifts
 * later ones. estimate jumps to an index near `from`, between walks candidates from there while
 * checking the end rules, and firstFrom runs between over a window long enough to hold one
 * occurrence.
 */
#include "core/Recurrence.h"

#include "core/Dates.h"

#include <algorithm>

namespace recurrence {

namespace {

int clampedDay(int year, int month, int day)
{
    const int last = QDate(year, month, 1).daysInMonth();
    // For 2023-02 the last day is 28, so day 31 gives 28; kLastDay gives the month's last day
    // directly.
    return day == kLastDay ? last : std::min(day, last);
}

// The k-th date the steps land on, counted from the start's period; it may lie before the start
// (a month's day before the start's day). Invalid past the calendar's end.
QDate candidate(const Schedule& s, qint64 k)
{
    const qint64 step = k * s.every;
    switch (s.unit) {
    case Unit::Day: return s.start.addDays(step);
    case Unit::Week: return s.start.addDays(step * 7);
    case Unit::Month: {
        // Months are counted from year 0. With a start of 2024-01-31 and k = 1 this gives February
        // 2024, clamped to the 29th; k = 2 gives March 31 again.
        const qint64 months = qint64(s.start.year()) * 12 + (s.start.month() - 1) + step;
        const qint64 year = months / 12;
        if (year > 9999)
            return QDate();
        const int month = int(months % 12) + 1;
        const int day = s.day == kStartDay ? s.start.day() : s.day;
        return QDate(int(year), month, clampedDay(int(year), month, day));
    }
    case Unit::Year: {
        const qint64 year = s.start.year() + step;
        if (year > 9999)
            return QDate();
        // A start on February 29 falls on February 28 in years that are not leap years.
        return QDate(int(year), s.start.month(), clampedDay(int(year), s.start.month(), s.start.day()));
    }
    }
    return QDate();
}

// A candidate index no later than the first occurrence on or after `from`.
qint64 estimate(const Schedule& s, const QDate& from)
{
    // For months and years, the count goes one step back so that a start day later in its month
    // than `from`'s day still leaves k no later than the first occurrence; between skips any
    // candidates before `from`.
    if (from <= s.start)
        return 0;
    qint64 k = 0;
    switch (s.unit) {
    case Unit::Day: k = s.start.daysTo(from) / s.every; break;
    case Unit::Week: k = s.start.daysTo(from) / (7 * s.every); break;
    case Unit::Month:
        k = ((from.year() - s.start.year()) * 12 + (from.month() - s.start.month())) / s.every - 1;
        break;
    case Unit::Year: k = (from.year() - s.start.year()) / s.every - 1; break;
    }
    return std::max<qint64>(0, k);
}

} // namespace

QString problem(const Schedule& s)
{
    if (!s.start.isValid())
        return QStringLiteral("请填写有效的开始日期。");
    // every must lie in [1, kLongestStep], which keeps k * every far from overflowing.
    if (s.every < 1 || s.every > kLongestStep)
        return QStringLiteral("间隔须在 1 到 %1 之间。").arg(kLongestStep);
    if (s.day != kStartDay && s.day != kLastDay && (s.day < 1 || s.day > 31))
        return QStringLiteral("每月的日子须在 1 到 31 之间，或为最后一天。");
    if (s.end == End::OnDate && (!s.until.isValid() || s.until < s.start))
        return QStringLiteral("结束日期不能早于开始日期。");
    if (s.end == End::AfterTimes && s.times < 1)
        return QStringLiteral("次数至少为 1。");
    return QString();
}

QVector<QDate> between(const Schedule& s, const QDate& from, const QDate& to)
{
    QVector<QDate> dates;
    if (!problem(s).isEmpty() || !from.isValid() || !to.isValid() || to < from)
        return dates;
    // Occurrences are the candidates on or after the start; the first candidate of a month rule
    // may fall before it and then does not count.
    const qint64 skipped = candidate(s, 0) < s.start ? 1 : 0;
    for (qint64 k = std::max(estimate(s, from), skipped);; ++k) {
        const QDate d = candidate(s, k);
        if (!d.isValid() || d > to)
            break;
        // Occurrences are counted from the first one kept: with times 3 and one skipped, k = 1, 2
        // and 3 pass and k = 4 stops.
        if (s.end == End::AfterTimes && k - skipped >= s.times)
            break;
        if (s.end == End::OnDate && d > s.until)
            break;
        if (d >= from)
            dates.append(d);
    }
    return dates;
}

QDate firstFrom(const Schedule& s, const QDate& from)
{
    if (!problem(s).isEmpty() || !from.isValid())
        return QDate();
    const QDate begin = std::max(from, s.start);
    // Every rule falls at least once in a step of its unit; a year rule's step may be long.
    const qint64 span = s.unit == Unit::Day     ? s.every
                        : s.unit == Unit::Week  ? 7 * s.every
                        : s.unit == Unit::Month ? 31 * s.every + 31
                                                : 366 * s.every + 366;
    const QVector<QDate> dates = between(s, begin, begin.addDays(span));
    return dates.isEmpty() ? QDate() : dates.first();
}

QString describe(const Schedule& s)
{
    // The count carries its own spaces, so every 2 weeks reads "每 2 周" and every week reads "每周".
    const QString n = s.every == 1 ? QString() : QStringLiteral(" %1 ").arg(s.every);
    QString text;
    switch (s.unit) {
    case Unit::Day: text = s.every == 1 ? QStringLiteral("每天") : QStringLiteral("每%1天").arg(n); break;
    case Unit::Week: text = QStringLiteral("每%1周").arg(n); break;
    case Unit::Month: {
        const int day = s.day == kStartDay ? s.start.day() : s.day;
        // When every is 1, "每个月" becomes "每月", so the last-day rule reads "每月最后一天".
        text = QStringLiteral("每%1个月").arg(n).replace(QStringLiteral("每个月"), QStringLiteral("每月"));
        text += day == kLastDay ? QStringLiteral("最后一天") : QStringLiteral("%1 日").arg(day);
        break;
    }
    case Unit::Year:
        text = QStringLiteral("每%1年 %2").arg(n, s.start.toString(QStringLiteral("M 月 d 日")));
        break;
    }
    if (s.end == End::OnDate)
        text += QStringLiteral("，至 %1").arg(formatYmd(s.until));
    else if (s.end == End::AfterTimes)
        text += QStringLiteral("，共 %1 次").arg(s.times);
    return text;
}

QString unitName(Unit unit)
{
    switch (unit) {
    case Unit::Day: return QStringLiteral("day");
    case Unit::Week: return QStringLiteral("week");
    case Unit::Month: return QStringLiteral("month");
    case Unit::Year: return QStringLiteral("year");
    }
    return QString();
}

// On an unknown name, *unit is left as it was and the function returns false.
bool unitFromName(const QString& name, Unit* unit)
{
    for (const Unit u : {Unit::Day, Unit::Week, Unit::Month, Unit::Year}) {
        if (unitName(u) == name) {
            *unit = u;
            return true;
        }
    }
    return false;
}

} // namespace recurrence
