/*
 * Lists the automatic backups that can be read and lets one be picked to restore. listGoodBackups
 * filters autoBackups() through the ledger check and counts the accounts and records of each
 * backup that passes. The dialog shows those rows through a TableModel whose cells come from
 * backupCell. A restore is possible only while a row is selected, and the caller reads chosen()
 * after the dialog is accepted.
 */
#include "app/AutoBackupDialog.h"

#include "store/AutoBackup.h"
#include "store/Backup.h"
#include "ui/FormKit.h"
#include "ui/ReportView.h"

#include <QFileInfo>
#include <QLocale>
#include <QPushButton>

namespace {

QString kindText(const QString& kind)
{
    if (kind == QLatin1String("daily"))
        return QStringLiteral("每日");
    if (kind == QLatin1String("upgrade"))
        return QStringLiteral("升级前");
    if (kind == QLatin1String("restore"))
        return QStringLiteral("恢复前");
    if (kind == QLatin1String("delete"))
        return QStringLiteral("删除用户前");
    return kind;
}

// Below 1 MiB the size is rounded up to whole KB, so 1 byte gives 1 KB and 0 gives 0 KB. From 1
// MiB on it is given in MB with one decimal, so 1572864 bytes gives 1.5 MB.
QString sizeText(qint64 bytes)
{
    return bytes < 1024 * 1024 ? QStringLiteral("%1 KB").arg((bytes + 1023) / 1024)
                               : QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

// Column 0 is the model's untitled, zero-width column and stays empty; columns 1 to 5 match the
// headers given in the constructor.
QString backupCell(const ListedBackup& b, int column)
{
    switch (column) {
    case 1: return b.taken;
    case 2: return kindText(b.kind);
    case 3: return sizeText(b.bytes);
    case 4: return QString::number(b.users);
    case 5: return QString::number(b.records);
    default: return QString();
    }
}

} // namespace

QVector<ListedBackup> listGoodBackups()
{
    QVector<ListedBackup> listed;
    // Rows keep the order that autoBackups() returns. A backup with any ledger problem is skipped,
    // and so is one whose counting throws AppError, so every listed row has its counts.
    for (const AutoBackup& b : autoBackups()) {
        if (!ledgerProblem(b.path).isEmpty())
            continue;
        try {
            const LedgerCounts counts = countLedger(b.path);
            listed.append({b.path, b.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), b.kind,
                           QFileInfo(b.path).size(), counts.users, counts.records});
        } catch (const AppError&) {
        }
    }
    return listed;
}

AutoBackupDialog::AutoBackupDialog(const QVector<ListedBackup>& backups, QWidget* parent)
    : QDialog(parent, kFixedDialogFlags)
{
    setObjectName(QStringLiteral("autoBackupDialog"));
    setWindowTitle(QStringLiteral("从自动备份恢复"));
    setFont(windowFont());
    setFixedSize(560, 360);
    addBevel(this, QRect(8, 8, 544, 306));
    m_model = new TableModel<ListedBackup>({{QString(), 0},
                                            {QStringLiteral("时间"), 140},
                                            {QStringLiteral("类型"), 90},
                                            {QStringLiteral("大小"), 80, Qt::AlignRight},
                                            {QStringLiteral("用户"), 70, Qt::AlignRight},
                                            {QStringLiteral("记录"), 90, Qt::AlignRight}},
                                           backupCell, this);
    m_model->setRows(backups);
    m_ui.list = new ReportView(QStringLiteral("backupList"), m_model, this);
    m_ui.list->setGeometry(16, 16, 528, 290);
    m_ui.list->setFocusPolicy(Qt::StrongFocus);
    m_ui.restore =
        addButton(this, QStringLiteral("restoreButton"), QStringLiteral("恢复(&R)"), QRect(398, 325, 74, 23));
    auto* cancel = m_ui.cancel =
        addButton(this, QStringLiteral("cancelButton"), QStringLiteral("取消(&C)"), QRect(478, 325, 74, 23));
    m_ui.restore->setEnabled(false);
    connect(m_ui.list, &ReportView::rowSelectionChanged, this,
            [this] { m_ui.restore->setEnabled(m_ui.list->hasSelection()); });
    // A double click goes through the restore button's click(), which does nothing while the
    // button is disabled, so it obeys the same rules as a click.
    connect(m_ui.list, &QAbstractItemView::doubleClicked, m_ui.restore, &QPushButton::click);
    connect(m_ui.restore, &QPushButton::clicked, this, [this] {
        if (!m_ui.list->hasSelection())
            return;
        // Only the chosen path is kept; m_chosen stays empty when the dialog is cancelled.
        m_chosen = m_model->row(m_ui.list->selectedRow()).path;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
