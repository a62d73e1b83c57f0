/*
 * Builds a frameless main window, then logs in and, when that succeeds, starts the session that
 * fills it. The frame panels, the page bar with its three page choices and a painted menu button,
 * and the main menu exist before the login, so a cancelled login still leaves a whole window that
 * is not shown. startSession() creates the session and the three pages in one stacked layout and
 * picks the expense page; m_session being null is what showChosenPage(), confirmLeave() and
 * backUpAtEnd() test first. Every way out goes through closeEvent(): closing asks about unsaved
 * rows unless m_leaving is set, which restart() sets because its callers (switching or deleting
 * the user) have already asked.
 */
#include "app/MainWindow.h"

#include "app/LedgerLocation.h"
#include "app/LoginDialog.h"
#include "app/ServerPassword.h"
#include "booking/EntryPage.h"
#include "browse/TransactionsPage.h"
#include "core/Process.h"
#include "core/Text.h"
#include "frame/WindowFrame.h"
#include "import/BillMapping.h"
#include "import/ImportCommand.h"
#include "store/AutoBackup.h"
#include "store/Ledger.h"
#include "store/Location.h"
#include "store/Provision.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/PendingList.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

namespace {

// Each panel is a child frame at a fixed rectangle; the rectangles buildFrame() passes tile the
// 700 x 525 window.
QFrame* makePanel(const QString& name, QWidget* parent, const QRect& geometry)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setGeometry(geometry);
    return panel;
}

// The label takes the panel's rect at creation, so it covers the whole panel from its own origin
// at the panel's size then.
QLabel* makeImage(const QString& name, QFrame* panel)
{
    auto* image = new QLabel(panel);
    image->setObjectName(name);
    image->setGeometry(panel->rect());
    return image;
}

// The menu button's pictures, 38 x 13: raised and pressed, drawn at the screen's pixel ratio; the
// raised one with a dotted line round it while the button has the keyboard focus.
QPixmap menuPicture(bool up, qreal ratio, bool focused = false)
{
    // The pixmap is sized in device pixels and marked with the ratio so it paints at 38 x 13
    // logical pixels: at ratio 1.5 it is 57 x 20, since 13 x 1.5 = 19.5 is rounded up.
    QPixmap pm(QSize(qCeil(38 * ratio), qCeil(13 * ratio)));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor face = up ? QColor(236, 240, 246) : QColor(206, 214, 228);
    p.setPen(up ? QColor(150, 160, 176) : QColor(96, 108, 130));
    p.setBrush(face);
    // The half-pixel offset puts the one-pixel outline on pixel centres, and 37 x 12 keeps it
    // inside the 38 x 13 picture.
    p.drawRoundedRect(QRectF(0.5, 0.5, 37, 12), 2, 2);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(QColor(40, 48, 64));
    // Pressed, the text and the arrow move one pixel right and down, which is the pressed look.
    const int shift = up ? 0 : 1;
    p.drawText(QRect(3 + shift, shift, 24, 13), Qt::AlignCenter, QStringLiteral("菜单"));
    QPainterPath arrow;
    // A downward triangle 6 wide and 3.5 high, to the right of the 24-pixel text box.
    arrow.moveTo(28 + shift, 5 + shift);
    arrow.lineTo(34 + shift, 5 + shift);
    arrow.lineTo(31 + shift, 8.5 + shift);
    arrow.closeSubpath();
    p.fillPath(arrow, QColor(40, 48, 64));
    if (focused) {
        // The focus line is drawn without antialiasing so the dots stay crisp; a pen width of 0 is
        // one device pixel at any ratio.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(40, 48, 64), 0, Qt::DotLine));
        p.drawRoundedRect(QRectF(1.5, 1.5, 35, 10), 1, 1);
    }
    return pm;
}

} // namespace

