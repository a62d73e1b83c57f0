/*
 * Lets a person choose the ledger's location: the local file, or a server address built from
 * separate fields. The constructor fills the fields from a given URI or from defaults. address()
 * reads them back trimmed, uri() and connectionUri() turn them into a URI without or with the
 * typed password, and problem() says what is missing. testConnection and accept both call
 * problem() first, and accept stores a password only after the fields pass.
 */
#include "app/LedgerLocationDialog.h"

#include "core/Errors.h"
#include "core/Text.h"
#include "store/Location.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

LedgerLocationDialog::LedgerLocationDialog(Prompts& prompts, const QString& location, QWidget* parent)
    : QDialog(parent, kFixedDialogFlags), m_prompts(prompts)
{
    setObjectName(QStringLiteral("ledgerLocationDialog"));
    setWindowTitle(QStringLiteral("账本位置"));
    setFont(windowFont());

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_ui.localFile = new QRadioButton(QStringLiteral("本机文件(&F)：只在这台电脑上记账"), this);
    m_ui.localFile->setObjectName(QStringLiteral("localFileChoice"));
    m_ui.server = new QRadioButton(QStringLiteral("家庭服务器(&S)：全家在几台电脑上共用一个账本"), this);
    m_ui.server->setObjectName(QStringLiteral("serverChoice"));
    layout->addWidget(m_ui.localFile);
    layout->addWidget(m_ui.server);

    auto* form = new QFormLayout;
    form->setContentsMargins(20, 0, 0, 0);
    auto field = [this](const QString& name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMinimumWidth(220);
        return edit;
    };
    m_ui.host = field(QStringLiteral("serverField"));
    m_ui.host->setPlaceholderText(QStringLiteral("例如 家里的电脑 或 192.168.1.10"));
    // The spin box keeps the port within 1 to 65535, so problem() has no port to check. 5432 stays
    // only when the dialog starts from the local file; a URI's own port replaces it.
    m_ui.port = new QSpinBox(this);
    m_ui.port->setObjectName(QStringLiteral("portBox"));
    m_ui.port->setRange(1, 65535);
    m_ui.port->setValue(5432);
    m_ui.database = field(QStringLiteral("databaseField"));
    m_ui.user = field(QStringLiteral("userField"));
    m_ui.password = field(QStringLiteral("serverPasswordField"));
    m_ui.password->setEchoMode(QLineEdit::Password);
    m_ui.rememberPassword = new QCheckBox(QStringLiteral("记住密码(&R)"), this);
    m_ui.rememberPassword->setObjectName(QStringLiteral("rememberPasswordBox"));
    m_ui.rememberPassword->setToolTip(
        QStringLiteral("密码保存在系统的密钥环中；没有密钥环时保存在 ~/.pgpass（只有您能读）。"));
    form->addRow(QStringLiteral("服务器(&V)："), m_ui.host);
    form->addRow(QStringLiteral("端口(&O)："), m_ui.port);
    form->addRow(QStringLiteral("数据库(&D)："), m_ui.database);
    form->addRow(QStringLiteral("用户(&U)："), m_ui.user);
    form->addRow(QStringLiteral("密码(&P)："), m_ui.password);
    form->addRow(QString(), m_ui.rememberPassword);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    m_ui.testConnection = buttons->addButton(QStringLiteral("测试连接(&T)"), QDialogButtonBox::ActionRole);
    m_ui.testConnection->setObjectName(QStringLiteral("testConnectionButton"));
    QPushButton* ok = m_ui.ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    QPushButton* cancel = m_ui.cancel =
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // No button becomes the default one when it gets focus, so Return typed in a field presses
    // none of them.
    for (QPushButton* b : {m_ui.testConnection, ok, cancel})
        b->setAutoDefault(false);
    layout->addWidget(buttons);
    // The box's accepted signal reaches the overriding accept(), which may keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, guardedSlot([this] { accept(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui.testConnection, &QPushButton::clicked, this, guardedSlot([this] { testConnection(); }));
    connect(m_ui.localFile, &QRadioButton::toggled, this, [this] { updateFields(); });

    // A server URI is split into the fields, and no password is filled in. Otherwise the fields
    // get starting values for a new server ledger: database zendrel and the login name from USER.
    if (isServerLocation(location)) {
        const ServerAddress a = serverAddress(location);
        m_ui.server->setChecked(true);
        m_ui.host->setText(a.host);
        m_ui.port->setValue(a.port);
        m_ui.database->setText(a.database);
        m_ui.user->setText(a.user);
    } else {
        m_ui.localFile->setChecked(true);
        m_ui.database->setText(QStringLiteral("zendrel"));
        m_ui.user->setText(qEnvironmentVariable("USER"));
    }
    // toggled fires only when a button's state changes. Checking the server button leaves the
    // local one unchecked as it already was, so the fields are set here once for either starting
    // choice.
    updateFields();
}

