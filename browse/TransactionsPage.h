#pragma once
// The transactions page: a period search with day and month totals, the record list with editing
// and deleting of stored records, the category rankings with their details, printing and export.
// Records another computer changed show up by themselves when the user is only looking; while a
// row is chosen or a command is open, a bar offers to refresh instead. The page shows its model
// (browse/TransactionsModel) and hands it what the user does; it asks the questions.
#include "browse/TransactionsModel.h"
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

// The commands of the 更多 menu under the record list.
struct TransactionsMoreActions {
    QAction* exportXlsx = nullptr;
    QAction* exportHtml = nullptr;
    QAction* exportCsv = nullptr;
    QAction* print = nullptr;
    QAction* recycleBin = nullptr;
    QAction* charts = nullptr;
    QAction* find = nullptr;
};

// The commands of the 导出 menu under the rankings.
struct RankingsExportActions {
    QAction* xlsx = nullptr;
    QAction* html = nullptr;
    QAction* csv = nullptr;
};

// The transactions page's widgets and menus, as the window's keyboard paths and the tests reach them.
struct TransactionsPageWidgets {
    QDateEdit* from = nullptr;
    QDateEdit* to = nullptr;
    QPushButton* search = nullptr;
    QRadioButton* showRecords = nullptr;
    QRadioButton* showRankings = nullptr;
    QFrame* recordsPage = nullptr;
    QFrame* rankingsPage = nullptr;
    QTabBar* totalsTabs = nullptr;
    ReportView* days = nullptr;
    ReportView* months = nullptr;
    ReportView* records = nullptr;
    ReportView* incomeRanking = nullptr;
    ReportView* expenseRanking = nullptr;
    QLabel* recordsTotal = nullptr;
    QLabel* rankingsTotal = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* more = nullptr;
    QPushButton* details = nullptr;
    QPushButton* rankingsExport = nullptr;
    QPushButton* rankingsPrint = nullptr;
    QPushButton* rankingsCharts = nullptr;
    QMenu* moreMenu = nullptr;
    QMenu* exportMenu = nullptr;
    TransactionsMoreActions moreActions;
    RankingsExportActions exportActions;
    QSplitter* recordsSplit = nullptr;
    QSplitter* rankingsSplit = nullptr;
    // The bar that says another computer changed records, its text and its 刷新.
    QFrame* othersBar = nullptr;
    QLabel* othersText = nullptr;
    QPushButton* othersRefresh = nullptr;
};

class TransactionsPage : public QWidget {
    Q_OBJECT
public:
    TransactionsPage(Session& session, QWidget* parent);

    // The first day of today's month to today; the record list shown.
    void initDates(const QDate& today);
    // The period's two dates, as typed into them.
    void setPeriod(const QDate& from, const QDate& to);
    ReportView* recordList() const { return m_ui.records; }
    const TransactionsPageWidgets& widgets() const { return m_ui; }
    TransactionsModel& model() const { return *m_model; }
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
    void connectModel();
    void showTotals();
    // The two dates as the model asks for them, and whether the search can run.
    void showDates();
    // The sub-page and the totals list the model shows.
    void showView();
    void showPeriod();
    // A day or month chosen: the records it covers tinted, the first one scrolled to the top.
    void showHighlight();
    void recordSelectionChanged();
    ReportView* rankingList(RecordType type) const;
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
    void showOthersBar();
    void recordsChangedByOthers();

    Session& m_session;
    TransactionsModel* m_model = nullptr;
    // True while the page itself changes the record list's selection (commands are not recomputed then).
    bool m_selecting = false;
    // True while the page fills the dates from the model: their signals are not handed back.
    bool m_showing = false;
    QPalette m_rankingPalette;

    TableModel<DateTotal>* m_dayModel = nullptr;
    TableModel<DateTotal>* m_monthModel = nullptr;
    RecordTableModel* m_recordModel = nullptr;
    TableModel<CategoryTotal>* m_incomeModel = nullptr;
    TableModel<CategoryTotal>* m_expenseModel = nullptr;

    TransactionsPageWidgets m_ui;
    QBoxLayout* m_othersLine = nullptr;
};
