#include "import/ImportCommand.h"

#include "import/ImportDialog.h"
#include "ui/ErrorReport.h"
#include "ui/PendingList.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

#include <QDialog>

std::optional<BillImport> runBillImport(Session& session, QWidget* parent, MappingMemory& memory)
{
    // What the pending list holds when the file is chosen counts as known, as the stored records do.
    const QVector<Record> pending = session.pending().all();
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
    QDate ordersFirst, ordersLast;
    QSet<QString> orders;
    auto knownOrders = [&](const ImportPlan& plan) {
        if (plan.firstDate() != ordersFirst || plan.lastDate() != ordersLast) {
            ordersFirst = plan.firstDate();
            ordersLast = plan.lastDate();
            orders = storedOrdersFor(session.ledger(), session.user(), plan);
        }
        return orders;
    };
    // What the user keeps is stored at once: "from now on" holds even when this import is cancelled.
    const ImportOptions options = loadImportOptions(session.ledger(), session.user());
    auto saveOptions = [&, parent](const ImportOptions& chosen) {
        try {
            saveCategoryRules(session.ledger(), session.user(), chosen.rules);
            setSkipRedPackets(session.ledger(), session.user(), chosen.skipRedPackets);
        } catch (const AppError& e) {
            session.prompts().message(parent, Prompts::Icon::Warning, QStringLiteral("导入"),
                                      QStringLiteral("无法保存导入设置：%1").arg(e.message()));
        }
    };
    ImportDialog dialog(table, startingMapping(table.headers, memory), known, parent,
                        options, knownOrders, &session.prompts(), saveOptions);
    // Rows that repeat what a recurring entry booked are duplicates too.
    QDate generatedFirst, generatedLast;
    QVector<Record> generated;
    dialog.setRecurringRecords([&](const ImportPlan& plan) {
        if (plan.firstDate() != generatedFirst || plan.lastDate() != generatedLast) {
            generatedFirst = plan.firstDate();
            generatedLast = plan.lastDate();
            generated = recurringRecordsFor(session.ledger(), session.user(), plan);
        }
        return generated;
    });
    busy.release();
    if (session.prompts().exec(&dialog) != QDialog::Accepted)
        return std::nullopt;
    memory.remember(table.headers, dialog.mapping());
    BillImport imported{dialog.records(),
                        importSummary(dialog.plan(), dialog.includeDuplicates(), ImportTarget::PendingLists)};
    session.pending().addAll(imported.records);
    return imported;
}
