// The 周期记账 item of the main window's menu, and the catch-up of recurring entries.
#include "app/MainWindow.h"
#include "booking/EntryPage.h"
#include "recurring/RecurringDialog.h"
#include "recurring/ReviewDialog.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"
#include "ui/PendingList.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <chrono>

void MainWindow::buildRecurringMenu()
{
    // While the program runs, what falls due (after midnight, say) is made within the hour; never
    // over a dialog that is open.
    auto* timer = new QTimer(this);
    timer->setInterval(std::chrono::hours(1));
    connect(timer, &QTimer::timeout, this, [this] {
        if (m_session && !QApplication::activeModalWidget())
            catchUpRecurring();
    });
    timer->start();
}

void MainWindow::showRecurring()
{
    RecurringDialog dialog(*m_session, QDate::currentDate(), this);
    m_prompts.exec(&dialog);
    // A rule begun in the past, or taken up again, may owe something now.
    catchUpRecurring();
}

void MainWindow::catchUpRecurring(bool atLogin)
{
    guarded([this, atLogin] {
        const recurring::CatchUpResult made =
            recurring::catchUpAndReview(*m_session, QDate::currentDate(), this);
        // At login the session's start lists the drafts right after.
        if (made.drafted > 0 && !atLogin)
            m_session->pending().reload();
        if (made.booked > 0)
            m_session->announceRecordsStored();
    });
}
