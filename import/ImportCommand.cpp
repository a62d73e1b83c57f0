#include "import/ImportCommand.h"

#include "import/ImportDialog.h"
#include "ui/ErrorReport.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

#include <QDialog>

std::optional<BillImport> runBillImport(Session& session, QWidget* parent, const QVector<Record>& pending,
                                        MappingMemory& memory)
{
    const QString file =
        session.prompts().openFileName(parent, QStringLiteral("账单文件 (*.csv *.xlsx *.txt);;所有文件 (*)"));
    if (file.isEmpty())
        return std::nullopt;
    BusyGuard busy;
    const BillTable table = readBillFile(file);

    // The stored records are read once per date range; the range follows the mapping's date column.
    QDate cachedFirst, cachedLast;
    QVector<Record> stored;
    auto known = [&](const ImportPlan& plan) {
        if (plan.firstDate() != cachedFirst || plan.lastDate() != cachedLast) {
            cachedFirst = plan.firstDate();
            cachedLast = plan.lastDate();
            stored = storedRecordsFor(session.ledger(), session.user(), plan);
        }
        return stored + pending;
    };
    ImportDialog dialog(table, startingMapping(table.headers, memory), known, parent);
    busy.release();
    if (session.prompts().exec(&dialog) != QDialog::Accepted)
        return std::nullopt;
    memory.remember(table.headers, dialog.mapping());
    return BillImport{dialog.records(),
                      importSummary(dialog.plan(), dialog.includeDuplicates(), ImportTarget::PendingLists)};
}
