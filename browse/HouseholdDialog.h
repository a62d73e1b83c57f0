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

class HouseholdDialog : public QDialog {
    Q_OBJECT
public:
    // Opens on the session's searched period, or this month up to `today` before the first search.
    HouseholdDialog(Session& session, const QDate& today, QWidget* parent);

    // Reads the totals of the period the two dates give.
    void showTotals();

private:
    Session& m_session;
    TableModel<AccountTotals>* m_model = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QPushButton* m_show = nullptr;
    ReportView* m_accounts = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_note = nullptr;
};
