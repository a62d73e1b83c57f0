#pragma once
// 周期记账: the user's recurring entries with each one's next date, the occurrences of the next 30
// days, and commands to add, edit, pause and delete them.
#include "store/Recurring.h"

#include <QDate>
#include <QDialog>

class QLabel;
class QPushButton;
class ReportView;
class Session;
template <typename Row> class TableModel;

// The dialog's lists and buttons, as the tests reach them.
struct RecurringDialogWidgets {
    ReportView* rules = nullptr;
    ReportView* upcoming = nullptr;
    QPushButton* add = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* pause = nullptr;
    QPushButton* deleteButton = nullptr;
    QLabel* upcomingTotal = nullptr;
};

class RecurringDialog : public QDialog {
    Q_OBJECT
public:
    RecurringDialog(Session& session, const QDate& today, QWidget* parent);

    const RecurringDialogWidgets& widgets() const { return m_ui; }

    // The commands, each asking what it needs through the session's prompts.
    void addRule();
    void editRule();
    void togglePaused();
    void deleteRule();
    // Reads the rules again.
    void reload();

    const QVector<recurring::Rule>& rules() const;

private:
    const recurring::Rule* selectedRule() const;
    void updateStates();

    Session& m_session;
    QDate m_today;
    TableModel<recurring::Rule>* m_ruleModel = nullptr;
    TableModel<recurring::Upcoming>* m_upcomingModel = nullptr;
    RecurringDialogWidgets m_ui;
};
