#pragma once
// A budget month worked out: each line's budget, what was spent against it and what is left.
// Spent is the month's expense in the line's category net of refunds (income booked in the income
// category of the same name), leaving out records marked 不计入预算; a level-1 line counts its level-2 categories once, in their own
// records; the total line counts all expense net of refunds. A line that carries over starts the
// month with last month's surplus, or short of last month's overspend.
#include "core/Records.h"
#include "output/ReportRows.h"
#include "store/Budgets.h"

#include <QDate>
#include <QString>
#include <QVector>

class Ledger;

struct BudgetLine {
    enum class State { Normal, Near, Over };

    qint64 category = 0; // the expense category; 0 for the total budget
    QString name;        // "总预算", or the category's path
    bool onlyThisMonth = false;
    bool rollover = false;
    Money amount;  // the month's own amount
    Money carried; // brought from last month (negative: last month's overspend)
    Money budget;  // amount + carried
    Money spent;
    Money left; // budget - spent; negative when over
    State state = State::Normal;

    // What was spent over the budget; zero unless over.
    Money excess() const { return state == State::Over ? spent - budget : Money(); }
    // Spent in whole percent of the budget, rounded down; 0 for a budget of zero or less.
    int usedPercent() const;
};

struct BudgetMonth {
    QDate month; // the first day of the calendar month the budget month starts in
    QDate from;
    QDate to;
    int startDay = 1;
    QVector<BudgetLine> lines; // the total first, then the categories in list order
};

namespace budgets {

// "总预算": the total line's name.
QString totalName();
// Near from this share of the budget on, in percent.
constexpr int kNearPercent = 80;

// The month `month` from what `book` holds (read for that month).
BudgetMonth compute(const Book& book, const QDate& month);
// Reads and works out the user's budget month `month` (any day of its calendar month).
BudgetMonth budgetMonth(Ledger& ledger, const QString& user, const QDate& month);
// The line of `month` that a record of `category` (a path) counts against most closely: its
// own line, else its parent's; nullptr when neither has one.
const BudgetLine* lineFor(const BudgetMonth& month, const QString& categoryPath);
// The state of a line that has spent `spent` of `budget`.
BudgetLine::State stateOf(Money spent, Money budget);
// The one-line note after records were saved, for each line they took to near or over (the
// record's own category line, else its parent's, else the total): "餐饮 本月预算已用 86%，还剩
// 120.00。" Empty when none did; a failure to read the budget is no reason to trouble a save.
QString noteAfterSave(Ledger& ledger, const QString& user, const QVector<Record>& saved, const QDate& today);
// Shown before the note of a record marked 不计入预算 in the lists, so one sees which records
// budgets leave out.
QString outsideMark();
// The record's note as the lists show it: after the mark when the record has it.
QString shownNote(const Record& record);
// "正常", "将超支", "已超支".
QString stateText(BudgetLine::State state);

// The month as reports show it: the user, "预算 2024-01" and the month's days, with the total line's
// budget, spent and left beside the title when there is a total line.
ReportHeader reportHeader(const BudgetMonth& month, const QString& userName);
// One line per budget line, in their order, each state as its text.
QVector<BudgetReportLine> reportLines(const BudgetMonth& month);

} // namespace budgets
