// The program on a server ledger: the login dialog finds, creates or refuses it; the menu's backup
// and restore work on it; --copy-ledger moves a ledger between a file and the server. Runs against
// the throw-away cluster of with-postgres.sh.
#include "app/LedgerLocation.h"
#include "app/LedgerLocationDialog.h"
#include "app/LoginDialog.h"
#include "app/ServerPassword.h"
#include "core/Money.h"
#include "store/AutoBackup.h"
#include "store/Ledger.h"
#include "store/PgLedger.h"
#include "store/Postgres.h"
#include "store/Provision.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ErrorReport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

// Builds an expense under 饭 from an ISO date and an amount string. The parse result is
// dereferenced, so the amount must be one that parses.
Record expense(const char* date, const char* amount)
{
    Record r;
    r.date = QDate::fromString(QLatin1String(date), Qt::ISODate);
    r.type = RecordType::Expense;
    r.category = QStringLiteral("饭");
    r.amount = *Money::parse(QLatin1String(amount));
    return r;
}

// Lists each of the user's records as "date amount", for example "2024-05-01 1.25", in findRecords
// order. This lets two ledgers be compared without looking at record ids.
QStringList amountsOf(Ledger& ledger, const QString& user)
{
    QStringList out;
    for (const Record& r : ledger.findRecords(user, RecordFilter()))
        out << r.date.toString(Qt::ISODate) + QLatin1Char(' ') + r.amount.toString();
    return out;
}

// Result of one run of the program. exitCode stays -1 when the run times out, and out and err then
// stay empty.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built program with the given arguments and waits up to two minutes for it.
Run program(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(ZENDREL_PROGRAM), arguments);
    Run run;
    if (!p.waitForFinished(120000))
        return run;
    // A crash is reported as -2, so it is never mistaken for a real exit code.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

} // namespace

