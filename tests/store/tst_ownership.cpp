// Nothing booked twice, nothing lost, nothing given to somebody else: drafts stay with the window
// that typed them, a save retried after its answer was lost stores nothing twice, a copy never
// replaces a ledger that holds anything, an account deleted elsewhere takes no more saves.
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/LedgerBackend.h"
#include "store/LedgerCopy.h"
#include "store/Postgres.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using storetest::rec;

namespace {
const QString anna = QStringLiteral("anna");

QStringList notesOf(const QVector<Record>& records)
{
    QStringList notes;
    for (const Record& r : records)
        notes << r.note;
    return notes;
}

QStringList storedNotes(Ledger& db, const QString& user)
{
    return notesOf(db.queryPeriod(user, QDate(2000, 1, 1), QDate(2099, 12, 31)).records.toRecords());
}

QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

QString count(const QString& ledger, const char* table)
{
    return storetest::column(ledger, (QByteArray("SELECT count(*) FROM ") + table).constData()).value(0);
}

// A connection's way to the test cluster through a Unix socket of its own, which can cut the
// connection at the next COMMIT: before the server has it, or once the server has committed and
// before its answer reaches the program.
class CuttingProxy {
public:
    enum class Cut { None, BeforeCommit, AfterCommit };

    CuttingProxy(const QString& folder, const QString& serverUri) : m_folder(folder)
    {
        const QUrlQuery query(QUrl(serverUri).query());
        m_server = query.queryItemValue(QStringLiteral("host")) + QStringLiteral("/.s.PGSQL.5432");
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = (folder + QStringLiteral("/.s.PGSQL.5432")).toLocal8Bit();
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0)
            qFatal("proxy: cannot listen on %s", path.constData());
        m_thread = std::thread([this] { run(); });
    }
    ~CuttingProxy()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    // The URI of `database` reached through this proxy.
    QString uri(const QString& database) const
    {
        QUrl url(database);
        QUrlQuery query(url.query());
        query.removeQueryItem(QStringLiteral("host"));
        query.addQueryItem(QStringLiteral("host"), m_folder);
        url.setQuery(query);
        return url.toString();
    }
    void cutAtNextCommit(Cut cut) { m_cut = cut; }
    // While held, the connection stays open and takes what the program sends, but no answer comes.
    void holdAnswers(bool hold) { m_hold = hold; }
    bool cutDone() const { return m_cut == Cut::None; }

private:
    struct Pair {
        int client;
        int server;
    };

    void run()
    {
        std::vector<Pair> pairs;
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            for (const Pair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                // Held: the server's answers wait in the socket, unread.
                fds.push_back({p.server, short(m_hold ? 0 : POLLIN), 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                accept(pairs);
            std::vector<Pair> kept;
            for (size_t i = 0; i < pairs.size(); ++i) {
                const Pair p = pairs[i];
                const short fromClient = fds[1 + 2 * i].revents;
                const short fromServer = fds[2 + 2 * i].revents;
                bool open = true;
                if (fromClient)
                    open = forward(p.client, p.server, true);
                if (open && fromServer)
                    open = forward(p.server, p.client, false);
                if (open) {
                    kept.push_back(p);
                } else {
                    ::close(p.client);
                    ::close(p.server);
                }
            }
            pairs.swap(kept);
        }
        for (const Pair& p : pairs) {
            ::close(p.client);
            ::close(p.server);
        }
    }

    void accept(std::vector<Pair>& pairs)
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = m_server.toLocal8Bit();
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        pairs.push_back({client, server});
    }

    // False when the pair is to be closed.
    bool forward(int from, int to, bool fromClient)
    {
        char buffer[65536];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        const Cut cut = m_cut;
        const bool commit = fromClient && cut != Cut::None && QByteArrayView(buffer, n).contains("COMMIT");
        if (commit && cut == Cut::BeforeCommit) {
            m_cut = Cut::None;
            return false;
        }
        if (::write(to, buffer, size_t(n)) != n)
            return false;
        if (commit) {
            // The server commits and answers; the answer never comes through.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            m_cut = Cut::None;
            return false;
        }
        return true;
    }

    QString m_folder;
    QString m_server;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<Cut> m_cut{Cut::None};
    std::atomic<bool> m_hold{false};
    std::thread m_thread;
};

} // namespace

