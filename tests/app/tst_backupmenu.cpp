/*
 * Drives the main window's backup and restore menu actions, and a login started with a backup file
 * as argument, through ScriptedPrompts that answer file and question prompts from queues and
 * record every call. init empties the data-location ledger folder and the automatic backups and
 * gives each test a new temporary folder. Most tests then open anna's window on a ledger that also
 * holds bob's books, trigger an action, and check the recorded prompts, the restart requests and
 * the files on disk. A restore from the menu leaves the ledger untouched and asks for a restart,
 * whose command line a new LoginDialog then acts on.
 */
#include "app/LoginDialog.h"
#include "app/MainWindow.h"
#include "store/AutoBackup.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/Provision.h"
#include "store/Sqlite.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ErrorReport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using fixtures::bytesOf;
using fixtures::listing;
using fixtures::writeBytes;

using Kind = ScriptedPrompts::Kind;
// The file dialog filter that both the backup prompt and the restore prompt must be given.
const QString kFilter = QStringLiteral("*.zendb (*.zendb)");

// Records of `user` over all dates.
int recordCount(const QString& ledger, const QString& user)
{
    // Reads the file with SQL rather than through Ledger, counting the user's records by joining
    // them to people on the person id. A user with no records, or no such user, gives 0.
    SqlDb db(ledger);
    SqlStmt count =
        db.prepare("SELECT count(*) FROM records r JOIN people p ON p.id = r.person WHERE p.name = ?1");
    count.bind(1, user);
    return count.step() ? int(count.integer(0)) : -1;
}

// Adds the user with password pw only if absent, so a user can be filled twice. It then inserts
// income records of 10000 cents each, dated days 1 to 9 of one month in turn; three records get
// days 1, 2 and 3.
void addBooks(const QString& ledger, const QString& user, int records)
{
    Ledger db(ledger);
    if (!db.userExists(user))
        db.addUser(user, QStringLiteral("pw"));
    QVector<Record> rows;
    for (int i = 0; i < records; ++i)
        rows << Record{0,
                       QDate(2021, 5, i % 9 + 1),
                       RecordType::Income,
                       QStringLiteral("工资"),
                       Money::fromCents(10000),
                       QString()};
    db.insertRecords(user, rows);
}

// The login's name list in its shown order, so the comparisons below also check the order.
QStringList namesListed(const LoginDialog& login)
{
    auto* box = login.widgets().name;
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
        names << box->itemText(i);
    return names;
}

} // namespace

// A folder's files without the WAL and index files of a connection still open on its ledger.
static QStringList atRest(QStringList files)
{
    files.removeAll(QStringLiteral("db.zendb-wal"));
    files.removeAll(QStringLiteral("db.zendb-shm"));
    return files;
}

