// The 预算 item of the main window's menu.
#include "app/MainWindow.h"
#include "budget/BudgetDialog.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

void MainWindow::showBudget()
{
    BudgetDialog dialog(*m_session, QDate::currentDate(), this);
    m_prompts.exec(&dialog);
}