// m_seams is declared before m_prompts, so it is moved in first and m_prompts binds to its prompts
// pointer, which must not be null.
MainWindow::MainWindow(MainWindowSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_seams(std::move(seams)),
      m_prompts(*m_seams.prompts), m_mappings(std::make_unique<MappingMemory>())
{
    setObjectName(QStringLiteral("mainWindow"));
    // Closing only hides the window; it is not deleted, so loggedIn() and the rest stay readable
    // after a close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(windowFont());
    // The size of old is the smallest; the window grows from there.
    setMinimumSize(700, 525);
    resize(700, 525);
    QApplication::setApplicationName(QStringLiteral("Zendrel"));
    setWindowTitle(QStringLiteral("Zendrel"));
    setWindowIcon(QApplication::windowIcon());
    // The order matters: the page bar goes into the centre panel buildFrame() makes, and
    // startSession() names the delete item buildMenu() adds.
    buildFrame();
    buildPageBar();
    buildMenu();
    buildHouseholdMenu();
    buildRecurringMenu();
    buildKeyboard();

    // A login given in the seams replaces the dialog.
    const LoginResult login = m_seams.login ? m_seams.login() : runLogin(m_prompts);
    // The session starts only with a user name and a ledger that is a server location or an
    // existing file; a path to a deleted file returns here, leaving m_session null so loggedIn()
    // is false.
    if (login.userName.isEmpty() || (!isServerLocation(login.ledger) && !QFileInfo(login.ledger).isFile()))
        return;
    startSession(login);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildFrame()
{
    // The heights tile the window: 36 on top, 483 for the sides and the centre, 6 at the bottom
    // (36 + 483 + 6 = 525); in width, 2 + 696 + 2 = 700.
    auto* top = m_ui.topPanel = makePanel(QStringLiteral("topPanel"), this, QRect(0, 0, 700, 36));
    m_ui.topImage = makeImage(QStringLiteral("topImage"), top);
    auto* left = makePanel(QStringLiteral("leftPanel"), this, QRect(0, 36, 2, 483));
    m_ui.leftImage = makeImage(QStringLiteral("leftImage"), left);
    auto* right = makePanel(QStringLiteral("rightPanel"), this, QRect(698, 36, 2, 483));
    m_ui.rightImage = makeImage(QStringLiteral("rightImage"), right);
    auto* bottom = makePanel(QStringLiteral("bottomPanel"), this, QRect(0, 519, 700, 6));
    m_ui.bottomImage = makeImage(QStringLiteral("bottomImage"), bottom);
    m_ui.centerPanel = makePanel(QStringLiteral("centerPanel"), this, QRect(2, 36, 696, 483));
}

void MainWindow::buildPageBar()
{
    // A fixed vertical size policy keeps the bar at its own height, so the centre layout gives the
    // rest to the pages.
    m_ui.pageBar = new QFrame(m_ui.centerPanel);
    m_ui.pageBar->setObjectName(QStringLiteral("pageBar"));
    m_ui.pageBar->setAutoFillBackground(true);
    QPalette white = m_ui.pageBar->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_ui.pageBar->setPalette(white);
    m_ui.pageBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Two lines under it, grey over white.
    auto line = [this](const QString& name, const char* colour) {
        auto* l = new QFrame(m_ui.pageBar);
        l->setObjectName(name);
        l->setFixedHeight(1);
        l->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(colour)));
        return l;
    };
    QFrame* grey = line(QStringLiteral("pageBarGreyLine"), "#c0c0c0");
    QFrame* whiteLine = line(QStringLiteral("pageBarWhiteLine"), "#ffffff");

    QFont bold = font();
    bold.setBold(true);
    // Radio buttons under one parent exclude each other, so checking one unchecks the others; a
    // click does nothing before a session, since showChosenPage() returns then.
    auto makeChoice = [&](const QString& name, const QString& text) {
        auto* radio = new QRadioButton(text, m_ui.pageBar);
        radio->setObjectName(name);
        radio->setFont(bold);
        radio->setFixedSize(80, 17);
        connect(radio, &QRadioButton::clicked, this, [this] { showChosenPage(); });
        return radio;
    };
    m_ui.expenseChoice = makeChoice(QStringLiteral("expenseChoice"), QStringLiteral("支出记帐"));
    m_ui.incomeChoice = makeChoice(QStringLiteral("incomeChoice"), QStringLiteral("收入记帐"));
    m_ui.transactionsChoice = makeChoice(QStringLiteral("transactionsChoice"), QStringLiteral("收支目录"));

    // A label, not a button: the event filter turns its mouse and key events into button
    // behaviour, and the strong focus policy makes it a tab stop.
    m_ui.menuButton = new QLabel(m_ui.pageBar);
    m_ui.menuButton->setObjectName(QStringLiteral("menuButton"));
    m_ui.menuButton->setFixedSize(38, 13);
    m_ui.menuButton->setCursor(Qt::PointingHandCursor);
    m_ui.menuButton->setToolTip(QStringLiteral("菜单"));
    m_ui.menuButton->setFocusPolicy(Qt::StrongFocus);
    m_ui.menuButton->installEventFilter(this);
    // The three pictures are drawn once, at the ratio the window has while it is built.
    m_menuUp = menuPicture(true, devicePixelRatioF());
    m_menuDown = menuPicture(false, devicePixelRatioF());
    m_menuFocused = menuPicture(true, devicePixelRatioF(), true);

    // The page choices at the left, the menu button at the right end.
    auto* choices = new QHBoxLayout;
    choices->setContentsMargins(12, 0, 14, 0);
    choices->setSpacing(0);
    choices->addWidget(m_ui.expenseChoice);
    choices->addSpacing(9);
    choices->addWidget(m_ui.incomeChoice);
    choices->addSpacing(11);
    choices->addWidget(m_ui.transactionsChoice);
    choices->addStretch(1);
    choices->addWidget(m_ui.menuButton, 0, Qt::AlignVCenter);
    auto* bar = new QVBoxLayout(m_ui.pageBar);
    bar->setContentsMargins(0, 10, 0, 0);
    bar->setSpacing(0);
    bar->addLayout(choices);
    bar->addSpacing(9);
    bar->addWidget(grey);
    bar->addWidget(whiteLine);
    // The bar over the page shown (the pages come with the session).
    auto* center = new QVBoxLayout(m_ui.centerPanel);
    center->setContentsMargins(0, 0, 0, 0);
    center->setSpacing(0);
    center->addWidget(m_ui.pageBar);
}

