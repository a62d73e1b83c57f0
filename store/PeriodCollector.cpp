/*
 * Builds a PeriodSummary in one pass over rows handed over in list order. Each row joins the open
 * day, chosen by its stored date bytes, and the open month, chosen by the first seven characters
 * of that date. When a day closes, its totals are folded into the month. When a month closes, it
 * is appended, and finish() adds the months into the period totals. Each category gets a dense
 * number the first time it is seen, and its path is added to the record table once; per-type sums
 * by that number feed the two rankings, which are sorted in finish(). finish() must come after the
 * last row, once, since it moves the summary out.
 */
#include "store/PeriodCollector.h"

#include "core/Text.h"


#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Sums are held here, so no ledger of absurd amounts (written by other means) can overflow one.
constexpr qint64 kSumBound = 4'000'000'000'000'000'000;

// Saturates instead of wrapping: on overflow or past ±kSumBound the sum sticks at the bound on the
// side of the added cents, e.g. 3.9e18 + 0.2e18 gives 4e18.
void addHeld(qint64& sum, qint64 cents)
{
    qint64 out;
    if (__builtin_add_overflow(sum, cents, &out) || out > kSumBound || out < -kSumBound)
        out = cents < 0 ? -kSumBound : kSumBound;
    sum = out;
}

void addHeld(Money& sum, Money amount)
{
    qint64 cents = sum.cents();
    addHeld(cents, amount.cents());
    sum = Money::fromCents(cents);
}

QByteArray bytesOf(QByteArrayView view)
{
    return QByteArray(view.data(), view.size());
}

int digitsAt(QByteArrayView text, int at, int count)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        // Any non-digit makes the field -1, which the caller treats as unreadable and hands to
        // Qt's parser.
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

QDate dateOf(QByteArrayView text)
{
    // "yyyy-mm-dd" as the program stores it, read directly; any other text as Qt reads it.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        const int y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
        // An impossible month or day such as 13 or 00 still reaches QDate, which then holds an
        // invalid date.
        if (y > 0 && m >= 0 && d >= 0)
            return QDate(y, m, d);
    }
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

// The month a stored date belongs to: its first seven characters ("yyyy-mm").
QByteArrayView monthOf(QByteArrayView date)
{
    int characters = 0;
    for (qsizetype i = 0; i < date.size(); ++i) {
        // A byte that does not continue a UTF-8 sequence starts a character.
        if ((static_cast<unsigned char>(date[i]) & 0xC0) != 0x80 && ++characters > 7)
            return date.first(i);
    }
    return date;
}

} // namespace

PeriodCollector::PeriodCollector(const QDate& from, const QDate& to)
    : m_records(m_summary.records), m_income(typeText(RecordType::Income).toUtf8())
{
    m_summary.from = from;
    m_summary.to = to;
}

void PeriodCollector::addCategory(qint64 id, const QString& path, const QString& parent)
{
    m_categoryNames.insert(id, {path, parent});
}

int PeriodCollector::categoryOf(qint64 key)
{
    // Consecutive rows of one category skip the hash lookup.
    if (key == m_lastKey)
        return m_lastCategory;
    m_lastKey = key;
    const auto it = m_categoryKeys.constFind(key);
    if (it != m_categoryKeys.constEnd())
        return m_lastCategory = it.value();
    const int number = int(m_categoryTexts.size());
    // A key never given to addCategory gets an empty path and parent, but still a number of its
    // own.
    const CategoryName name = m_categoryNames.value(key);
    m_categoryTexts.append(m_records.addText(name.path));
    m_categoryParents.append(name.parent);
    m_categoryKeys.insert(key, number);
    return m_lastCategory = number;
}

