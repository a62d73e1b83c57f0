#pragma once
// 关于: the program's name, version and licence, and the ledger this window works on (the file's
// full path or the server and database), selectable so it can be copied.
#include <QDialog>

class Ledger;
class QLabel;
class QLineEdit;
class QPushButton;

// The box's texts and its button, as the tests reach them.
struct AboutDialogWidgets {
    QLabel* name = nullptr;
    QLabel* version = nullptr;
    QLabel* licence = nullptr;
    // Whether the ledger is a file here or on the server, and where it is.
    QLabel* ledgerKind = nullptr;
    QLineEdit* ledger = nullptr;
    QLabel* commands = nullptr;
    QPushButton* close = nullptr;
};

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const Ledger& ledger, QWidget* parent = nullptr);

    const AboutDialogWidgets& widgets() const { return m_ui; }

private:
    AboutDialogWidgets m_ui;
};
