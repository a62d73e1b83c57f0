#pragma once
// The period summary made in one pass over a person's stored rows: totals, day and month sums and
// the record list as the rows go by, both rankings summed by category on the way and sorted at the
// end. It knows no database: a back-end steps its rows in list order and hands each one over, so
// every back-end gives the same results in the same order.
#include "core/Records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

// One row of table data as stored, its texts valid only until the next row.
struct StoredRow {
    qint64 id = 0;
    QByteArrayView date; // "yyyy-mm-dd"
    QByteArrayView type; // "支出" or "收入"
    qint64 category = 0; // the category's key
    qint64 cents = 0;
    QByteArrayView note; // UTF-8
    bool outsideBudget = false;
    qint64 account = 0; // 0: none
};

class PeriodCollector {
public:
    PeriodCollector(const QDate& from, const QDate& to);

    // A category the rows may name: its key, its path as shown, and for a level-2 one its parent's
    // name. Given before the rows.
    void addCategory(qint64 id, const QString& path, const QString& parent);
    // The rows must come in the record list's order: by date, income before expense within a day,
    // then by id.
    void add(const StoredRow& row);
    PeriodSummary finish();

private:
    struct CategorySum {
        qint64 count = 0;
        qint64 cents = 0;
        qint64 firstId = 0;
    };

    int categoryOf(qint64 key);
    void startDay(QByteArrayView date);
    void closeDay();
    void closeMonth();
    QVector<CategoryTotal> ranking(RecordType type, Money total) const;

    PeriodSummary m_summary;
    RecordTable& m_records;
    QByteArray m_income; // the stored text of an income
    struct CategoryName {
        QString path;
        QString parent;
    };
    QHash<qint64, CategoryName> m_categoryNames; // key -> how it is shown
    QHash<qint64, int> m_categoryKeys;           // key -> category number
    qint64 m_lastKey = -1;                       // the last key looked up, and its number
    int m_lastCategory = -1;
    QVector<int> m_categoryTexts;       // category number -> text in the record table
    QVector<QString> m_categoryParents; // category number -> its parent's name
    QVector<CategorySum> m_sums[2];     // by type, then category number

    QByteArray m_day; // stored date of the day being read
    int m_dayDate = -1;
    DateTotal m_dayTotal;
    QByteArray m_month;
    DateTotal m_monthTotal;
    bool m_inMonth = false;
};