void MainWindow::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("mainMenu"));
    // Each command goes through guardedSlot, and the member-function pointer calls it on this
    // window.
    auto add = [this](const QString& name, const QString& text, void (MainWindow::*command)()) {
        QAction* action = m_menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, guardedSlot([this, command] { (this->*command)(); }));
        return action;
    };
    MainMenuActions& a = m_actions;
    a.switchUser = add(QStringLiteral("switchUserAction"), QStringLiteral("切换用户(&U)"), &MainWindow::switchUser);
    QFont bold = m_menu->font();
    bold.setBold(true);
    a.switchUser->setFont(bold);
    // The default action shows as the menu's bold first item.
    m_menu->setDefaultAction(a.switchUser);
    m_menu->addSeparator();
    a.changePassword =
        add(QStringLiteral("changePasswordAction"), QStringLiteral("修改密码(&P)"), &MainWindow::changePassword);
    // The text stays empty until startSession() puts the user name in it.
    a.deleteUser = add(QStringLiteral("deleteUserAction"), QString(), &MainWindow::deleteUser);
    m_menu->addSeparator();
    a.backup = add(QStringLiteral("backupAction"), QStringLiteral("备份数据(&B)"), &MainWindow::backupLedger);
    a.restore =
        add(QStringLiteral("restoreAction"), QStringLiteral("从备份中恢复数据(&R)"), &MainWindow::restoreLedger);
    a.restoreAuto = add(QStringLiteral("restoreAutoBackupAction"), QStringLiteral("从自动备份恢复(&T)…"),
                        &MainWindow::restoreAutoBackup);
    m_menu->addSeparator();
    a.importBill = add(QStringLiteral("importBillAction"), QStringLiteral("导入(&I)…"), &MainWindow::importBill);
    // Also here: the transactions page offers it only when a period shows records.
    a.recycleBin =
        add(QStringLiteral("recycleBinAction"), QStringLiteral("回收站(&N)…"), &MainWindow::showRecycleBin);
    a.budget = add(QStringLiteral("budgetAction"), QStringLiteral("预算(&G)…"), &MainWindow::showBudget);
    a.recurring =
        add(QStringLiteral("recurringAction"), QStringLiteral("周期记账(&Z)…"), &MainWindow::showRecurring);
    m_menu->addSeparator();
    QAction* exit = m_menu->addAction(QStringLiteral("退出(&X)"));
    a.exit = exit;
    exit->setObjectName(QStringLiteral("exitAction"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    exit->setShortcutVisibleInContextMenu(true);
    // Exit closes the window, so it passes through closeEvent() and its question about unsaved
    // rows.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    // The shortcut works with the menu closed: the action is the window's too.
    addAction(exit);
}

void MainWindow::startSession(const LoginResult& login)
{
    // Kept as the login gave it; restart() passes a server location on from here.
    m_ledgerLocation = login.ledger;
    m_session = std::make_unique<Session>(std::make_unique<Ledger>(login.ledger), login.userName, m_prompts);
    const QString& user = m_session->user();
    setWindowTitle(QStringLiteral("%1 - 用户名称：%2").arg(QStringLiteral("Zendrel"), user));
    // Ampersands are doubled so a name shows as typed instead of marking a mnemonic: "A&B" gives
    // "删除 A&&B(&D)".
    m_actions.deleteUser->setText(
            QStringLiteral("删除 %1(&D)").arg(QString(user).replace(QLatin1Char('&'), QStringLiteral("&&"))));

    m_expensePage = new EntryPage(*m_session, RecordType::Expense, m_ui.centerPanel);
    m_incomePage = new EntryPage(*m_session, RecordType::Income, m_ui.centerPanel);
    m_transactionsPage = new TransactionsPage(*m_session, m_ui.centerPanel);
    // All three in the same place, the chosen one shown.
    auto* pages = new QStackedLayout;
    // StackAll leaves every page shown by the layout; showChosenPage() decides which one is
    // visible.
    pages->setStackingMode(QStackedLayout::StackAll);
    for (QWidget* page : {static_cast<QWidget*>(m_expensePage), static_cast<QWidget*>(m_incomePage),
                          static_cast<QWidget*>(m_transactionsPage)})
        pages->addWidget(page);
    // The centre panel's layout is the vertical one from buildPageBar(); with stretch 1 the pages
    // fill the room under the bar.
    static_cast<QVBoxLayout*>(m_ui.centerPanel->layout())->addLayout(pages, 1);

    // A choice is checked before showChosenPage() so exactly one page is visible.
    m_ui.expenseChoice->setChecked(true);
    showChosenPage();
    const QDate today = QDate::currentDate();
    m_expensePage->setDate(today);
    m_incomePage->setDate(today);
    m_transactionsPage->initDates(today);
    m_expensePage->loadCategories();
    m_incomePage->loadCategories();
    catchUpRecurring(true);
    // Rows typed and not saved last time come back; what the bin kept long enough goes.
    m_session->start();
    // The menu button gets its first picture here; before a session it is blank.
    showMenuPicture(true);
    m_frame = std::make_unique<WindowFrame>(m_ui.leftImage, m_ui.topImage, m_ui.rightImage, m_ui.bottomImage,
                                            m_ui.centerPanel);
    makeButtonsFlat(this);
    // Typing starts on the expense page's first input.
    m_expensePage->focusFirstInput();

    // Placement is restored last, once every widget exists.
    restorePlacement();
}

void MainWindow::chooseTransactionsPage()
{
    // click() emits clicked, so the page changes as it does for a user's click.
    m_ui.transactionsChoice->click();
}

void MainWindow::showChosenPage()
{
    // Before a session the pages are null.
    if (!m_session)
        return;
    m_expensePage->setVisible(m_ui.expenseChoice->isChecked());
    m_incomePage->setVisible(m_ui.incomeChoice->isChecked());
    m_transactionsPage->setVisible(m_ui.transactionsChoice->isChecked());
}

void MainWindow::showMenuPicture(bool up)
{
    // Pressed shows the pressed picture; otherwise the focus decides whether the dotted line
    // shows.
    m_ui.menuButton->setPixmap(!up ? m_menuDown : m_ui.menuButton->hasFocus() ? m_menuFocused : m_menuUp);
}

bool MainWindow::confirmLeave()
{
    if (!m_session)
        return true;
    PendingList& pendingList = m_session->pending();
    const int pending = pendingList.count();
    // A record typed and not added yet counts as unsaved too.
    QVector<EntryPage*> typed;
    for (EntryPage* page : {m_expensePage, m_incomePage}) {
        if (page->hasTypedInput())
            typed << page;
    }
    if (pending == 0 && typed.isEmpty())
        return true;
    QStringList where;
    for (const EntryPage* page : typed)
        where << (page == m_expensePage ? QStringLiteral("支出记帐") : QStringLiteral("收入记帐"));
    const QString typedText =
        QStringLiteral("%1页上填写的记录还没有添加").arg(where.join(QStringLiteral("和")));
    // Three texts: only pending rows, only typed input, or both; with 3 pending rows and input on
    // the expense page: "有 3 条记录尚未保存，支出记帐页上填写的记录还没有添加。是否保存？".
    const QString text =
        typed.isEmpty() ? QStringLiteral("有 %1 条记录尚未保存。是否保存？").arg(pending)
        : pending == 0  ? typedText + QStringLiteral("。是否添加并保存？")
                       : QStringLiteral("有 %1 条记录尚未保存，%2。是否保存？").arg(pending).arg(typedText);
    // Answer 0 is 是, 1 is 否; anything else (取消, or the prompt closed) keeps the session going.
    const int answer = m_prompts.choose(this, Prompts::Icon::Question, QStringLiteral("确认"), text,
                                        {QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("取消")});
    if (answer == 0) {
        // What is typed is added first; what cannot be added keeps the window open with the reason.
        for (EntryPage* page : typed) {
            if (!page->typedInputAddable()) {
                (page == m_expensePage ? m_ui.expenseChoice : m_ui.incomeChoice)->setChecked(true);
                showChosenPage();
                const QString why = page->typedInputHint();
                m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("确认"),
                                  QStringLiteral("填写的记录无法添加：%1。请改正或清空后再试。")
                                      .arg(why.isEmpty() ? QStringLiteral("请填写项目和金额") : why));
                page->focusFirstInput();
                return false;
            }
        }
        try {
            // An exception from adding or saving is reported and the window stays open.
            for (EntryPage* page : typed)
                page->addRecord();
            BusyGuard busy;
            // Both types in one transaction: when it fails every row stays, with the reason said.
            pendingList.saveAll();
        } catch (...) {
            reportCurrentException();
            return false;
        }
        return true;
    }
    if (answer == 1) {
        // 否 drops the pending rows and the typed input, then the leaving goes on.
        pendingList.discardAll();
        for (EntryPage* page : typed)
            page->clearTypedInput();
        return true;
    }
    return false;
}

