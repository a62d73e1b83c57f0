#pragma once
// The transactions page: a period search with day and month totals, the record list with editing
// and deleting of stored records, the category rankings with their details, printing and export.
// Records another computer changed show up by themselves when the user is only looking; while a
// row is chosen or a command is open, a bar offers to refresh instead.
#include "browse/PeriodKey.h"
#include "core/Records.h"
#include "ui/FormKit.h"
#include "ui/ReportModel.h"

#include <QPalette>
#include <QWidget>

class QAction;
class QBoxLayout;
class QDateEdit;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabBar;
class ReportView;
class Session;

class TransactionsPage : public QWidget {
    Q_OBJECT
public:
    TransactionsPage(Session& session, QWidget* parent);

    // The first day of today's month to today; the record list shown.
    void initDates(const QDate& today);
    // The period's two dates, as typed into them.
    void setPeriod(const QDate& from, const QDate& to);
    ReportView* recordList() const { return m_records; }
    // More enabled while the record list has rows; Edit and Delete while a record is selected;
    // Details while a ranking list is active; Export and Print of the rankings while either has rows.
    void updateCommandStates();

    // The period search over the two dates; does nothing while the search button is disabled.
    void search();
    // Edit and delete of the selected stored record, each after a question; then a new search.
    void editRecord();
    void deleteRecord();
    // The records of the active ranking list's selected category.
    void showCategoryDetails();
    // Takes back the last delete or edit of this session (Ctrl+Z) and says what it did.
    void undoLast();
    // The recycle bin of deleted and replaced records.
    void showRecycleBin();
    // The chart window of the searched period.
    void showCharts();
    // The search over the user's records; a change made there refreshes the page.
    void findRecords();
    // Searches the shown period again, for changes other computers made; hides their bar.
    void refreshForOthers();

Q_SIGNALS:
    void commandStatesChanged();

private:
    void buildLayout();
    void connectCommands();
    void showTotals(Money income, Money expense);
    // What of the total budget the period has used, when it is exactly one budget month.
    void findBudgetUsed(const PeriodSummary& period);
    void checkDates();
    void showTotalsTab();
    void showSubPage();
    void showPeriod(const PeriodSummary& period);
    // A day or month row chosen: highlight key, tint, and the first matching record scrolled to the top.
    void highlightFrom(ReportView* totals);
    void recordSelectionChanged();
    // The ranking list the detail command works on: `list` when it has a selected row, else none.
    void setActiveRanking(ReportView* list);
    void markActiveRanking();
    void openMenu(QMenu* menu, QWidget* button);
    // Lays out a sub-page: `lists` above, `total` and `buttons` (`gap` apart) under them.
    void layOutSubPage(QWidget* subPage, QWidget* lists, QWidget* total, const QVector<QPushButton*>& buttons,
                       int gap);
    QWidget* commandsParent();
    // The chart button beside Print, the chart and find items of the More menu, and Ctrl+F.
    void addChartsAndSearch();
    // The bar that says another computer changed records, above the lists.
    void addOthersBar();
    void showOthersBar(bool shown);
    void recordsChangedByOthers();
    // True while the user is only looking: no row chosen in any list, no command open.
    bool isOnlyLooking() const;

    Session& m_session;
    PeriodKey m_highlight;
    ReportView* m_activeRanking = nullptr;
    // True while the page itself changes the record list's selection (commands are not recomputed then).
    bool m_selecting = false;
    // True while the page itself changes records (it searches again in its own order then).
    bool m_changing = false;
    // True while a command of the page is open (a question, a dialog, a file chooser).
    bool m_commandOpen = false;
    QPalette m_rankingPalette;

    TableModel<DateTotal>* m_dayModel = nullptr;
    TableModel<DateTotal>* m_monthModel = nullptr;
    RecordTableModel* m_recordModel = nullptr;
    TableModel<CategoryTotal>* m_incomeModel = nullptr;
    TableModel<CategoryTotal>* m_expenseModel = nullptr;

    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QPushButton* m_search = nullptr;
    QRadioButton* m_showRecords = nullptr;
    QRadioButton* m_showRankings = nullptr;
    QFrame* m_recordsPage = nullptr;
    QFrame* m_rankingsPage = nullptr;
    QTabBar* m_totalsTabs = nullptr;
    ReportView* m_days = nullptr;
    ReportView* m_months = nullptr;
    ReportView* m_records = nullptr;
    ReportView* m_incomeRanking = nullptr;
    ReportView* m_expenseRanking = nullptr;
    QLabel* m_recordsTotal = nullptr;
    QLabel* m_rankingsTotal = nullptr;
    // Behind the totals when the period is one budget month with a total budget (see budgetUsed).
    QString m_budgetUsed;
    QString m_budgetDetail;
    QPushButton* m_delete = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_more = nullptr;
    QPushButton* m_details = nullptr;
    QPushButton* m_rankingsExport = nullptr;
    QPushButton* m_rankingsPrint = nullptr;
    QPushButton* m_rankingsCharts = nullptr;
    QMenu* m_moreMenu = nullptr;
    QMenu* m_exportMenu = nullptr;
    QSplitter* m_recordsSplit = nullptr;
    QSplitter* m_rankingsSplit = nullptr;
    QFrame* m_othersBar = nullptr;
    QBoxLayout* m_othersLine = nullptr;
    QPushButton* m_othersRefresh = nullptr;
};
