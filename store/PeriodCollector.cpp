#include "store/PeriodCollector.h"

#include "core/Text.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Sums are held here, so no ledger of absurd amounts (written by other means) can overflow one.
constexpr qint64 kSumBound = 4'000'000'000'000'000'000;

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

PeriodCollector::PeriodCollector(const QDate& from, const QDate& to) : m_records(m_summary.records)
{
    m_summary.from = from;
    m_summary.to = to;
    const QByteArray expense = typeText(RecordType::Expense).toUtf8();
    const QByteArray income = typeText(RecordType::Income).toUtf8();
    m_types.append({expense, RecordType::Expense, RecordType::Expense});
    m_types.append({income, RecordType::Income, RecordType::Income});
}

Money PeriodCollector::centsOf(double amount)
{
    // round() of SQLite: half away from zero by adding a half and cutting off the fraction.
    const double cents = amount * 100.0;
    const double bound = double(Money::kMaxCents);
    if (std::isnan(cents))
        return Money();
    if (cents >= bound)
        return Money::fromCents(Money::kMaxCents);
    if (cents <= -bound)
        return Money::fromCents(-Money::kMaxCents);
    return Money::fromCents(cents >= 0 ? qint64(cents + 0.5) : -qint64(-cents + 0.5));
}

int PeriodCollector::typeOf(QByteArrayView stored)
{
    if (sameBytes(m_types[m_lastType].stored, stored))
        return m_lastType;
    for (int i = 0; i < m_types.size(); ++i) {
        if (sameBytes(m_types[i].stored, stored))
            return m_lastType = i;
    }
    // Another text: listed when it names a type once blanks and the letter case are set aside, but
    // never summed, as the sums take the exact texts only.
    m_types.append({bytesOf(stored), typeFromText(QString::fromUtf8(stored)), std::nullopt});
    return m_lastType = int(m_types.size() - 1);
}

void PeriodCollector::addCategory(qint64 id, const QString& path, const QString& parent)
{
    m_categoryNames.insert(id, {path, parent});
}

int PeriodCollector::categoryOf(qint64 key)
{
    const auto it = m_categoryKeys.constFind(key);
    if (it != m_categoryKeys.constEnd())
        return it.value();
    const int number = int(m_categoryTexts.size());
    const CategoryName name = m_categoryNames.value(key);
    m_categoryTexts.append(m_records.addText(name.path));
    m_categoryParents.append(name.parent);
    m_categoryKeys.insert(key, number);
    return number;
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
        closeMonth();
        m_month = bytesOf(month);
        m_monthTotal = {dateOf(m_month + "-01"), Money(), Money()};
        m_inMonth = true;
    }
}

void PeriodCollector::add(const StoredRow& row)
{
    if (m_dayDate < 0 || !sameBytes(m_day, row.date))
        startDay(row.date);
    const int type = typeOf(row.type);
    const TypeText& text = m_types.at(type);
    const qint64 cents = row.cents;
    // A row of another type text still makes its day and month appear, with nothing summed, and
    // is listed only when it names a type.
    if (!text.listed)
        return;
    const int category = categoryOf(row.category);
    if (text.summed) {
        const bool income = *text.summed == RecordType::Income;
        addHeld(income ? m_dayTotal.income : m_dayTotal.expense, Money::fromCents(cents));
        QVector<CategorySum>& sums = m_sums[income ? 1 : 0];
        if (sums.size() <= category)
            sums.resize(category + 1);
        CategorySum& sum = sums[category];
        if (sum.count == 0 || row.id < sum.firstId)
            sum.firstId = row.id;
        ++sum.count;
        addHeld(sum.cents, cents);
    }
    m_dayRows.append({row.id, cents, type, category, m_records.addStoredNote(row.note)});
}

void PeriodCollector::closeDay()
{
    if (m_dayDate < 0)
        return;
    // Within a day the list goes by type text, largest first (收入 before 支出), then by id: the
    // rows of each type text in turn, in the order they came.
    QVarLengthArray<int, 4> types;
    for (const Pending& p : std::as_const(m_dayRows)) {
        if (!types.contains(p.type))
            types.append(p.type);
    }
    std::sort(types.begin(), types.end(),
              [this](int a, int b) { return m_types[b].stored < m_types[a].stored; });
    for (const int type : types) {
        for (const Pending& p : std::as_const(m_dayRows)) {
            if (p.type == type)
                m_records.appendRow(p.id, m_dayDate, *m_types[type].listed, Money::fromCents(p.cents),
                                    m_categoryTexts[p.category], p.note);
        }
    }
    m_dayRows.clear();
    m_summary.days.append(m_dayTotal);
    addHeld(m_monthTotal.income, m_dayTotal.income);
    addHeld(m_monthTotal.expense, m_dayTotal.expense);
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
    for (const DateTotal& month : std::as_const(m_summary.months)) {
        addHeld(m_summary.income, month.income);
        addHeld(m_summary.expense, month.expense);
    }
    m_summary.expenseRanking = ranking(RecordType::Expense, m_summary.expense);
    m_summary.incomeRanking = ranking(RecordType::Income, m_summary.income);
    return std::move(m_summary);
}
