#pragma once
// The household overview: for a chosen period, the income, expense and balance of every account
// whose owner takes part, and the household's sums. Names and totals only, never a record.
#include "core/Search.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class ReportView;
class Session;
template <typename Row> class TableModel;

// The overview's widgets, as the tests reach them.
struct HouseholdDialogWidgets {
    QDateEdit* from = nullptr;
    QDateEdit* to = nullptr;
    QPushButton* search = nullptr;
    ReportView* list = nullptr;
    QLabel* total = nullptr;
    // Why an account is missing, or how to take part.
    QLabel* note = nullptr;
    QPushButton* close = nullptr;
};

class HouseholdDialog : public QDialog {
    Q_OBJECT
public:
    // Opens on the session's searched period, or this month up to `today` before the first search.
    HouseholdDialog(Session& session, const QDate& today, QWidget* parent);

    const HouseholdDialogWidgets& widgets() const { return m_ui; }
    // Reads the totals of the period the two dates give.
    void showTotals();

private:
    Session& m_session;
    TableModel<AccountTotals>* m_model = nullptr;
    HouseholdDialogWidgets m_ui;
};
