// What the program says of itself: --help and --version print and end without a display or a
// ledger; the About box names the version, the licence and the ledger in use, and closes with the
// keyboard.
#include "app/AboutDialog.h"
#include "app/RestoreQuestion.h"
#include "app/Startup.h"
#include "core/Version.h"
#include "store/Ledger.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs the private slots in the order declared. m_dir is one temporary folder kept for the
// whole run, where the About-box tests create their ledgers.
class TestAbout : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Runs once before the first test, so every test below works in the environment testenv::init
    // sets up.
    void initTestCase() { testenv::init(); }

    // Rows pair the arguments, given without the program name, with the start the answer must
    // have. --help is answered even after --ledger and its value.
    void commandLine_answersHelpAndVersionOnly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("startsWith"); // empty: not answered, the program starts as always
        QTest::newRow("help") << QStringList{"--help"} << "用法：zendrel ";
        QTest::newRow("short help") << QStringList{"-h"} << "用法：zendrel ";
        QTest::newRow("help after a ledger")
            << QStringList{"--ledger", "postgresql://x/y", "--help"} << "用法：zendrel ";
        // The version answer starts with the program name, programVersion() and a newline, so the
        // version stands alone on the first line.
        QTest::newRow("version") << QStringList{"--version"} << "zendrel " + programVersion() + "\n";
        QTest::newRow("nothing") << QStringList{} << "";
        // A file to restore and the start report are left to the normal start, just as with no
        // arguments at all.
        QTest::newRow("a backup to restore") << QStringList{"/tmp/x.zendb"} << "";
        QTest::newRow("a look at the start") << QStringList{"--report-start"} << "";
    }
    void commandLine_answersHelpAndVersionOnly()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, startsWith);
        const QString answer = commandLineAnswer(arguments);
        // An empty expected start needs its own check: startsWith of an empty string is true for
        // any answer, so without this branch the unanswered rows could never fail.
        if (startsWith.isEmpty())
            QVERIFY2(answer.isEmpty(), qPrintable(answer));
        else
            QVERIFY2(answer.startsWith(startsWith), qPrintable(answer));
    }

    // Each option is paired with text its output must hold: the help lists the --copy-ledger
    // option, and the version names the licence identifier.
    void program_printsAndEndsWithoutADisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("holds");
        QTest::newRow("help") << "--help"
                              << "--copy-ledger";
        QTest::newRow("version") << "--version" << licenceId();
    }
    void program_printsAndEndsWithoutADisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, holds);
        // No display at all, and a data location that must stay untouched: no window, no ledger.
        QTemporaryDir home;
        // The child gets the system environment minus every display setting, so an attempt to open
        // a window has no platform to show it on. XDG_DATA_HOME points at the empty folder checked
        // at the end.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel"), {option});
        // Waits at most 30 s; waitForFinished returns false on a timeout, so a hung program fails
        // the test instead of blocking it.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(p.exitCode() == 0, qPrintable(out + QString::fromUtf8(p.readAllStandardError())));
        QVERIFY2(out.contains(holds), qPrintable(out));
        // An empty listing shows the program created no ledger or folder under its data location.
        QCOMPARE(fixtures::listing(home.path()), QStringList());
    }

    // "zendrel mine.zendb" started in the folder of mine.zendb restores from that file, although the
    // program moves to its own folder before the login reads its arguments.
    void relativeBackupArgument_isTheFileWhereTheProgramStarted()
    {
        QTemporaryDir home;
        QTemporaryDir started;
        // The backup gets a user of its own, so the restored ledger can be told apart from a new
        // empty one.
        const QString backup = fixtures::freshLedger(started.path(), QStringLiteral("mine.zendb"));
        Ledger(backup).addUser(QStringLiteral("from-the-backup"), QStringLiteral("pw"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(env);
        // The program is started in the backup's folder with a bare file name, so the name only
        // resolves against this working directory.
        p.setWorkingDirectory(started.path());
        // Asked already, as after the menu's restore: the file named is what is restored.
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel"),
                {QStringLiteral("mine.zendb"), QLatin1String(kRestoreAskedOption),
                 QLatin1String(StartupReport::kOption)});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        // Both streams are searched, so the check holds whichever one the restore report is
        // printed on.
        QVERIFY2(out.contains(QStringLiteral("已从")), qPrintable(out));
        // After the restore, the data-location ledger under Zendrel/db.zendb holds only the
        // backup's user.
        const QString ledger = home.path() + QStringLiteral("/Zendrel/db.zendb");
        QCOMPARE(Ledger(ledger).userNames(), QStringList{QStringLiteral("from-the-backup")});
        // withAbsoluteFiles is checked directly: a.zendb becomes /start/a.zendb, while the value
        // after --ledger and an already absolute path pass through unchanged.
        QCOMPARE(withAbsoluteFiles({QStringLiteral("a.zendb"), QStringLiteral("--ledger"),
                                    QStringLiteral("postgresql://x@y/z"), QStringLiteral("/abs/b.zendb")},
                                   QStringLiteral("/start")),
                 (QStringList{QStringLiteral("/start/a.zendb"), QStringLiteral("--ledger"),
                              QStringLiteral("postgresql://x@y/z"), QStringLiteral("/abs/b.zendb")}));
    }

    void aboutBox_namesVersionLicenceAndTheLedgerFile()
    {
        const QString file = fixtures::freshLedger(m_dir.path(), QStringLiteral("家庭 账本.zendb"));
        const Ledger ledger(file);
        AboutDialog about(ledger);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(about.widgets().version->text().contains(programVersion()));
        QVERIFY(about.widgets().licence->text().contains(licenceId()));
        QVERIFY(about.widgets().ledgerKind->text().contains(QStringLiteral("本机文件")));
        auto* where = about.widgets().ledger;
        QCOMPARE(where->text(), file); // all of it, however long
        QVERIFY(where->isReadOnly());
        // The whole box is on the screen it was opened on, not wider than a small one.
        QVERIFY2(about.width() <= 640, qPrintable(QString::number(about.width())));
        // A screenshot is saved only when ZENDREL_SCREENSHOTS names a folder; otherwise the test
        // writes nothing.
        if (qEnvironmentVariableIsSet("ZENDREL_SCREENSHOTS"))
            about.grab().save(
                QDir(qEnvironmentVariable("ZENDREL_SCREENSHOTS")).filePath(QStringLiteral("about.png")));
    }

    void aboutBox_namesTheServerWithoutItsPassword()
    {
        // Made without connecting: the box shows where, it does not ask the server anything.
        const Ledger ledger(QStringLiteral("postgresql://family@server-name:5433/zendrel"));
        AboutDialog about(ledger);
        QVERIFY(about.widgets().ledgerKind->text().contains(QStringLiteral("家庭服务器")));
        auto* where = about.widgets().ledger;
        // The field shows describe(), which must still name the host, while the tooltip keeps the
        // address exactly as given.
        QCOMPARE(where->text(), ledger.describe());
        QVERIFY2(where->text().contains(QStringLiteral("server-name")), qPrintable(where->text()));
        QCOMPARE(where->toolTip(), QStringLiteral("postgresql://family@server-name:5433/zendrel"));
    }

    void aboutBox_closesWithEscapeAndWithItsButton_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Enter on 关闭") << false;
    }
    void aboutBox_closesWithEscapeAndWithItsButton()
    {
        QFETCH(bool, escape);
        const Ledger ledger(fixtures::freshLedger(m_dir.path(), QStringLiteral("keys.zendb")));
        AboutDialog about(ledger);
        about.show();
        // Waits for the box to be active, since key clicks go to the focused widget.
        QVERIFY(QTest::qWaitForWindowActive(&about));
        // Focus must start on the close button, which is what Return then presses.
        QCOMPARE(QApplication::focusWidget(), about.widgets().close);
        QTest::keyClick(QApplication::focusWidget(), escape ? Qt::Key_Escape : Qt::Key_Return);
        QVERIFY(!about.isVisible());
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
