#pragma once
// What the cash book is made of: records, and the summary of a period that the transactions page
// shows, prints and exports. Texts for display are made where something is shown or written out.
#include "core/Money.h"

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVector>
#include <optional>

enum class RecordType { Expense, Income };

// "支出" or "收入": how a type is stored and shown.
QString typeText(RecordType type);
// The type a stored text names; blanks around it and the letter case of A-Z do not count.
std::optional<RecordType> typeFromText(const QString& text);

struct Record {
    qint64 id = 0; // 0 for a record not stored yet
    QDate date;
    RecordType type = RecordType::Expense;
    QString category;
    Money amount;
    QString note;

    bool operator==(const Record& o) const
    {
        return id == o.id && date == o.date && type == o.type && category == o.category &&
               amount == o.amount && note == o.note;
    }
    bool operator!=(const Record& o) const { return !(*this == o); }
};

// Income and expense of one day, or of one month (then `date` is its first day).
struct DateTotal {
    QDate date;
    Money income;
    Money expense;

    bool operator==(const DateTotal& o) const
    {
        return date == o.date && income == o.income && expense == o.expense;
    }
};

// One line of a category ranking.
struct CategoryTotal {
    RecordType type = RecordType::Expense;
    QString category;
    qint64 count = 0;
    Money sum;
    qint64 shareHundredths = 0; // of the type's total, in hundredths of a percent

    bool operator==(const CategoryTotal& o) const
    {
        return type == o.type && category == o.category && count == o.count && sum == o.sum &&
               shareHundredths == o.shareHundredths;
    }
};

// A stored record that was deleted, or replaced by an edit, as the recycle bin keeps it.
struct BinEntry {
    enum class Reason { Deleted, Replaced };
    qint64 id = 0; // its place in the bin
    Record record; // as it was stored; record.id is the id it had
    Reason reason = Reason::Deleted;
    qint64 replacement = 0; // for a replaced record: the record that took its place
    QDateTime removed;
};

// Everything one search of a user's period yields, in display order.
struct PeriodSummary {
    QDate from;
    QDate to;
    Money income;
    Money expense;
    QVector<DateTotal> days;
    QVector<DateTotal> months;
    QVector<Record> records;               // by date, income before expense, then as stored
    QVector<CategoryTotal> expenseRanking; // largest sum first
    QVector<CategoryTotal> incomeRanking;

    Money balance() const { return income - expense; }
    const QVector<CategoryTotal>& ranking(RecordType type) const
    {
        return type == RecordType::Income ? incomeRanking : expenseRanking;
    }
};

Q_DECLARE_METATYPE(RecordType)
Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(PeriodSummary)
