/*
 * Runs the login: it settles which ledger to open, opens it as a Ledger, lists its user names, and
 * then either verifies a name and password or creates a new user. m_location holds the ledger's
 * place, either a file path or a server URI that may carry a password. m_ledger is null whenever
 * that ledger cannot be used, which keeps 登陆 disabled. A local file is checked, upgraded or
 * replaced in settleLedger, which also starts a background page check that submit waits for
 * through pagesIntact. m_abandoned tells runLogin not to show the dialog, and tells submit to
 * reject it.
 */
#include "app/LoginDialog.h"

#include "app/LedgerLocation.h"
#include "app/Startup.h"
#include "app/LedgerLocationDialog.h"
#include "app/ServerPassword.h"
#include "app/RestoreQuestion.h"
#include "core/SharedFolders.h"
#include "core/Text.h"
#include "store/Ledger.h"
#include "store/Location.h"
#include "store/Provision.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <tuple>
#include <utility>

LoginDialog::LoginDialog(Prompts& prompts, const QStringList& arguments, QWidget* parent)
    : QDialog(parent, kFixedDialogFlags), m_prompts(prompts)
{
    setObjectName(QStringLiteral("loginDialog"));
    setWindowTitle(QStringLiteral("Zendrel - 登陆"));
    setFont(windowFont());
    setFixedSize(367, 205);

    // In the bevel: the steps and the ledger line at the left, the buttons beside them; the name
    // and password fields across the bottom.
    QFrame* bevel = addBevel(this, QMargins(10, 12, 11, 15));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 9, 17);
    layout->addWidget(bevel);
    // bounded's upper limit is exclusive, so the example password is a four-digit number from 1000
    // to 9999.
    const QString example = QString::number(QRandomGenerator::global()->bounded(1000, 10000));
    auto* steps = new QVBoxLayout;
    steps->setSpacing(0);
    // Each step on a line of its own height, the text at the top of it.
    const std::pair<QString, int> stepLines[] = {
        {QStringLiteral("1. 请自行输入一个新的用户名称，如：云舟。"), 19},
        {QStringLiteral("2. 请自行输入一个新的用户密码，如：%1。").arg(example), 20},
        {QStringLiteral("3. 然后，请您用鼠标左键单击登陆按钮即可。"), 30},
    };
    int n = 0;
    for (const auto& [text, height] : stepLines) {
        QLabel* step = addLabel(bevel, QStringLiteral("step%1Label").arg(++n), text);
        step->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        step->setFixedHeight(height);
        steps->addWidget(step);
    }
    m_ui.ledger = addLabel(bevel, QStringLiteral("ledgerLabel"), QString());
    // The ledger's name is elided in the middle to this width (showLocation).
    m_ui.ledger->setFixedWidth(250);
    steps->addWidget(m_ui.ledger, 0, Qt::AlignLeft | Qt::AlignTop);
    steps->addStretch(1);

    m_ui.logIn = addFixedButton(bevel, QStringLiteral("logInButton"), QStringLiteral("登陆(&S)"));
    auto* cancel = m_ui.cancel =
        addFixedButton(bevel, QStringLiteral("cancelButton"), QStringLiteral("取消(&C)"));
    auto* where = m_ui.chooseLedger =
        addFixedButton(bevel, QStringLiteral("ledgerButton"), QStringLiteral("账本位置(&L)…"));
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(m_ui.logIn);
    buttons->addSpacing(6);
    buttons->addWidget(cancel);
    // The ledger's button beside the ledger line.
    buttons->addSpacing(13);
    buttons->addWidget(where);
    auto* top = new QHBoxLayout;
    top->setSpacing(5);
    top->addLayout(steps, 1);
    top->addLayout(buttons);

    // The box accepts any typed name; with no completer and NoInsert, a typed name is neither
    // completed nor added to the list.
    m_ui.name = new QComboBox(bevel);
    m_ui.name->setObjectName(QStringLiteral("nameBox"));
    m_ui.name->setEditable(true);
    m_ui.name->setCompleter(nullptr);
    m_ui.name->setInsertPolicy(QComboBox::NoInsert);
    m_ui.password = new QLineEdit(bevel);
    m_ui.password->setObjectName(QStringLiteral("passwordField"));
    m_ui.password->setEchoMode(QLineEdit::Password);
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(0);
    fields->setVerticalSpacing(10);
    fields->setColumnMinimumWidth(0, 64);
    int row = 0;
    for (const auto& [name, text, field] :
         {std::tuple<QString, QString, QWidget*>{QStringLiteral("nameLabel"), QStringLiteral("用户名称："),
                                                 m_ui.name},
          {QStringLiteral("passwordLabel"), QStringLiteral("用户密码："), m_ui.password}}) {
        QLabel* label = addLabel(bevel, name, text);
        // The text a little below the field's top, on its line.
        label->setContentsMargins(0, 4, 0, 0);
        field->setFixedHeight(21);
        fields->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        fields->addWidget(field, row, 1);
        ++row;
    }

    auto* inside = static_cast<QVBoxLayout*>(bevel->layout());
    inside->addLayout(top);
    inside->addSpacing(13);
    inside->addLayout(fields);
    setTabOrder(m_ui.name, m_ui.password);
    setTabOrder(m_ui.password, m_ui.logIn);
    setTabOrder(m_ui.logIn, cancel);

    connect(m_ui.name, &QComboBox::editTextChanged, this, [this] { updateSubmitButton(); });
    connect(m_ui.password, &QLineEdit::textChanged, this, [this] { updateSubmitButton(); });
    connect(m_ui.logIn, &QPushButton::clicked, this, guardedSlot([this] { submit(); }));
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // The filter also goes on the combo box's line edit, because an editable combo box takes its
    // keys through that edit.
    m_ui.name->installEventFilter(this);
    if (m_ui.name->lineEdit())
        m_ui.name->lineEdit()->installEventFilter(this);
    m_ui.password->installEventFilter(this);

    setTabOrder(cancel, where);
    connect(where, &QPushButton::clicked, this, guardedSlot([this] { chooseLocation(); }));

    QStringList rest = arguments;
    // chooseLedger removes the ledger option from rest, so what is left are the file arguments for
    // provisionLedger. A server URI gets a stored password added, if one is remembered.
    m_location = chooseLedger(&rest).uri;
    if (!m_location.isEmpty())
        m_location = withRememberedPassword(m_location);
    // A backup named on the command line (an opened .zendb file) replaces the ledger only when the
    // user agrees; the menu's restore asked before it started this instance.
    const bool asked = rest.removeAll(QLatin1String(kRestoreAskedOption)) > 0;
    if (m_location.isEmpty()) {
        // An opened backup that the person declines is dropped from the arguments, so
        // provisionLedger does not restore it.
        if (!asked && !rest.isEmpty() && hasLedgerExtension(rest.first()) &&
            !confirmRestoreAtStart(m_prompts, this, ledgerPath(), rest.first()))
            rest.removeFirst();
        RestoreOutcome restore;
        // Whether a ledger existed is read before provisionLedger runs. Only a restore over an
        // existing ledger gets the information that names the automatic backups; any other outcome
        // except None is shown as a warning.
        const bool hadLedger = QFileInfo::exists(ledgerPath());
        m_location = provisionLedger(rest, &restore);
        if (restore.state == RestoreOutcome::State::Restored && hadLedger)
            m_prompts.message(this, Prompts::Icon::Information, QStringLiteral("恢复"),
                              restore.text + QStringLiteral("\n\n要找回原来的账本，请用菜单中的“从自动备份恢复…”。"));
        else if (restore.state != RestoreOutcome::State::None)
            m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("恢复"), restore.text);
        // A local ledger that cannot be settled abandons the login before any names are listed.
        if (!settleLedger()) {
            m_abandoned = true;
            return;
        }
        m_ledger = std::make_unique<Ledger>(m_location);
    } else {
        // What a killed program left lies on this computer whichever ledger it used.
        removeLeftoversOfKilledPrograms();
        // If the server fails, or the person declines to create a ledger there, m_ledger stays
        // null. The dialog still opens, so another location can be chosen.
        if (settleServerLedger())
            m_ledger = std::make_unique<Ledger>(m_location);
    }
    listUsers();
}

