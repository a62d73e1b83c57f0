// The household overview items of the main window's menu.
#include "app/MainWindow.h"
#include "browse/HouseholdDialog.h"
#include "store/Household.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

#include <QAction>
#include <QMenu>

void MainWindow::buildHouseholdMenu()
{
    // Above the separator before 退出.
    QAction* exit = m_actions.exit;
    auto* overview = new QAction(QStringLiteral("家庭总览(&H)…"), m_menu);
    overview->setObjectName(QStringLiteral("householdAction"));
    m_actions.household = overview;
    connect(overview, &QAction::triggered, this, guardedSlot([this] { showHouseholdOverview(); }));
    auto* takePart = new QAction(QStringLiteral("参加家庭总览(&J)"), m_menu);
    takePart->setObjectName(QStringLiteral("joinHouseholdAction"));
    m_actions.joinHousehold = takePart;
    takePart->setCheckable(true);
    connect(takePart, &QAction::triggered, this,
            [this](bool checked) { guarded([this, checked] { setTakesPartInOverview(checked); }); });
    m_menu->insertAction(exit, overview);
    m_menu->insertAction(exit, takePart);
    m_menu->insertSeparator(exit);

    // The check mark shows what the ledger keeps, also after another window changed it.
    connect(m_menu, &QMenu::aboutToShow, this, [this, takePart] {
        if (!m_session)
            return;
        takePart->setEnabled(!m_session->ledger().isReadOnly());
        guarded([this, takePart] {
            takePart->setChecked(household::takesPart(m_session->ledger(), m_session->user()));
        });
    });
}

void MainWindow::showHouseholdOverview()
{
    HouseholdDialog dialog(*m_session, QDate::currentDate(), this);
    m_prompts.exec(&dialog);
}

void MainWindow::setTakesPartInOverview(bool takesPart)
{
    QAction* item = m_actions.joinHousehold;
    // Until the ledger has it, the mark shows what was there before.
    item->setChecked(!takesPart);
    {
        BusyGuard busy;
        household::setTakesPart(m_session->ledger(), m_session->user(), takesPart);
    }
    item->setChecked(takesPart);
}
