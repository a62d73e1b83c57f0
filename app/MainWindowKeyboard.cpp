// The main window's keyboard paths, the items that are always reachable from its menu, and its
// size and place, remembered from one session to the next.
#include "app/AboutDialog.h"
#include "app/MainWindow.h"
#include "booking/EntryPage.h"
#include "browse/TransactionsPage.h"
#include "ui/ErrorReport.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QShortcut>

namespace {

const QString kPlacementKey = QStringLiteral("window/geometry");

QSettings settings()
{
    return QSettings(QStringLiteral("Zendrel"), QStringLiteral("Zendrel"));
}

} // namespace

void MainWindow::buildKeyboard()
{
    // 关于 sits alone above 退出.
    QAction* exit = m_actions.exit;
    auto* about = new QAction(QStringLiteral("关于 Zendrel(&A)…"), m_menu);
    about->setObjectName(QStringLiteral("aboutAction"));
    m_actions.about = about;
    connect(about, &QAction::triggered, this, guardedSlot([this] { showAbout(); }));
    m_menu->insertAction(exit, about);
    m_menu->insertSeparator(exit);

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(keys == QKeySequence(Qt::Key_F10) ? QStringLiteral("menuF10Shortcut")
                                                                  : QStringLiteral("menuKeyShortcut"));
        connect(shortcut, &QShortcut::activated, this, [this] { openMainMenu(); });
    }
    auto* save = new QShortcut(QKeySequence::Save, this);
    save->setObjectName(QStringLiteral("saveShortcut"));
    connect(save, &QShortcut::activated, this, guardedSlot([this] { savePendingShown(); }));
}

void MainWindow::openMainMenu()
{
    if (!m_session || m_menu->isVisible())
        return;
    // Under the button, its right edges in line with the button's; Qt keeps it on the screen.
    const QSize size = m_menu->sizeHint();
    const QPoint below = m_ui.menuButton->mapToGlobal(
        QPoint(m_ui.menuButton->width() - size.width(), m_ui.menuButton->height() + 2));
    m_menu->popup(below);
    // The keyboard starts on the first item.
    if (QAction* first = m_menu->actions().value(0))
        m_menu->setActiveAction(first);
}

void MainWindow::savePendingShown()
{
    if (!m_session)
        return;
    if (m_expensePage->isVisible())
        m_expensePage->saveRecords();
    else if (m_incomePage->isVisible())
        m_incomePage->saveRecords();
}

void MainWindow::showRecycleBin()
{
    m_transactionsPage->showRecycleBin();
}

void MainWindow::showAbout()
{
    AboutDialog dialog(m_session->ledger(), this);
    m_prompts.exec(&dialog);
}

void MainWindow::restorePlacement()
{
    // A place on a screen that is gone is not taken: Qt moves the window back onto a screen.
    const QByteArray stored = settings().value(kPlacementKey).toByteArray();
    if (!stored.isEmpty() && restoreGeometry(stored))
        return;
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void MainWindow::savePlacement()
{
    if (!m_session)
        return;
    QSettings s = settings();
    s.setValue(kPlacementKey, saveGeometry());
    s.sync();
}