void LoginDialog::openLedger()
{
    // The old ledger is closed first, so m_ledger stays null when the new one cannot be settled.
    // Unlike in the constructor, a local ledger that fails here does not abandon the dialog.
    m_ledger.reset();
    if (!isServerLocation(m_location)) {
        m_location = provisionLedger({});
        if (settleLedger())
            m_ledger = std::make_unique<Ledger>(m_location);
    } else if (settleServerLedger()) {
        m_ledger = std::make_unique<Ledger>(m_location);
    }
    listUsers();
}

void LoginDialog::listUsers()
{
    m_ui.name->clear();
    if (m_ledger) {
        try {
            BusyGuard busy;
            m_ui.name->addItems(m_ledger->userNames());
        } catch (const AppError& e) {
            // If reading the names fails, the ledger is dropped, so the label marks it as unusable
            // and 登陆 stays disabled.
            m_ledger.reset();
            m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("Zendrel"), e.message());
        }
    }
    if (m_ui.name->count() > 0)
        m_ui.name->setCurrentIndex(0);
    showLocation();
    updateSubmitButton();
}

void LoginDialog::showLocation()
{
    // m_location may carry a password, so the label uses describeServerLocation and the server
    // tooltip uses withoutPassword. The text is elided in the middle to the label's fixed width,
    // so a long path keeps both its start and its file name.
    const QString where = isServerLocation(m_location) ? describeServerLocation(m_location)
                                                       : QDir::toNativeSeparators(m_location);
    QString text = QStringLiteral("账本：") + where;
    if (!m_ledger)
        text += QStringLiteral("（无法使用）");
    m_ui.ledger->setToolTip(isServerLocation(m_location) ? withoutPassword(m_location) : text);
    m_ui.ledger->setText(m_ui.ledger->fontMetrics().elidedText(text, Qt::ElideMiddle, m_ui.ledger->width()));
}

