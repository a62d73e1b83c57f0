#pragma once
// The main window: the painted frame, the page bar with the expense, income and transactions
// pages, the menu button and its menu with the account and ledger commands.
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>

class EntryPage;
class QAction;
class QFrame;
class MappingMemory;
class QLabel;
class QMenu;
class QRadioButton;
class Prompts;
class Session;
class TransactionsPage;
class WindowFrame;

struct LoginResult {
    QString ledger;   // the ledger file path or the server ledger's URI
    QString userName; // empty when the login was cancelled
};

// What the window is given from outside, so tests can stand in for the person and the system.
struct MainWindowSeams {
    Prompts* prompts = nullptr;
    // Runs the login; empty: the login dialog over the provisioned ledger.
    std::function<LoginResult()> login;
    // Starts a new instance of the program with the given parameter text and says whether it
    // started; empty: the program itself.
    std::function<bool(const QString& parameters)> startInstance;
};

// The main menu's items, one member each.
struct MainMenuActions {
    QAction* switchUser = nullptr;
    QAction* changePassword = nullptr;
    QAction* deleteUser = nullptr;
    QAction* backup = nullptr;
    QAction* restore = nullptr;
    QAction* restoreAuto = nullptr;
    QAction* importBill = nullptr;
    QAction* recycleBin = nullptr;
    QAction* budget = nullptr;
    QAction* recurring = nullptr;
    QAction* household = nullptr;
    QAction* joinHousehold = nullptr;
    QAction* about = nullptr;
    QAction* exit = nullptr;
};

// The window's panels and its page bar, as the tests reach them.
struct MainWindowWidgets {
    QFrame* topPanel = nullptr;
    // The frame's pictures around the centre panel.
    QLabel* topImage = nullptr;
    QLabel* leftImage = nullptr;
    QLabel* rightImage = nullptr;
    QLabel* bottomImage = nullptr;
    QFrame* centerPanel = nullptr;
    QFrame* pageBar = nullptr;
    QRadioButton* expenseChoice = nullptr;
    QRadioButton* incomeChoice = nullptr;
    QRadioButton* transactionsChoice = nullptr;
    // The image that opens the main menu.
    QLabel* menuButton = nullptr;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowSeams seams, QWidget* parent = nullptr);
    ~MainWindow() override;

    // False when the login was cancelled or the ledger is missing: the window is not to be shown.
    bool loggedIn() const { return m_session != nullptr; }
    Session* session() const { return m_session.get(); }
    WindowFrame* frame() const { return m_frame.get(); }
    QMenu* mainMenu() const { return m_menu; }
    const MainWindowWidgets& widgets() const { return m_ui; }
    const MainMenuActions& menuActions() const { return m_actions; }
    // The pages, once logged in.
    EntryPage* expensePage() const { return m_expensePage; }
    EntryPage* incomePage() const { return m_incomePage; }
    TransactionsPage* transactionsPage() const { return m_transactionsPage; }
    // Shows the transactions page, as its choice in the page bar does.
    void chooseTransactionsPage();

    // The menu's commands.
    void switchUser();
    void changePassword();
    void deleteUser();
    void backupLedger();
    void restoreLedger();
    void restoreAutoBackup();
    void restoreOnServer(const QString& backup);
    // Reads a bill file into the pending list, shown by the expense and income pages.
    void importBill();
    // The household overview, and the user's choice to take part in it.
    void showHouseholdOverview();
    void setTakesPartInOverview(bool takesPart);
    void showRecycleBin();
    // The 预算 dialog on this budget month (app/MainWindowBudget.cpp).
    void showBudget();
    // 周期记账: the rules dialog, then what is due; the catch-up alone runs at login.
    void showRecurring();
    void catchUpRecurring(bool atLogin = false);
    void showAbout();
    // Opens the main menu under its button (F10, the Menu key, the button itself).
    void openMainMenu();
    // Ctrl+S: saves the pending list of the entry page shown.
    void savePendingShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Leaving with pending rows asks first; a session that changed the ledger ends with a backup.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildFrame();
    void buildPageBar();
    void buildMenu();
    void buildHouseholdMenu();
    void buildRecurringMenu();
    // The keyboard paths: F10 and the Menu key, Ctrl+S, Ctrl+Q, the menu button as a tab stop,
    // and the 关于 item.
    void buildKeyboard();
    void restorePlacement();
    void savePlacement();
    void startSession(const LoginResult& login);
    void showChosenPage();
    void showMenuPicture(bool up);
    // Asks about pending rows on either entry page before the session ends: saved, dropped, or
    // (false) the session goes on.
    bool confirmLeave();
    // Starts a new instance with `parameters` and closes this window. When the new instance does
    // not start, says so and (false) stays open, `restoring` then kept for the next start; unless
    // `closesAnyway` (its account is gone): then it says it closes, and does.
    bool restart(const QString& parameters, const QString& restoring = QString(), bool closesAnyway = false);
    // The end of a session: the session's backup, a failure said once.
    void backUpAtEnd();
    void restoreFrom(const QString& backup);

    MainWindowSeams m_seams;
    Prompts& m_prompts;
    std::unique_ptr<MappingMemory> m_mappings;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<WindowFrame> m_frame;
    MainWindowWidgets m_ui;
    QMenu* m_menu = nullptr;
    MainMenuActions m_actions;
    EntryPage* m_expensePage = nullptr;
    EntryPage* m_incomePage = nullptr;
    TransactionsPage* m_transactionsPage = nullptr;
    bool m_leaving = false;
    QString m_ledgerLocation; // as the login gave it (a URI may carry a password typed there)
    QPixmap m_menuUp;
    QPixmap m_menuDown;
    QPixmap m_menuFocused;
};
