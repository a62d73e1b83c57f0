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

class RecurringDialog : public QDialog {
    Q_OBJECT
public:
    RecurringDialog(Session& session, const QDate& today, QWidget* parent);

    // The commands, each asking what it needs through the session's prompts.
    void addRule();
    void editRule();
    void togglePaused();
    void deleteRule();
    // Reads the rules again.
    void reload();

    ReportView* ruleList() const { return m_rules; }
    ReportView* upcomingList() const { return m_upcoming; }
    const QVector<recurring::Rule>& rules() const;
    QPushButton* addButton() const { return m_add; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* pauseButton() const { return m_pause; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    const recurring::Rule* selectedRule() const;
    void updateStates();

    Session& m_session;
    QDate m_today;
    TableModel<recurring::Rule>* m_ruleModel = nullptr;
    TableModel<recurring::Upcoming>* m_upcomingModel = nullptr;
    ReportView* m_rules = nullptr;
    ReportView* m_upcoming = nullptr;
    QLabel* m_upcomingTotal = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_delete = nullptr;
};
