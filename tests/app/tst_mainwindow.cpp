#include "app/MainWindow.h"
#include "booking/EntryPage.h"
#include "browse/TransactionsPage.h"
#include "frame/WindowFrame.h"
#include "store/AutoBackup.h"
#include "store/Ledger.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

class TestMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        m_ledger = fixtures::freshLedger(m_dir.path());
        QDir(autoBackupFolder()).removeRecursively();
    }

    void stateAfterCreation()
    {
        fixtures::ensureUser(m_ledger, QStringLiteral("anna"));
        Ledger(m_ledger).saveCategories(QStringLiteral("anna"), RecordType::Expense,
                                        QStringLiteral("饭\r\n车"));
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        MainWindow& w = *m->window;
        QVERIFY(w.loggedIn());
        QCOMPARE(w.windowTitle(), QStringLiteral("Zendrel - 用户名称：anna"));
        QCOMPARE(w.size(), QSize(700, 525));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w.menuActions().deleteUser->text(), QStringLiteral("删除 anna(&D)"));
        QVERIFY(w.widgets().expenseChoice->isChecked());
        QVERIFY(!w.expensePage()->isHidden());
        QVERIFY(w.incomePage()->isHidden());
        QVERIFY(w.transactionsPage()->isHidden());
        const EntryPageWidgets& out = w.expensePage()->widgets();
        const EntryPageWidgets& in = w.incomePage()->widgets();
        const TransactionsPageWidgets& trans = w.transactionsPage()->widgets();
        const std::pair<const char*, QPushButton*> commands[] = {{"expense save", out.save},
                                                                 {"expense edit", out.edit},
                                                                 {"expense delete", out.deleteButton},
                                                                 {"income save", in.save},
                                                                 {"income edit", in.edit},
                                                                 {"income delete", in.deleteButton},
                                                                 {"more", trans.more},
                                                                 {"record edit", trans.edit},
                                                                 {"record delete", trans.deleteButton},
                                                                 {"details", trans.details},
                                                                 {"rankings export", trans.rankingsExport},
                                                                 {"rankings print", trans.rankingsPrint}};
        for (const auto& [name, button] : commands)
            QVERIFY2(!button->isEnabled(), name);
        QVERIFY(trans.search->isEnabled());
        const QDate today = QDate::currentDate();
        QCOMPARE(out.date->date(), today);
        QCOMPARE(in.date->date(), today);
        QCOMPARE(trans.from->date(), QDate(today.year(), today.month(), 1));
        QCOMPARE(trans.to->date(), today);
        QCOMPARE(out.total->text(), QStringLiteral("合计：0.00"));
        QCOMPARE(in.total->text(), QStringLiteral("合计：0.00"));
        const QString totals = trans.recordsTotal->text();
        QCOMPARE(totals, QStringLiteral("收入合计：0.00    支出合计：0.00    结余合计：0.00"));
        QCOMPARE(trans.rankingsTotal->text(), totals);
        QComboBox* outCategories = out.category;
        QCOMPARE(outCategories->count(), 2);
        QCOMPARE(outCategories->itemText(0), QStringLiteral("饭"));
        QCOMPARE(in.category->count(), 0);
        QVERIFY(trans.showRecords->isChecked());
        QVERIFY(!trans.recordsPage->isHidden());
        QVERIFY(trans.rankingsPage->isHidden());
        QVERIFY(!w.widgets().menuButton->pixmap().isNull());
    }

    void pageButtonsSwitchPages()
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        MainWindow& w = *m->window;
        w.show();
        QTest::mouseClick(w.widgets().transactionsChoice, Qt::LeftButton);
        QVERIFY(w.transactionsPage()->isVisible());
        QVERIFY(!w.expensePage()->isVisible());
        QTest::mouseClick(w.widgets().incomeChoice, Qt::LeftButton);
        QVERIFY(w.incomePage()->isVisible());
        QVERIFY(!w.transactionsPage()->isVisible());
    }

    void menu_itemsInOrder()
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        auto* menu = m->window->mainMenu();
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("切换用户(&U)"), QStringLiteral("-"), QStringLiteral("修改密码(&P)"),
                              QStringLiteral("删除 anna(&D)"), QStringLiteral("-"), QStringLiteral("备份数据(&B)"),
                              QStringLiteral("从备份中恢复数据(&R)"), QStringLiteral("从自动备份恢复(&T)…"),
                              QStringLiteral("-"), QStringLiteral("导入(&I)…"), QStringLiteral("回收站(&N)…"),
                              QStringLiteral("预算(&G)…"), QStringLiteral("周期记账(&Z)…"), QStringLiteral("-"),
                              QStringLiteral("家庭总览(&H)…"), QStringLiteral("参加家庭总览(&J)"), QStringLiteral("-"),
                              QStringLiteral("关于 Zendrel(&A)…"), QStringLiteral("-"),
                              QStringLiteral("退出(&X)")}));
        QCOMPARE(menu->defaultAction(), m->window->menuActions().switchUser);
    }

    void menuButton_rightButtonDoesNothing()
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        MainWindow& w = *m->window;
        w.show();
        auto* button = w.widgets().menuButton;
        const QImage up = button->pixmap().toImage();
        QTest::mousePress(button, Qt::RightButton);
        QCOMPARE(button->pixmap().toImage(), up);
        QTest::mouseRelease(button, Qt::RightButton);
        QVERIFY(!w.mainMenu()->isVisible());
        QTest::mousePress(button, Qt::LeftButton);
        QVERIFY(button->pixmap().toImage() != up);
    }

    void switchUser_yesRestartsNoStays()
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        m->window->show();
        m->prompts.questionAnswers << false << true;
        m->window->menuActions().switchUser->trigger();
        QVERIFY(m->restarts.isEmpty());
        QVERIFY(m->window->isVisible());
        m->window->menuActions().switchUser->trigger();
        QCOMPARE(m->restarts, QStringList{QString()});
        QVERIFY(!m->window->isVisible());
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Question)[0].text,
                 QStringLiteral("您真的想要切换用户吗？"));
    }

    void setPassword_asksAgainWhileBlank()
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        m->prompts.inputAnswers << QStringLiteral("  ") << QStringLiteral(" new ");
        m->window->menuActions().changePassword->trigger();
        const auto inputs = m->prompts.callsOf(ScriptedPrompts::Kind::Input);
        QCOMPARE(inputs.size(), 2);
        QCOMPARE(inputs[0].caption, QStringLiteral("修改密码"));
        QCOMPARE(inputs[0].text, QStringLiteral("请输入一个新的密码：          "));
        QVERIFY(Ledger(m_ledger).checkPassword(QStringLiteral("anna"), QStringLiteral("new")));
        QCOMPARE(m->prompts.messages(), QStringList{QStringLiteral("成功！")});
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Message)[0].caption, QStringLiteral("修改密码"));
    }

    void setPassword_cancelChangesNothing()
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        m->prompts.inputAnswers << std::nullopt;
        m->window->menuActions().changePassword->trigger();
        QVERIFY(Ledger(m_ledger).checkPassword(QStringLiteral("anna"), QStringLiteral("pw")));
        QVERIFY(m->prompts.messages().isEmpty());
    }

    void deleteUser_asksThenRestarts()
    {
        Ledger db(m_ledger);
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        m->prompts.questionAnswers << false;
        m->window->menuActions().deleteUser->trigger();
        QVERIFY(db.userExists(QStringLiteral("anna")));
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Question)[0].text,
                 QStringLiteral("您真的想要删除 anna 吗？"));
        m->prompts.questionAnswers << true;
        m->window->menuActions().deleteUser->trigger();
        QVERIFY(!db.userExists(QStringLiteral("anna")));
        QCOMPARE(m->restarts.size(), 1);
        // A copy of the ledger as it was is kept among the automatic backups (beside the one the end
        // of the session takes).
        QVector<AutoBackup> kept = autoBackups();
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [](const AutoBackup& b) { return b.kind != QLatin1String("delete"); }),
                   kept.end());
        QCOMPARE(kept.size(), 1);
        QVERIFY(Ledger(kept[0].path).userExists(QStringLiteral("anna")));
    }

    // With its account gone the window cannot stay; when no new window starts, it says so honestly.
    void deleteUser_restartFails_windowClosesAndSaysSo()
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        m->window->show();
        m->startSucceeds = false;
        m->prompts.questionAnswers << true;
        m->window->menuActions().deleteUser->trigger();
        QVERIFY(!Ledger(m_ledger).userExists(QStringLiteral("anna")));
        QVERIFY(!m->window->isVisible());
        const auto said = m->prompts.messages();
        QCOMPARE(said.size(), 1);
        QCOMPARE(said[0], QStringLiteral("无法启动新的 Zendrel 窗口。这个窗口将关闭，请重新启动 Zendrel。"));
    }

    void errorInHandler_isShownAndProgramGoesOn()
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        // The ledger disappears behind the program's back.
        QFile::remove(m_ledger);
        m->prompts.inputAnswers << QStringLiteral("new");
        m->window->menuActions().changePassword->trigger();
        const auto msgs = m->prompts.callsOf(ScriptedPrompts::Kind::Message);
        QCOMPARE(msgs.size(), 1);
        QCOMPARE(msgs[0].icon, Prompts::Icon::Error);
        QVERIFY2(msgs[0].text.contains(QStringLiteral("db.zendb")), qPrintable(msgs[0].text));
        QVERIFY(!QApplication::overrideCursor());
        // The window still answers.
        m->prompts.questionAnswers << false;
        m->window->menuActions().switchUser->trigger();
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Question).size(), 1);
    }

    void missingLedger_windowNotShown()
    {
        ScriptedPrompts prompts;
        MainWindowSeams seams;
        seams.prompts = &prompts;
        seams.login = [this] {
            return LoginResult{m_dir.filePath(QStringLiteral("gone.zendb")), QStringLiteral("a")};
        };
        MainWindow w(seams);
        QVERIFY(!w.loggedIn());
        seams.login = [this] { return LoginResult{m_ledger, QString()}; };
        MainWindow cancelled(seams);
        QVERIFY(!cancelled.loggedIn());
    }

    void mainWindowWearsTheFrame_data()
    {
        QTest::addColumn<QString>("user");
        QTest::newRow("plain name") << "anna";
        QTest::newRow("name with markup") << "<b>x</b>";
    }

    void mainWindowWearsTheFrame()
    {
        QFETCH(QString, user);
        QTemporaryDir dir;
        auto m = fixtures::openMain(fixtures::freshLedger(dir.path()), user);
        MainWindow& w = *m->window;
        QVERIFY(w.frame());
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        WindowFrame& skin = *w.frame();
        QCOMPARE(skin.title()->text(), QStringLiteral("Zendrel - 用户名称：") + user);
        QCOMPARE(skin.title()->parentWidget(), w.widgets().topPanel);
        QCOMPARE(skin.icon()->pos(), QPoint(10, 11));
        QCOMPARE(skin.closeButton()->pos(), QPoint(670, 8));
        QCOMPARE(skin.minimizeButton()->pos(), QPoint(649, 8));
        QCOMPARE(w.widgets().centerPanel->geometry(), QRect(2, 36, 696, 483));
        QCOMPARE(w.mask(), QRegion(0, 0, 700, 525));

        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Screenshots for looking at the frame, when asked for.
        const QString shots = qEnvironmentVariable("ZENDREL_SCREENSHOTS");
        const QImage shot = w.grab().toImage();
        if (!shots.isEmpty())
            shot.save(QDir(shots).filePath(QStringLiteral("main-window.png")));
        // A dark bar above the light page bar.
        QVERIFY(qGray(shot.pixel(300, 20)) < 90);
        QVERIFY(qGray(shot.pixel(300, 40)) > 200);

        const QPoint close = skin.closeButton()->mapTo(&w, QPoint(10, 10));
        testenv::windowMouse(&w, true, Qt::LeftButton, close);
        if (!shots.isEmpty())
            w.grab().save(QDir(shots).filePath(QStringLiteral("main-window-close-pressed.png")));
        QVERIFY(w.isVisible());
        testenv::windowMouse(&w, false, Qt::LeftButton, close);
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
