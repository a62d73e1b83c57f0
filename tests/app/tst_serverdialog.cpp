// 账本位置… against a throw-away cluster that asks for passwords (with-postgres.sh, password mode):
// 测试连接 says each of libpq's usual failures in Chinese with libpq's text as the detail, and a
// remembered password goes to the desktop's keyring where one runs (with-keyring.sh starts a test
// keyring), else to the password file (mode 0600), never into the settings.
#include "app/LedgerLocation.h"
#include "app/LedgerLocationDialog.h"
#include "app/LoginDialog.h"
#include "app/ServerPassword.h"
#include "store/PgLedger.h"
#include "store/Postgres.h"
#include "store/Provision.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ErrorReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Kind = ScriptedPrompts::Kind;

struct Typed {
    QString host;
    int port;
    QString database;
    QString user;
    QString password;
    bool remember = false;
};

void fill(QDialog* d, const Typed& t)
{
    widgetsOf<LedgerLocationDialog>(d).server->click();
    widgetsOf<LedgerLocationDialog>(d).host->setText(t.host);
    widgetsOf<LedgerLocationDialog>(d).port->setValue(t.port);
    widgetsOf<LedgerLocationDialog>(d).database->setText(t.database);
    widgetsOf<LedgerLocationDialog>(d).user->setText(t.user);
    widgetsOf<LedgerLocationDialog>(d).password->setText(t.password);
    widgetsOf<LedgerLocationDialog>(d).rememberPassword->setChecked(t.remember);
}

// A port of this computer nobody listens on.
int closedPort()
{
    // A port the system hands out, closed again at once.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    return ntohs(address.sin_port);
}

} // namespace

class TestServerDialog : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    ServerAddress m_server; // the cluster, its superuser
    QString m_password;

    QString adminUri(const QString& database) const
    {
        ServerAddress a = m_server;
        a.database = database;
        return serverUri(a, m_password);
    }