bool MainWindow::restart(const QString& parameters, const QString& restoring, bool closesAnyway)
{
    // A server ledger is named again: the new instance may not find it in the settings. A password
    // the keyring keeps is left for the new instance to read there; any other goes by the
    // environment, which only this user can read, never by the command line, which everybody on
    // the computer can.
    QString server = m_session && m_session->ledger().isOnServer() ? m_ledgerLocation : QString();
    // Three outcomes: a URI without a password is named on the command line; one whose password
    // the keyring gives back unchanged is named without it; any other goes by ZENDREL_LEDGER, and
    // the command line names no ledger.
    if (!server.isEmpty() && withRememberedPassword(withoutPassword(server)) == server)
        server = withoutPassword(server);
    if (!server.isEmpty() && withoutPassword(server) != server) {
        qputenv("ZENDREL_LEDGER", server.toUtf8());
        server.clear();
    }
    QString all = ledgerArguments(server);
    // The parameters follow the ledger arguments, with a space only when both exist.
    if (!parameters.isEmpty())
        all += (all.isEmpty() ? QString() : QStringLiteral(" ")) + parameters;
    const bool started = m_seams.startInstance ? m_seams.startInstance(all)
                                               : startProgram(QApplication::applicationFilePath(), all);
    // Started: the window closes and true returns. Not started with closesAnyway: the message,
    // then the close, and false. Not started otherwise: the window stays, `restoring` is kept for
    // the next start, and false returns.
    if (!started && closesAnyway) {
        m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("Zendrel"),
                          QStringLiteral("无法启动新的 Zendrel 窗口。这个窗口将关闭，请重新启动 Zendrel。"));
    } else if (!started) {
        QString text = QStringLiteral("无法启动新的 Zendrel 窗口。这个窗口保持打开，没有丢失任何数据。");
        if (!restoring.isEmpty()) {
            setPendingRestore(restoring);
            text += QStringLiteral("\n\n下次启动 Zendrel 时会从 %1 恢复数据。")
                        .arg(QDir::toNativeSeparators(restoring));
        }
        m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("Zendrel"), text);
        return false;
    }
    // Set before close() so closeEvent() skips the question the callers already asked, yet still
    // saves the placement and the backup.
    m_leaving = true;
    close();
    return started;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_leaving && !confirmLeave()) {
        event->ignore();
        return;
    }
    m_leaving = true;
    savePlacement();
    // The placement is saved before the backup, so a backup failure leaves it saved.
    backUpAtEnd();
    QWidget::closeEvent(event);
}

