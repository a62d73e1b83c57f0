// A ledger that can be read but not written opens for looking only: the login works without
// rewriting the account, and every command that would write says why it cannot. Runs as an
// ordinary user (the superuser writes anywhere), see tests/app/CMakeLists.txt.
#include "app/LoginDialog.h"
#include "booking/EntryPage.h"
#include "store/Ledger.h"
#include "store/Provision.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ErrorReport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

// Test class for a read-only ledger. initTestCase fills the ledger while its folder is still
// writable, then takes away the folder's write permission. cleanupTestCase gives the owner write
// permission back.
class TestReadOnlyLedger : public QObject {
    Q_OBJECT
    QString m_ledger;
    // Folder that holds the ledger. It stays empty if initTestCase skips before it is set, and
    // cleanupTestCase checks for that.
    QString m_folder;

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        // The superuser ignores folder permissions, so under it the read-only case could never
        // arise and the test would prove nothing.
        if (::geteuid() == 0)
            QSKIP("the superuser writes into read-only folders; ctest runs this as an ordinary user");
        m_ledger = provisionLedger({});
        m_folder = QFileInfo(m_ledger).absolutePath();
        // The ledger is filled before the permissions change, because it is still writable here:
        // two users and one record dated today, so both the login and the query below have
        // something to find.
        Ledger ledger(m_ledger);
        ledger.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        ledger.addUser(QStringLiteral("anna"), QStringLiteral("pw"));
        ledger.insertRecords(QStringLiteral("bob"),
                             {Record{0, QDate::currentDate(), RecordType::Expense, QStringLiteral("饭"),
                                     Money::fromCents(500), QString()}});
        // The owner keeps only read and search permission on the folder, and nobody else gets any.
        // Nothing can be created in the folder afterwards, while the ledger file keeps its own
        // mode.
        QVERIFY(QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    void cleanupTestCase()
    {
        // Nothing to restore when initTestCase was skipped before the folder was known.
        if (!m_folder.isEmpty())
            QFile::setPermissions(m_folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void login_looksWithoutRewritingTheAccount()
    {
        // Snapshot of the file's bytes, compared at the end to prove the login changed nothing in
        // the ledger.
        const QByteArray before = fixtures::bytesOf(m_ledger);
        QCOMPARE(inspectLedger(m_ledger).state, LedgerHealth::State::ReadOnly);
        ScriptedPrompts prompts;
        setErrorPrompts(&prompts);
        LoginDialog dialog(prompts, {});
        // Building the dialog already reports the read-only state, in exactly one message and
        // before anything is typed.
        QCOMPARE(prompts.messages().size(), 1);
        QVERIFY2(prompts.messages()[0].contains(QStringLiteral("只能读取")),
                 qPrintable(prompts.messages()[0]));
        dialog.widgets().name->setEditText(QStringLiteral("bob"));
        dialog.widgets().password->setText(QStringLiteral("pw"));
        dialog.submit();
        // The login is accepted even though the ledger cannot be written.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Both accounts from initTestCase are still listed, in this order.
        QCOMPARE(Ledger(m_ledger).userNames(), (QStringList{QStringLiteral("anna"), QStringLiteral("bob")}));
        QCOMPARE(fixtures::bytesOf(m_ledger), before);
    }

    void writingCommands_sayWhyTheyCannot()
    {
        // Opens the main window on the read-only ledger with bob logged in, using the fixture's
        // own prompts.
        auto m = fixtures::openMain(m_ledger, QStringLiteral("bob"));
        QVERIFY(m->window->loggedIn());
        EntryPage* page = m->window->expensePage();
        page->widgets().category->setEditText(QStringLiteral("车"));
        page->widgets().amount->setText(QStringLiteral("3"));
        // Clicking add tries to write a 3 under 车, which must fail.
        QTest::mouseClick(page->widgets().add, Qt::LeftButton);
        const QStringList messages = m->prompts.messages();
        QCOMPARE(messages.size(), 1);
        // The one message both says why and names the ledger file, so the user knows which file is
        // affected.
        QVERIFY2(messages[0].contains(QStringLiteral("只能读取")) && messages[0].contains(m_ledger),
                 qPrintable(messages[0]));
        // The refused entry is not left pending either.
        QCOMPARE(page->pendingCount(), 0);
        // Looking still works.
        QCOMPARE(Ledger(m_ledger)
                     .queryPeriod(QStringLiteral("bob"), QDate(2000, 1, 1), QDate(2099, 1, 1))
                     .records.size(),
                 1);
    }
};

QTEST_MAIN(TestReadOnlyLedger)
#include "tst_readonlyledger.moc"
