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
    m_file = new QRadioButton(QStringLiteral("本机文件(&F)：只在这台电脑上记账"), this);
    m_file->setObjectName(QStringLiteral("localFileChoice"));
    m_server = new QRadioButton(QStringLiteral("家庭服务器(&S)：全家在几台电脑上共用一个账本"), this);
    m_server->setObjectName(QStringLiteral("serverChoice"));
    layout->addWidget(m_file);
    layout->addWidget(m_server);

    auto* form = new QFormLayout;
    form->setContentsMargins(20, 0, 0, 0);
    auto field = [this](const QString& name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMinimumWidth(220);
        return edit;
    };
    m_host = field(QStringLiteral("serverField"));
    m_host->setPlaceholderText(QStringLiteral("例如 家里的电脑 或 192.168.1.10"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("portBox"));
    m_port->setRange(1, 65535);
    m_port->setValue(5432);
    m_database = field(QStringLiteral("databaseField"));
    m_user = field(QStringLiteral("userField"));
    m_password = field(QStringLiteral("serverPasswordField"));
    m_password->setEchoMode(QLineEdit::Password);
    m_remember = new QCheckBox(QStringLiteral("记住密码(&R)"), this);
    m_remember->setObjectName(QStringLiteral("rememberPasswordBox"));
    m_remember->setToolTip(QStringLiteral("密码保存在系统的密钥环中；没有密钥环时保存在 ~/.pgpass（只有您能读）。"));
    form->addRow(QStringLiteral("服务器(&V)："), m_host);
    form->addRow(QStringLiteral("端口(&O)："), m_port);
    form->addRow(QStringLiteral("数据库(&D)："), m_database);
    form->addRow(QStringLiteral("用户(&U)："), m_user);
    form->addRow(QStringLiteral("密码(&P)："), m_password);
    form->addRow(QString(), m_remember);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    m_test = buttons->addButton(QStringLiteral("测试连接(&T)"), QDialogButtonBox::ActionRole);
    m_test->setObjectName(QStringLiteral("testConnectionButton"));
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    for (QPushButton* b : {m_test, ok, cancel})
        b->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, guardedSlot([this] { accept(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_test, &QPushButton::clicked, this, guardedSlot([this] { testConnection(); }));
    connect(m_file, &QRadioButton::toggled, this, [this] { updateFields(); });

    if (isServerLocation(location)) {
        const ServerAddress a = serverAddress(location);
        m_server->setChecked(true);
        m_host->setText(a.host);
        m_port->setValue(a.port);
        m_database->setText(a.database);
        m_user->setText(a.user);
    } else {
        m_file->setChecked(true);
        m_database->setText(QStringLiteral("zendrel"));
        m_user->setText(qEnvironmentVariable("USER"));
    }
    updateFields();
}

void LedgerLocationDialog::updateFields()
{
    const bool server = m_server->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_host), static_cast<QWidget*>(m_port),
                       static_cast<QWidget*>(m_database), static_cast<QWidget*>(m_user),
                       static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_remember),
                       static_cast<QWidget*>(m_test)})
        w->setEnabled(server);
}

bool LedgerLocationDialog::onServer() const
{
    return m_server->isChecked();
}

ServerAddress LedgerLocationDialog::address() const
{
    ServerAddress a;
    a.host = trimBlanks(m_host->text());
    a.port = m_port->value();
    a.database = trimBlanks(m_database->text());
    a.user = trimBlanks(m_user->text());
    return a;
}

QString LedgerLocationDialog::uri() const
{
    return onServer() ? serverUri(address()) : QString();
}

QString LedgerLocationDialog::connectionUri() const
{
    return onServer() ? serverUri(address(), m_password->text()) : QString();
}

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
        BusyGuard busy(m_test);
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
    if (onServer()) {
        const QString wrong = problem();
        if (!wrong.isEmpty()) {
            m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("账本位置"), wrong);
            return;
        }
        if (m_remember->isChecked() && !m_password->text().isEmpty()) {
            const PasswordPlace place = rememberPassword(address(), m_password->text());
            if (place == PasswordPlace::PasswordFile)
                m_prompts.message(this, Prompts::Icon::Information, QStringLiteral("账本位置"),
                                  QStringLiteral("没有找到系统的密钥环，密码保存在 %1（只有您能读）。")
                                      .arg(passwordFilePath()));
        }
    }
    QDialog::accept();
}
