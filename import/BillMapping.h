#pragma once
// Which column of a bill holds what: the date, the amount, income or expense, the category, the
// note texts, the order number and the status. Recognised from the usual Chinese bill headers,
// corrected by the user, and remembered per header set.
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Counterparty is a note column that category rules can name on its own; Time is joined to the date;
// Income and Expense are amount columns that say the type by being filled; Refund is what came back
// of a payment.
enum class BillField {
    Ignore,
    Date,
    Amount,
    Direction,
    Category,
    Note,
    OrderNo,
    Status,
    Time,
    Income,
    Expense,
    Counterparty,
    Refund
};

// "日期", "金额", "收/支", ... as the mapping dialog names them; "不导入" for Ignore.
QString fieldName(BillField field);
// "date", "amount", "direction", "category", "note", "order", "status", "time", "income", "expense",
// "party", "refund", "ignore": the names a
// mapping is written with on the command line and in the settings.
QString fieldKey(BillField field);
std::optional<BillField> fieldFromKey(const QString& key);
// Every field, in the order the dialog lists them.
QVector<BillField> allFields();

// What a header names, by the usual bill header texts ("交易时间", "金额(元)", "收/支", ...);
// Ignore when it is none of them. Blanks and the width of brackets do not count.
BillField recogniseHeader(const QString& header);

class BillMapping {
public:
    BillMapping() = default;
    explicit BillMapping(const QVector<BillField>& fields) : m_fields(fields) {}

    // The recognised fields of `headers`. Every field but Note goes to one column only: the header
    // named first in the list of each field's usual names wins ("交易时间" before "付款时间"). Beside a
    // date column ("交易日期") a time one ("交易时间") is the time.
    static BillMapping recognise(const QStringList& headers);

    int size() const { return int(m_fields.size()); }
    const QVector<BillField>& fields() const { return m_fields; }
    BillField field(int column) const { return m_fields.value(column, BillField::Ignore); }
    // Sets a column's field; a field other than Note leaves the column that had it before.
    void setField(int column, BillField field);
    // The column of a field, or -1; all columns of a field (the note columns), in column order.
    int column(BillField field) const { return int(m_fields.indexOf(field)); }
    QVector<int> columns(BillField field) const;

    // A bill can be read once its date and an amount column (signed, or income and expense) are known.
    bool isComplete() const
    {
        return column(BillField::Date) >= 0 &&
               (column(BillField::Amount) >= 0 || column(BillField::Income) >= 0 ||
                column(BillField::Expense) >= 0);
    }

    bool operator==(const BillMapping& other) const { return m_fields == other.m_fields; }
    bool operator!=(const BillMapping& other) const { return !(*this == other); }

private:
    QVector<BillField> m_fields;
};

// Applies a mapping written as "date=交易时间,amount=金额(元),note=商品,note=交易对方": each field
// named takes the columns given (by header text, or by number as "#3"), in place of those it had;
// "note=" alone maps no column to it. Throws ConversionError for a field or column not known.
BillMapping applyMappingText(const BillMapping& base, const QStringList& headers, const QString& text);

// Mappings the user confirmed, per header set, in a settings file of this machine and user.
class MappingMemory {
public:
    // <config location>/Zendrel/import.ini
    static QString defaultFile();
    explicit MappingMemory(const QString& settingsFile = defaultFile());

    // The mapping confirmed last for exactly these headers, if any.
    std::optional<BillMapping> recall(const QStringList& headers) const;
    void remember(const QStringList& headers, const BillMapping& mapping);

private:
    QString m_file;
};

// The mapping to start from: the remembered one for these headers, else the recognised one.
BillMapping startingMapping(const QStringList& headers, const MappingMemory& memory);
