// Period queries of the ledger: totals, day and month totals, the record list and the rankings of one
// user and date range, all over one connection. Grouping, summing and sorting happen in SQLite; this
// code only turns rows into records and totals, so it has to stay cheap per row.
#include "store/PeriodQuery.h"

#include "core/Dates.h"
#include "core/Records.h"
#include "core/Text.h"
#include "store/Sqlite.h"

#include <QHash>
#include <QStringDecoder>

#include <cmath>

namespace periodsql {

#define ZENDREL_RANGE " FROM data WHERE user = ?1 AND date >= ?2 AND date <= ?3"
#define ZENDREL_CENTS_OF(param) "total(CASE WHEN type = " param " THEN round(amount * 100) END)"

const char* const kTotals = "SELECT " ZENDREL_CENTS_OF("?4") ", " ZENDREL_CENTS_OF("?5") ZENDREL_RANGE;

const char* const kDays = "SELECT date, " ZENDREL_CENTS_OF("?5") ", " ZENDREL_CENTS_OF("?4") ZENDREL_RANGE
    " GROUP BY date ORDER BY date";

// Months are summed from the day sums, so the sorter sees one row per day instead of one per record.
const char* const kMonths = "SELECT substr(date, 1, 7) AS month, total(insum), total(outsum) FROM"
                            " (SELECT date, " ZENDREL_CENTS_OF("?5") " AS insum, " ZENDREL_CENTS_OF(
                                "?4") " AS outsum" ZENDREL_RANGE " GROUP BY date)"
                                      " GROUP BY month ORDER BY month";

const char* const kRecords = "SELECT id, date, type, cate, round(amount * 100), notes" ZENDREL_RANGE
                             " ORDER BY date ASC, type DESC, id ASC";

// Equal sums: more records first, then the category booked first.
const char* const kRanking = "SELECT cate, count(*), total(round(amount * 100)) AS cents" ZENDREL_RANGE
                             " AND type = ?4 GROUP BY cate ORDER BY cents DESC, count(*) DESC, min(id)";

const char* const kCategoryRecords = "SELECT date, cate, round(amount * 100), notes, id" ZENDREL_RANGE
                                     " AND type = ?4 AND cate = ?5 ORDER BY date ASC, id ASC";

const char* const kQueryCache = "PRAGMA cache_size = -65536";

#undef ZENDREL_CENTS_OF
#undef ZENDREL_RANGE

} // namespace periodsql

namespace {

// Decodes stored field texts; one decoder for the whole query, and texts seen before come from the
// cache. Categories repeat all the time; notes mostly do not, so their cache stays small.
class FieldDecoder {
public:
    explicit FieldDecoder(qsizetype cacheLimit) : m_cacheLimit(cacheLimit) {}

    QString decode(const QByteArray& stored)
    {
        if (stored.isEmpty())
            return QString();
        const auto it = m_cache.constFind(stored);
        if (it != m_cache.constEnd())
            return it.value();
        const QString text = decodeNew(stored);
        if (m_cache.size() < m_cacheLimit)
            m_cache.insert(QByteArray(stored.constData(), stored.size()), text);
        return text;
    }

private:
    QString decodeNew(const QByteArray& stored)
    {
        const QByteArray bytes = QByteArray::fromBase64(stored);
        bool ascii = true;
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        }
        // GB18030 leaves ASCII as it is.
        if (ascii)
            return QString::fromLatin1(bytes);
        if (!m_decoder.isValid())
            return decodeField(stored);
        QString text = m_decoder.decode(bytes);
        m_decoder.resetState();
        return text;
    }

    qsizetype m_cacheLimit;
    QStringDecoder m_decoder{"GB18030"};
    QHash<QByteArray, QString> m_cache;
};

constexpr qsizetype kCategoryCache = 100000;
constexpr qsizetype kNoteCache = 4096;

// Sums come as whole cents in a double; a ledger of absurd amounts written by other means is held
// at a bound no sum of them can pass.
Money centsOf(double cents)
{
    constexpr double kBound = 4.0e18;
    if (std::isnan(cents))
        return Money();
    return Money::fromCents(qint64(std::max(-kBound, std::min(kBound, cents))));
}

// One stored amount in whole cents, held at the largest amount a record may have.
Money recordCents(double cents)
{
    if (std::isnan(cents))
        return Money();
    const double bound = double(Money::kMaxCents);
    return Money::fromCents(qint64(std::max(-bound, std::min(bound, cents))));
}

