#include "store/RecordCache.h"

#include "core/Dates.h"
#include "core/Text.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

// id, date, type, cents, category, note of all of a user's records by date, then as stored: the
// index on (user, date) gives this order without sorting. Searches put a day's income first.
const char kAllRecords[] = "SELECT id, date, type, round(amount * 100), cate, notes FROM data WHERE user = ?1"
                           " ORDER BY date ASC, id ASC";

// One stored amount in whole cents, held at the largest amount a record may have.
Money centsOf(double cents)
{
    if (std::isnan(cents))
        return Money();
    const double bound = double(Money::kMaxCents);
    return Money::fromCents(qint64(std::max(-bound, std::min(bound, cents))));
}

// Decodes stored texts with one decoder; ASCII needs none.
class TextDecoder {
public:
    QString decode(const QByteArray& stored)
    {
        if (stored.isEmpty())
            return QString();
        const QByteArray bytes = QByteArray::fromBase64(stored);
        const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            return QString::fromLatin1(bytes);
        if (!m_decoder.isValid())
            return decodeField(stored);
        QString text = m_decoder.decode(bytes);
        m_decoder.resetState();
        return text;
    }

private:
    QStringDecoder m_decoder{"GB18030"};
};

} // namespace

RecordCache::RecordCache(SqlDb db) : m_db(std::move(db)) {}

bool RecordCache::isCurrent(const QString& user)
{
    return m_version >= 0 && user == m_user && m_db.number("PRAGMA data_version") == m_version;
}

void RecordCache::load(const QString& user)
{
    // The rows read before, to take their texts from when a record comes again unchanged. Texts of
    // records gone since are dropped once they outnumber the living ones by far.
    QVector<Row> before = std::move(m_rows);
    m_rows.clear();
    if (user != m_user || m_texts.size() > 4 * before.size() + 4096) {
        before.clear();
        m_texts.clear();
        m_textIndex.clear();
    }
    m_user = user;
    m_version = -1;
    TextDecoder decoder;
    // Texts seen before (in an earlier load too) are not decoded again.
    const auto textOf = [this, &decoder](const QByteArray& stored) {
        const auto found = m_textIndex.find(std::string_view(stored.constData(), size_t(stored.size())));
        if (found != m_textIndex.end())
            return found->second;
        const QString shown = decoder.decode(stored);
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
    // One read transaction: the version read first belongs to the rows read after it.
    m_db.exec("BEGIN");
    try {
        const qint64 version = m_db.number("PRAGMA data_version");
        SqlStmt q = m_db.prepare(kAllRecords, QStringLiteral("查找收支记录"));
        q.bindAll({encodeField(user)});
        m_rows.reserve(before.size());
        QByteArray lastDate;
        QDate date;
        qsizetype next = 0; // in `before`, which has the same order as the rows read
        while (q.step()) {
            const QByteArray rawDate = q.raw(1);
            if (rawDate != lastDate) {
                lastDate = QByteArray(rawDate.constData(), rawDate.size());
                date = QDate::fromString(QString::fromLatin1(lastDate), QStringLiteral("yyyy-MM-dd"));
            }
            const QByteArray rawType = q.raw(2);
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
                continue;
            const qint64 id = q.integer(0);
            while (next < before.size() &&
                   (before[next].date < date || (before[next].date == date && before[next].id < id)))
                ++next;
            const Row* earlier = next < before.size() && before[next].id == id ? &before[next] : nullptr;
            m_rows.append({id, date, *type, centsOf(q.real(3)),
                           textLike(earlier ? earlier->category : -1, q.raw(4)),
                           textLike(earlier ? earlier->note : -1, q.raw(5))});
        }
        m_db.exec("COMMIT");
        m_version = version;
    } catch (...) {
        try {
            m_db.exec("ROLLBACK");
        } catch (...) {
        }
        m_rows.clear();
        throw;
    }
    ++m_loads;
}

Record RecordCache::recordOf(const Row& row) const
{
    return {row.id, row.date, row.type, m_texts[row.category].shown, row.amount, m_texts[row.note].shown};
}

QVector<Record> RecordCache::find(const QString& user, const RecordFilter& filter)
{
    if (!isCurrent(user))
        load(user);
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
