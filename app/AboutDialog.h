#pragma once
// 关于: the program's name, version and licence, and the ledger this window works on (the file's
// full path or the server and database), selectable so it can be copied.
#include <QDialog>

class Ledger;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const Ledger& ledger, QWidget* parent = nullptr);
};
