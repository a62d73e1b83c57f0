// Backup and restore commands of the main window's menu.
#include "app/AutoBackupDialog.h"
#include "app/MainWindow.h"
#include "app/RestoreQuestion.h"
#include "store/AutoBackup.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/Provision.h"
#include "ui/ErrorReport.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kLedgerFilter = QStringLiteral("*.zendb (*.zendb)");

// The path as one argument of the new instance's command line; a quote in it is written tripled.
QString quotedArgument(QString path)
{
    path.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    return QLatin1Char('"') + path + QLatin1Char('"');
}
} // namespace

void MainWindow::backupLedger()
{
    const QString chosen = m_prompts.saveFileName(this, kLedgerFilter);
    if (chosen.isEmpty())
        return;
    const QString name = withLedgerExtension(chosen);
    // The dialog asked about the name as typed; a file under the extended name is not replaced unasked.
    if (name != chosen && QFileInfo::exists(name) &&
        !m_prompts.question(
            this, QStringLiteral("确认"),
            QStringLiteral("%1 已经存在。\r\n要替换它吗？").arg(QDir::toNativeSeparators(name))))
        return;
    {
        BusyGuard busy;
        m_session->ledger().backupTo(name);
    }
    m_prompts.message(this, Prompts::Icon::Information, QStringLiteral("备份"), QStringLiteral("成功！"));
}

void MainWindow::restoreLedger()
{
    const QString name = m_prompts.openFileName(this, kLedgerFilter);
    if (name.isEmpty())
        return;
    // Nothing there at all: nothing to say. Anything else named like a ledger (a folder, a device, a
    // link to nothing) is refused below with the reason.
    const QFileInfo chosen(name);
    if (!hasLedgerExtension(name) || (!chosen.exists() && !chosen.isSymLink()))
        return;
    QString problem;
    {
        BusyGuard busy;
        problem = ledgerProblem(name);
    }
    if (!problem.isEmpty()) {
        m_prompts.message(this, Prompts::Icon::Warning, QStringLiteral("恢复"),
                          problem + QStringLiteral("\n\n没有恢复任何数据，账本保持不变。"));
        return;
    }
    restoreFrom(name);
}

void MainWindow::restoreAutoBackup()
{
    QVector<ListedBackup> backups;
    {
        BusyGuard busy;
        backups = listGoodBackups();
    }
    if (backups.isEmpty()) {
        m_prompts.message(this, Prompts::Icon::Information, QStringLiteral("从自动备份恢复"),
                          QStringLiteral("还没有可用的自动备份。"));
        return;
    }
    AutoBackupDialog dialog(backups, this);
    if (m_prompts.exec(&dialog) != QDialog::Accepted || dialog.chosen().isEmpty())
        return;
    restoreFrom(dialog.chosen());
}

void MainWindow::restoreFrom(const QString& backup)
{
    if (!confirmLeave())
        return;
    if (!confirmRestore(m_prompts, this, m_session->ledger(), backup))
        return;
    if (m_session->ledger().isOnServer()) {
        restoreOnServer(backup);
        return;
    }
    // The new instance puts the file in place before its login (asked here already); this one closes.
    restart(quotedArgument(backup) + QLatin1Char(' ') + QLatin1String(kRestoreAskedOption), backup);
}

void MainWindow::restoreOnServer(const QString& backup)
{
    // Other computers keep working on the server ledger: its content is replaced here, in one
    // transaction, and what it held is kept first among the automatic backups, where
    // 从自动备份恢复… finds it.
    const QString kept = autoBackupPath(QStringLiteral("restore"));
    {
        BusyGuard busy;
        m_session->ledger().restoreFrom(backup, kept);
    }
    m_prompts.message(this, Prompts::Icon::Information, QStringLiteral("恢复"),
                      QStringLiteral("恢复成功。") + keptLedgerNote(kept));
    // Accounts may differ now: the login starts again.
    restart(QString());
}