void PeriodCollector::startDay(QByteArrayView date)
{
    closeDay();
    m_day = bytesOf(date);
    const QDate day = dateOf(date);
    m_dayDate = m_records.addDate(day);
    m_dayTotal = {day, Money(), Money()};
    const QByteArrayView month = monthOf(date);
    if (!m_inMonth || !sameBytes(m_month, month)) {
        // closeDay() has already folded the last day into the month being closed, so the month
        // total is complete here.
        closeMonth();
        m_month = bytesOf(month);
        // The first day of the month, e.g. "2024-03" + "-01".
        m_monthTotal = {dateOf(m_month + "-01"), Money(), Money()};
        m_inMonth = true;
    }
}

void PeriodCollector::add(const StoredRow& row)
{
    // A negative m_dayDate means no day is open, so the first row always starts one.
    if (m_dayDate < 0 || !sameBytes(m_day, row.date))
        startDay(row.date);
    // Any type text other than the income text counts as expense.
    const bool income = sameBytes(row.type, m_income);
    const int category = categoryOf(row.category);
    addHeld(income ? m_dayTotal.income : m_dayTotal.expense, Money::fromCents(row.cents));
    QVector<CategorySum>& sums = m_sums[income ? 1 : 0];
    if (sums.size() <= category)
        sums.resize(category + 1);
    CategorySum& sum = sums[category];
    // firstId keeps the smallest id of the category, the last tie-break of the ranking.
    if (sum.count == 0 || row.id < sum.firstId)
        sum.firstId = row.id;
    ++sum.count;
    addHeld(sum.cents, row.cents);
    m_records.appendRow(row.id, m_dayDate, income ? RecordType::Income : RecordType::Expense,
                        Money::fromCents(row.cents), m_categoryTexts[category], m_records.addStoredNote(row.note),
                        row.outsideBudget, row.account);
}

void PeriodCollector::closeDay()
{
    if (m_dayDate < 0)
        return;
    m_summary.days.append(m_dayTotal);
    addHeld(m_monthTotal.income, m_dayTotal.income);
    addHeld(m_monthTotal.expense, m_dayTotal.expense);
    // Marking the day closed keeps the second closeDay() call, from finish(), from appending it
    // twice.
    m_dayDate = -1;
}

void PeriodCollector::closeMonth()
{
    if (!m_inMonth)
        return;
    m_summary.months.append(m_monthTotal);
    m_inMonth = false;
}

QVector<CategoryTotal> PeriodCollector::ranking(RecordType type, Money total) const
{
    const QVector<CategorySum>& sums = m_sums[type == RecordType::Income ? 1 : 0];
    QVector<int> order;
    for (int c = 0; c < sums.size(); ++c) {
        // Resizing for one category leaves zero-count slots before it, and those are left out.
        if (sums[c].count > 0)
            order.append(c);
    }
    // Largest sum first; equal sums: more records first, then the category booked first.
    std::sort(order.begin(), order.end(), [&sums](int a, int b) {
        const CategorySum& x = sums[a];
        const CategorySum& y = sums[b];
        if (x.cents != y.cents)
            return x.cents > y.cents;
        if (x.count != y.count)
            return x.count > y.count;
        return x.firstId < y.firstId;
    });
    QVector<CategoryTotal> lines;
    lines.reserve(order.size());
    for (const int c : order) {
        const Money sum = Money::fromCents(sums[c].cents);
        lines.append({type, m_records.text(m_categoryTexts[c]), sums[c].count, sum, shareHundredths(sum, total),
                      m_categoryParents[c]});
    }
    return lines;
}

PeriodSummary PeriodCollector::finish()
{
    closeDay();
    closeMonth();
    // Period totals come from the month totals, so every step of the sum stays held.
    for (const DateTotal& month : std::as_const(m_summary.months)) {
        addHeld(m_summary.income, month.income);
        addHeld(m_summary.expense, month.expense);
    }
    m_summary.expenseRanking = ranking(RecordType::Expense, m_summary.expense);
    m_summary.incomeRanking = ranking(RecordType::Income, m_summary.income);
    return std::move(m_summary);
}