class TestOwnership : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;

    QString saverPath() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel_test_saver"); }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        m_ledger = storetest::freshLedger(m_dir.path());
        Ledger(m_ledger).addUser(anna, QStringLiteral("pw"));
    }

    // Two windows of one person: neither takes the other's rows, neither's 否 removes them.
    void twoWindows_keepTheirOwnDrafts()
    {
        Ledger first(m_ledger);
        Ledger second(m_ledger);
        const QVector<Record> rows{rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1", "a"),
                                   rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "2", "b")};
        const QVector<qint64> ids = first.addDrafts(anna, rows);
        QVERIFY(second.drafts(anna).isEmpty());
        second.addDraft(anna, rec("2024-05-03", RecordType::Expense, QStringLiteral("车"), "3", "c"));
        QCOMPARE(notesOf(first.drafts(anna)), (QStringList{"a", "b"}));
        QCOMPARE(notesOf(second.drafts(anna)), QStringList{"c"});

        // The second leaves without saving: only its own drafts go.
        second.removeDrafts(anna, ids);
        second.removeDrafts(anna, {second.drafts(anna)[0].id});
        QCOMPARE(count(m_ledger, "drafts"), QStringLiteral("2"));
        first.insertRecords(anna, rows, ids);
        QCOMPARE(storedNotes(first, anna), (QStringList{"a", "b"}));
        QCOMPARE(count(m_ledger, "drafts"), QStringLiteral("0"));
    }

    // A window whose program was killed leaves its rows to the next one, which saves them once.
    void killedWindow_leavesItsDraftsToTheNext()
    {
        QProcess other;
        other.start(saverPath(), {QStringLiteral("--keep-drafts"), m_ledger});
        QVERIFY(other.waitForStarted());
        QVERIFY(other.waitForReadyRead(30000));
        Ledger window(m_ledger);
        QVERIFY(window.drafts(anna).isEmpty());
        QCOMPARE(count(m_ledger, "drafts"), QStringLiteral("3"));

        other.kill();
        QVERIFY(other.waitForFinished(30000));
        // A server learns of the cut connection a moment later.
        QElapsedTimer waited;
        waited.start();
        QVector<Record> rows;
        while ((rows = window.drafts(anna)).isEmpty() && waited.elapsed() < 10000)
            QTest::qWait(50);
        QCOMPARE(notesOf(rows), (QStringList{"kept-0", "kept-1", "kept-2"}));
        QVector<qint64> ids;
        for (const Record& r : rows)
            ids << r.id;
        // Taken over: a later window does not get them too.
        QVERIFY(Ledger(m_ledger).drafts(anna).isEmpty());
        window.insertRecords(anna, rows, ids);
        QCOMPARE(storedNotes(window, anna), (QStringList{"kept-0", "kept-1", "kept-2"}));
        QCOMPARE(count(m_ledger, "drafts"), QStringLiteral("0"));
    }

    // A window closed in this program leaves its drafts as a killed one does.
    void closedWindow_leavesItsDraftsToTheNext()
    {
        Ledger(m_ledger).addDraft(anna, rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1", "left"));
        QCOMPARE(notesOf(Ledger(m_ledger).drafts(anna)), QStringList{"left"});
    }

    // The same save given twice (its first answer lost) stores the rows once.
    void saveRepeated_storesOnce()
    {
        Ledger window(m_ledger);
        const QVector<Record> rows{rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1", "a"),
                                   rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "2", "b")};
        const QVector<qint64> ids = window.addDrafts(anna, rows);
        window.insertRecords(anna, rows, ids);
        window.insertRecords(anna, rows, ids);
        QCOMPARE(storedNotes(window, anna), (QStringList{"a", "b"}));
        // Drafts another window took over are not saved from here.
        Ledger other(m_ledger);
        const QVector<qint64> others = other.addDrafts(anna, rows);
        QCOMPARE(messageOf([&] { window.insertRecords(anna, rows, others); }), draftsTakenMessage());
        QCOMPARE(storedNotes(window, anna), (QStringList{"a", "b"}));
    }

    // The connection cut at the commit: before it, nothing is stored and the rows stay; after it,
    // the save is known to be stored and a second save stores nothing.
    void connectionCutAtCommit_data()
    {
        QTest::addColumn<bool>("afterCommit");
        QTest::newRow("before the commit") << false;
        QTest::newRow("after the commit") << true;
    }
    void connectionCutAtCommit()
    {
        if (!storetest::onServer())
            QSKIP("a connection to a server");
        QFETCH(bool, afterCommit);
        QTemporaryDir folder;
        CuttingProxy proxy(folder.path(), m_ledger);
        Ledger desk(proxy.uri(m_ledger));
        const QVector<Record> rows{rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1", "a"),
                                   rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "2", "b")};
        const QVector<qint64> ids = desk.addDrafts(anna, rows);
        proxy.cutAtNextCommit(afterCommit ? CuttingProxy::Cut::AfterCommit : CuttingProxy::Cut::BeforeCommit);
        const QString message = messageOf([&] { desk.insertRecords(anna, rows, ids); });
        QVERIFY(proxy.cutDone());
        if (afterCommit) {
            QCOMPARE(message, QStringLiteral("<no error>"));
            QCOMPARE(count(m_ledger, "records"), QStringLiteral("2"));
            QCOMPARE(count(m_ledger, "drafts"), QStringLiteral("0"));
        } else {
            QVERIFY2(message.contains(QStringLiteral("连接已断开")), qPrintable(message));
            QCOMPARE(count(m_ledger, "records"), QStringLiteral("0"));
            QCOMPARE(notesOf(desk.drafts(anna)), (QStringList{"a", "b"}));
        }
        // The user saves again.
        desk.insertRecords(anna, rows, ids);
        QCOMPARE(count(m_ledger, "records"), QStringLiteral("2"));
        QCOMPARE(count(m_ledger, "drafts"), QStringLiteral("0"));
    }

    // A connection held open without answers (a proxy, a network that hangs) ends the operation
    // with a message instead of freezing the program; the rows stay and the next save goes in.
    void heldConnection_givesUpWithMessage()
    {
        if (!storetest::onServer())
            QSKIP("a connection to a server");
        QTemporaryDir folder;
        CuttingProxy proxy(folder.path(), m_ledger);
        Ledger desk(proxy.uri(m_ledger));
        const QVector<Record> rows{rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1", "a")};
        const QVector<qint64> ids = desk.addDrafts(anna, rows);
        const auto usual = PgConnection::answerTimeout();
        PgConnection::setAnswerTimeout(std::chrono::milliseconds(500));
        const auto restore = qScopeGuard([&] { PgConnection::setAnswerTimeout(usual); });

        proxy.holdAnswers(true);
        const QString message = messageOf([&] { desk.queryPeriod(anna, QDate(2024, 5, 1), QDate(2024, 5, 31)); });
        QVERIFY2(message.contains(QStringLiteral("没有回答")), qPrintable(message));
        const QString saving = messageOf([&] { desk.insertRecords(anna, rows, ids); });
        QVERIFY2(saving.contains(QStringLiteral("连接已断开")), qPrintable(saving));
        QCOMPARE(count(m_ledger, "records"), QStringLiteral("0"));

        proxy.holdAnswers(false);
        desk.insertRecords(anna, rows, ids);
        QCOMPARE(storedNotes(desk, anna), QStringList{"a"});
        QCOMPARE(count(m_ledger, "drafts"), QStringLiteral("0"));
    }

    // A copy without --replace goes only into a ledger that holds nothing at all.
    void copyWithoutReplace_refusesAnyContent_data()
    {
        QTest::addColumn<QString>("filling");
        QTest::newRow("an account") << QString();
        QTest::newRow("a list") << QStringLiteral("list");
        QTest::newRow("drafts") << QStringLiteral("drafts");
        QTest::newRow("a setting") << QStringLiteral("setting");
    }
    void copyWithoutReplace_refusesAnyContent()
    {
        QFETCH(QString, filling);
        Ledger target(m_ledger);
        if (filling == QLatin1String("list"))
            target.saveCategories(anna, RecordType::Expense, QStringLiteral("饭\r\n车"));
        if (filling == QLatin1String("drafts"))
            target.addDraft(anna, rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1"));
        if (filling == QLatin1String("setting"))
            target.setPreference(anna, QStringLiteral("theme"), QStringLiteral("dark"));
        const QString source = fixtures::freshLedger(m_dir.path(), QStringLiteral("source.zendb"));
        Ledger(source).addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        const QString message = messageOf([&] { copyLedger(source, m_ledger, false); });
        QVERIFY2(message.contains(QStringLiteral("--replace")), qPrintable(message));
        QCOMPARE(Ledger(m_ledger).userNames(), QStringList{anna});
        copyLedger(source, m_ledger, true);
        QCOMPARE(Ledger(m_ledger).userNames(), QStringList{QStringLiteral("bob")});
        QFile::remove(source);
    }

    // An account deleted by another computer: this one's saves are refused, and an account made
    // anew under the name sees nothing of the old one's.
    void accountDeletedElsewhere_savesRefused()
    {
        Ledger window(m_ledger);
        QVERIFY(window.logIn(anna, QStringLiteral("pw")));
        window.insertRecords(anna, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1", "before")});
        Ledger elsewhere(m_ledger);
        elsewhere.deleteUser(anna);
        elsewhere.addUser(anna, QStringLiteral("other"));
        const QString message = messageOf(
            [&] { window.insertRecords(anna, {rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "2", "after")}); });
        QVERIFY2(message.contains(QStringLiteral("已不存在")), qPrintable(message));
        QVERIFY(messageOf([&] { window.addDraft(anna, rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "2")); })
                    .contains(QStringLiteral("已不存在")));
        QVERIFY(storedNotes(elsewhere, anna).isEmpty());
        QCOMPARE(count(m_ledger, "records"), QStringLiteral("0"));
    }

    // A name a server could not carry in its notices is refused before any account is made.
    void longUserName_refused()
    {
        Ledger ledger(m_ledger);
        const QString longest(Ledger::kLongestUserName, QChar(0x6C49));
        ledger.addUser(longest, QStringLiteral("pw"));
        ledger.insertRecords(longest, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "1")});
        QVERIFY(messageOf([&] { ledger.addUser(QString(6100, QLatin1Char('x')), QStringLiteral("pw")); })
                    .contains(QString::number(Ledger::kLongestUserName)));
        QCOMPARE(ledger.userNames().size(), 2);
    }

    // Two programs make the same account at once: one account; two log in at once: both in.
    void accountMadeTwiceAtOnce_oneAccount_loginsAtOnceBothIn()
    {
        for (int round = 0; round < 4; ++round) {
            const QString name = QStringLiteral("new-%1").arg(round);
            std::atomic<int> made{0};
            QStringList refusals;
            std::mutex lock;
            auto create = [&](const QString& password) {
                Ledger ledger(m_ledger);
                try {
                    ledger.addUser(name, password);
                    ++made;
                } catch (const AppError& e) {
                    std::lock_guard<std::mutex> held(lock);
                    refusals << e.message();
                }
            };
            std::thread a(create, QStringLiteral("one"));
            std::thread b(create, QStringLiteral("two"));
            a.join();
            b.join();
            QCOMPARE(made.load(), 1);
            QCOMPARE(refusals.size(), 1);
            QVERIFY2(refusals[0].contains(QStringLiteral("已经有名为")), qPrintable(refusals[0]));
            QCOMPARE(storetest::column(m_ledger, "SELECT count(*) FROM people WHERE name LIKE 'new-%'").value(0),
                     QString::number(round + 1));
        }
        std::atomic<int> in{0};
        auto logIn = [&] {
            for (int i = 0; i < 4; ++i)
                in += Ledger(m_ledger).logIn(anna, QStringLiteral("pw")) ? 1 : 0;
        };
        std::thread a(logIn), b(logIn);
        a.join();
        b.join();
        QCOMPARE(in.load(), 8);
    }
};

QTEST_GUILESS_MAIN(TestOwnership)
#include "tst_ownership.moc"
