#pragma once
// The login dialog: provisions the ledger and decides the user of the run; a new name creates an
// account.
#include "app/MainWindow.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class Ledger;
class Prompts;

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // Provisions the ledger (with the program's arguments) and lists its users.
    LoginDialog(Prompts& prompts, const QStringList& arguments, QWidget* parent = nullptr);
    ~LoginDialog() override;

    const QString& ledgerPath() const { return m_ledgerPath; }
    // The user logged in or created; empty when cancelled.
    const QString& userName() const { return m_userName; }

    // True when the ledger was found damaged and the user chose to stop: nothing to log in to.
    bool abandoned() const { return m_abandoned; }

    // Logs in, or asks and creates a new account; the dialog closes when either succeeds.
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void updateSubmitButton();
    // Offers a way forward for a damaged ledger and says when the ledger can only be looked at.
    // False when the user chose to stop.
    bool settleLedger();

    Prompts& m_prompts;
    QString m_ledgerPath;
    QString m_userName;
    std::unique_ptr<Ledger> m_ledger;
    bool m_abandoned = false;
    QComboBox* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_submit = nullptr;
};

// Shows the login dialog; the ledger path and the user name, the name empty when cancelled.
LoginResult runLogin(Prompts& prompts);
