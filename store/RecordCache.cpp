#include "store/RecordCache.h"

#include "store/PeriodCollector.h"

#include "core/Dates.h"
#include "core/Text.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

// The bytes where they lie, valid as long as the row: texts are copied only when first kept.
QByteArray inPlace(QByteArrayView view)
{
    return QByteArray::fromRawData(view.data(), view.size());
}

} // namespace

RecordCache::RecordCache(std::unique_ptr<RecordRows> rows) : m_source(std::move(rows)) {}

bool RecordCache::isCurrent(qint64 person)
{
    return m_version >= 0 && person == m_person && m_source->version() == m_version;
}

void RecordCache::load(qint64 person)
{
    // The rows read before, to take their texts from when a record comes again unchanged. Texts of
    // records gone since are dropped once they outnumber the living ones by far.
    QVector<Row> before = std::move(m_rows);
    m_rows.clear();
    if (person != m_person || m_texts.size() > 4 * before.size() + 4096) {
        before.clear();
        m_texts.clear();
        m_textIndex.clear();
    }
    m_person = person;
    m_version = -1;
    // Texts seen before (in an earlier load too) are not made again.
    const auto textOf = [this](const QByteArray& stored) {
        const auto found = m_textIndex.find(std::string_view(stored.constData(), size_t(stored.size())));
        if (found != m_textIndex.end())
            return found->second;
        const QString shown = QString::fromUtf8(stored);
        const int index = int(m_texts.size());
        // A deep copy: `stored` lies in SQLite's row, and the index views the copy's bytes.
        const QByteArray kept(stored.constData(), stored.size());
        m_texts.append({kept, shown, foldCase(shown)});
        m_textIndex.emplace(std::string_view(kept.constData(), size_t(kept.size())), index);
        return index;
    };
    // The text of the same record read before when it is still the same, else the text found by
    // its bytes. Comparing with the one text expected is much cheaper than a lookup.
    const auto textLike = [this, &textOf](int earlier, const QByteArray& stored) {
        return earlier >= 0 && m_texts[earlier].stored == stored ? earlier : textOf(stored);
    };
    const QByteArray expense = typeText(RecordType::Expense).toUtf8();
    const QByteArray income = typeText(RecordType::Income).toUtf8();
    QByteArray lastDate;
    QDate date;
    qsizetype next = 0; // in `before`, which has the same order as the rows read
    m_rows.reserve(before.size());
    QHash<qint64, QString> paths;
    QHash<qint64, QByteArray> pathBytes;
    try {
        m_version = m_source->read(person, paths, [&](qint64 id, QByteArrayView rawDate, QByteArrayView rawType,
                                                      qint64 cents, qint64 categoryKey, QByteArrayView note,
                                                      bool outsideBudget, qint64 account) {
            if (rawDate != lastDate) {
                lastDate = rawDate.toByteArray();
                date = QDate::fromString(QString::fromLatin1(lastDate), QStringLiteral("yyyy-MM-dd"));
            }
            std::optional<RecordType> type;
            if (rawType == income)
                type = RecordType::Income;
            else if (rawType == expense)
                type = RecordType::Expense;
            else
                type = typeFromText(QString::fromUtf8(rawType));
            // As in the record list: a row that is neither income nor expense is not a record, and
            // one without a readable date cannot be placed in the order searches cut by date.
            if (!type || !date.isValid())
                return;
            // Both come in list order: by date, income first, then by id.
            const auto precedes = [&](const Row& r) {
                if (r.date != date)
                    return r.date < date;
                if (r.type != *type)
                    return r.type == RecordType::Income;
                return r.id < id;
            };
            while (next < before.size() && precedes(before[next]))
                ++next;
            const Row* earlier = next < before.size() && before[next].id == id ? &before[next] : nullptr;
            auto path = pathBytes.constFind(categoryKey);
            if (path == pathBytes.constEnd())
                path = pathBytes.insert(categoryKey, paths.value(categoryKey).toUtf8());
            m_rows.append({id, date, *type, Money::fromCents(cents),
                           textLike(earlier ? earlier->category : -1, *path),
                           textLike(earlier ? earlier->note : -1, inPlace(note)), outsideBudget, account});
        });
    } catch (...) {
        m_rows.clear();
        m_version = -1;
        throw;
    }
    ++m_loads;
}

Record RecordCache::recordOf(const Row& row) const
{
    return {row.id,   row.date, row.type, m_texts[row.category].shown, row.amount, m_texts[row.note].shown,
            row.outsideBudget, row.account};
}

QVector<Record> RecordCache::find(qint64 person, const RecordFilter& filter)
{
    if (!isCurrent(person))
        load(person);
    // Rows are in date order: the date range is cut out by bisection.
    auto first = m_rows.cbegin();
    auto last = m_rows.cend();
    if (filter.from.isValid())
        first = std::lower_bound(first, last, filter.from,
                                 [](const Row& r, const QDate& d) { return r.date < d; });
    if (filter.to.isValid())
        last =
            std::upper_bound(first, last, filter.to, [](const QDate& d, const Row& r) { return d < r.date; });

    const QString needle = filter.foldedText();
    // Whether a text holds the needle, worked out once per distinct text: -1 not yet known.
    QVector<qint8> holds(needle.isEmpty() ? 0 : m_texts.size(), qint8(-1));
    const auto matches = [&](int text) {
        qint8& known = holds[text];
        if (known < 0)
            known = m_texts[text].folded.contains(needle) ? 1 : 0;
        return known == 1;
    };

    QVector<Record> found;
    // Rows are by date, then as stored; the record list shows a day's income before its expense.
    qsizetype dayStart = 0;
    const auto orderDay = [&found, &dayStart] {
        std::stable_partition(found.begin() + dayStart, found.end(),
                              [](const Record& r) { return r.type == RecordType::Income; });
        dayStart = found.size();
    };
    for (auto it = first; it != last; ++it) {
        const Row& row = *it;
        if (dayStart < found.size() && found[dayStart].date != row.date)
            orderDay();
        if (filter.type && row.type != *filter.type)
            continue;
        if ((filter.least && row.amount < *filter.least) || (filter.most && row.amount > *filter.most))
            continue;
        if (!needle.isEmpty() && !matches(row.category) && !matches(row.note))
            continue;
        found.append(recordOf(row));
    }
    orderDay();
    return found;
}
