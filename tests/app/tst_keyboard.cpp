// Everything in the main window is reachable from the keyboard: F10 and the Menu key open the main
// menu at its button, every menu item has an access key, every button is a tab stop, Ctrl+S saves
// the pending list and Ctrl+Q leaves as 退出 does. The recycle bin and 关于 are always in the menu.
#include "app/MainWindow.h"
#include "booking/EntryPage.h"
#include "browse/TransactionsPage.h"
#include "store/Ledger.h"
#include "store/Sqlite.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Kind = ScriptedPrompts::Kind;

// A March expense with the given amount; the parsed amount is dereferenced, so only amounts that
// parse may be passed.
Record expense(const char* amount)
{
    return Record{0, QDate(2024, 3, 1), RecordType::Expense, QStringLiteral("饭"), *Money::parse(QLatin1String(amount)),
                  QString()};
}

// Opens its own read-only connection, so it counts what the window has written to the ledger file.
int storedCount(const QString& ledger)
{
    SqlDb db(ledger, SqlDb::Mode::ReadOnly);
    SqlStmt q = db.prepare("SELECT count(*) FROM records");
    q.step();
    return int(q.integer(0));
}

// The widgets Tab goes through from the focus widget on, once round.
QList<QWidget*> tabChain(QWidget* window)
{
    QList<QWidget*> seen;
    // The cap of 200 steps stops the walk should focus never come back round; it also stops when
    // no widget has focus.
    for (int i = 0; i < 200; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || seen.contains(focus))
            break;
        seen << focus;
        // A date field takes Tab for its sections first (year, month, day).
        for (int press = 0; press < 4 && QApplication::focusWidget() == focus; ++press)
            QTest::keyClick(focus, Qt::Key_Tab);
    }
    Q_UNUSED(window);
    return seen;
}

