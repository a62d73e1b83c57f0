// The transactions page on a server ledger while another computer books: the records it saves for
// the logged-in user show up by themselves while the user is only looking; with a row chosen or a
// dialog open, a bar offers to refresh instead. Runs only on the test cluster (with-postgres.sh).
#include "browse/TransactionsPage.h"
#include "core/Dates.h"
#include "store/Ledger.h"
#include "store/Postgres.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ErrorReport.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QApplication>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

const QString anna = QStringLiteral("anna");
const QString bob = QStringLiteral("bob");

Record booked(const QString& date, const QString& category, qint64 cents)
{
    return {0, parseYmd(date), RecordType::Expense, category, Money::fromCents(cents), QString()};
}

// What the page shows.
struct PageUi {
    TransactionsPage* page;
    ReportView* records;
    QFrame* bar;
    QPushButton* refresh;

    explicit PageUi(TransactionsPage* p)
        : page(p), records(p->recordList()), bar(p->widgets().othersBar), refresh(p->widgets().othersRefresh)
    {
    }
    int listed() const { return records->reportModel()->rowCount(); }
};

// The connections to the ledger's database besides `admin`'s, and ending them all.
const char* const kOtherConnections = " FROM pg_stat_activity"
                                      " WHERE datname = current_database() AND pid <> pg_backend_pid()";
int otherConnections(PgConnection& admin)
{
    return int(admin.exec((QByteArray("SELECT count(*)") + kOtherConnections).constData()).integer(0, 0));
}
void endOtherConnections(PgConnection& admin)
{
    admin.exec((QByteArray("SELECT pg_terminate_backend(pid)") + kOtherConnections).constData());
}

} // namespace

// The transactions page of a session of anna on the server ledger, in a window of its own.
struct OpenPage {
    ScriptedPrompts prompts;
    Session session;
    QWidget window;
    TransactionsPage* page;

    explicit OpenPage(const QString& uri)
        : session(std::make_unique<Ledger>(uri), anna, prompts), page(new TransactionsPage(session, &window))
    {
        setErrorPrompts(&prompts);
        window.resize(696, 445);
        page->initDates(QDate::currentDate());
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the window did not become active");
    }
    ~OpenPage() { setErrorPrompts(nullptr); }
};

