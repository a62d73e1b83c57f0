/*
 * Holds the transactions page's state apart from its widgets: the typed dates, the view choices,
 * the row chosen in each list, and the flags that decide how a change by another computer is
 * handled. The searched period itself lives in the session. Whenever that period changes,
 * showPeriod regroups both rankings and works out the budget text, and periodShown then tells the
 * page to redraw. Commands that change records run through change or undo with m_changing set,
 * which the page reads to skip its own refresh and search again itself.
 */
#include "browse/TransactionsModel.h"

#include "budget/BudgetMonth.h"
#include "core/Errors.h"
#include "store/Ledger.h"
#include "ui/Session.h"

#include <QScopedValueRollback>
#include <utility>

namespace {

// Income uses slot 0 of m_rankingRow and expense slot 1; isOnlyLooking reads both slots by these
// numbers.
int rankingIndex(RecordType type)
{
    return type == RecordType::Income ? 0 : 1;
}

} // namespace

TransactionsModel::TransactionsModel(Session& session, QObject* parent) : QObject(parent), m_session(session)
{
    // The lists always show the session's period, whoever set it.
    connect(&m_session, &Session::periodChanged, this, [this] {
        // Whatever searched, the lists are as fresh as the ledger now.
        setOthersBarShown(false);
        showPeriod();
    });
    // Runs once at construction so that the rankings and budget text match any period the session
    // already holds.
    showPeriod();
}

void TransactionsModel::setPeriod(const QDate& from, const QDate& to)
{
    // Setting the same dates again sends nothing, so the page writing dates back into its inputs
    // does not loop.
    if (from == m_from && to == m_to)
        return;
    m_from = from;
    m_to = to;
    Q_EMIT periodAsked();
}

void TransactionsModel::initDates(const QDate& today)
{
    // addDays(1 - day) steps back to the first of the month; on the 17th it adds -16.
    setPeriod(today.addDays(1 - today.day()), today);
    setView(View::Records);
    setTotals(Totals::Days);
}

