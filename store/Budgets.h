#pragma once
// A person's budget as the ledger keeps it. A line (the total, or one expense category) has rows of
// amounts by month: a row stands from its month until the line's next standing row, or holds for
// its own month only. A change is a new row from the month it is made for, so the months before
// keep the amounts they were measured against. Budget months start on the person's chosen day
// (1 to 28) and are named by the calendar month they start in.
#include "core/CategoryText.h"
#include "core/Money.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>
#include <optional>

class Ledger;

struct BudgetRow {
    qint64 category = 0;         // the expense category; 0 for the total budget
    QDate month;                 // the first day of the calendar month the budget month starts in
    bool onlyThisMonth = false;  // that month's own amount; otherwise it stands from that month on
    std::optional<Money> amount; // none: the line ends from this month
    bool rollover = false;       // what is left (or overspent) carries into the next month

    bool operator==(const BudgetRow& o) const
    {
        return category == o.category && month == o.month && onlyThisMonth == o.onlyThisMonth &&
               amount == o.amount && rollover == o.rollover;
    }
};

namespace budgets {

// The name of the person's setting that holds the day budget months start on.
QString monthStartSetting();
constexpr int kLatestMonthStart = 28;

// The calendar month (its first day) of the budget month that `day` lies in.
QDate monthOf(const QDate& day, int startDay);
// The first and last day of the budget month `month` (any day of its calendar month).
std::pair<QDate, QDate> periodOf(const QDate& month, int startDay);

// The row of `line` that holds in `month` among `rows` (the line's own month's row, else the
// latest standing row before it); none when the line has no amount then.
std::optional<BudgetRow> rowFor(const QVector<BudgetRow>& rows, qint64 line, const QDate& month);

// What a budget month is measured against, read in one transaction.
struct Book {
    int startDay = 1;
    QVector<BudgetRow> rows;                  // by line (total first), then month
    QVector<CategoryEntry> expenseCategories; // every one, in list order
    QVector<CategoryEntry> incomeCategories;
    QDate firstMonth; // the first budget month `sums` covers
    // For each budget month from firstMonth on, up to the month asked for: the expense and income
    // booked per category key, in cents.
    struct Sums {
        QHash<qint64, qint64> expense;
        QHash<qint64, qint64> income;
    };
    QVector<Sums> months;
};

// Everything needed for `user`'s budget month `month`: the months before it too where a line carries
// what was left over. An empty book for a person unknown, or a ledger from before budgets.
Book readBook(Ledger& ledger, const QString& user, const QDate& month);

// The day the user's budget months start on, 1 when none was chosen.
int monthStart(Ledger& ledger, const QString& user);
// Refuses a day outside 1 to 28 with a message.
void setMonthStart(Ledger& ledger, const QString& user, int day);

// Sets a line's amount for `row.month`: a standing amount replaces the standing rows of that month
// and later (amounts set for single months stay); a month's own amount leaves the standing amount
// for the months after. `row.category` must be the user's expense category (0 for the total).
void setRow(Ledger& ledger, const QString& user, const BudgetRow& row);
// Every row of the user, by line and month.
QVector<BudgetRow> rows(Ledger& ledger, const QString& user);

} // namespace budgets