void LedgerLocationDialog::updateFields()
{
    const bool server = m_ui.server->isChecked();
    // The casts give the initializer list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(m_ui.host), static_cast<QWidget*>(m_ui.port),
                       static_cast<QWidget*>(m_ui.database), static_cast<QWidget*>(m_ui.user),
                       static_cast<QWidget*>(m_ui.password), static_cast<QWidget*>(m_ui.rememberPassword),
                       static_cast<QWidget*>(m_ui.testConnection)})
        w->setEnabled(server);
}

bool LedgerLocationDialog::onServer() const
{
    return m_ui.server->isChecked();
}

// The password is not part of the address; connectionUri adds it separately.
ServerAddress LedgerLocationDialog::address() const
{
    ServerAddress a;
    a.host = trimBlanks(m_ui.host->text());
    a.port = m_ui.port->value();
    a.database = trimBlanks(m_ui.database->text());
    a.user = trimBlanks(m_ui.user->text());
    return a;
}

QString LedgerLocationDialog::uri() const
{
    return onServer() ? serverUri(address()) : QString();
}

QString LedgerLocationDialog::connectionUri() const
{
    return onServer() ? serverUri(address(), m_ui.password->text()) : QString();
}

// Checks host, then database, then user, and reports only the first one that is missing.
QString LedgerLocationDialog::problem() const
{
    const ServerAddress a = address();
    if (a.host.isEmpty())
        return QStringLiteral("请填写服务器的名称或地址。");
    if (a.database.isEmpty())
        return QStringLiteral("请填写数据库的名称。");
    if (a.user.isEmpty())
        return QStringLiteral("请填写服务器上的用户名。");
    return QString();
}

bool LedgerLocationDialog::testConnection()
{
    const QString wrong = problem();
    if (!wrong.isEmpty()) {
        m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("测试连接"), wrong);
        return false;
    }
    QString result;
    bool connected = false;
    {
        // The guard lives in this block so it ends before the message box opens. connected becomes
        // true only when inspectServerLedger returns; an AppError's message becomes the text
        // shown.
        BusyGuard busy(m_ui.testConnection);
        try {
            const ServerLedgerState state = inspectServerLedger(connectionUri());
            connected = true;
            result = state == ServerLedgerState::Ledger
                         ? QStringLiteral("连接成功：这个数据库里已经有账本。")
                         : QStringLiteral("连接成功：这个数据库还是空的，登录时可以在其中建立账本。");
        } catch (const AppError& e) {
            result = e.message();
        }
    }
    m_prompts.message(this, connected ? Prompts::Icon::Information : Prompts::Icon::Warning,
                      QStringLiteral("测试连接"), result);
    return connected;
}

void LedgerLocationDialog::accept()
{
    // The local file needs no checks. For a server, a missing field shows a warning and returns
    // without closing the dialog.
    if (onServer()) {
        const QString wrong = problem();
        if (!wrong.isEmpty()) {
            m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("账本位置"), wrong);
            return;
        }
        // A password is stored only when the box is ticked and something was typed. A message
        // follows only when the password went to the password file.
        if (m_ui.rememberPassword->isChecked() && !m_ui.password->text().isEmpty()) {
            const PasswordPlace place = rememberPassword(address(), m_ui.password->text());
            if (place == PasswordPlace::PasswordFile)
                m_prompts.message(this, Prompts::Icon::Information, QStringLiteral("账本位置"),
                                  QStringLiteral("没有找到系统的密钥环，密码保存在 %1（只有您能读）。")
                                      .arg(passwordFilePath()));
        }
    }
    QDialog::accept();
}