private:
    ServerAddress familyAnna() const
    {
        return {QStringLiteral("127.0.0.1"), m_server.port, QStringLiteral("family"), QStringLiteral("anna")};
    }

    // The location dialog gets the address and a password to remember, tests the connection and is
    // accepted only when it works.
    static void answerWithTestedConnection(ScriptedPrompts& prompts, const ServerAddress& address, const QString& secret)
    {
        prompts.dialogHandlers << [address, secret](QDialog* d) {
            fill(d, {address.host, address.port, address.database, address.user, secret, true});
            auto* location = static_cast<LedgerLocationDialog*>(d);
            if (!location->testConnection())
                return int(QDialog::Rejected);
            location->accept();
            return d->result();
        };
    }

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        const QString server = qEnvironmentVariable("ZENDREL_TEST_SERVER");
        m_password = qEnvironmentVariable("ZENDREL_TEST_SERVER_PASSWORD");
        if (server.isEmpty() || m_password.isEmpty())
            QSKIP("runs under tests/support/with-postgres.sh with ZENDREL_TEST_SERVER_AUTH=password");
        m_server = serverAddress(server);
        qputenv("PGPASSFILE", m_dir.filePath(QStringLiteral("pgpass")).toLocal8Bit());
        qputenv("ZENDREL_KEYRING", "off");
        PgConnection admin(adminUri(QStringLiteral("postgres")));
        admin.exec("CREATE DATABASE family");
        admin.exec("CREATE DATABASE tlsonly");
        // A password with the password file's own separators in it.
        admin.exec("CREATE ROLE anna LOGIN PASSWORD 'a:b\\c'");
        PgConnection(adminUri(QStringLiteral("family"))).exec("GRANT ALL ON SCHEMA public TO anna");
    }
    void init()
    {
        QFile::remove(passwordFilePath());
        rememberLedger(QString());
    }
    void cleanup() { setErrorPrompts(nullptr); }

    void testConnection_failuresInChinese_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port"); // 0: the cluster's, -1: one nobody listens on
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password"); // "right": the cluster's
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("detail"); // part of libpq's own text
        QTest::newRow("no password") << "127.0.0.1" << 0 << "family" << "" << "服务器要求密码"
                                     << "no password supplied";
        QTest::newRow("wrong password") << "127.0.0.1" << 0 << "family" << "wrong" << "密码不对"
                                        << "password authentication failed";
        QTest::newRow("refused") << "127.0.0.1" << -1 << "family" << "right" << "服务器拒绝连接"
                                 << "Connection refused";
        QTest::newRow("unknown host") << "no-such-host.invalid" << 0 << "family" << "right"
                                      << "找不到这个服务器" << "no-such-host.invalid";
        QTest::newRow("no such database") << "127.0.0.1" << 0 << "nosuchdb" << "right"
                                          << "服务器上没有这个数据库" << "does not exist";
        QTest::newRow("TLS required") << "127.0.0.1" << 0 << "tlsonly" << "right"
                                      << "服务器只接受加密（TLS）连接" << "no encryption";
    }
    void testConnection_failuresInChinese()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, password);
        QFETCH(QString, said);
        QFETCH(QString, detail);
        ScriptedPrompts prompts;
        setErrorPrompts(&prompts);
        LedgerLocationDialog dialog(prompts, QString());
        fill(&dialog, {host, port == 0 ? m_server.port : port < 0 ? closedPort() : port, database, m_server.user,
                       password == QLatin1String("right") ? m_password : password});
        QVERIFY(!dialog.testConnection());
        const auto shown = prompts.callsOf(Kind::Message);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, Prompts::Icon::Warning);
        QVERIFY2(shown[0].text.contains(said), qPrintable(shown[0].text));
        QVERIFY2(shown[0].text.contains(QStringLiteral("详细信息：")) && shown[0].text.contains(detail),
                 qPrintable(shown[0].text));
        // The password is never shown back.
        if (!m_password.isEmpty())
            QVERIFY(!shown[0].text.contains(m_password));
    }

    void rightPassword_rememberedInThePasswordFile()
    {
        ScriptedPrompts prompts;
        setErrorPrompts(&prompts);
        const QString secret = QStringLiteral("a:b\\c");
        const ServerAddress anna = familyAnna();
        answerWithTestedConnection(prompts, anna, secret);
        prompts.questionAnswers << true; // the empty database becomes a ledger
        LoginDialog login(prompts, {});
        login.widgets().chooseLedger->click();
        const QStringList said = prompts.messages();
        QVERIFY2(said.value(0).startsWith(QStringLiteral("连接成功")), qPrintable(said.join(QLatin1Char('\n'))));
        QVERIFY2(said.value(1).contains(passwordFilePath()), qPrintable(said.join(QLatin1Char('\n'))));
        QVERIFY(prompts.unexpected.isEmpty());

        // Kept in the password file, for libpq, readable by its owner only.
        QFile file(passwordFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("127.0.0.1:%1:family:anna:a\\:b\\\\c\n").arg(anna.port));
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                       QFileDevice::WriteOther | QFileDevice::ReadOwner | QFileDevice::WriteOwner),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Not in the settings, and the address there is enough to connect: libpq finds the password.
        QCOMPARE(rememberedLedger(), serverUri(anna));
        QSettings settings(QStringLiteral("Zendrel"), QStringLiteral("Zendrel"));
        QFile ini(settings.fileName());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!QString::fromUtf8(ini.readAll()).contains(QStringLiteral("a:b")));
        QCOMPARE(inspectServerLedger(serverUri(anna)), ServerLedgerState::Ledger);
        // The login dialog names the ledger in full: elided in the middle, whole in the tip.
        auto* label = login.widgets().ledger;
        QVERIFY2(label->text().contains(QStringLiteral("…")) || label->text().contains(QStringLiteral("family")),
                 qPrintable(label->text()));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QCOMPARE(label->toolTip(), serverUri(anna));

        // Remembered again with another password: one line, the new one.
        writePasswordFile(anna, QStringLiteral("new"));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("127.0.0.1:%1:family:anna:new\n").arg(anna.port));
    }

    void keyring_keepsTheRememberedPassword()
    {
        const QString missing = qEnvironmentVariable("ZENDREL_TEST_KEYRING_MISSING");
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no keyring can run on this machine: ") + missing));
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no session bus: runs under tests/support/with-keyring.sh, which starts a keyring");
        qputenv("ZENDREL_KEYRING", "on");
        const auto off = qScopeGuard([] { qputenv("ZENDREL_KEYRING", "off"); });
        ScriptedPrompts prompts;
        setErrorPrompts(&prompts);
        const QString secret = QStringLiteral("a:b\\c");
        const ServerAddress anna = familyAnna();
        answerWithTestedConnection(prompts, anna, secret);
        prompts.questionAnswers << true; // the family database may still be empty
        LoginDialog login(prompts, {});
        login.widgets().chooseLedger->click();
        const QStringList said = prompts.messages();
        QVERIFY2(said.value(0).startsWith(QStringLiteral("连接成功")), qPrintable(said.join(QLatin1Char('\n'))));
        // Nothing says it fell back on the password file, and there is none.
        QCOMPARE(said.size(), 1);
        QVERIFY(!QFile::exists(passwordFilePath()));
        QVERIFY(prompts.unexpected.isEmpty());

        // In the keyring, as the program reads it back and as the desktop's own tool does.
        QCOMPARE(keyringPassword(anna), secret);
        if (!QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty()) {
            QProcess lookup;
            lookup.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                                         QStringLiteral("Zendrel"), QStringLiteral("user"),
                                                         serverUri(anna)});
            QVERIFY(lookup.waitForFinished(15000));
            QCOMPARE(QString::fromUtf8(lookup.readAllStandardOutput()), secret);
        }
        // Not in the settings: the address there has no password, and with the keyring gone it
        // cannot connect.
        QCOMPARE(rememberedLedger(), serverUri(anna));
        QSettings settings(QStringLiteral("Zendrel"), QStringLiteral("Zendrel"));
        settings.sync();
        QFile ini(settings.fileName());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!QString::fromUtf8(ini.readAll()).contains(QStringLiteral("a:b")));
        QCOMPARE(inspectServerLedger(withRememberedPassword(serverUri(anna))), ServerLedgerState::Ledger);
        qputenv("ZENDREL_KEYRING", "off");
        QCOMPARE(withRememberedPassword(serverUri(anna)), serverUri(anna));
        QVERIFY_THROWS_EXCEPTION(AppError, inspectServerLedger(serverUri(anna)));
    }
};

QTEST_MAIN(TestServerDialog)
#include "tst_serverdialog.moc"
