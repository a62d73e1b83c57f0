#pragma once
// The day or month chosen in the totals lists of the transactions page: the records it covers are
// tinted in the record list.
#include <QDate>

class PeriodKey {
public:
    PeriodKey() = default;
    static PeriodKey day(const QDate& date) { return PeriodKey(date, false); }
    static PeriodKey month(const QDate& date) { return PeriodKey(QDate(date.year(), date.month(), 1), true); }

    bool isEmpty() const { return !m_date.isValid(); }
    // Whether a record of `date` belongs to the key: the day itself, or a day of the month.
    bool covers(const QDate& date) const
    {
        if (isEmpty() || !date.isValid())
            return false;
        return m_wholeMonth ? date.year() == m_date.year() && date.month() == m_date.month() : date == m_date;
    }

private:
    PeriodKey(const QDate& date, bool wholeMonth) : m_date(date), m_wholeMonth(wholeMonth) {}
    QDate m_date;
    bool m_wholeMonth = false;
};