bool LoginDialog::settleServerLedger()
{
    const QString where = describeServerLocation(m_location);
    const QString advice =
        QStringLiteral("\n\n请检查服务器和账本位置，或者用“账本位置…”改用本机的账本文件。");
    try {
        // Each BusyGuard ends before a box opens: one covers the inspection, the other the
        // creation after the question. A database that already holds a ledger needs no question,
        // and declining leaves the database empty and returns false.
        ServerLedgerState state;
        {
            BusyGuard busy;
            state = inspectServerLedger(m_location);
        }
        if (state == ServerLedgerState::Ledger)
            return true;
        if (!m_prompts.question(this, QStringLiteral("确认"),
                                QStringLiteral("%1 还是空的。\r\n要在其中建立一个新的账本吗？").arg(where)))
            return false;
        BusyGuard busy;
        createServerLedger(m_location);
        return true;
    } catch (const AppError& e) {
        // Every AppError, whether from inspecting or from creating, gets the advice to check the
        // location or switch to the local file.
        m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("Zendrel"), e.message() + advice);
        return false;
    }
}

void LoginDialog::chooseLocation()
{
    LedgerLocationDialog dialog(m_prompts, isServerLocation(m_location) ? withoutPassword(m_location) : QString(),
                                this);
    if (m_prompts.exec(&dialog) != QDialog::Accepted)
        return;
    // Only the address is remembered; a password typed serves this session, a remembered one the
    // next sessions too.
    rememberLedger(dialog.uri());
    // Choosing the local file gives an empty location. A typed password makes connectionUri differ
    // from uri, so that URI serves this session; without one, a stored password is looked up for
    // the address.
    m_location = !dialog.onServer()                              ? QString()
                 : dialog.connectionUri() != dialog.uri() ? dialog.connectionUri()
                                                                 : withRememberedPassword(dialog.uri());
    openLedger();
}

LoginDialog::~LoginDialog()
{
    // Nobody waits for the verdict any more: closing does not wait on the ledger's size.
    stopPageCheck();
}

