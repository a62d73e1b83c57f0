#pragma once
// The import command of the main window's menu: asks for a bill file, reads it, lets the user check
// the column mapping in the import dialog and puts the records into the session's pending list.
#include "core/Records.h"

#include <QVector>
#include <optional>

class MappingMemory;
class QWidget;
class Session;

struct BillImport {
    QVector<Record> records; // expense and income, in the bill's order
    QString summary;         // rows read, added to each list, skipped, duplicates, bad rows
};

// Nothing when the user cancels. A bill row that repeats a record of the pending list, or a stored
// one, is a duplicate. The mapping confirmed is remembered in `memory` for the bill's header set. A
// file that cannot be read throws ImportError.
std::optional<BillImport> runBillImport(Session& session, QWidget* parent, MappingMemory& memory);
