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

class SearchDialog : public QDialog {
    Q_OBJECT
public:
    SearchDialog(Session& session, QWidget* parent);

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
    QLineEdit* m_text = nullptr;
    QLineEdit* m_least = nullptr;
    QLineEdit* m_most = nullptr;
    QComboBox* m_type = nullptr;
    QRadioButton* m_inPeriod = nullptr;
    QRadioButton* m_allDates = nullptr;
    QPushButton* m_find = nullptr;
    ReportView* m_found = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_edit = nullptr;
};