// stop() asks the running check to end, and wait() blocks until it has. Resetting the future makes
// valid() false, so pagesIntact skips the wait.
void LoginDialog::stopPageCheck()
{
    if (!m_pageCheck.valid())
        return;
    m_pageCheckStop->stop();
    m_pageCheck.wait();
    m_pageCheck = {};
}

bool LoginDialog::settleLedger()
{
    // A shared folder only triggers a warning; the ledger still opens.
    const QString shared = sharedFolderKind(m_location);
    if (!shared.isEmpty())
        m_prompts.message(
            this, Prompts::Icon::Warning, QStringLiteral("Zendrel"),
            QStringLiteral("账本文件在%1上：\n%2\n\n这类文件夹会损坏账本文件，尤其是几台电脑同时使用时。"
                           "请把账本放在本机的文件夹里；全家共用一个账本，请使用服务器上的账本"
                           "（登录窗口的“账本位置…”）。")
                .arg(shared, QDir::toNativeSeparators(m_location)));
    const LedgerHealth health = inspectLedger(m_location, false);
    if (health.state == LedgerHealth::State::Newer) {
        m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("Zendrel"), health.reason);
        return false;
    }
    if (health.state == LedgerHealth::State::Damaged)
        return offerReplacement(health.reason);
    if (health.state == LedgerHealth::State::ReadOnly)
        m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("Zendrel"),
                          Ledger(m_location).readOnlyMessage());
    else
        // An older format is brought up to date here, after a backup of it.
        upgradeLedger(m_location);
    // The pages are read while the name and the password are typed, so the dialog does not wait on
    // the ledger's size; the login waits for the verdict.
    stopPageCheck();
    // Any check left from an earlier ledger was stopped just above, since settleLedger runs again
    // from openLedger. The task gets its own copy of the path and shares ownership of the stop
    // object, so both outlive this call.
    if (!health.pagesChecked) {
        const QString path = m_location;
        auto stop = std::make_shared<CheckStop>();
        m_pageCheckStop = stop;
        m_pageCheck = std::async(std::launch::async, [path, stop] { return inspectLedgerPages(path, stop.get()); });
    }
    return true;
}

// Nothing to wait for when no check was started or its verdict was already taken. get() leaves the
// future invalid, so the wait happens at most once for each check.
bool LoginDialog::pagesIntact()
{
    if (!m_pageCheck.valid())
        return true;
    LedgerHealth pages;
    {
        BusyGuard busy(m_ui.logIn);
        pages = m_pageCheck.get();
    }
    if (pages.state != LedgerHealth::State::Damaged)
        return true;
    // The typed name is saved because listUsers clears the box, and it is put back afterwards.
    // Returning false makes submit stop, and reject the dialog if the person chose to quit.
    const QString typed = m_ui.name->currentText();
    m_ledger.reset();
    if (offerReplacement(pages.reason))
        m_ledger = std::make_unique<Ledger>(m_location);
    else
        m_abandoned = true;
    listUsers();
    m_ui.name->setEditText(typed);
    return false;
}

bool LoginDialog::offerReplacement(const QString& reason)
{
    const QString backup = newestGoodBackup();
    QString text =
        reason +
        QStringLiteral("\n\n可以用一个新的空账本重新开始；损坏的文件会改名保存在原来的文件夹里，不会删除。");
    QStringList options{QStringLiteral("使用新的空账本")};
    if (!backup.isEmpty()) {
        const QString when = QFileInfo(backup).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        text += QStringLiteral("\n\n也可以使用最新的自动备份（%1）：\n%2")
                    .arg(when, QDir::toNativeSeparators(backup));
        options << QStringLiteral("使用自动备份");
    }
    options << QStringLiteral("退出");
    const int choice =
        m_prompts.choose(this, Prompts::Icon::Warning, QStringLiteral("账本已损坏"), text, options);
    // The options are the new empty ledger, then the automatic backup only when one exists, then
    // 退出. A negative choice or the last one quits. With no backup the list has two entries, so
    // index 1 is 退出 and is caught here; that leaves choice 1 meaning the backup, while choice 0
    // passes an empty path.
    if (choice < 0 || choice == options.size() - 1)
        return false;
    const QString kept = replaceDamagedLedger(m_location, choice == 1 ? backup : QString());
    m_prompts.message(this, Prompts::Icon::Information, QStringLiteral("Zendrel"),
                      QStringLiteral("损坏的账本已另存为：\n%1").arg(QDir::toNativeSeparators(kept)));
    return true;
}

void LoginDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // With a name in the box the password is what is left to type.
    if (!trimBlanks(m_ui.name->currentText()).isEmpty())
        m_ui.password->setFocus();
    else
        m_ui.name->setFocus();
    activateWindow();
    raise();
}

void LoginDialog::updateSubmitButton()
{
    // Uses the same trimming as submit, so a name or password made only of blanks never reaches
    // it.
    m_ui.logIn->setEnabled(m_ledger && !trimBlanks(m_ui.name->currentText()).isEmpty() &&
                           !trimBlanks(m_ui.password->text()).isEmpty());
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return in the password field submits, and Return in the name box moves to the
            // password field. Returning true keeps the key from the dialog's own Return handling;
            // other keys and other widgets go on to QDialog.
            if (watched == m_ui.password) {
                guarded([this] { submit(); });
                return true;
            }
            if (watched == m_ui.name || watched == m_ui.name->lineEdit()) {
                m_ui.password->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::submit()
{
    // The Return path skips the button, so the enabled state is checked here as well.
    if (!m_ui.logIn->isEnabled())
        return;
    if (!pagesIntact()) {
        if (m_abandoned)
            reject();
        return;
    }
    bool accepted = false;
    {
        BusyGuard busy(m_ui.logIn);
        m_userName = trimBlanks(m_ui.name->currentText());
        // The typed name is replaced by the spelling that findStoredName returns from the ledger's
        // names, when it returns one.
        const QString stored = findStoredName(m_ledger->userNames(), m_userName);
        if (!stored.isEmpty())
            m_userName = stored;
        const QString name = m_userName;
        const QString password = trimBlanks(m_ui.password->text());
        if (m_ledger->userExists(name)) {
            // One verification; the account moves to the top with its stored hash (not on a ledger
            // that can only be looked at).
            if (m_ledger->logIn(name, password)) {
                accepted = true;
            } else {
                m_prompts.message(this, Prompts::Icon::Error, QStringLiteral("错误"),
                                  QStringLiteral("错误：无效的密码。"));
            }
        } else {
            // An unknown name offers a new account, and the question shows both the name and the
            // password in plain text. Declining leaves the dialog open.
            const QString text = QStringLiteral("您想要创建一个新的用户名称和一个新的用户密码吗？\r\n\r\n") +
                                 QStringLiteral("- 用户名称：%1").arg(name) + QStringLiteral("\r\n") +
                                 QStringLiteral("- 用户密码：%1").arg(password);
            if (m_prompts.question(this, QStringLiteral("确认"), text)) {
                m_ledger->addUser(name, password);
                accepted = true;
            }
        }
    }
    m_ui.logIn->setFocus();
    // Otherwise the dialog stays open with the typed texts.
    if (accepted)
        accept();
}

// userName() is therefore empty after any cancel, even after a failed submit had already set the
// name.
void LoginDialog::reject()
{
    // The cancel button, Escape and the close box all cancel.
    m_userName.clear();
    QDialog::reject();
}

LoginResult runLogin(Prompts& prompts)
{
    LoginResult result;
    // The program's own name is dropped, and file arguments are made absolute against
    // startFolder(). An abandoned dialog is never shown, and the result stays empty unless the
    // dialog is accepted.
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    arguments = withAbsoluteFiles(arguments, startFolder());
    LoginDialog dialog(prompts, arguments);
    if (!dialog.abandoned() && prompts.exec(&dialog) == QDialog::Accepted) {
        result.ledger = dialog.ledgerLocation();
        result.userName = dialog.userName();
    }
    return result;
}
