/*
 * Builds what the charts of a period show. describePie turns one ranking into coloured slices with
 * angles and gathers the small ones into a grey slice. describeCharts makes both pies and fills
 * the month and day series, with zero entries for dates without records.
 */
#include "charts/ChartData.h"

#include "charts/ChartColours.h"

#include <QHash>

QString gatheredCategory()
{
    return QStringLiteral("其他");
}

PieChart describePie(RecordType type, const QVector<CategoryTotal>& ranking)
{
    PieChart pie;
    pie.type = type;
    for (const CategoryTotal& line : ranking)
        pie.total += line.sum;
    // With no positive total, an empty ranking included, the pie has no slices, so the divisions
    // by the total below never see zero.
    if (pie.total <= Money())
        return pie;

    // Small categories, and one that is itself called "其他", go into the gathered slice.
    PieSlice gathered;
    gathered.category = gatheredCategory();
    QStringList categories;
    for (const CategoryTotal& line : ranking) {
        // sum / total < 2 / 100, in whole numbers that cannot overflow.
        const qint64 room = 100 / kGatherBelowPercent;
        // With room 50, a total of 10000 cents gives whole 200: 199 is small and 200 is not. At
        // 10001 the remainder also makes 200 small, as it is under 2 % of 10001.
        const qint64 whole = pie.total.cents() / room;
        const bool small =
            line.sum.cents() < whole || (line.sum.cents() == whole && pie.total.cents() % room);
        if (small || line.category == gatheredCategory()) {
            gathered.sum += line.sum;
            ++gathered.gathered;
            continue;
        }
        PieSlice slice;
        slice.category = line.category;
        slice.sum = line.sum;
        pie.slices << slice;
        categories << line.category;
    }
    // colours lines up with pie.slices because categories was filled in the same order, before the
    // gathered slice is appended.
    const QVector<QRgb> colours = categoryColours(categories);
    for (int i = 0; i < pie.slices.size(); ++i)
        pie.slices[i].colour = colours[i];
    if (gathered.gathered > 0) {
        gathered.colour = gatheredColour();
        pie.slices << gathered;
    }

    double start = 0;
    for (int i = 0; i < pie.slices.size(); ++i) {
        PieSlice& slice = pie.slices[i];
        slice.shareHundredths = shareHundredths(slice.sum, pie.total);
        slice.startDegrees = start;
        // The last slice closes the circle exactly, whatever the rounding before it.
        slice.spanDegrees = i + 1 == pie.slices.size()
                                ? 360.0 - start
                                : 360.0 * double(slice.sum.cents()) / double(pie.total.cents());
        start += slice.spanDegrees;
    }
    return pie;
}

namespace {

// Every month (or day) from `first` to `last`, with the totals of those that have records.
QVector<DateTotal> everyStep(const QVector<DateTotal>& booked, QDate first, const QDate& last, bool months)
{
    QHash<QDate, DateTotal> byDate;
    for (const DateTotal& t : booked)
        byDate.insert(t.date, t);
    QVector<DateTotal> all;
    // A step finds its totals only when a booked date equals it exactly. Months start on day 1,
    // and adding months keeps day 1.
    for (QDate d = first; d <= last; d = months ? d.addMonths(1) : d.addDays(1))
        all << byDate.value(d, DateTotal{d, Money(), Money()});
    return all;
}

} // namespace

ChartSet describeCharts(const PeriodSummary& period)
{
    ChartSet set;
    set.period.from = period.from;
    set.period.to = period.to;
    set.period.income = period.income;
    set.period.expense = period.expense;
    set.expense = describePie(RecordType::Expense, period.expenseRanking);
    set.income = describePie(RecordType::Income, period.incomeRanking);
    // The pies need no dates, so they are kept even when the dates are invalid or reversed; only
    // the series stay empty then.
    if (!period.from.isValid() || !period.to.isValid() || period.from > period.to)
        return set;
    set.months = everyStep(period.months, QDate(period.from.year(), period.from.month(), 1),
                           QDate(period.to.year(), period.to.month(), 1), true);
    // daysTo of the last day from the first is 61 for a 62-day period, the longest one charted by
    // day.
    if (period.from.daysTo(period.to) < kMostDaysCharted)
        set.days = everyStep(period.days, period.from, period.to, false);
    return set;
}
