#pragma once
// The 预算 dialog: a budget month's lines with budget, spent, left, a bar and the state; the month
// moved back and forth; lines set, changed and ended; the day budget months start on; the month
// printed or exported as a report.
#include "budget/BudgetMonth.h"
#include "output/ReportCommands.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class Session;

// Sets one line: which line, its amount, for this month alone or every month from it, rollover.
class BudgetLineDialog : public QDialog {
    Q_OBJECT
public:
    // `categories`: the user's expense categories; `line` the one to start from (0: the total).
    BudgetLineDialog(const QVector<CategoryEntry>& categories, const QDate& month, QWidget* parent);
    void setLine(const BudgetLine& line);
    // The row to store for the month; valid only while the amount is.
    BudgetRow row() const;

    QComboBox* lineBox() const { return m_line; }
    QLineEdit* amountEdit() const { return m_amount; }
    QRadioButton* everyMonthButton() const { return m_everyMonth; }
    QRadioButton* thisMonthButton() const { return m_thisMonth; }
    QCheckBox* rolloverBox() const { return m_rollover; }
    QPushButton* okButton() const { return m_ok; }
    QLabel* hintLabel() const { return m_hint; }

private:
    void checkAmount();

    QDate m_month;
    QComboBox* m_line = nullptr;
    QLineEdit* m_amount = nullptr;
    QRadioButton* m_everyMonth = nullptr;
    QRadioButton* m_thisMonth = nullptr;
    QCheckBox* m_rollover = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_ok = nullptr;
};

// The formats of the 导出 menu.
struct BudgetExportActions {
    QAction* xlsx = nullptr;
    QAction* pdf = nullptr;
    QAction* html = nullptr;
    QAction* csv = nullptr;
};

class BudgetDialog : public QDialog {
    Q_OBJECT
public:
    // Opens on the budget month `today` lies in.
    BudgetDialog(Session& session, const QDate& today, QWidget* parent);

    const BudgetMonth& shown() const { return m_shown; }
    // Reads and shows the budget month `month` (any day of its calendar month).
    void showMonth(const QDate& month);
    void showPreviousMonth();
    void showNextMonth();
    // Sets a line through the line dialog: the selected one, or a new one when none is selected.
    void editLine();
    void addLine();
    // Ends the selected line from the month shown, after asking.
    void endLine();
    void setStartDay(int day);
    // The month shown as a report: the print preview, or a file of the format asked for.
    void printReport();
    void exportReport(ExportFormat format);

    QTableWidget* lineTable() const { return m_table; }
    QLabel* monthLabel() const { return m_monthLabel; }
    QSpinBox* startDayBox() const { return m_startDay; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* exportButton() const { return m_export; }
    const BudgetExportActions& exportActions() const { return m_exportActions; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* endButton() const { return m_end; }
    QLabel* noteLabel() const { return m_note; }

private:
    void runLineDialog(const BudgetLine* line);
    void fill();

    Session& m_session;
    BudgetMonth m_shown;
    QLabel* m_monthLabel = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QSpinBox* m_startDay = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_end = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_export = nullptr;
    QMenu* m_exportMenu = nullptr;
    BudgetExportActions m_exportActions;
    QLabel* m_note = nullptr;
};
