#pragma once
// What the charts of a period show, worked out from the period's summary without a screen: the
// slices of the expense and income pies with their angles and colours, and the bars of every month
// and, for a period of at most 62 days, of every day.
#include "core/Records.h"

#include <QRgb>
#include <QVector>

// Categories whose share of their pie is under this many percent are gathered into one slice.
constexpr int kGatherBelowPercent = 2;
// The longest period, in days, that gets a bar chart of its days.
constexpr int kMostDaysCharted = 62;

// The slice that gathers the small categories.
QString gatheredCategory(); // "其他"

struct PieSlice {
    QString category;
    Money sum;
    qint64 shareHundredths = 0; // of the pie's total, in hundredths of a percent
    // Clockwise from twelve o'clock, in degrees.
    double startDegrees = 0;
    double spanDegrees = 0;
    QRgb colour = 0;
    int gathered = 0; // how many categories the slice holds when it is "其他"; 0 otherwise
};

struct PieChart {
    RecordType type = RecordType::Expense;
    Money total;
    QVector<PieSlice> slices; // largest first, "其他" last
};

struct ChartSet {
    PeriodSummary period; // the totals and dates the charts are of (the lists are not kept)
    PieChart expense;
    PieChart income;
    // Every month the period touches, months without records at zero; the same for days when the
    // period has at most kMostDaysCharted days, otherwise none.
    QVector<DateTotal> months;
    QVector<DateTotal> days;

    const PieChart& pie(RecordType type) const { return type == RecordType::Income ? income : expense; }
};

// The charts of a searched period.
ChartSet describeCharts(const PeriodSummary& period);
// The pie of one ranking (largest sum first, as the ranking lists it).
PieChart describePie(RecordType type, const QVector<CategoryTotal>& ranking);