void MainWindow::backUpAtEnd()
{
    if (!m_session)
        return;
    // Only AppError is caught; other exceptions pass on.
    try {
        BusyGuard busy;
        m_session->backUpAtEnd();
    } catch (const AppError& e) {
        // Said once; the program ends all the same.
        m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("自动备份"),
                          QStringLiteral("没有做自动备份：%1").arg(e.message()));
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui.menuButton) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                showMenuPicture(false);
            // Presses and double clicks of any button are taken; only the left one shows the
            // pressed picture.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                showMenuPicture(true);
                // The menu opens on release, after the raised picture is back.
                openMainMenu();
            }
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
                key == Qt::Key_Down) {
                openMainMenu();
                return true;
            }
        }
        // Focus changes redraw the picture to add or drop the dotted line; the events still go on
        // to the base filter.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            showMenuPicture(true);
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::switchUser()
{
    if (!m_prompts.question(this, QStringLiteral("确认"), QStringLiteral("您真的想要切换用户吗？")))
        return;
    if (!confirmLeave())
        return;
    // Two questions come first, the switch itself and then the unsaved rows; restart() starts the
    // new instance with no parameters.
    restart(QString());
}

void MainWindow::changePassword()
{
    QString value;
    // A blank answer asks again with an empty field: "   " trims to empty. Cancelling ends with an
    // empty value, and nothing changes.
    for (;;) {
        const auto entered =
            m_prompts.input(this, QStringLiteral("修改密码"),
                            QStringLiteral("请输入一个新的密码：") + QString(10, QLatin1Char(' ')), value);
        if (!entered) {
            value.clear();
            break;
        }
        value = trimBlanks(*entered);
        if (!value.isEmpty())
            break;
    }
    if (value.isEmpty())
        return;
    {
        BusyGuard busy;
        // The busy state covers only the change, so the success message shows after it ends.
        m_session->ledger().replaceUser(m_session->user(), value);
    }
    m_prompts.message(this, Prompts::Icon::Information, QStringLiteral("修改密码"), QStringLiteral("成功！"));
}