QDate dateOf(const QByteArray& text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

void readRanking(SqlDb& db, const QByteArray& user, const QByteArray& from, const QByteArray& to,
                 RecordType type, Money total, FieldDecoder& fields, QVector<CategoryTotal>& out)
{
    SqlStmt q = db.prepare(periodsql::kRanking, QStringLiteral("查询项目排行"));
    q.bindAll({user, from, to, typeText(type).toUtf8()});
    while (q.step()) {
        const Money sum = centsOf(q.real(2));
        out.append({type, fields.decode(q.raw(0)), q.integer(1), sum, shareHundredths(sum, total)});
    }
}

} // namespace

PeriodSummary readPeriod(SqlDb& db, const QString& user, const QDate& from, const QDate& to)
{
    const QByteArray u = encodeField(user);
    const QByteArray first = formatYmd(from).toLatin1();
    const QByteArray last = formatYmd(to).toLatin1();
    const QByteArray expense = typeText(RecordType::Expense).toUtf8();
    const QByteArray income = typeText(RecordType::Income).toUtf8();

    PeriodSummary result;
    result.from = from;
    result.to = to;
    // The six statements read the same pages; a cache that holds them spares re-reading the file.
    db.exec(periodsql::kQueryCache);
    // One read transaction: all six statements see the same ledger, even while another instance saves.
    db.exec("BEGIN");
    FieldDecoder categoryTexts(kCategoryCache);
    FieldDecoder noteTexts(kNoteCache);
    {
        SqlStmt q = db.prepare(periodsql::kTotals, QStringLiteral("查询收支合计"));
        q.bindAll({u, first, last, expense, income});
        if (q.step()) {
            result.expense = centsOf(q.real(0));
            result.income = centsOf(q.real(1));
        }
    }
    {
        SqlStmt q = db.prepare(periodsql::kDays, QStringLiteral("查询每日合计"));
        q.bindAll({u, first, last, expense, income});
        while (q.step())
            result.days.append({dateOf(q.raw(0)), centsOf(q.real(1)), centsOf(q.real(2))});
    }
    {
        SqlStmt q = db.prepare(periodsql::kMonths, QStringLiteral("查询每月合计"));
        q.bindAll({u, first, last, expense, income});
        while (q.step())
            result.months.append({dateOf(q.raw(0) + "-01"), centsOf(q.real(1)), centsOf(q.real(2))});
    }
    {
        SqlStmt q = db.prepare(periodsql::kRecords, QStringLiteral("查询收支记录"));
        q.bindAll({u, first, last});
        QByteArray lastDate;
        QDate date;
        while (q.step()) {
            // Records of one day share one date.
            const QByteArray rawDate = q.raw(1);
            if (rawDate != lastDate) {
                lastDate = QByteArray(rawDate.constData(), rawDate.size());
                date = dateOf(lastDate);
            }
            const QByteArray rawType = q.raw(2);
            std::optional<RecordType> type;
            if (rawType == income)
                type = RecordType::Income;
            else if (rawType == expense)
                type = RecordType::Expense;
            else
                type = typeFromText(QString::fromUtf8(rawType));
            // A row of any other type (written by other means) is neither income nor expense.
            if (!type)
                continue;
            result.records.append({q.integer(0), date, *type, categoryTexts.decode(q.raw(3)),
                                   recordCents(q.real(4)), noteTexts.decode(q.raw(5))});
        }
    }
    readRanking(db, u, first, last, RecordType::Expense, result.expense, categoryTexts,
                result.expenseRanking);
    readRanking(db, u, first, last, RecordType::Income, result.income, categoryTexts, result.incomeRanking);
    db.exec("COMMIT");
    return result;
}

QVector<Record> readCategoryRecords(SqlDb& db, const QString& user, const QDate& from, const QDate& to,
                                    RecordType type, const QString& category)
{
    QVector<Record> records;
    FieldDecoder categoryTexts(kCategoryCache);
    FieldDecoder noteTexts(kNoteCache);
    SqlStmt q = db.prepare(periodsql::kCategoryRecords, QStringLiteral("查询项目明细"));
    q.bindAll({encodeField(user), formatYmd(from).toLatin1(), formatYmd(to).toLatin1(),
               typeText(type).toUtf8(), encodeField(category)});
    while (q.step())
        records.append({q.integer(5), dateOf(q.raw(0)), type, categoryTexts.decode(q.raw(1)),
                        recordCents(q.real(2)), noteTexts.decode(q.raw(3))});
    return records;
}