// m_dir is replaced in init, so the files a test chooses land in a folder of its own.
class TestBackupMenu : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    // The ledger in the data location with bob's and anna's books; the window is anna's.
    std::unique_ptr<fixtures::OpenWindow> openAnna()
    {
        // provisionLedger gives the data-location ledger, which starts fresh because init emptied
        // its folder.
        const QString ledger = provisionLedger({});
        addBooks(ledger, QStringLiteral("bob"), 2);
        addBooks(ledger, QStringLiteral("anna"), 3);
        auto m = fixtures::openMain(ledger, QStringLiteral("anna"));
        m->window->show();
        return m;
    }
    QString path(const QString& name) const { return m_dir->filePath(name); }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        // Every file beside the ledger is removed, including leftovers of an earlier test, and so
        // are the automatic backups. Counts such as autoBackups().size() == 1 therefore cover only
        // the current test.
        const QString folder = QFileInfo(ledgerPath()).path();
        for (const QString& name : listing(folder))
            QFile::remove(QDir(folder).filePath(name));
        QDir(autoBackupFolder()).removeRecursively();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    // Login tests point the error prompts at a ScriptedPrompts on their stack. Clearing it after
    // each test keeps later errors from reaching a destroyed object.
    void cleanup() { setErrorPrompts(nullptr); }

    void cancel_doesNothing_data()
    {
        QTest::addColumn<bool>("backup");
        QTest::newRow("backup") << true;
        QTest::newRow("restore") << false;
    }
    void cancel_doesNothing()
    {
        QFETCH(bool, backup);
        auto m = openAnna();
        // An empty file answer acts as the user cancelling the file dialog.
        m->prompts.fileAnswers << QString();
        (backup ? m->window->menuActions().backup : m->window->menuActions().restore)->trigger();
        QCOMPARE(m->prompts.calls.size(), 1);
        // Backup asks for a file to save and restore for one to open, both with kFilter.
        // Afterwards there is no restart, the window is still shown and nothing is written.
        QCOMPARE(m->prompts.calls[0].kind, backup ? Kind::SaveFile : Kind::OpenFile);
        QCOMPARE(m->prompts.calls[0].value, kFilter);
        QVERIFY(m->restarts.isEmpty());
        QVERIFY(m->window->isVisible());
        QCOMPARE(listing(m_dir->path()), QStringList());
    }

    // Names not ending in .zendb, compared without regard to case, get it added: B.ZENDB stays as
    // it is, and b.bak becomes b.bak.zendb.
    void backup_holdsEveryUsersBooks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("no extension") << QStringLiteral("家庭账本") << QStringLiteral("家庭账本.zendb");
        QTest::newRow("capitals") << QStringLiteral("B.ZENDB") << QStringLiteral("B.ZENDB");
        QTest::newRow("other extension") << QStringLiteral("b.bak") << QStringLiteral("b.bak.zendb");
    }
    void backup_holdsEveryUsersBooks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        auto m = openAnna();
        m->prompts.fileAnswers << path(typed);
        m->window->menuActions().backup->trigger();

        QCOMPARE(listing(m_dir->path()), QStringList{stored});
        const QString file = path(stored);
        // An empty ledgerProblem means the file opens as a ledger. It holds every user's books,
        // not only those of anna, whose window made it.
        QCOMPARE(ledgerProblem(file), QString());
        QCOMPARE(Ledger(file).userNames(), (QStringList{QStringLiteral("anna"), QStringLiteral("bob")}));
        QCOMPARE(recordCount(file, QStringLiteral("anna")), 3);
        QCOMPARE(recordCount(file, QStringLiteral("bob")), 2);
        const auto messages = m->prompts.callsOf(Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QStringLiteral("成功！"));
        QCOMPARE(messages[0].caption, QStringLiteral("备份"));
        QCOMPARE(messages[0].icon, Prompts::Icon::Information);
        // No override cursor may be left once the backup is done.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(m->prompts.unexpected.isEmpty());
    }

    void backup_extendedNameTaken_asksFirst_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("yes replaces") << true;
        QTest::newRow("no keeps") << false;
    }
    void backup_extendedNameTaken_asksFirst()
    {
        QFETCH(bool, replace);
        auto m = openAnna();
        // The typed name b is extended to b.zendb, which already exists, so the question must come
        // and must name that extended path.
        writeBytes(path(QStringLiteral("b.zendb")), "an older backup");
        m->prompts.fileAnswers << path(QStringLiteral("b"));
        m->prompts.questionAnswers << replace;
        m->window->menuActions().backup->trigger();

        const auto questions = m->prompts.callsOf(Kind::Question);
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].caption, QStringLiteral("确认"));
        QVERIFY(questions[0].text.contains(QDir::toNativeSeparators(path(QStringLiteral("b.zendb")))));
        // Yes replaces the old text with a valid ledger; no leaves the text, which is no ledger.
        // Either way only that one file is there.
        QCOMPARE(ledgerProblem(path(QStringLiteral("b.zendb"))).isEmpty(), replace);
        QCOMPARE(m->prompts.messages(), replace ? QStringList{QStringLiteral("成功！")} : QStringList());
        QCOMPARE(listing(m_dir->path()), QStringList{QStringLiteral("b.zendb")});
    }

    void backup_failure_saysWhy()
    {
        auto m = openAnna();
        // A plain file called folder makes folder/b.zendb impossible to create; the message must
        // give both the path and the system's reason.
        writeBytes(path(QStringLiteral("folder")), "a file, not a folder");
        const QString target = path(QStringLiteral("folder/b.zendb"));
        m->prompts.fileAnswers << target;
        m->window->menuActions().backup->trigger();

        const auto messages = m->prompts.callsOf(Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, Prompts::Icon::Error);
        QVERIFY2(
            messages[0].text.contains(QStringLiteral("备份到 %1 失败").arg(QDir::toNativeSeparators(target))),
            qPrintable(messages[0].text));
        QVERIFY2(messages[0].text.contains(QStringLiteral("Not a directory")), qPrintable(messages[0].text));
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(listing(m_dir->path()), QStringList{QStringLiteral("folder")});
        QVERIFY(m->window->isVisible());
    }

    // kind says what is put at the file: missing makes nothing, ledger a real ledger with carl,
    // text plain lines, other a SQLite database of another shape. name decides the extension.
    void restore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // part of the message; empty: none
        QTest::addColumn<bool>("restarts");
        QTest::addColumn<bool>("agrees"); // the answer to the restore question, when it comes
        QTest::newRow("missing file")
            << QStringLiteral("missing") << QStringLiteral("b.zendb") << QString() << false << true;
        // A real ledger without the .zendb extension gets no question, restart or message, just
        // like a missing file.
        QTest::newRow("other extension")
            << QStringLiteral("ledger") << QStringLiteral("b.db") << QString() << false << true;
        QTest::newRow("not a ledger") << QStringLiteral("text") << QStringLiteral("b.zendb")
                                      << QStringLiteral("根本不是数据库文件") << false << true;
        QTest::newRow("another application's database") << QStringLiteral("other") << QStringLiteral("b.zendb")
                                                        << QStringLiteral("另一个程序") << false << true;
        // The extension is recognised without regard to case.
        QTest::newRow("backup") << QStringLiteral("ledger") << QStringLiteral("B.ZENDB") << QString() << true
                                << true;
        QTest::newRow("backup, declined")
            << QStringLiteral("ledger") << QStringLiteral("b.zendb") << QString() << false << false;
        // A blank and quotes in the name must survive the restart command line.
        QTest::newRow("blank and quote in the name")
            << QStringLiteral("ledger") << QStringLiteral("家 \"旧\" 账.zendb") << QString() << true << true;
    }
    void restore()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QFETCH(bool, restarts);
        QFETCH(bool, agrees);
        auto m = openAnna();
        const QByteArray ledgerBefore = bytesOf(ledgerPath());
        const QString file = path(name);
        if (kind == QLatin1String("ledger")) {
            addBooks(fixtures::freshLedger(m_dir->path(), name), QStringLiteral("carl"), 1);
        } else if (kind == QLatin1String("text")) {
            writeBytes(file, QByteArray("not a ledger\n").repeated(20));
        } else if (kind == QLatin1String("other")) {
            // A valid SQLite database with a users table, which must still be refused as another
            // program's.
            SqlDb(file, SqlDb::Mode::Create).exec("CREATE TABLE users (name, pwd)");
        }
        m->prompts.fileAnswers << file;
        // Only a real ledger with the extension leads to the question, so an answer is queued only
        // then.
        const bool asks = kind == QLatin1String("ledger") && hasLedgerExtension(name);
        if (asks)
            m->prompts.questionAnswers << agrees;
        m->window->menuActions().restore->trigger();

        QCOMPARE(m->prompts.callsOf(Kind::OpenFile).size(), 1);
        QCOMPARE(m->prompts.callsOf(Kind::Question).size(), asks ? 1 : 0);
        // Any prompt the script did not expect is joined into the failure message.
        QVERIFY2(m->prompts.unexpected.isEmpty(), qPrintable(m->prompts.unexpected.join(QLatin1Char('\n'))));
        if (restarts) {
            QCOMPARE(m->restarts.size(), 1);
            const QString parameters = m->restarts[0];
            // The restart parameters form one command line whose file argument starts quoted.
            // Splitting it must give back the file and --restore-asked.
            QVERIFY(parameters.startsWith(QLatin1Char('"')));
            // The new instance is told the question was asked.
            QCOMPARE(QProcess::splitCommand(parameters), (QStringList{file, QStringLiteral("--restore-asked")}));
            QVERIFY(!m->window->isVisible());
        } else {
            QCOMPARE(m->restarts, QStringList());
            QVERIFY(m->window->isVisible());
        }
        const auto messages = m->prompts.callsOf(Kind::Message);
        if (refusal.isEmpty()) {
            QCOMPARE(messages.size(), 0);
        } else {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].caption, QStringLiteral("恢复"));
            QCOMPARE(messages[0].icon, Prompts::Icon::Warning);
            QVERIFY2(messages[0].text.contains(refusal), qPrintable(messages[0].text));
        }
        // This instance never touches the ledger; the next one puts the file in place.
        QCOMPARE(bytesOf(ledgerPath()), ledgerBefore);
        QVERIFY(!QApplication::overrideCursor());
    }

    void restore_newInstanceListsRestoredUsers()
    {
        // The backup to restore holds carl and dora with 5 records between them, and it is made
        // before anna's window opens.
        const QString source = fixtures::freshLedger(m_dir->path(), QStringLiteral("source.zendb"));
        addBooks(source, QStringLiteral("carl"), 1);
        addBooks(source, QStringLiteral("dora"), 4);
        auto m = openAnna();
        m->prompts.fileAnswers << path(QStringLiteral("taken.zendb"));
        m->window->menuActions().backup->trigger(); // anna's and bob's books
        const QString backup = path(QStringLiteral("restore me.zendb"));
        // backupLedgerFile writes a backup of the source at the path the restore prompt will
        // return.
        backupLedgerFile(source, backup);
        m->prompts.fileAnswers << backup;
        m->prompts.questionAnswers << true;
        m->window->menuActions().restore->trigger();
        QCOMPARE(m->restarts.size(), 1);
        // The question names who goes and who comes, with their records, on both sides.
        const auto asked = m->prompts.callsOf(Kind::Question);
        QCOMPARE(asked.size(), 1);
        // Both sides total 2 users and 5 records (anna 3 plus bob 2, dora 4 plus carl 1), so that
        // line is expected twice.
        for (const char* part : {"anna：3 条记录", "bob：2 条记录", "共 2 个用户、5 条记录", "dora：4 条记录",
                                 "carl：1 条记录", "共 2 个用户、5 条记录", "备份中没有的用户将不再存在：anna、bob",
                                 "从自动备份恢复…"})
            QVERIFY2(asked[0].text.contains(QString::fromUtf8(part)), part);
        // The current users are listed before the backup's.
        QVERIFY(asked[0].text.indexOf(QStringLiteral("anna：")) < asked[0].text.indexOf(QStringLiteral("dora：")));
        QVERIFY(asked[0].text.contains(QDir::toNativeSeparators(backup)));
        // The arguments are taken first, because m.reset() destroys the window together with its
        // recorded restarts.
        const QStringList arguments = QProcess::splitCommand(m->restarts[0]);
        m.reset();

        // The new instance, started with the arguments of that command line.
        ScriptedPrompts prompts;
        setErrorPrompts(&prompts);
        // No question answer is queued, since the arguments carry --restore-asked;
        // prompts.unexpected is checked empty at the end.
        LoginDialog login(prompts, arguments);
        QCOMPARE(namesListed(login), (QStringList{QStringLiteral("dora"), QStringLiteral("carl")}));
        QCOMPARE(recordCount(ledgerPath(), QStringLiteral("dora")), 4);
        const auto messages = prompts.callsOf(Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("恢复"));
        QCOMPARE(messages[0].icon, Prompts::Icon::Information);

        // The replaced ledger is kept among the automatic backups, named in the message (beside the
        // ledger only the files of the login's open connection).
        QCOMPARE(atRest(listing(QFileInfo(ledgerPath()).path())), QStringList{QStringLiteral("db.zendb")});
        const QVector<AutoBackup> backups = autoBackups();
        QCOMPARE(backups.size(), 1);
        QCOMPARE(backups[0].kind, QStringLiteral("restore"));
        const QString kept = backups[0].path;
        QVERIFY2(messages[0].text.contains(QDir::toNativeSeparators(kept)), qPrintable(messages[0].text));
        QVERIFY2(messages[0].text.contains(QStringLiteral("从自动备份恢复…")), qPrintable(messages[0].text));
        // The kept copy is the ledger as it was before the restore, with anna and bob.
        QCOMPARE(Ledger(kept).userNames(), (QStringList{QStringLiteral("anna"), QStringLiteral("bob")}));
        QCOMPARE(recordCount(kept, QStringLiteral("bob")), 2);
        QVERIFY(prompts.unexpected.isEmpty());
    }

    // A ledger file opened from the file manager starts the program with it: it asks first.
    void openedBackup_asksBeforeReplacing_data()
    {
        QTest::addColumn<bool>("agrees");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void openedBackup_asksBeforeReplacing()
    {
        QFETCH(bool, agrees);
        const QString ledger = provisionLedger({});
        addBooks(ledger, QStringLiteral("anna"), 3);
        const QString backup = fixtures::freshLedger(m_dir->path(), QStringLiteral("opened.zendb"));
        addBooks(backup, QStringLiteral("carl"), 1);
        const QByteArray before = bytesOf(ledger);

        ScriptedPrompts prompts;
        setErrorPrompts(&prompts);
        prompts.questionAnswers << agrees;
        // A bare file argument without --restore-asked, so the login asks before replacing the
        // ledger.
        LoginDialog login(prompts, {backup});
        const auto asked = prompts.callsOf(Kind::Question);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].text.contains(QStringLiteral("anna：3 条记录")), qPrintable(asked[0].text));
        QVERIFY2(asked[0].text.contains(QStringLiteral("carl：1 条记录")), qPrintable(asked[0].text));
        // Yes lists only carl and keeps one automatic backup of the old ledger. No leaves the
        // ledger's bytes as they were and shows no message.
        if (agrees) {
            QCOMPARE(namesListed(login), QStringList{QStringLiteral("carl")});
            QCOMPARE(autoBackups().size(), 1);
        } else {
            QCOMPARE(namesListed(login), QStringList{QStringLiteral("anna")});
            QCOMPARE(bytesOf(ledger), before);
            QCOMPARE(prompts.callsOf(Kind::Message).size(), 0);
        }
        QVERIFY(prompts.unexpected.isEmpty());
    }

    void login_refusesNonLedgerArgument()
    {
        const QString ledger = provisionLedger({});
        addBooks(ledger, QStringLiteral("anna"), 1);
        const QByteArray before = bytesOf(ledger);
        const QString file = path(QStringLiteral("fake.zendb"));
        // The file starts with the SQLite header text and its NUL byte, then filler, so it looks
        // like a database at first sight but is none.
        writeBytes(file, QByteArray("SQLite format 3").append('\0').append(QByteArray(500, 'x')));

        ScriptedPrompts prompts;
        setErrorPrompts(&prompts);
        LoginDialog login(prompts, {file});

        // anna is still offered, so the login went on with the untouched ledger after the warning.
        QCOMPARE(login.widgets().name->currentText(), QStringLiteral("anna"));
        const auto messages = prompts.callsOf(Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("恢复"));
        QCOMPARE(messages[0].icon, Prompts::Icon::Warning);
        QVERIFY2(messages[0].text.contains(QDir::toNativeSeparators(file)), qPrintable(messages[0].text));
        QCOMPARE(bytesOf(ledger), before);
        // No copy or backup was left beside the ledger.
        QCOMPARE(atRest(listing(QFileInfo(ledger).path())), QStringList{QStringLiteral("db.zendb")});
    }
};

QTEST_MAIN(TestBackupMenu)
#include "tst_backupmenu.moc"