void MainWindow::deleteUser()
{
    const QString& user = m_session->user();
    if (!m_prompts.question(this, QStringLiteral("确认"), QStringLiteral("您真的想要删除 %1 吗？").arg(user)))
        return;
    if (!confirmLeave())
        return;
    {
        BusyGuard busy;
        // The account goes with its records and lists; a copy of the ledger is kept first.
        if (!m_session->ledger().isReadOnly())
            takeAutoBackup(m_session->ledger(), QStringLiteral("delete"));
        m_session->ledger().deleteUser(user);
    }
    // The account is gone: with no new window to go to, this one still ends.
    restart(QString(), QString(), true);
}

void MainWindow::importBill()
{
    const auto imported = runBillImport(*m_session, this, *m_mappings);
    // Nothing imported: no page change and no message.
    if (!imported)
        return;
    // The rows are shown where they went: the expense page, or the income page when only income came.
    const bool anyExpense = std::any_of(imported->records.cbegin(), imported->records.cend(),
                                        [](const Record& r) { return r.type == RecordType::Expense; });
    // With no records, the page stays as it was, yet the summary still shows.
    if (!imported->records.isEmpty()) {
        (anyExpense ? m_ui.expenseChoice : m_ui.incomeChoice)->setChecked(true);
        showChosenPage();
    }
    m_prompts.message(this, Prompts::Icon::Information, QStringLiteral("导入"), imported->summary);
}
