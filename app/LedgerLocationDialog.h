#pragma once
// 账本位置…: the ledger on this computer, or the family ledger on a server given by its parts
// (server, port, database, user, password) with "记住密码"; 测试连接 tries them before they are taken.
#include "app/ServerPassword.h"

#include <QDialog>

class Prompts;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The dialog's widgets, as the tests reach them.
struct LedgerLocationWidgets {
    QRadioButton* localFile = nullptr;
    QRadioButton* server = nullptr;
    QLineEdit* host = nullptr;
    QSpinBox* port = nullptr;
    QLineEdit* database = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;
    QCheckBox* rememberPassword = nullptr;
    QPushButton* testConnection = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

class LedgerLocationDialog : public QDialog {
    Q_OBJECT
public:
    // Starts from `location`: a file path (this computer) or a server URI.
    LedgerLocationDialog(Prompts& prompts, const QString& location, QWidget* parent = nullptr);

    const LedgerLocationWidgets& widgets() const { return m_ui; }
    bool onServer() const;
    ServerAddress address() const;
    // The URI without a password, as it may be remembered; empty for the file on this computer.
    QString uri() const;
    // The URI to connect with now: with the password typed, if any.
    QString connectionUri() const;

    // Tries to connect with what is typed; says how it went. True when it connected.
    bool testConnection();
    // Takes the choice after checking it; a password to remember is kept first.
    void accept() override;

private:
    void updateFields();
    // Why what is typed cannot be used; empty when it can.
    QString problem() const;

    Prompts& m_prompts;
    LedgerLocationWidgets m_ui;
};
