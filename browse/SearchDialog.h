#pragma once
// Finding records: a text in the category or the note, an amount range, a type, the searched period
// or all dates. The records found are listed like the record list, with their count and totals, and
// can be edited and deleted there as on the transactions page.
#include "core/Search.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ReportView;
class Session;
template <typename Row> class TableModel;

// The search's inputs, the list of records found and its buttons, as the tests reach them.
struct SearchDialogWidgets {
    QLineEdit* text = nullptr;
    QLineEdit* least = nullptr;
    QLineEdit* most = nullptr;
    QComboBox* type = nullptr;
    QRadioButton* inPeriod = nullptr;
    QRadioButton* allDates = nullptr;
    QPushButton* find = nullptr;
    ReportView* found = nullptr;
    QLabel* total = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* close = nullptr;
};

class SearchDialog : public QDialog {
    Q_OBJECT
public:
    SearchDialog(Session& session, QWidget* parent);

    const SearchDialogWidgets& widgets() const { return m_ui; }

    // Runs the search the inputs describe; a bad amount is said and nothing is searched.
    void find();
    // Edit and delete of the selected record found, each after a question; then both the results
    // and the searched period are read again.
    void editFound();
    void deleteFound();
    void updateCommandStates();

    // The filter of the inputs, or nothing (after saying why) when an amount cannot be read.
    std::optional<RecordFilter> filterFromInputs();

private:
    void buildLayout();
    void showFound(const QVector<Record>& records);
    void refreshAfterChange();

    Session& m_session;
    std::optional<RecordFilter> m_lastFilter;
    TableModel<Record>* m_model = nullptr;
    SearchDialogWidgets m_ui;
};