// Login, location, backup, restore and copy tests against server ledgers. Each test gets fresh
// prompts, no remembered ledger and no local ledger or automatic backups, all set up by init.
class TestServerWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Prompts shared by the current test. init replaces them before every test and registers them
    // for error reports, and cleanupTestCase deletes the last ones.
    ScriptedPrompts* m_prompts = nullptr;

    static QPushButton* submitButton(const LoginDialog& d) { return d.widgets().logIn; }
    // Reads the tooltip, because the label's own text may be elided while the tooltip holds the
    // whole location.
    static QString ledgerLabel(const LoginDialog& d) { return d.widgets().ledger->toolTip(); }
    static void type(LoginDialog& d, const QString& name, const QString& password)
    {
        d.widgets().name->setEditText(name);
        d.widgets().password->setText(password);
    }

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        QVERIFY(m_dir.isValid());
        // No password of the person running the tests is read or written.
        qputenv("PGPASSFILE", m_dir.filePath(QStringLiteral("pgpass")).toLocal8Bit());
        qputenv("ZENDREL_KEYRING", "off");
    }
    void init()
    {
        // Removes anything a previous test left behind, so that each check on the local file, the
        // backups or the remembered ledger starts from none.
        QFile::remove(ledgerPath());
        QDir(autoBackupFolder()).removeRecursively();
        rememberLedger(QString());
        // The old prompts are deleted before new ones are created, so each test starts with empty
        // queues and an empty call list.
        delete m_prompts;
        m_prompts = new ScriptedPrompts;
        setErrorPrompts(m_prompts);
    }
    void cleanupTestCase() { delete m_prompts; }

    void emptyDatabase_becomesALedgerOnlyWhenAgreed_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("agreed") << true;
        QTest::newRow("declined") << false;
    }
    // Opening an empty server database asks one question. Only a yes turns the database into a
    // ledger and lets the user log in.
    void emptyDatabase_becomesALedgerOnlyWhenAgreed()
    {
        QFETCH(bool, agree);
        const QString uri = storetest::serverDatabase(QStringLiteral("family"));
        // This answer is used by the question the dialog's constructor asks.
        m_prompts->questionAnswers << agree;
        LoginDialog dialog(*m_prompts, {QStringLiteral("--ledger"), uri});
        QCOMPARE(m_prompts->callsOf(ScriptedPrompts::Kind::Question).size(), 1);
        // The first recorded call is that question, and it names the database.
        QVERIFY(m_prompts->calls.first().text.contains(QStringLiteral("数据库 family")));
        QCOMPARE(dialog.ledgerLocation(), uri);
        QVERIFY2(dialog.widgets().ledger->text().contains(QStringLiteral("family")),
                 qPrintable(dialog.widgets().ledger->text()));
        // Never the local file instead.
        QVERIFY(!QFileInfo::exists(ledgerPath()));
        type(dialog, QStringLiteral("anna"), QStringLiteral("pw"));
        // With the answer no, the login button stays disabled even after a name and password are
        // typed.
        QCOMPARE(submitButton(dialog)->isEnabled(), agree);
        if (!agree) {
            // Declining leaves the database untouched and still empty.
            QCOMPARE(inspectServerLedger(uri), ServerLedgerState::Empty);
            return;
        }
        // The second queued answer is used by the question submit asks about creating anna's
        // account.
        m_prompts->questionAnswers << true; // the new account
        dialog.submit();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.userName(), QStringLiteral("anna"));
        Ledger server(uri);
        QVERIFY(server.userExists(QStringLiteral("anna")));
        QVERIFY(m_prompts->unexpected.isEmpty());
    }

    void unreachableServer_saysWhichAndOffersNoLogin()
    {
        // The host is a socket folder inside the temporary directory that does not exist, so no
        // server can be reached.
        const QString uri =
            QStringLiteral("postgresql://zendrel@/haushalt?host=%1/no-server-here").arg(m_dir.path());
        LoginDialog dialog(*m_prompts, {QStringLiteral("--ledger"), uri});
        const QStringList shown = m_prompts->messages();
        QCOMPARE(shown.size(), 1);
        // The one message names both the database and the host, so the user sees which server
        // failed.
        QVERIFY2(shown.first().contains(QStringLiteral("haushalt")) &&
                     shown.first().contains(QStringLiteral("no-server-here")),
                 qPrintable(shown.first()));
        type(dialog, QStringLiteral("anna"), QStringLiteral("pw"));
        // Without a usable ledger there is no login, and no local file is created as a fallback.
        QVERIFY(!submitButton(dialog)->isEnabled());
        QVERIFY(!QFileInfo::exists(ledgerPath()));
        QVERIFY(dialog.widgets().ledger->text().contains(QStringLiteral("无法使用")));
    }

    void locationChosenInTheDialog_isRememberedWithoutPassword()
    {
        const QString uri = storetest::serverDatabase(QStringLiteral("chosen"));
        // The chosen ledger already holds the user bo, so choosing it fills the name box with bo.
        createServerLedger(uri);
        Ledger(uri).addUser(QStringLiteral("bo"), QStringLiteral("pw"));
        LoginDialog dialog(*m_prompts, {});
        // Before anything is chosen, the dialog points at this computer's ledger file.
        QVERIFY(ledgerLabel(dialog).contains(QDir::toNativeSeparators(ledgerPath())));
        // Chosen by its parts, with a password typed but not to be remembered: used now, never
        // written down.
        const ServerAddress address = serverAddress(uri);
        // The port is left at the dialog's default and remember-password is never ticked. The
        // typed password therefore must not reach the password file.
        m_prompts->dialogHandlers << [&address](QDialog* d) {
            widgetsOf<LedgerLocationDialog>(d).server->click();
            widgetsOf<LedgerLocationDialog>(d).host->setText(address.host);
            widgetsOf<LedgerLocationDialog>(d).database->setText(address.database);
            widgetsOf<LedgerLocationDialog>(d).user->setText(address.user);
            widgetsOf<LedgerLocationDialog>(d).password->setText(QStringLiteral("secret"));
            d->accept();
            return d->result();
        };
        dialog.widgets().chooseLedger->click();
        // Expected location: the address without the password.
        const QString chosen = serverUri(address);
        QCOMPARE(rememberedLedger(), chosen);
        QCOMPARE(dialog.widgets().name->currentText(), QStringLiteral("bo"));
        QCOMPARE(ledgerLabel(dialog), chosen);
        QVERIFY(!QFileInfo::exists(passwordFilePath()));
        // The next start finds it in the settings.
        QStringList none;
        // With no command-line arguments, the next start finds the remembered location.
        QCOMPARE(chooseLedger(&none).uri, chosen);
        // This computer's file again.
        m_prompts->dialogHandlers << [](QDialog* d) {
            // Choosing the local file again clears the remembered location.
            widgetsOf<LedgerLocationDialog>(d).localFile->click();
            d->accept();
            return d->result();
        };
        dialog.widgets().chooseLedger->click();
        QCOMPARE(rememberedLedger(), QString());
        QCOMPARE(dialog.ledgerLocation(), ledgerPath());
        QVERIFY(m_prompts->unexpected.isEmpty());
    }

    void backupAndRestore_onTheServerLedger()
    {
        const QString uri = storetest::freshLedger(m_dir.path(), QStringLiteral("menu.zendb"));
        auto m = fixtures::openMain(uri, QStringLiteral("anna"));
        // A second connection writes a record the window has not seen, so the backup must read the
        // ledger itself.
        Ledger other(uri);
        other.insertRecords(QStringLiteral("anna"), {expense("2024-05-01", "1.25")});

        const QString backup = m_dir.filePath(QStringLiteral("family.zendb"));
        // Queued answer for the file dialog that asks where to write the backup.
        m->prompts.fileAnswers << backup;
        m->window->menuActions().backup->trigger();
        QCOMPARE(m->prompts.messages().last(), QStringLiteral("成功！"));
        Ledger file(backup);
        QCOMPARE(amountsOf(file, QStringLiteral("anna")), QStringList{QStringLiteral("2024-05-01 1.25")});

        // After the backup the ledger holds two records and the backup one, so the restore has
        // something to replace.
        other.insertRecords(QStringLiteral("anna"), {expense("2024-05-02", "2.00")});
        m->prompts.fileAnswers << backup;
        // Confirms the restore question.
        m->prompts.questionAnswers << true;
        m->window->menuActions().restore->trigger();
        QVERIFY2(m->prompts.messages().last().startsWith(QStringLiteral("恢复成功。")),
                 qPrintable(m->prompts.messages().join(QLatin1Char('|'))));
        // After the restore, only the backup's record remains.
        QCOMPARE(amountsOf(other, QStringLiteral("anna")), QStringList{QStringLiteral("2024-05-01 1.25")});
        // The question named what goes and what comes.
        const auto asked = m->prompts.callsOf(ScriptedPrompts::Kind::Question);
        QCOMPARE(asked.size(), 1);
        // The question counts both sides: anna's two current records and the backup's one.
        QVERIFY2(asked[0].text.contains(QStringLiteral("anna：2 条记录")), qPrintable(asked[0].text));
        QVERIFY2(asked[0].text.contains(QStringLiteral("anna：1 条记录")), qPrintable(asked[0].text));
        // What the server held is kept among the automatic backups, and the program says where.
        QVector<AutoBackup> kept = autoBackups();
        // Keeps only the automatic backups of the restore kind. Exactly one must exist, and it
        // holds the two records that were replaced.
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [](const AutoBackup& b) { return b.kind != QLatin1String("restore"); }),
                   kept.end());
        QCOMPARE(kept.size(), 1);
        Ledger keptLedger(kept[0].path);
        QCOMPARE(amountsOf(keptLedger, QStringLiteral("anna")).size(), 2);
        QVERIFY(m->prompts.messages().last().contains(QDir::toNativeSeparators(kept[0].path)));
        QVERIFY(m->prompts.messages().last().contains(QStringLiteral("从自动备份恢复…")));
        // The new window comes back to the same server ledger.
        QCOMPARE(m->restarts.size(), 1);
        // The restart reopens the same ledger by passing it as the first argument.
        QVERIFY2(m->restarts.first().startsWith(QStringLiteral("--ledger \"") + uri),
                 qPrintable(m->restarts.first()));
        QVERIFY(m->prompts.unexpected.isEmpty());
    }

    // A password written into the address: the next window gets it by the environment, which only
    // this user reads, never on its command line, which every user of the computer can read.
    void switchUser_passwordNeverOnTheCommandLine()
    {
        // The password is put into the address's user part. The check that follows proves the
        // address really had that form.
        const QString uri = storetest::freshLedger(m_dir.path(), QStringLiteral("switch.zendb"));
        QString typed = uri;
        typed.replace(QStringLiteral("postgresql://zendrel@"), QStringLiteral("postgresql://zendrel:secret@"));
        QVERIFY(typed != uri);
        // Cleared first, so that the check below sees only what switching users set.
        qunsetenv("ZENDREL_LEDGER");
        auto m = fixtures::openMain(typed, QStringLiteral("anna"));
        m->window->show();
        // Confirms the switch-user question.
        m->prompts.questionAnswers << true;
        m->window->menuActions().switchUser->trigger();
        QCOMPARE(m->restarts.size(), 1);
        // The restart arguments must not carry the password.
        QVERIFY2(!m->restarts.first().contains(QStringLiteral("secret")), qPrintable(m->restarts.first()));
        QCOMPARE(qEnvironmentVariable("ZENDREL_LEDGER"), typed);
        QStringList none;
        // The next start reads the full address, password included, from the environment.
        QCOMPARE(chooseLedger(&none).uri, typed);
        // Cleared again so that it does not leak into later tests.
        qunsetenv("ZENDREL_LEDGER");
    }

    // --copy-ledger names both ledgers in its answer, never with a password.
    void copyLedger_printsNoPassword_data()
    {
        QTest::addColumn<QString>("from");
        // Rows that start with '?' are spliced in at each '?' of the address, for example "?a=b"
        // becomes "?password=secret&a=b". Other rows replace the address's user part.
        QTest::newRow("in the authority, with a question mark") << QStringLiteral("postgresql://zendrel:secret?x@");
        QTest::newRow("as a parameter") << QStringLiteral("?password=secret&");
        // %77 decodes to 'w', so the parameter is still password once decoded.
        QTest::newRow("as a percent-encoded parameter") << QStringLiteral("?pass%77ord=secret&");
    }
    void copyLedger_printsNoPassword()
    {
        QFETCH(QString, from);
        const QString uri = storetest::freshLedger(m_dir.path(), QStringLiteral("masked.zendb"));
        QString typed = uri;
        if (from.startsWith(QLatin1Char('?')))
            typed.replace(QStringLiteral("?"), from);
        else
            typed.replace(QStringLiteral("postgresql://zendrel@"), from);
        QVERIFY(typed.contains(QStringLiteral("secret")));
        // withoutPassword must remove the password in each form before the program is even run.
        QVERIFY2(!withoutPassword(typed).contains(QStringLiteral("secret")), qPrintable(withoutPassword(typed)));
        const QString file = fixtures::freshLedger(m_dir.path(), QStringLiteral("masked-copy.zendb"));
        // Only the path is kept, so the copy creates the target file itself.
        QFile::remove(file);
        const Run run = program({QStringLiteral("--copy-ledger"), typed, file});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!(run.out + run.err).contains(QStringLiteral("secret")), qPrintable(run.out + run.err));
        // The output names the source in its masked form.
        QVERIFY2(run.out.contains(withoutPassword(typed)), qPrintable(run.out));
    }

    void copyLedger_bothWays_sameContent()
    {
        // The scope closes the file ledger before the program copies it. It holds one user, two
        // records and one category list.
        const QString file = fixtures::freshLedger(m_dir.path(), QStringLiteral("home.zendb"));
        {
            Ledger home(file);
            home.addUser(QStringLiteral("anna"), QStringLiteral("pw"));
            home.insertRecords(QStringLiteral("anna"),
                               {expense("2024-05-01", "1.25"), expense("2024-06-01", "3.50")});
            // The line break inside the list is checked after the round trip.
            home.saveCategories(QStringLiteral("anna"), RecordType::Expense, QStringLiteral("饭\r\n车"));
        }
        const QString uri = storetest::serverDatabase(QStringLiteral("moved"));
        Run run = program({QStringLiteral("--copy-ledger"), file, uri});
        QCOMPARE(run.exitCode, 0);
        // The summary counts one user, two records and one list.
        QVERIFY2(run.out.contains(QStringLiteral("已复制 1 个用户、2 条记录、1 份项目列表")),
                 qPrintable(run.out));

        // A target with records is not overwritten unasked.
        run = program({QStringLiteral("--copy-ledger"), file, uri});
        // A second copy onto the now-filled server refuses with exit code 1 and points to
        // --replace, which then succeeds.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("--replace")), qPrintable(run.err));
        QCOMPARE(program({QStringLiteral("--copy-ledger"), file, uri, QStringLiteral("--replace")}).exitCode,
                 0);

        const QString back = m_dir.filePath(QStringLiteral("back.zendb"));
        // Copied back to a new file. Records, categories and password are compared against the
        // original.
        run = program({QStringLiteral("--copy-ledger"), uri, back});
        QCOMPARE(run.exitCode, 0);
        Ledger before(file);
        Ledger after(back);
        QCOMPARE(amountsOf(after, QStringLiteral("anna")), amountsOf(before, QStringLiteral("anna")));
        QCOMPARE(after.categories(QStringLiteral("anna"), RecordType::Expense), QStringLiteral("饭\r\n车"));
        // The account's password survives both copies.
        QVERIFY(after.checkPassword(QStringLiteral("anna"), QStringLiteral("pw")));

        // Exit code 2 and the usage text when the target is missing.
        run = program({QStringLiteral("--copy-ledger"), file});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains(QStringLiteral("用法")));
    }
};

QTEST_MAIN(TestServerWindow)
#include "tst_serverwindow.moc"
