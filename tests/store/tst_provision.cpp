#include "store/Ledger.h"
#include "store/Provision.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QDir>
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
    void initTestCase() { testenv::init(); }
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

    void existing_isKept_andReadOnlyCleared()
    {
        const QString path = provisionLedger({});
        addUser(path, QStringLiteral("kept"));
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        QCOMPARE(provisionLedger({}), path);
        QVERIFY(QFileInfo(path).isWritable());
        QCOMPARE(Ledger(path).userNames(), QStringList{QStringLiteral("kept")});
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
};

QTEST_GUILESS_MAIN(TestProvision)
#include "tst_provision.moc"
