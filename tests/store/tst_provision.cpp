#include "store/AutoBackup.h"
#include "store/Ledger.h"
#include "store/LedgerFormat.h"
#include "store/Provision.h"
#include "store/Sqlite.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestProvision : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    static void addUser(const QString& file, const QString& name)
    {
        Ledger(file).addUser(name, QStringLiteral("pw"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Started by uncleanExit_indexDamageFoundAtStart as the program that gets killed.
        if (qEnvironmentVariableIsSet("ZENDREL_TEST_START_AND_WAIT")) {
            provisionLedger({});
            std::printf("started\n");
            std::fflush(stdout);
            QThread::sleep(600);
            std::exit(0);
        }
        testenv::init();
    }
    void init() { QFile::remove(ledgerPath()); }

    void ledgerLivesInZendrelFolder()
    {
        QCOMPARE(ledgerPath(),
                 QDir::toNativeSeparators(testenv::dataHome() + QStringLiteral("/Zendrel/db.zendb")));
    }

    void fresh_copiesTemplateOwnerOnly()
    {
        const QString path = provisionLedger({});
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(Ledger(path).userNames(), QStringList());
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // A ledger its owner made read-only stays read-only: looked at, never written.
    void existing_isKept_andReadOnlyKept()
    {
        const QString path = provisionLedger({});
        addUser(path, QStringLiteral("kept"));
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        const QByteArray before = fixtures::bytesOf(path);
        QCOMPARE(provisionLedger({}), path);
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(inspectLedger(path).state, LedgerHealth::State::ReadOnly);
        Ledger ledger(path);
        QCOMPARE(ledger.userNames(), QStringList{QStringLiteral("kept")});
        QVERIFY_THROWS_EXCEPTION(AppError, ledger.addUser(QStringLiteral("new"), QStringLiteral("pw")));
        // Backed up as it lies.
        const QString copy = QFileInfo(path).absolutePath() + QStringLiteral("/../readonly-copy.zendb");
        QFile::remove(copy);
        ledger.backupTo(copy);
        QCOMPARE(Ledger(copy).userNames(), QStringList{QStringLiteral("kept")});
        QFile::remove(copy);
        QCOMPARE(fixtures::bytesOf(path), before);
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-shm")));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void argument_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("lower") << QStringLiteral("backup.zendb") << true;
        QTest::newRow("capitals") << QStringLiteral("BACKUP.ZENDB") << true;
        QTest::newRow("other extension") << QStringLiteral("backup.zendb.bak") << false;
        QTest::newRow("no extension") << QStringLiteral("zendb") << false;
    }
    void argument()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, replaces);
        const QString path = provisionLedger({});
        addUser(path, QStringLiteral("old"));
        const QString other = fixtures::freshLedger(m_dir.path(), fileName);
        addUser(other, QStringLiteral("restored"));
        provisionLedger({other, QStringLiteral("ignored")});
        QCOMPARE(Ledger(path).userNames(),
                 QStringList{replaces ? QStringLiteral("restored") : QStringLiteral("old")});
    }

    void argumentNamingNoFile_changesNothing()
    {
        const QString path = provisionLedger({});
        addUser(path, QStringLiteral("old"));
        provisionLedger({m_dir.filePath(QStringLiteral("missing.zendb"))});
        QCOMPARE(Ledger(path).userNames(), QStringList{QStringLiteral("old")});
    }

    // A ledger of format 1 is brought to the current format on open, after a backup, its books intact.
    void upgrade_keepsTheBooksAfterABackup()
    {
        const QString path = provisionLedger({});
        fixtures::oldLedger(1, path);
        QDir(autoBackupFolder()).removeRecursively();
        QCOMPARE(inspectLedger(path).state, LedgerHealth::State::Healthy);

        const QString backup = upgradeLedger(path);

        QVERIFY(QFileInfo::exists(backup));
        QCOMPARE(autoBackups().size(), 1);
        QCOMPARE(autoBackups()[0].kind, QStringLiteral("upgrade"));
        QCOMPARE(SqlDb(backup, SqlDb::Mode::ReadOnly).number("PRAGMA user_version"), 1);
        QCOMPARE(SqlDb(path, SqlDb::Mode::ReadOnly).number("PRAGMA user_version"), kLedgerUserVersion);
        Ledger ledger(path);
        const QString dad = QStringLiteral("爸爸");
        QVERIFY(ledger.checkPassword(dad, QStringLiteral("pw1")));
        const PeriodSummary year = ledger.queryPeriod(dad, QDate(2026, 1, 1), QDate(2026, 12, 31));
        QCOMPARE(year.income.toString(), QStringLiteral("9700.10"));
        QCOMPARE(year.records.size(), 13);
        ledger.setPreference(dad, QStringLiteral("overview"), QStringLiteral("1"));
        QCOMPARE(ledger.preference(dad, QStringLiteral("overview")), QStringLiteral("1"));
        // Current already: nothing more to do.
        QCOMPARE(upgradeLedger(path), QString());
        QCOMPARE(autoBackups().size(), 1);
    }

    // An older ledger whose program was killed in the middle of a write (switching it to WAL, say)
    // lies with the rollback journal of that write: the next start takes the write back and finds
    // the ledger healthy, its books as they were.
    void cutWriteInRollbackJournal_takenBackAtStart()
    {
        const QString path = provisionLedger({});
        fixtures::oldLedger(2, path);
        const QString cut = m_dir.filePath(QStringLiteral("cut.zendb"));
        {
            SqlDb db(path);
            // A cache too small for the change: pages reach the file before the commit.
            db.exec("PRAGMA cache_size=10");
            db.exec("BEGIN");
            db.exec("UPDATE data SET notes = notes || hex(randomblob(20000))");
            // The file and its journal as a kill at this moment leaves them.
            QVERIFY(QFile::copy(path, cut));
            QVERIFY(QFile::copy(path + QStringLiteral("-journal"), cut + QStringLiteral("-journal")));
            db.exec("ROLLBACK");
        }
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(cut, path));
        QVERIFY(QFile::rename(cut + QStringLiteral("-journal"), path + QStringLiteral("-journal")));

        const LedgerHealth health = inspectLedger(path);
        QVERIFY2(health.state == LedgerHealth::State::Healthy, qPrintable(health.reason));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
        QCOMPARE(SqlDb(path, SqlDb::Mode::ReadOnly).number("SELECT max(length(notes)) < 1000 FROM data"), 1);
        QCOMPARE(Ledger(path).counts(), std::make_pair(qint64(3), qint64(18)));
    }

    void preferences_perAccountAndGoneWithIt()
    {
        const QString path = provisionLedger({});
        Ledger ledger(path);
        ledger.addUser(QStringLiteral("anna"), QStringLiteral("pw"));
        ledger.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        QCOMPARE(ledger.preference(QStringLiteral("anna"), QStringLiteral("k"), QStringLiteral("none")),
                 QStringLiteral("none"));
        ledger.setPreference(QStringLiteral("anna"), QStringLiteral("k"), QStringLiteral("1"));
        ledger.setPreference(QStringLiteral("anna"), QStringLiteral("k"), QStringLiteral("2"));
        ledger.setPreference(QStringLiteral("bob"), QStringLiteral("k"), QStringLiteral("3"));
        QCOMPARE(ledger.preference(QStringLiteral("anna"), QStringLiteral("k")), QStringLiteral("2"));
        ledger.deleteUser(QStringLiteral("anna"));
        QCOMPARE(ledger.preference(QStringLiteral("anna"), QStringLiteral("k")), QString());
        QCOMPARE(ledger.preference(QStringLiteral("bob"), QStringLiteral("k")), QStringLiteral("3"));
    }

    // A start after a program using the ledger was killed checks every index against its table; a
    // start after normal ends only looks quickly, whatever the ledger's size.
    void uncleanExit_indexDamageFoundAtStart()
    {
        const QString path = provisionLedger({});
        {
            Ledger ledger(path);
            ledger.addUser(QStringLiteral("anna"), QStringLiteral("pw"));
            ledger.insertRecords(QStringLiteral("anna"),
                                 {Record{0, QDate(2024, 5, 1), RecordType::Expense, QStringLiteral("饭"),
                                         Money::fromCents(100), QString()},
                                  Record{0, QDate(2024, 5, 2), RecordType::Expense, QStringLiteral("车"),
                                         Money::fromCents(200), QString()}});
        }
        {
            // The index of records by category now claims to hold their amounts: its entries no
            // longer match the table, which only a full check sees.
            SqlDb db(path);
            db.exec("PRAGMA writable_schema=ON");
            db.exec("UPDATE sqlite_schema SET sql = 'CREATE INDEX records_category ON records (amount)'"
                    " WHERE name = 'records_category'");
        }
        QVERIFY(!uncleanExitFound());
        QCOMPARE(inspectLedger(path).state, LedgerHealth::State::Healthy);

        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZENDREL_TEST_START_AND_WAIT"), QStringLiteral("1"));
        other.setProcessEnvironment(env);
        other.start(QCoreApplication::applicationFilePath(), {});
        // The test framework's own lines come first; the mark is made once it says so.
        QByteArray said;
        while (!said.contains("started") && other.waitForReadyRead(30000))
            said += other.readAllStandardOutput();
        QVERIFY2(said.contains("started"), said.constData());
        other.kill();
        QVERIFY(other.waitForFinished(30000));

        QCOMPARE(provisionLedger({}), path);
        QVERIFY(uncleanExitFound());
        const LedgerHealth health = inspectLedger(path);
        QCOMPARE(health.state, LedgerHealth::State::Damaged);
        QVERIFY2(health.reason.contains(QStringLiteral("records_category")), qPrintable(health.reason));
        // The killed program's mark went with the start that found it; this one's stays while it runs.
        QCOMPARE(QDir(QFileInfo(path).absolutePath() + QStringLiteral("/running")).entryList(QDir::Files).size(), 1);
        QFile::remove(path);
    }
};

QTEST_GUILESS_MAIN(TestProvision)
#include "tst_provision.moc"
