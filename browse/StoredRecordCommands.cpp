/*
 * Edits and deletes one stored record for a record list, and refreshes the session's searched
 * period afterwards. Each command asks first and returns false when the user answers no or cancels
 * the dialog, so the caller refreshes only on true. An AppError from the session comes back with a
 * first line naming the command that failed.
 */
#include "browse/StoredRecordCommands.h"

#include "booking/RecordDialog.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

bool editStoredRecord(Session& session, QWidget* parent, const Record& record, QWidget* busyControl)
{
    if (!session.prompts().question(parent, QStringLiteral("确认"), QStringLiteral("您真的想要编辑它吗？")))
        return false;
    RecordDialog dialog(parent);
    // The record keeps its type; a bad date stops the command before the dialog opens.
    dialog.setPrompts(&session.prompts());
    dialog.setRecord(record);
    if (session.prompts().exec(&dialog) != QDialog::Accepted)
        return false;
    BusyGuard busy(busyControl);
    try {
        // Only AppError is caught; the session gets both the old record and the one the dialog
        // produced.
        session.replaceRecord(record, dialog.record());
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("记录未能修改。\n%1").arg(e.message()));
    }
    return true;
}

bool deleteStoredRecord(Session& session, QWidget* parent, const Record& record, QWidget* busyControl)
{
    if (!session.prompts().question(parent, QStringLiteral("确认"), QStringLiteral("您真的想要删除它吗？")))
        return false;
    BusyGuard busy(busyControl);
    try {
        session.deleteRecord(record);
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("记录未能删除。\n%1").arg(e.message()));
    }
    return true;
}

void refreshSessionPeriod(Session& session)
{
    const PeriodSummary& shown = session.period();
    // Before any search there is no period to refresh, so nothing is queried and no period is set.
    if (!shown.from.isValid() || !shown.to.isValid())
        return;
    BusyGuard busy;
    // Emptied first, as the page's own search does: when the query fails no list shows old rows.
    PeriodSummary empty;
    empty.from = shown.from;
    empty.to = shown.to;
    session.setPeriod(empty);
    session.setPeriod(session.ledger().queryPeriod(session.user(), empty.from, empty.to));
}
