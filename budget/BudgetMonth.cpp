/*
 * Computes a budget month: for each budget line, its budget with any rollover, its net spending,
 * what is left and its state, plus the texts, notes and report rows built from those figures.
 * compute takes a Book already read from the ledger. countingOf maps each category to where its
 * money counts, netSpending turns each month's sums into net spending per expense category, and
 * spentOn totals that spending for one line. Carry is traced month by month from book.firstMonth,
 * so a month's result depends on every earlier month held in book.months.
 */
#include "budget/BudgetMonth.h"

#include "core/Dates.h"

#include <QMap>
#include <QSet>

namespace {

// compute keys each budget month on the first of its calendar month.
QDate firstOfMonth(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

// Where each category's money counts: an expense category in itself, an income category in the
// expense category of the same path (a refund), else in the expense level-1 category of its
// parent's name.
struct Counting {
    QHash<qint64, qint64> parentOf;  // expense category -> its level-1 category (itself at level 1)
    QHash<qint64, qint64> refundFor; // income category -> the expense category it refunds
};

Counting countingOf(const budgets::Book& book)
{
    Counting c;
    QHash<QString, qint64> expenseByPath;
    for (const CategoryEntry& e : book.expenseCategories) {
        // A level-1 category maps to itself, so spentOn can match a parent and its children with
        // one lookup.
        c.parentOf.insert(e.id, e.parent != 0 ? e.parent : e.id);
        expenseByPath.insert(e.path(), e.id);
    }
    for (const CategoryEntry& i : book.incomeCategories) {
        // An income category first refunds the expense category with the same path.
        qint64 target = expenseByPath.value(i.path());
        // Otherwise a level-2 income category falls back to the expense category named as its
        // parent, but only when that is a level-1 expense category; any other match is dropped.
        if (target == 0 && i.isLevel2()) {
            target = expenseByPath.value(i.parentName);
            if (target != 0 && c.parentOf.value(target) != target)
                target = 0;
        }
        if (target != 0)
            c.refundFor.insert(i.id, target);
    }
    return c;
}

// Net spending of one month per expense category (each in its own category only).
QHash<qint64, qint64> netSpending(const budgets::Book::Sums& sums, const Counting& counting)
{
    // Starts from the expense sums and subtracts each refund from its target. Income with no
    // target is ignored, and a category's net can go below zero.
    QHash<qint64, qint64> net = sums.expense;
    for (auto it = sums.income.cbegin(); it != sums.income.cend(); ++it) {
        const qint64 target = counting.refundFor.value(it.key());
        if (target != 0)
            net[target] -= it.value();
    }
    return net;
}

qint64 spentOn(qint64 line, const QHash<qint64, qint64>& net, const Counting& counting)
{
    qint64 spent = 0;
    for (auto it = net.cbegin(); it != net.cend(); ++it) {
        // The total line (0) adds every category in parentOf; keys not in parentOf are left out.
        if (line == 0) {
            if (counting.parentOf.contains(it.key()))
                spent += it.value();
        } else if (it.key() == line || counting.parentOf.value(it.key()) == line) {
            spent += it.value();
        }
    }
    return spent;
}

} // namespace

BudgetLine::State budgets::stateOf(Money spent, Money budget)
{
    // A line is Over only when spent exceeds budget; spending exactly the budget is at most Near.
    if (spent > budget)
        return BudgetLine::State::Over;
    // Near at 80 % and more, compared exactly in cents.
    if (budget.cents() > 0 && spent.cents() * 100 >= budget.cents() * budgets::kNearPercent)
        return BudgetLine::State::Near;
    return BudgetLine::State::Normal;
}

int BudgetLine::usedPercent() const
{
    // Truncates, so 1234 cents spent of 1000 gives 123; nothing budgeted or nothing spent gives 0.
    if (budget.cents() <= 0 || spent.cents() <= 0)
        return 0;
    return int(spent.cents() * 100 / budget.cents());
}

QString budgets::totalName()
{
    return QStringLiteral("总预算");
}

QString budgets::outsideMark()
{
    return QStringLiteral("〔不计入预算〕");
}

QString budgets::shownNote(const Record& record)
{
    // Records kept outside the budget show the mark ahead of their note.
    return record.outsideBudget ? outsideMark() + record.note : record.note;
}

QString budgets::stateText(BudgetLine::State state)
{
    switch (state) {
    case BudgetLine::State::Near: return QStringLiteral("将超支");
    case BudgetLine::State::Over: return QStringLiteral("已超支");
    case BudgetLine::State::Normal: break;
    }
    // Normal, and any value the switch doesn't name, gets the normal text.
    return QStringLiteral("正常");
}

BudgetMonth budgets::compute(const Book& book, const QDate& asked)
{
    BudgetMonth result;
    // The month asked may be any day; the result keys on the first of its calendar month, with
    // from and to taken from periodOf for the book's start day.
    result.month = firstOfMonth(asked);
    result.startDay = book.startDay;
    std::tie(result.from, result.to) = periodOf(result.month, book.startDay);

    const Counting counting = countingOf(book);
    // net[i] belongs to book.firstMonth plus i months, the same index the carry loop uses.
    QVector<QHash<qint64, qint64>> net;
    net.reserve(book.months.size());
    for (const Book::Sums& sums : book.months)
        net.append(netSpending(sums, counting));

    // The lines in the order shown: the total, then the categories in list order.
    QVector<std::pair<qint64, QString>> lines{{0, totalName()}};
    for (const CategoryEntry& e : book.expenseCategories)
        lines.append({e.id, e.path()});

    for (const auto& [category, name] : lines) {
        const auto row = rowFor(book.rows, category, result.month);
        // A line appears only when a row holds for this month.
        if (!row)
            continue;
        BudgetLine line;
        line.category = category;
        line.name = name;
        line.onlyThisMonth = row->onlyThisMonth;
        line.rollover = row->rollover;
        // From the first month read up to this one: what each month leaves for the next.
        qint64 carry = 0;
        for (int i = 0; i < book.months.size(); ++i) {
            const QDate month = book.firstMonth.addMonths(i);
            const auto held = rowFor(book.rows, category, month);
            // A month without a row breaks the chain, and nothing carries past it.
            if (!held) {
                carry = 0;
                continue;
            }
            // Carry counts only in months set to roll over, and it may be negative. For example,
            // 1000.00 budgeted and 800.00 spent leaves 200.00; with rollover, the next 1000.00
            // month budgets 1200.00.
            const qint64 carried = held->rollover ? carry : 0;
            const qint64 budget = held->amount->cents() + carried;
            const qint64 spent = spentOn(category, net[i], counting);
            if (month == result.month) {
                line.amount = *held->amount;
                line.carried = Money::fromCents(carried);
                line.budget = Money::fromCents(budget);
                line.spent = Money::fromCents(spent);
                line.left = Money::fromCents(budget - spent);
                line.state = stateOf(line.spent, line.budget);
            }
            // The loop runs through every month read, so carry keeps flowing past the month shown
            // without changing that month's line.
            carry = budget - spent;
        }
        result.lines.append(line);
    }
    return result;
}

BudgetMonth budgets::budgetMonth(Ledger& ledger, const QString& user, const QDate& month)
{
    return compute(readBook(ledger, user, month), month);
}

const BudgetLine* budgets::lineFor(const BudgetMonth& month, const QString& categoryPath)
{
    // The parent part is the path before its first separator; a path that starts with the
    // separator has no parent part.
    const qsizetype cut = categoryPath.indexOf(categoryPathSeparator());
    const QString parent = cut > 0 ? categoryPath.left(cut) : QString();
    const BudgetLine* found = nullptr;
    for (const BudgetLine& line : month.lines) {
        if (line.category == 0)
            continue;
        // An exact path match wins at once; otherwise the last line named after the parent is
        // returned, or null if there is none.
        if (line.name == categoryPath)
            return &line;
        if (!parent.isEmpty() && line.name == parent)
            found = &line;
    }
    return found;
}

QString budgets::noteAfterSave(Ledger& ledger, const QString& user, const QVector<Record>& saved,
                               const QDate& today)
{
    QStringList notes;
    try {
        const int startDay = monthStart(ledger, user);
        QMap<QDate, QVector<Record>> byMonth;
        for (const Record& r : saved) {
            // Only expense records counted in the budget, grouped by the budget month their date
            // falls in.
            if (r.type == RecordType::Expense && !r.outsideBudget)
                byMonth[monthOf(r.date, startDay)].append(r);
        }
        for (auto it = byMonth.cbegin(); it != byMonth.cend(); ++it) {
            const BudgetMonth month = budgetMonth(ledger, user, it.key());
            if (month.lines.isEmpty())
                continue;
            // The lines the saved records count against most closely, with what they added.
            QMap<const BudgetLine*, qint64> added;
            for (const Record& r : it.value()) {
                const BudgetLine* line = lineFor(month, r.category);
                // A record with no category line counts against the total when the month has one;
                // a record that finds a category line is not also added to the total.
                if (!line && month.lines.first().category == 0)
                    line = &month.lines.first();
                if (line)
                    added[line] += r.amount.cents();
            }
            const QString when = it.key() == monthOf(today, startDay)
                                     ? QStringLiteral("本月")
                                     : formatYearMonth(it.key()) + QStringLiteral(" ");
            // The keys point into one QVector, so the map's pointer order is line order and the
            // notes follow the table's order.
            for (auto a = added.cbegin(); a != added.cend(); ++a) {
                const BudgetLine& line = *a.key();
                // The state before the save comes from taking the added cents back off spent. A
                // note appears only when the line is Near or Over now and was not in that state
                // before.
                const BudgetLine::State before =
                    stateOf(line.spent - Money::fromCents(a.value()), line.budget);
                if (line.state == BudgetLine::State::Normal || line.state == before)
                    continue;
                notes << (line.state == BudgetLine::State::Over
                              ? QStringLiteral("%1 %2预算已超支 %3。")
                                    .arg(line.name, when, line.excess().toString())
                              : QStringLiteral("%1 %2预算已用 %3%，还剩 %4。")
                                    .arg(line.name, when, QString::number(line.usedPercent()),
                                         line.left.toString()));
            }
        }
    } catch (const std::exception&) {
        // Any std::exception while reading gives no note at all.
        return QString();
    }
    return notes.join(QLatin1Char(' '));
}

ReportHeader budgets::reportHeader(const BudgetMonth& month, const QString& userName)
{
    ReportHeader header;
    header.userName = userName;
    header.from = month.from;
    header.to = month.to;
    header.subject = QStringLiteral("预算 ") + formatYearMonth(month.month);
    QVector<ReportHeader::Total> totals;
    // Header totals appear only when the month has the total line, which compute puts first
    // whenever it is present.
    if (!month.lines.isEmpty() && month.lines.first().category == 0) {
        const BudgetLine& total = month.lines.first();
        totals = {{totalName() + QStringLiteral("："), total.budget.toString()},
                  {QStringLiteral("已用："), total.spent.toString()},
                  {QStringLiteral("剩余："), total.left.toString()}};
    }
    header.ownTotals = totals;
    return header;
}

QVector<BudgetReportLine> budgets::reportLines(const BudgetMonth& month)
{
    QVector<BudgetReportLine> lines;
    lines.reserve(month.lines.size());
    for (const BudgetLine& l : month.lines)
        lines.append({l.name, l.budget, l.spent, l.left, stateText(l.state)});
    return lines;
}
