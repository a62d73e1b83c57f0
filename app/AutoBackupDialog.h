#pragma once
// The automatic backups that pass the ledger check, with when they were taken, why, their size and
// how many accounts and records they hold. One is chosen to restore.
#include <QDialog>

class QPushButton;
class ReportView;
class Prompts;
template <typename Row> class TableModel;

struct ListedBackup {
    QString path;
    QString taken;
    QString kind;
    qint64 bytes = 0;
    qint64 users = 0;
    qint64 records = 0;
};

// The automatic backups worth offering, newest first: a backup that fails the check is left out.
QVector<ListedBackup> listGoodBackups();

// The dialog's widgets, as the tests reach them.
struct AutoBackupWidgets {
    ReportView* list = nullptr;
    QPushButton* restore = nullptr;
    QPushButton* cancel = nullptr;
};

class AutoBackupDialog : public QDialog {
    Q_OBJECT
public:
    AutoBackupDialog(const QVector<ListedBackup>& backups, QWidget* parent = nullptr);
    const AutoBackupWidgets& widgets() const { return m_ui; }
    // The backup chosen with 恢复; empty otherwise.
    const QString& chosen() const { return m_chosen; }

private:
    TableModel<ListedBackup>* m_model = nullptr;
    AutoBackupWidgets m_ui;
    QString m_chosen;
};
