#pragma once
// When a recurring entry falls due: every N days, weeks, months or years from a start date, until a
// date or for a number of times. Months keep to the day they are anchored on: a rule on the 31st
// falls on the last day of a shorter month and on the 31st again after it, never drifting.
#include <QDate>
#include <QString>
#include <QVector>

namespace recurrence {

enum class Unit { Day, Week, Month, Year };
enum class End { Never, OnDate, AfterTimes };

// A month's day: 0 for the start's day, 1 to 31 that day (the last day in shorter months), or the
// last day of every month.
constexpr int kStartDay = 0;
constexpr int kLastDay = -1;
// The largest step a rule takes, in its units.
constexpr int kLongestStep = 1000;

struct Schedule {
    QDate start;
    Unit unit = Unit::Month;
    int every = 1;
    int day = kStartDay; // for months only
    End end = End::Never;
    QDate until;   // End::OnDate: the last day that may have an occurrence
    int times = 0; // End::AfterTimes: how many occurrences there are
};

// What is wrong with the schedule, in words a user reads; empty when nothing is.
QString problem(const Schedule& schedule);

// The occurrences falling between `from` and `to` (both included), in order. An invalid schedule
// has none.
QVector<QDate> between(const Schedule& schedule, const QDate& from, const QDate& to);
// The first occurrence on or after `from`; invalid when there is none any more.
QDate firstFrom(const Schedule& schedule, const QDate& from);

// The schedule in a few words ("每月最后一天", "每 2 周", ...).
QString describe(const Schedule& schedule);

// Stored names of the units: "day", "week", "month", "year".
QString unitName(Unit unit);
bool unitFromName(const QString& name, Unit* unit);

} // namespace recurrence