void TransactionsModel::setView(View view)
{
    if (view == m_view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void TransactionsModel::setTotals(Totals totals)
{
    if (totals == m_totals)
        return;
    m_totals = totals;
    Q_EMIT viewChanged();
}

const PeriodSummary& TransactionsModel::period() const
{
    return m_session.period();
}

const QVector<CategoryTotal>& TransactionsModel::ranking(RecordType type) const
{
    return type == RecordType::Income ? m_incomeRanking : m_expenseRanking;
}

void TransactionsModel::showPeriod()
{
    const PeriodSummary& shown = period();
    m_expenseRanking = groupedRanking(shown.expenseRanking, shown.expense);
    m_incomeRanking = groupedRanking(shown.incomeRanking, shown.income);
    findBudgetUsed();
    Q_EMIT periodShown();
}

void TransactionsModel::findBudgetUsed()
{
    m_budgetUsed.clear();
    m_budgetDetail.clear();
    const PeriodSummary& shown = period();
    // Before the first search there is no month to match, and the budget texts stay cleared so
    // that no earlier period's budget shows.
    if (!shown.from.isValid())
        return;
    try {
        Ledger& ledger = m_session.ledger();
        const int startDay = budgets::monthStart(ledger, m_session.user());
        const QDate month = budgets::monthOf(shown.from, startDay);
        // The share is shown only when the searched dates are exactly one budget month, whose
        // bounds depend on the user's month start day. Any other range leaves both texts empty.
        if (budgets::periodOf(month, startDay) != std::make_pair(shown.from, shown.to))
            return;
        const BudgetMonth budget = budgets::budgetMonth(ledger, m_session.user(), month);
        // Only a first line with category 0 is used as the whole budget; a month without such a
        // line shows no share.
        if (budget.lines.isEmpty() || budget.lines.first().category != 0)
            return;
        const BudgetLine& total = budget.lines.first();
        m_budgetUsed = QStringLiteral("    预算已用 %1%").arg(total.usedPercent());
        m_budgetDetail =
            QStringLiteral("%1 %2，已用 %3，还剩 %4")
                .arg(total.name, total.budget.toString(), total.spent.toString(), total.left.toString());
    } catch (const AppError&) {
        // The period's figures stand without it.
    }
}

QString TransactionsModel::totalsText(bool withBudget) const
{
    const PeriodSummary& shown = period();
    const QString text =
        QStringLiteral("收入合计：%1    支出合计：%2    结余合计：%3")
            .arg(shown.income.toString(), shown.expense.toString(), shown.balance().toString());
    return withBudget ? text + m_budgetUsed : text;
}

void TransactionsModel::selectDay(int row)
{
    m_day = row;
    const QVector<DateTotal>& days = period().days;
    // A row outside the day list, such as -1 after the selection is cleared, gives an empty key.
    // firstHighlighted treats an empty key as nothing chosen.
    m_highlight = row >= 0 && row < days.size() ? PeriodKey::day(days.at(row).date) : PeriodKey();
    Q_EMIT highlightChanged();
}

void TransactionsModel::selectMonth(int row)
{
    m_month = row;
    const QVector<DateTotal>& months = period().months;
    m_highlight = row >= 0 && row < months.size() ? PeriodKey::month(months.at(row).date) : PeriodKey();
    Q_EMIT highlightChanged();
}

void TransactionsModel::selectRecord(int row)
{
    // An out-of-range row becomes -1, which disables edit and delete.
    m_record = row >= 0 && row < period().records.size() ? row : -1;
}

int TransactionsModel::firstHighlighted() const
{
    if (m_highlight.isEmpty())
        return -1;
    const RecordTable& records = period().records;
    // Records are scanned in list order, so the result is the topmost covered record, the one the
    // page scrolls to.
    for (int i = 0; i < records.size(); ++i) {
        if (m_highlight.covers(records.date(i)))
            return i;
    }
    return -1;
}

void TransactionsModel::selectRanking(RecordType type, int row, bool active)
{
    // A row past the end of the ranking becomes -1, and activating a list with no chosen row
    // clears the active list.
    m_rankingRow[rankingIndex(type)] = row >= 0 && row < ranking(type).size() ? row : -1;
    if (active)
        activateRanking(type);
}

void TransactionsModel::activateRanking(RecordType type)
{
    if (m_rankingRow[rankingIndex(type)] >= 0)
        m_active = type;
    else
        m_active.reset();
}

bool TransactionsModel::canUseRankings() const
{
    return !m_incomeRanking.isEmpty() || !m_expenseRanking.isEmpty();
}

void TransactionsModel::search()
{
    if (!canSearch())
        return;
    // The tint is dropped because the day and month rows will belong to the period about to be
    // shown.
    m_highlight = PeriodKey();
    // Asked first, shown after: when the query fails, what was shown stays as it was (the message says
    // why) instead of totals of 0.00 that would look like a period without records.
    m_session.setPeriod(m_session.ledger().queryPeriod(m_session.user(), m_from, m_to));
}

Record TransactionsModel::chosenRecord() const
{
    return m_record >= 0 ? period().records.record(m_record) : Record();
}

template <typename Change> void TransactionsModel::change(const QString& failed, Change&& change)
{
    {
        // The page searches again in its own order, after the change.
        QScopedValueRollback<bool> changing(m_changing, true);
        // The rollback restores m_changing when the scope ends, also when the change throws, so a
        // failed edit does not leave the model marked as changing.
        try {
            change();
        } catch (const AppError& e) {
            // The ledger's own message follows on a second line, under failed.
            throw AppError(failed + QLatin1Char('\n') + e.message());
        }
    }
}

void TransactionsModel::replaceChosen(const Record& edited)
{
    if (m_record < 0)
        return;
    // The old record is copied out of the period before the session changes any records.
    const Record old = chosenRecord();
    change(QStringLiteral("记录未能修改。"), [&] { m_session.replaceRecord(old, edited); });
}

void TransactionsModel::deleteChosen()
{
    if (m_record < 0)
        return;
    const Record old = chosenRecord();
    change(QStringLiteral("记录未能删除。"), [&] { m_session.deleteRecord(old); });
}

bool TransactionsModel::canUndo() const
{
    return m_session.canUndo();
}

QString TransactionsModel::undo()
{
    QString done;
    {
        // Set across the undo so that the page's recordsChanged handler leaves the refresh to the
        // caller's search.
        QScopedValueRollback<bool> changing(m_changing, true);
        done = m_session.undo();
    }
    return done;
}

CategoryTotal TransactionsModel::chosenRankingLine() const
{
    if (!m_active)
        return CategoryTotal();
    return ranking(*m_active).at(m_rankingRow[rankingIndex(*m_active)]);
}

QVector<Record> TransactionsModel::chosenRankingRecords() const
{
    if (!m_active)
        return {};
    const CategoryTotal line = chosenRankingLine();
    // The range the dates show now, which may differ from the one the ranking was searched with.
    return m_session.ledger().categoryRecords(m_session.user(), m_from, m_to, line.type, line.category,
                                              line.parent.isEmpty());
}

bool TransactionsModel::isOnlyLooking(bool dialogOpen) const
{
    // The user counts as working when there is a chosen row in the day, month, record or either
    // ranking list, an open command, the page's own change, or a dialog the page does not know of.
    const bool chosen =
        m_day >= 0 || m_month >= 0 || m_record >= 0 || m_rankingRow[0] >= 0 || m_rankingRow[1] >= 0;
    return !chosen && !m_commandOpen && !m_changing && !dialogOpen;
}

TransactionsModel::OthersChange TransactionsModel::othersChanged(bool dialogOpen)
{
    // Before the first search nothing shown can be out of date.
    if (!period().from.isValid())
        return OthersChange::Nothing;
    // While the user is only looking, the caller refreshes at once; otherwise the bar is shown and
    // waits for the user.
    if (isOnlyLooking(dialogOpen))
        return OthersChange::Refresh;
    setOthersBarShown(true);
    return OthersChange::ShowBar;
}

void TransactionsModel::setOthersBarShown(bool shown)
{
    if (shown == m_othersBar)
        return;
    m_othersBar = shown;
    Q_EMIT othersBarChanged();
}