// The menu lies next to `button` (under or above it, overlapping it sideways), wherever the pointer is.
bool atButton(const QMenu* menu, const QWidget* button)
{
    // The button's rectangle in global coordinates, to compare with the menu's geometry, which is
    // global too.
    const QRect b(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect m = menu->geometry();
    const bool sideways = m.left() <= b.right() && m.right() >= b.left();
    // A 4-pixel slack: a button whose bottom is at y 120 and a menu whose top is at 122 still
    // count as below.
    const bool below = qAbs(m.top() - b.bottom()) <= 4;
    const bool above = qAbs(m.bottom() - b.top()) <= 4;
    const bool overlapping = m.intersects(b); // pushed up by the screen's end
    return sideways && (below || above || overlapping);
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;

    // Shown, activated and waited for, so key presses and focus reach the window; a window that
    // does not become active only warns and the test goes on.
    std::unique_ptr<fixtures::OpenWindow> openShown()
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        m->window->show();
        m->window->activateWindow();
        if (!QTest::qWaitForWindowActive(m->window.get()))
            qWarning("window not active");
        return m;
    }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    // Each test gets a new ledger; tests that need a record add the account and its record
    // themselves.
    void init() { m_ledger = fixtures::freshLedger(m_dir.path()); }

    void menuKeys_openTheMainMenuAtItsButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("F10") << int(Qt::Key_F10);
        QTest::newRow("Menu") << int(Qt::Key_Menu);
        // Space only opens the menu when the button has focus, so this row moves the focus there
        // first.
        QTest::newRow("Space on the menu button") << int(Qt::Key_Space);
    }
    void menuKeys_openTheMainMenuAtItsButton()
    {
        QFETCH(int, key);
        auto m = openShown();
        MainWindow& w = *m->window;
        auto* button = w.widgets().menuButton;
        // The pointer is moved well away from the button, so a menu placed at the pointer would
        // fail the atButton check.
        QCursor::setPos(w.mapToGlobal(QPoint(20, 300)));
        if (key == Qt::Key_Space)
            button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QMenu* menu = w.mainMenu();
        QTRY_VERIFY(menu->isVisible());
        QVERIFY2(atButton(menu, button), "the menu is not at its button");
        // The first item is active, so arrow keys and Enter work in the menu at once.
        QCOMPARE(menu->activeAction(), menu->actions().first());
        // The keyboard goes on in the menu: Escape closes it again.
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
    }

    void pageMenus_openAtTheirButtons()
    {
        // One stored 2024 record and a searched period make the transactions page's 更多 button
        // usable; without a search it is disabled.
        Ledger(m_ledger).addUser(QStringLiteral("anna"), QStringLiteral("pw"));
        Ledger(m_ledger).insertRecords(QStringLiteral("anna"), {expense("3")});
        auto m = openShown();
        MainWindow& w = *m->window;
        fixtures::searchPeriod(w, QDate(2024, 1, 1), QDate(2024, 12, 31));
        QCursor::setPos(w.mapToGlobal(QPoint(20, 300)));
        QPushButton* more = w.transactionsPage()->widgets().more;
        more->setFocus(Qt::TabFocusReason);
        QTest::keyClick(more, Qt::Key_Space);
        QMenu* menu = w.transactionsPage()->widgets().moreMenu;
        QTRY_VERIFY(menu->isVisible());
        QVERIFY2(atButton(menu, more), "the menu is not at its button");
        menu->hide();
    }

    void everyMenuItem_hasItsOwnAccessKey()
    {
        auto m = openShown();
        // The character after an ampersand is the access key; it is upper-cased so that a and A
        // count as the same key.
        static const QRegularExpression mark(QStringLiteral("&([^&])"));
        const TransactionsPageWidgets& page = m->window->transactionsPage()->widgets();
        // Keys are collected per menu, so the same key may appear in two different menus but not
        // twice in one.
        for (QMenu* menu : {m->window->mainMenu(), page.moreMenu, page.exportMenu}) {
            const QString name = menu->objectName();
            QSet<QChar> keys;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                const auto found = mark.match(a->text());
                QVERIFY2(found.hasMatch(), qPrintable(QStringLiteral("%1: %2").arg(name, a->text())));
                const QChar key = found.captured(1).at(0).toUpper();
                QVERIFY2(!keys.contains(key), qPrintable(a->text()));
                keys << key;
            }
        }
    }

    void tabChain_reachesEveryButton_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("expense") << QStringLiteral("expenseChoice");
        QTest::newRow("income") << QStringLiteral("incomeChoice");
        QTest::newRow("records") << QStringLiteral("records");
        QTest::newRow("rankings") << QStringLiteral("rankings");
    }
    void tabChain_reachesEveryButton()
    {
        QFETCH(QString, page);
        Ledger(m_ledger).addUser(QStringLiteral("anna"), QStringLiteral("pw"));
        Ledger(m_ledger).insertRecords(QStringLiteral("anna"), {expense("3")});
        auto m = openShown();
        MainWindow& w = *m->window;
        const TransactionsPageWidgets& trans = w.transactionsPage()->widgets();
        // The records and rankings pages need a searched period with the stored record; the entry
        // pages get a pending list of two so its buttons are shown and usable.
        if (page == QLatin1String("records") || page == QLatin1String("rankings")) {
            fixtures::searchPeriod(w, QDate(2024, 1, 1), QDate(2024, 12, 31));
            (page == QLatin1String("records") ? trans.showRecords : trans.showRankings)->click();
        } else {
            (page == QLatin1String("incomeChoice") ? w.widgets().incomeChoice : w.widgets().expenseChoice)
                ->click();
            (page == QLatin1String("incomeChoice") ? w.incomePage() : w.expensePage())
                ->addPending(
                    {expense("1"), Record{0, QDate(2024, 3, 1), RecordType::Income, QStringLiteral("工资"),
                                          Money::fromCents(100), QString()}});
        }
        // The walk starts at the menu button, so it is the first widget recorded in the chain.
        w.widgets().menuButton->setFocus(Qt::TabFocusReason);
        const QList<QWidget*> chain = tabChain(&w);
        QStringList missing;
        // A button without a tab stop is reported even when hidden; a shown and enabled one must
        // also be in the chain.
        for (QPushButton* button : w.findChildren<QPushButton*>()) {
            // Every button takes the focus from Tab; those shown and usable now are on the way.
            if (!(button->focusPolicy() & Qt::TabFocus))
                missing << button->objectName() + QStringLiteral(" (no tab stop)");
            else if (button->isVisible() && button->isEnabled() && !chain.contains(button))
                missing << button->objectName();
        }
        if (!chain.contains(w.widgets().menuButton))
            missing << QStringLiteral("menuButton");
        // Every widget on the way, as name and class, goes into the failure message to show where
        // the chain broke.
        QStringList names;
        for (QWidget* c : chain)
            names << c->objectName() + QLatin1Char(':') + QLatin1String(c->metaObject()->className());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' ')) + QStringLiteral(" chain: ") +
                                               names.join(QLatin1Char(' '))));
    }

    void ctrlS_savesThePendingListOfThePageShown()
    {
        auto m = openShown();
        MainWindow& w = *m->window;
        w.expensePage()->addPending({expense("1"), expense("2")});
        // Answers yes to the confirmation; both pending rows are then stored.
        m->prompts.questionAnswers << true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(m->prompts.callsOf(Kind::Question).value(0).text, QStringLiteral("您真的想要保存吗？"));
        QCOMPARE(storedCount(m_ledger), 2);
        QVERIFY(m->prompts.unexpected.isEmpty());
    }

    void ctrlQ_leavesAsExitDoes_data()
    {
        QTest::addColumn<int>("answer");
        // The answer is the option's index: 0 saves and leaves, 2 cancels and keeps the window, so
        // only 0 stores the pending row.
        QTest::newRow("是") << 0;
        QTest::newRow("取消") << 2;
    }
    void ctrlQ_leavesAsExitDoes()
    {
        QFETCH(int, answer);
        auto m = openShown();
        MainWindow& w = *m->window;
        w.expensePage()->addPending({expense("1")});
        m->prompts.choiceAnswers << answer;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(m->prompts.callsOf(Kind::Choice).size(), 1);
        QCOMPARE(w.isVisible(), answer == 2);
        QCOMPARE(storedCount(m_ledger), answer == 0 ? 1 : 0);
    }

    void recycleBinAndAbout_alwaysInTheMenu()
    {
        auto m = openShown();
        MainWindow& w = *m->window;
        QStringList shown;
        // The same handler is queued twice, once for each dialog, and records which dialog was
        // shown.
        const auto handler = [&shown](QDialog* d) {
            shown << d->objectName();
            return int(QDialog::Rejected);
        };
        m->prompts.dialogHandlers << handler << handler;
        // No period searched: the transactions page's 更多 is off, the main menu's item is not.
        QVERIFY(!w.transactionsPage()->widgets().more->isEnabled());
        w.menuActions().recycleBin->trigger();
        w.menuActions().about->trigger();
        QCOMPARE(shown, (QStringList{QStringLiteral("recycleBinDialog"), QStringLiteral("aboutDialog")}));
        QVERIFY(m->prompts.unexpected.isEmpty());
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
