#pragma once
// What becomes of each row of a bill: a new record, a duplicate of one already stored or pending,
// a row that is neither income nor expense, or a row with a bad date or amount. The same rules
// serve the import into the pending lists and the import straight into the ledger.
#include "core/Records.h"
#include "import/BillMapping.h"
#include "import/BillTable.h"

#include <QVector>

class Ledger;

struct ImportRow {
    enum class Status { New, Duplicate, Skipped, Bad };
    int line = 0;
    Status status = Status::New;
    Record record;   // of a new row or a duplicate
    QString orderNo; // as the bill gives it, for a new row or a duplicate
    QString reason;  // why a row is a duplicate, skipped or bad
    QString cause; // the reason without the row's own values ("日期无法识别"): how the summary groups rows
};

struct ImportPlan {
    QVector<ImportRow> rows; // in the bill's order; rows the table could not take are bad rows

    int count(ImportRow::Status status) const;
    // The records to add: the new rows, and the duplicates too when they are included.
    QVector<Record> records(bool includeDuplicates) const;
    // The first and last date of the rows that became records (invalid without any).
    QDate firstDate() const;
    QDate lastDate() const;
};

// Read from the date or date-time texts the bills write: "2024-01-05 12:30:00", "2024/1/5",
// "2024.01.05", "2024年1月5日", "20240105"; invalid for anything else.
QDate parseBillDate(QStringView text);
// An amount as the bills write it: with "¥"/"￥" or "元", grouping commas (in groups of three), a
// sign. The value must pass the Add rule; `negative` tells the sign. Empty for anything else.
std::optional<Money> parseBillAmount(const QString& text, bool* negative = nullptr);

// The row rules. The date comes from the date column; the type from the 收/支 column, or from the
// amount's sign (below zero is an expense) when none is mapped; the category from its column, or
// "未分类"; the note from the note columns in their order, then "单号 <number>". Rows marked as
// neither income nor expense ("/", 不计收支), as a transfer (转账) or a refund (退款), and payments
// that did not go through (失败, 关闭) are skipped. No row is a duplicate yet.
ImportPlan planImport(const BillTable& table, const BillMapping& mapping);
// The same for a bill read row by row: the bill is never held whole. Throws ImportError at a bound
// the bill is over.
ImportPlan planImport(BillReader& bill, const BillMapping& mapping);

// Marks the new rows that repeat a known record (stored or pending): the same date, type, amount
// and note, or an order number already in a known note. An order number that comes twice in the
// bill marks its second row too. Rows marked before are looked at again.
void markDuplicates(ImportPlan& plan, const QVector<Record>& known);

// The user's stored records over the dates of the plan's rows.
QVector<Record> storedRecordsFor(Ledger& ledger, const QString& user, const ImportPlan& plan);

// Where the records went: into the pending lists of the entry pages, or straight into the ledger.
enum class ImportTarget { PendingLists, Ledger, DryRun };

// How many rows were read and what became of them; the rows not taken counted by their reason, with
// the first line numbers of each (at most `listed`; all with -1).
QString importSummary(const ImportPlan& plan, bool includeDuplicates, ImportTarget target, int listed = 10);