class TestOtherComputers : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_uri;
    std::unique_ptr<OpenPage> m_open;

    // The page on anna's May, three records listed.
    PageUi openMay()
    {
        m_open = std::make_unique<OpenPage>(m_uri);
        TransactionsPage* page = m_open->page;
        page->widgets().from->setDate(parseYmd(QStringLiteral("2024-05-01")));
        page->widgets().to->setDate(parseYmd(QStringLiteral("2024-05-31")));
        QTest::mouseClick(page->widgets().search, Qt::LeftButton);
        PageUi ui(page);
        if (ui.listed() != 3 || ui.bar->isVisible())
            qFatal("the page did not open on May");
        return ui;
    }

    // Another computer books for `user` on 2024-05-20.
    void bookOnLaptop(const QString& user)
    {
        Ledger(m_uri).insertRecords(user, {booked(QStringLiteral("2024-05-20"), QStringLiteral("书"), 4200)});
    }

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        if (!storetest::onServer())
            QSKIP("only on a server ledger");
    }
    void init()
    {
        m_uri = storetest::freshLedger(m_dir.path());
        Ledger desk(m_uri);
        desk.addUser(anna, QStringLiteral("pw"));
        desk.addUser(bob, QStringLiteral("pw"));
        desk.insertRecords(anna, {booked(QStringLiteral("2024-05-01"), QStringLiteral("饭"), 1000),
                                  booked(QStringLiteral("2024-05-02"), QStringLiteral("车"), 200),
                                  booked(QStringLiteral("2024-05-03"), QStringLiteral("饭"), 1100)});
    }
    void cleanup() { m_open.reset(); }

    void onlyLooking_theOtherComputersRecordIsListedByItself()
    {
        PageUi ui = openMay();
        bookOnLaptop(anna);
        QTRY_COMPARE(ui.listed(), 4);
        QVERIFY(!ui.bar->isVisible());
        QVERIFY(m_open->prompts.calls.isEmpty());
    }

    void rowChosen_barOffersRefresh_reachedWithTheKeyboard()
    {
        PageUi ui = openMay();
        ui.records->setFocus();
        QTest::keyClick(ui.records, Qt::Key_Down);
        const int chosen = ui.records->selectedRow();
        QVERIFY(chosen >= 0);
        bookOnLaptop(anna);
        QTRY_VERIFY(ui.bar->isVisible());
        QCOMPARE(ui.page->widgets().othersText->text(), QStringLiteral("其他电脑修改了记录。"));
        QCOMPARE(ui.refresh->text(), QStringLiteral("刷新"));
        // Across the page above the lists, which move down to make room for it and back when it goes.
        QSplitter* lists = ui.page->widgets().recordsSplit;
        const auto listsTop = [&] { return lists->mapTo(ui.page, QPoint(0, 0)).y(); };
        QTRY_COMPARE(listsTop(), 40 + 26 + 4);
        QCOMPARE(ui.bar->geometry(), QRect(12, 40, ui.page->width() - 24, 26));
        QCOMPARE(ui.refresh->geometry(), QRect(ui.bar->width() - 4 - 74, 2, 74, 22));
        // The chosen row is not pulled away from under the user.
        QCOMPARE(ui.listed(), 3);
        QCOMPARE(ui.records->selectedRow(), chosen);

        // Tab from the list reaches the button; Space presses it.
        for (int i = 0; i < 40 && QApplication::focusWidget() != ui.refresh; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ui.refresh);
        QTest::keyClick(ui.refresh, Qt::Key_Space);
        QCOMPARE(ui.listed(), 4);
        QVERIFY(!ui.bar->isVisible());
        QTRY_COMPARE(listsTop(), 40);
        QVERIFY(m_open->prompts.unexpected.isEmpty());
    }

    void dialogOpen_barInsteadOfRefresh()
    {
        PageUi ui = openMay();
        int listedWhileOpen = -1;
        QString opened;
        m_open->prompts.dialogHandlers << [&](QDialog* dialog) {
            opened = dialog->objectName();
            bookOnLaptop(anna);
            [&] { QTRY_VERIFY(ui.bar->isVisible()); }();
            listedWhileOpen = ui.listed();
            return int(QDialog::Rejected);
        };
        // 查找… opens its dialog with nothing chosen on the page.
        QTest::keyClick(&m_open->window, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(opened, QStringLiteral("searchDialog"));
        QCOMPARE(listedWhileOpen, 3);
        QVERIFY(ui.bar->isVisible());
        QCOMPARE(ui.listed(), 3);
        // Any search reads the ledger afresh and the bar goes.
        QTest::mouseClick(ui.page->widgets().search, Qt::LeftButton);
        QCOMPARE(ui.listed(), 4);
        QVERIFY(!ui.bar->isVisible());
    }

    void anotherUsersRecords_leaveThePageAlone()
    {
        PageUi ui = openMay();
        QSignalSpy refreshed(ui.records->reportModel(), &QAbstractItemModel::modelReset);
        bookOnLaptop(bob);
        // Nothing is to come: a short look is enough to catch a page that reacts to any user.
        QTest::qWait(500);
        QCOMPARE(refreshed.count(), 0);
        QVERIFY(!ui.bar->isVisible());
        // The watch still works for anna.
        bookOnLaptop(anna);
        QTRY_COMPARE(ui.listed(), 4);
    }

    void connectionLost_watchingGoesOnOnTheNewOne()
    {
        PageUi ui = openMay();
        // The server ends every connection of the ledger (a restart, an administrator).
        PgConnection admin(m_uri);
        endOtherConnections(admin);
        QTRY_COMPARE(otherConnections(admin), 1);
        bookOnLaptop(anna);
        QTRY_COMPARE(ui.listed(), 4);
        QVERIFY(m_open->prompts.unexpected.isEmpty());
    }

    // The server refuses connections for a few seconds (an outage): the watch is made again by
    // itself once the server is back, and what was booked meanwhile shows without a search.
    void outage_watchComesBackByItself()
    {
        PageUi ui = openMay();
        PgConnection admin(m_uri);
        PgConnection cluster(qEnvironmentVariable("ZENDREL_TEST_SERVER"));
        const QByteArray database = '"' + admin.exec("SELECT current_database()").bytes(0, 0) + '"';
        cluster.exec(("ALTER DATABASE " + database + " ALLOW_CONNECTIONS false").constData());
        endOtherConnections(admin);
        QTest::qWait(2500);
        cluster.exec(("ALTER DATABASE " + database + " ALLOW_CONNECTIONS true").constData());
        bookOnLaptop(anna);
        QTRY_COMPARE_WITH_TIMEOUT(ui.listed(), 4, 15000);
        QVERIFY(m_open->prompts.unexpected.isEmpty());
    }

    // The laptop books while this computer's connection is gone: no notification can reach it then,
    // so the page learns of it when the connection is made again.
    void bookedWhileDisconnected_shownOnceConnectedAgain()
    {
        PageUi ui = openMay();
        PgConnection admin(m_uri);
        endOtherConnections(admin);
        // Gone before the laptop books; the page runs no event loop meanwhile.
        for (int i = 0; i < 500 && otherConnections(admin) != 0; ++i)
            QThread::msleep(10);
        QCOMPARE(otherConnections(admin), 0);
        bookOnLaptop(anna);
        QTRY_COMPARE(ui.listed(), 4);
        QVERIFY(!ui.bar->isVisible());
        QVERIFY(m_open->prompts.unexpected.isEmpty());
    }
};

QTEST_MAIN(TestOtherComputers)
#include "tst_othercomputers.moc"
