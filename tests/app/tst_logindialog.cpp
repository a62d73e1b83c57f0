#include "app/LedgerLocation.h"
#include "app/LoginDialog.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "store/AutoBackup.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/Provision.h"
#include "store/Sqlite.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ErrorReport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

class TestLoginDialog : public QObject {
    Q_OBJECT
    ScriptedPrompts* m_prompts = nullptr;

    std::unique_ptr<LoginDialog> openDialog()
    {
        auto dialog = std::make_unique<LoginDialog>(*m_prompts, QStringList{});
        dialog->show();
        return dialog;
    }
    static QComboBox* nameBox(const LoginDialog& d) { return d.widgets().name; }
    static QLineEdit* passwordBox(const LoginDialog& d) { return d.widgets().password; }
    static QPushButton* submitButton(const LoginDialog& d) { return d.widgets().logIn; }
    static void type(LoginDialog& d, const QString& name, const QString& password)
    {
        nameBox(d)->setEditText(name);
        passwordBox(d)->setText(password);
    }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        QFile::remove(ledgerPath());
        delete m_prompts;
        m_prompts = new ScriptedPrompts;
        setErrorPrompts(m_prompts);
    }

    void chooseLedger_firstGivenWins_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("chosen"); // "!" when refused
        QTest::addColumn<QStringList>("left");
        const QString a = QStringLiteral("postgresql://anna@desk/home");
        const QString b = QStringLiteral("postgresql://bo@laptop/home");
        const QString c = QStringLiteral("postgres://nas/zendrel");
        const QString opt = QStringLiteral("--ledger");
        const QString backup = QStringLiteral("x.zendb");
        QTest::newRow("nothing: the local file")
            << QStringList() << QString() << QString() << QString() << QStringList();
        QTest::newRow("settings") << QStringList() << QString() << c << c << QStringList();
        QTest::newRow("environment over settings") << QStringList() << b << c << b << QStringList();
        QTest::newRow("command line over all")
            << QStringList{opt, a, backup} << b << c << a << QStringList{backup};
        QTest::newRow("option with =") << QStringList{backup, opt + QLatin1Char('=') + a} << QString()
                                       << QString() << a << QStringList{backup};
        QTest::newRow("option without value")
            << QStringList{opt} << QString() << QString() << QStringLiteral("!") << QStringList();
        QTest::newRow("option with a file")
            << QStringList{opt, backup} << QString() << QString() << QStringLiteral("!") << QStringList();
        QTest::newRow("environment not a URI") << QStringList() << QStringLiteral("/home/a/db.zendb")
                                               << QString() << QStringLiteral("!") << QStringList();
    }
    void chooseLedger_firstGivenWins()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, remembered);
        QFETCH(QString, chosen);
        QFETCH(QStringList, left);
        rememberLedger(remembered);
        qputenv("ZENDREL_LEDGER", environment.toUtf8());
        const auto restore = qScopeGuard([] {
            qunsetenv("ZENDREL_LEDGER");
            rememberLedger(QString());
        });
        if (chosen == QLatin1String("!")) {
            QVERIFY_THROWS_EXCEPTION(AppError, chooseLedger(&arguments));
            return;
        }
        QCOMPARE(chooseLedger(&arguments).uri, chosen);
        QCOMPARE(arguments, left);
    }

    void typedLocation_checkedAndPasswordTakenOut_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("accepted"); // "!" when refused
        QTest::addColumn<bool>("hadPassword");
        QTest::newRow("empty: local file") << QStringLiteral("  ") << QString() << false;
        QTest::newRow("uri") << QStringLiteral(" postgresql://anna@desk/home ")
                             << QStringLiteral("postgresql://anna@desk/home") << false;
        QTest::newRow("password in the uri") << QStringLiteral("postgresql://anna:geheim@desk/home")
                                             << QStringLiteral("postgresql://anna@desk/home") << true;
        QTest::newRow("password as parameter")
            << QStringLiteral("postgresql://anna@desk/home?password=x&sslmode=require")
            << QStringLiteral("postgresql://anna@desk/home?sslmode=require") << true;
        QTest::newRow("password holding a question mark")
            << QStringLiteral("postgresql://anna:ge?heim@desk/home")
            << QStringLiteral("postgresql://anna@desk/home") << true;
        QTest::newRow("password as a percent-encoded parameter")
            << QStringLiteral("postgresql://anna@desk/home?sslmode=require&pass%77ord=x")
            << QStringLiteral("postgresql://anna@desk/home?sslmode=require") << true;
        QTest::newRow("a file path") << QStringLiteral("/home/anna/db.zendb") << QStringLiteral("!") << false;
        QTest::newRow("another scheme")
            << QStringLiteral("mysql://anna@desk/home") << QStringLiteral("!") << false;
    }
    void typedLocation_checkedAndPasswordTakenOut()
    {
        QFETCH(QString, typed);
        QFETCH(QString, accepted);
        QFETCH(bool, hadPassword);
        if (accepted == QLatin1String("!")) {
            QVERIFY_THROWS_EXCEPTION(AppError, acceptedLedgerLocation(typed));
            return;
        }
        bool had = !hadPassword;
        QCOMPARE(acceptedLedgerLocation(typed, &had), accepted);
        QCOMPARE(had, hadPassword);
    }

    void findUserName_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        const QStringList names{QStringLiteral("anna"), QStringLiteral("Bob"), QStringLiteral("云舟")};
        QTest::newRow("same") << names << QStringLiteral("anna") << QStringLiteral("anna");
        QTest::newRow("capitals") << names << QStringLiteral("ANNA") << QStringLiteral("anna");
        QTest::newRow("stored capitals") << names << QStringLiteral("bob") << QStringLiteral("Bob");
        QTest::newRow("chinese exact") << names << QStringLiteral("云舟") << QStringLiteral("云舟");
        QTest::newRow("non-ascii not folded")
            << QStringList{QStringLiteral("ÄNNA")} << QStringLiteral("änna") << QString();
        QTest::newRow("none") << names << QStringLiteral("carl") << QString();
        QTest::newRow("empty list") << QStringList() << QStringLiteral("anna") << QString();
    }
    void findUserName()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, typed);
        QFETCH(QString, found);
        QCOMPARE(findStoredName(names, typed), found);
    }

    void submitButton_needsNameAndPasswordNotBlank()
    {
        auto d = openDialog();
        QVERIFY(!submitButton(*d)->isEnabled());
        type(*d, QStringLiteral("  "), QStringLiteral("pw"));
        QVERIFY(!submitButton(*d)->isEnabled());
        type(*d, QStringLiteral("a"), QStringLiteral(" \t"));
        QVERIFY(!submitButton(*d)->isEnabled());
        QTest::keyClick(passwordBox(*d), Qt::Key_Return);
        QVERIFY(m_prompts->calls.isEmpty());
        type(*d, QStringLiteral("a"), QStringLiteral("p"));
        QVERIFY(submitButton(*d)->isEnabled());
    }

    void newUser_yesCreatesTrimmedAccount()
    {
        auto d = openDialog();
        QCOMPARE(d->windowTitle(), QStringLiteral("Zendrel - 登陆"));
        QCOMPARE(nameBox(*d)->count(), 0);
        type(*d, QStringLiteral("  云舟 "), QStringLiteral(" 1234 "));
        m_prompts->questionAnswers << true;
        QTest::keyClick(passwordBox(*d), Qt::Key_Return);
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(d->userName(), QStringLiteral("云舟"));
        const auto q = m_prompts->callsOf(ScriptedPrompts::Kind::Question);
        QCOMPARE(q.size(), 1);
        QCOMPARE(q[0].caption, QStringLiteral("确认"));
        QCOMPARE(q[0].text, QStringLiteral("您想要创建一个新的用户名称和一个新的用户密码吗？\r\n\r\n- "
                                           "用户名称：云舟\r\n- 用户密码：1234"));
        QVERIFY(Ledger(ledgerPath()).checkPassword(QStringLiteral("云舟"), QStringLiteral("1234")));
    }

    void newUser_noStoresNothing()
    {
        auto d = openDialog();
        type(*d, QStringLiteral("anna"), QStringLiteral("pw"));
        m_prompts->questionAnswers << false;
        submitButton(*d)->click();
        QVERIFY(d->isVisible());
        QVERIFY(submitButton(*d)->isEnabled());
        QCOMPARE(Ledger(ledgerPath()).userNames(), QStringList());
    }

    void existingUser_capitalsGiveStoredSpellingAndMoveFirst()
    {
        const QString ledger = provisionLedger({});
        Ledger(ledger).addUser(QStringLiteral("anna"), QStringLiteral("Pw"));
        Ledger(ledger).addUser(QStringLiteral("bob"), QStringLiteral("x"));
        auto d = openDialog();
        QCOMPARE(nameBox(*d)->currentText(), QStringLiteral("bob"));
        type(*d, QStringLiteral(" ANNA "), QStringLiteral("Pw"));
        submitButton(*d)->click();
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(d->userName(), QStringLiteral("anna"));
        QCOMPARE(Ledger(ledger).userNames(), (QStringList{QStringLiteral("anna"), QStringLiteral("bob")}));
        QVERIFY(Ledger(ledger).checkPassword(QStringLiteral("anna"), QStringLiteral("Pw")));
    }

    void wrongPassword_errorAndOrderUnchanged()
    {
        const QString ledger = provisionLedger({});
        Ledger(ledger).addUser(QStringLiteral("anna"), QStringLiteral("Pw"));
        Ledger(ledger).addUser(QStringLiteral("bob"), QStringLiteral("x"));
        auto d = openDialog();
        type(*d, QStringLiteral("anna"), QStringLiteral("pw"));
        submitButton(*d)->click();
        QVERIFY(d->isVisible());
        const auto msgs = m_prompts->callsOf(ScriptedPrompts::Kind::Message);
        QCOMPARE(msgs.size(), 1);
        QCOMPARE(msgs[0].caption, QStringLiteral("错误"));
        QCOMPARE(msgs[0].text, QStringLiteral("错误：无效的密码。"));
        QCOMPARE(msgs[0].icon, Prompts::Icon::Error);
        QCOMPARE(passwordBox(*d)->text(), QStringLiteral("pw"));
        QCOMPARE(Ledger(ledger).userNames(), (QStringList{QStringLiteral("bob"), QStringLiteral("anna")}));
    }

    void enterInNameMovesToPassword_escapeCancels()
    {
        auto d = openDialog();
        QApplication::setActiveWindow(d.get());
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        nameBox(*d)->setFocus();
        type(*d, QStringLiteral("anna"), QString());
        QTest::keyClick(nameBox(*d)->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), passwordBox(*d));
        QTest::keyClick(passwordBox(*d), Qt::Key_Escape);
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QCOMPARE(d->userName(), QString());
    }

    // The login button reached by Tab is pressed by Enter, as by Space.
    void enterOnTheFocusedButton_logsIn()
    {
        const QString ledger = provisionLedger({});
        Ledger(ledger).addUser(QStringLiteral("anna"), QStringLiteral("pw"));
        auto d = std::make_unique<LoginDialog>(*m_prompts, QStringList{});
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        type(*d, QStringLiteral("anna"), QStringLiteral("pw"));
        passwordBox(*d)->setFocus();
        QTest::keyClick(passwordBox(*d), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(submitButton(*d)));
        QTest::keyClick(submitButton(*d), Qt::Key_Return);
        QTRY_COMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(d->userName(), QStringLiteral("anna"));
    }

    // A damaged ledger at start: a fresh one (or the newest good automatic backup) takes its place and
    // the damaged file is kept under a new name; or the program stops. Damage only a read of every
    // page finds (a cut file) is found while the name and password are typed, and offered at 登陆.
    void damagedLedger_offersAWayForward_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("outcome"); // "fresh", "backup" or "stopped"
        QTest::addColumn<bool>("atLogin");
        const QByteArray text = QByteArray("这不是账本。\n").repeated(40);
        QTest::newRow("foreign file, fresh ledger") << text << false << 0 << "fresh" << false;
        QTest::newRow("empty file, stop") << QByteArray() << false << 1 << "stopped" << false;
        QTest::newRow("box closed") << text << false << -1 << "stopped" << false;
        QTest::newRow("truncated, backup offered, fresh") << QByteArray("truncate") << true << 0 << "fresh" << false;
        QTest::newRow("a broken page, backup offered, fresh") << QByteArray("page") << true << 0 << "fresh" << true;
        QTest::newRow("a broken page, stop at login") << QByteArray("page") << false << 1 << "stopped" << true;
        QTest::newRow("backup offered and chosen") << text << true << 1 << "backup" << false;
    }
    void damagedLedger_offersAWayForward()
    {
        QFETCH(QByteArray, damage);
        QFETCH(bool, backup);
        QFETCH(int, choice);
        QFETCH(QString, outcome);
        QFETCH(bool, atLogin);
        const QString ledger = provisionLedger({});
        for (const QString& old : QDir(QFileInfo(ledger).path()).entryList({QStringLiteral("db-damaged-*")}))
            QFile::remove(QDir(QFileInfo(ledger).path()).filePath(old));
        Ledger(ledger).addUser(QStringLiteral("anna"), QStringLiteral("pw"));
        QDir(autoBackupFolder()).removeRecursively();
        if (backup) {
            // An older good backup, a newer broken one: the good one is offered.
            takeAutoBackup(ledger, QStringLiteral("daily"), QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
            fixtures::writeBytes(
                QDir(autoBackupFolder()).filePath(QStringLiteral("zendrel-2026-01-02-090000-daily.zendb")),
                "broken");
        }
        if (damage == "truncate") {
            const QByteArray whole = fixtures::bytesOf(ledger);
            fixtures::writeBytes(ledger, whole.left(whole.size() / 2));
        } else if (damage == "page") {
            // Enough records for pages of their own; the last page of the file made garbage, which
            // only a read of every page sees.
            {
                Ledger filled(ledger);
                QVector<Record> rows;
                for (int i = 0; i < 2000; ++i)
                    rows << Record{0, QDate(2024, 1, 1).addDays(i % 300), RecordType::Expense, QStringLiteral("饭"),
                                   Money::fromCents(100 + i), QStringLiteral("第%1笔").arg(i)};
                filled.insertRecords(QStringLiteral("anna"), rows);
            }
            QByteArray whole = fixtures::bytesOf(ledger);
            QVERIFY(whole.size() > 16 * 4096);
            whole.replace(whole.size() - 4096, 4096, QByteArray(4096, '\xff'));
            fixtures::writeBytes(ledger, whole);
        } else {
            fixtures::writeBytes(ledger, damage);
        }
        const QByteArray damaged = fixtures::bytesOf(ledger);
        m_prompts->choiceAnswers << choice;

        auto d = std::make_unique<LoginDialog>(*m_prompts, QStringList{});
        if (atLogin) {
            QVERIFY(m_prompts->callsOf(ScriptedPrompts::Kind::Choice).isEmpty());
            QVERIFY(!d->abandoned());
            type(*d, QStringLiteral("anna"), QStringLiteral("pw"));
            submitButton(*d)->click();
            QCOMPARE(d->result(), outcome == QLatin1String("stopped") ? int(QDialog::Rejected) : 0);
            QCOMPARE(d->userName(), QString());
        }

        const auto choices = m_prompts->callsOf(ScriptedPrompts::Kind::Choice);
        QCOMPARE(choices.size(), 1);
        QVERIFY2(choices[0].text.contains(QStringLiteral("已损坏")) && choices[0].text.contains(ledger),
                 qPrintable(choices[0].text));
        QCOMPARE(choices[0].options.size(), backup ? 3 : 2);
        QCOMPARE(choices[0].options.last(), QStringLiteral("退出"));
        QStringList kept = QDir(QFileInfo(ledger).path()).entryList({QStringLiteral("db-damaged-*.zendb")});
        if (outcome == QLatin1String("stopped")) {
            QVERIFY(d->abandoned());
            QCOMPARE(fixtures::bytesOf(ledger), damaged); // nothing touched
            QVERIFY(kept.isEmpty());
            return;
        }
        QVERIFY(!d->abandoned());
        QCOMPARE(kept.size(), 1);
        QCOMPARE(fixtures::bytesOf(QDir(QFileInfo(ledger).path()).filePath(kept[0])), damaged);
        QCOMPARE(m_prompts->messages().last().contains(kept[0]), true);
        const QStringList names =
            outcome == QLatin1String("backup") ? QStringList{QStringLiteral("anna")} : QStringList();
        QCOMPARE(Ledger(ledger).userNames(), names);
        QCOMPARE(nameBox(*d)->count(), int(names.size()));
    }

    // A ledger a newer version wrote is no damage: it is named, kept as it is, and the program stops.
    void newerFormatLedger_keptAndNotOfferedAFreshOne()
    {
        const QString ledger = provisionLedger({});
        Ledger(ledger).addUser(QStringLiteral("anna"), QStringLiteral("pw"));
        {
            SqlDb db(ledger, SqlDb::Mode::ReadWrite);
            db.exec("PRAGMA user_version = 99");
            db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        const QByteArray before = fixtures::bytesOf(ledger);
        const auto damagedKept = [&ledger] {
            return QDir(QFileInfo(ledger).path()).entryList({QStringLiteral("db-damaged-*")});
        };
        const QStringList keptBefore = damagedKept();

        auto d = std::make_unique<LoginDialog>(*m_prompts, QStringList{});

        QVERIFY(d->abandoned());
        QVERIFY(m_prompts->callsOf(ScriptedPrompts::Kind::Choice).isEmpty());
        QVERIFY2(m_prompts->messages().last().contains(QStringLiteral("更新版本")),
                 qPrintable(m_prompts->messages().last()));
        QCOMPARE(fixtures::bytesOf(ledger), before);
        QCOMPARE(damagedKept(), keptBefore);
        SqlDb(ledger, SqlDb::Mode::ReadWrite).exec("PRAGMA user_version = 3");
    }

    void loginUser_throughPrompts()
    {
        m_prompts->dialogHandlers << [](QDialog* dialog) {
            widgetsOf<LoginDialog>(dialog).cancel->click();
            return dialog->result();
        };
        const LoginResult cancelled = runLogin(*m_prompts);
        QCOMPARE(cancelled.userName, QString());
        QCOMPARE(cancelled.ledger, QString());
    }
};

QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
