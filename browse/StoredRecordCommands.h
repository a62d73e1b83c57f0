#pragma once
// Editing and deleting one stored record as every record list does it: a question first, the
// record dialog for an edit, the control busy while the ledger works. Both return whether the
// ledger was changed; the caller refreshes what it shows.
#include "core/Records.h"

class QWidget;
class Session;

bool editStoredRecord(Session& session, QWidget* parent, const Record& record, QWidget* busyControl);
bool deleteStoredRecord(Session& session, QWidget* parent, const Record& record, QWidget* busyControl);

// Searches the session's period again, so every list that shows it shows the change; nothing
// before the first search.
void refreshSessionPeriod(Session& session);
