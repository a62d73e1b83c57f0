#pragma once
// What becomes of each row of a bill: a new record, a duplicate of one already stored or pending,
// a row that is neither income nor expense, or a row with a bad date or amount. The same rules
// serve the import into the pending lists and the import straight into the ledger.
#include "core/Records.h"
#include "import/BillMapping.h"
#include "import/BillTable.h"

#include <QSet>
#include <QVector>
#include <optional>

class Ledger;

struct ImportRow {
    // Netted: a refund taken off its purchase, or a purchase refunded in full; neither is booked.
    // Rows are many: the small members share the first eight bytes.
    enum class Status : qint8 { New, Duplicate, Skipped, Bad, Netted };
    enum class Kind : qint8 { Plain, Refund, Transfer };
    int line = 0;
    Status status = Status::New;
    Kind kind = Kind::Plain; // a refund row (booked only when its purchase is not in the bill), a transfer
    bool odd = false;        // the order number was a spreadsheet's E-notation, not a real one
    bool ruled = false;      // the category is the one a rule of the person's gave
    Record record;           // of a new row or a duplicate
    QString orderNo;         // as the bill gives it, for a new row or a duplicate
    QString reason;          // why a row is a duplicate, skipped, bad or netted
    QString cause; // the reason without the row's own values ("日期无法识别"): how the summary groups rows
    qint64 refunded = 0; // cents taken off the bill's amount for refunds
    // The note's texts in column order up to `textLength` (the order number follows), the
    // counterparty among them at `partyAt`.
    int partyAt = 0;
    int partyLength = 0;
    int textLength = 0;

    QString party() const { return record.note.mid(partyAt, partyLength); }
    // The note texts without the counterparty.
    QString noteText() const
    {
        return (record.note.left(partyAt) + record.note.mid(partyAt + partyLength, textLength - partyAt - partyLength))
            .simplified();
    }
};

// A person's own category for what a bill says: a row whose text (the counterparty, the goods or
// summary note texts, or the bill's category) contains or equals `text` goes to `category`. Rules
// apply to rows of their type, the first that fits wins.
Q_DECLARE_TYPEINFO(ImportRow, Q_RELOCATABLE_TYPE);

struct CategoryRule {
    enum class Field { Party, Goods, BillCategory, Summary };
    RecordType type = RecordType::Expense;
    Field field = Field::Party;
    bool equals = false;
    QString text;
    QString category;

    bool operator==(const CategoryRule& o) const
    {
        return type == o.type && field == o.field && equals == o.equals && text == o.text &&
               category == o.category;
    }
};

// What a person chose for importing, kept in the ledger: category rules, and whether red packets
// are left out.
struct ImportOptions {
    QVector<CategoryRule> rules;
    bool skipRedPackets = false;
};
ImportOptions loadImportOptions(Ledger& ledger, const QString& user);
void saveCategoryRules(Ledger& ledger, const QString& user, const QVector<CategoryRule>& rules);
void setSkipRedPackets(Ledger& ledger, const QString& user, bool skip);
// The rules as kept in the ledger: one a line, fields split by tabs.
QString rulesText(const QVector<CategoryRule>& rules);
QVector<CategoryRule> rulesFromText(const QString& text);
// "交易对方 包含 “美团” → 餐饮": how the rule is shown.
QString describeRule(const CategoryRule& rule);
// The rule the preview offers for a row given a category: the counterparty is equal, else the note
// texts contain, else the bill's category (the row's, when no rule chose it) is equal; nothing when
// the row has none of them.
std::optional<CategoryRule> ruleFor(const ImportRow& row, const QString& category);

struct ImportPlan {
    QVector<ImportRow> rows; // in the bill's order; rows the table could not take are bad rows
    int summaryLines = 0;    // footer and total lines of the bill, not rows of it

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

// The row rules. The date comes from the date column, joined with the time column when there is one;
// the type from the 收/支 column (收入/支出, 借/贷, 存入/支取, D/C), else from which of the income and
// expense columns is filled, else from the amount's sign (below zero is an expense); the category from
// the first rule that fits, else the bill's category column, else "未分类"; the note from the
// counterparty and note columns in their order, then "单号 <number>" (left out for an E-notation
// number). Transfers are not booked: rows the bill marks as neither income nor expense ("/",
// 不计收支) and moves between one's own balances (零钱提现, 信用卡还款, 余额宝, ...). Payments that did
// not go through are skipped, red packets too when the options say so. Refunds are netted: a purchase
// refunded in part is booked net of the refund, one refunded in full is not booked, and the refund
// rows that belong to a purchase of the bill (by order number, or as its status reports them) are
// not booked either; a refund whose purchase is not in the bill is an income. No row is a duplicate
// yet.
ImportPlan planImport(const BillTable& table, const BillMapping& mapping, const ImportOptions& options = {});
// The same for a bill read row by row: the bill is never held whole. Throws ImportError at a bound
// the bill is over.
ImportPlan planImport(BillReader& bill, const BillMapping& mapping, const ImportOptions& options = {});

// Whether a bill's order number is a real one: not a number a spreadsheet wrote in E-notation.
bool isRealOrderNo(const QString& orderNo);
// The order numbers a note made by the import carries ("单号 <number>", wherever it stands).
QStringList ordersInNote(const QString& note);

// Marks the new rows that repeat a known record (stored or pending): an order number already known
// (`knownOrders`, or in a known note); else the same date, type, amount and note, one known record
// for one row (two equal rides in the bill and one stored: one is new). A row whose order number
// is no real one is compared by date, type, amount and counterparty. An order number that comes
// twice in the bill marks its second row too. Rows marked before are looked at again.
void markDuplicates(ImportPlan& plan, const QVector<Record>& known, const QSet<QString>& knownOrders = {});

// Marks the new rows that repeat a record a recurring entry booked by itself: the same type and
// amount within 3 days of it (the bank books the rent a day or two apart), one record for one row.
// Run after markDuplicates; the rows stay importable as any duplicate.
void markRecurringMatches(ImportPlan& plan, const QVector<Record>& generated);
// The records the user's recurring entries booked, over the dates of the plan's rows and 3 days around.
QVector<Record> recurringRecordsFor(Ledger& ledger, const QString& user, const ImportPlan& plan);

// The user's stored records over the dates of the plan's rows.
QVector<Record> storedRecordsFor(Ledger& ledger, const QString& user, const ImportPlan& plan);
// The order numbers the ledger keeps for the user's imported records over the same dates.
QSet<QString> storedOrdersFor(Ledger& ledger, const QString& user, const ImportPlan& plan);

// Where the records went: into the pending lists of the entry pages, or straight into the ledger.
enum class ImportTarget { PendingLists, Ledger, DryRun };

// How many rows were read and what became of them; the rows not taken counted by their reason, with
// the first line numbers of each (at most `listed`; all with -1).
QString importSummary(const ImportPlan& plan, bool includeDuplicates, ImportTarget target, int listed = 10);
