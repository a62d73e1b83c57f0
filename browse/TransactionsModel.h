#pragma once
// The transactions page's state and rules, without widgets: the period asked for and whether it can
// be searched, which sub-page and which totals list show, the session's searched period with its
// rankings and totals line, what is chosen in each list (a chosen day or month tints its records),
// which commands may run, and the edit, delete, undo and detail commands on what is chosen. The page
// shows it, hands it what the user does and asks the questions.
#include "browse/PeriodKey.h"
#include "core/Records.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <optional>

class Session;

class TransactionsModel : public QObject {
    Q_OBJECT
public:
    enum class View { Records, Rankings };
    enum class Totals { Days, Months };
    // What a change by another computer does to the page.
    enum class OthersChange { Nothing, Refresh, ShowBar };
    Q_ENUM(View)
    Q_ENUM(Totals)
    Q_ENUM(OthersChange)

    explicit TransactionsModel(Session& session, QObject* parent = nullptr);

    // The period asked for, as typed into the two dates.
    const QDate& from() const { return m_from; }
    const QDate& to() const { return m_to; }
    void setPeriod(const QDate& from, const QDate& to);
    // The first day of today's month to today, the record list and the day totals shown.
    void initDates(const QDate& today);
    // Dates carry no time of day here; only their order decides whether a search can run.
    bool canSearch() const { return m_from <= m_to; }

    View view() const { return m_view; }
    void setView(View view);
    Totals totals() const { return m_totals; }
    void setTotals(Totals totals);

    // The searched period (the session's) and its rankings, each level-1 line followed by its level-2
    // lines.
    const PeriodSummary& period() const;
    const QVector<CategoryTotal>& ranking(RecordType type) const;
    // 收入合计… 支出合计… 结余合计…; withBudget adds the share of the total budget used when the
    // period is exactly one budget month with a total budget.
    QString totalsText(bool withBudget) const;
    // The budget line in full (the totals' tip); empty when there is none.
    const QString& budgetDetail() const { return m_budgetDetail; }

    // What is chosen in each list (-1: nothing). A chosen day or month tints the records it covers.
    void selectDay(int row);
    void selectMonth(int row);
    void selectRecord(int row);
    int selectedRecord() const { return m_record; }
    // Whether a record of `date` is tinted.
    bool isHighlighted(const QDate& date) const { return m_highlight.covers(date); }
    // The first record the chosen day or month covers; -1 when none or nothing is chosen.
    int firstHighlighted() const;
    // A ranking list's chosen row; `active` when the list is the one the detail command works on
    // (it takes the focus or its choice changes), which it is only while a row is chosen.
    void selectRanking(RecordType type, int row, bool active = true);
    void activateRanking(RecordType type);
    // The ranking list the detail command works on, when there is one.
    std::optional<RecordType> activeRanking() const { return m_active; }

    bool canShowMore() const { return !period().records.isEmpty(); }
    bool canEdit() const { return m_record >= 0; }
    bool canDelete() const { return m_record >= 0; }
    bool canShowDetails() const { return m_active.has_value(); }
    bool canUseRankings() const;

    // The period search over the two dates into the session; does nothing when it cannot run. When
    // the query fails what was shown stays as it was and the error goes on to the caller.
    void search();
    // The chosen stored record, and replacing or deleting it through the session (the old one goes to
    // the recycle bin); then the period is searched again.
    Record chosenRecord() const;
    void replaceChosen(const Record& edited);
    void deleteChosen();
    bool canUndo() const;
    // Takes back the last delete or edit of this session and says what it did; the caller searches
    // again.
    QString undo();
    // The active ranking's chosen line and its records over the two dates as typed now; a level-1
    // line holds its level-2 categories, the line of its own records does not.
    CategoryTotal chosenRankingLine() const;
    QVector<Record> chosenRankingRecords() const;

    // A command of the page is open (a question, a dialog, a file chooser), or the page changes
    // records itself: changes announced meanwhile are the page's own or wait.
    void setCommandOpen(bool open) { m_commandOpen = open; }
    bool isCommandOpen() const { return m_commandOpen; }
    bool isChanging() const { return m_changing; }
    // The user is only looking: nothing chosen in any list, no command open. `dialogOpen`: the
    // window has a dialog or a menu open the page does not know of.
    bool isOnlyLooking(bool dialogOpen = false) const;
    // Another computer changed records: refreshed at once while the user is only looking, otherwise
    // the bar offers it; nothing before the first search.
    OthersChange othersChanged(bool dialogOpen);
    bool othersBarShown() const { return m_othersBar; }
    void setOthersBarShown(bool shown);

Q_SIGNALS:
    void periodAsked();
    void viewChanged();
    void periodShown();
    void highlightChanged();
    void othersBarChanged();

private:
    void showPeriod();
    void findBudgetUsed();
    // Runs a change of records through the session, saying `failed` before the ledger's reason.
    template <typename Change> void change(const QString& failed, Change&& change);

    Session& m_session;
    QDate m_from;
    QDate m_to;
    View m_view = View::Records;
    Totals m_totals = Totals::Days;
    QVector<CategoryTotal> m_incomeRanking;
    QVector<CategoryTotal> m_expenseRanking;
    QString m_budgetUsed;
    QString m_budgetDetail;
    PeriodKey m_highlight;
    int m_day = -1;
    int m_month = -1;
    int m_record = -1;
    int m_rankingRow[2] = {-1, -1};
    std::optional<RecordType> m_active;
    bool m_commandOpen = false;
    bool m_changing = false;
    bool m_othersBar = false;
};
