#pragma once
// The login dialog: opens the ledger (the local file, provisioned, or a server ledger) and decides
// the user of the run; a new name creates an account. It shows which ledger it works on, and another
// can be chosen there.
#include "app/MainWindow.h"

#include "store/Provision.h"

#include <QDialog>
#include <future>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Ledger;
class Prompts;

// The login dialog's widgets, as the tests reach them.
struct LoginDialogWidgets {
    QComboBox* name = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* logIn = nullptr;
    QPushButton* cancel = nullptr;
    // Which ledger the dialog works on, and the button that chooses another.
    QLabel* ledger = nullptr;
    QPushButton* chooseLedger = nullptr;
};

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // Provisions the ledger (with the program's arguments) and lists its users.
    LoginDialog(Prompts& prompts, const QStringList& arguments, QWidget* parent = nullptr);
    ~LoginDialog() override;

    const LoginDialogWidgets& widgets() const { return m_ui; }
    // The ledger file path or the server ledger's URI.
    const QString& ledgerLocation() const { return m_location; }
    // The user logged in or created; empty when cancelled.
    const QString& userName() const { return m_userName; }

    // True when the ledger was found damaged and the user chose to stop: nothing to log in to.
    bool abandoned() const { return m_abandoned; }

    // Logs in, or asks and creates a new account; the dialog closes when either succeeds.
    void submit();
    // Asks for another ledger location (empty for the local file), remembers it and opens it.
    void chooseLocation();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void updateSubmitButton();
    // Opens the ledger at m_location (provisioning the local file) after a change of location.
    void openLedger();
    // Lists the users of the open ledger; without a ledger to log in to, the dialog stays with its
    // submit button off.
    void listUsers();
    void showLocation();
    // Checks the server ledger and makes an empty database one when the user agrees; false when
    // there is none to log in to (the reason said).
    bool settleServerLedger();
    // Offers a way forward for a damaged ledger and says when the ledger can only be looked at.
    // False when the user chose to stop.
    bool settleLedger();
    // Offers a fresh ledger or the newest good automatic backup in place of a damaged one; false
    // when the user chose to stop.
    bool offerReplacement(const QString& reason);
    // Waits for the pages' check settleLedger() started; when they are damaged, offers the way
    // forward and returns false (the login does not go on).
    bool pagesIntact();
    void stopPageCheck();

    Prompts& m_prompts;
    QString m_location;
    QString m_userName;
    std::unique_ptr<Ledger> m_ledger;
    bool m_abandoned = false;
    std::shared_ptr<CheckStop> m_pageCheckStop;
    std::future<LedgerHealth> m_pageCheck;
    LoginDialogWidgets m_ui;
};

// Shows the login dialog; the ledger's location and the user name, the name empty when cancelled.
LoginResult runLogin(Prompts& prompts);
