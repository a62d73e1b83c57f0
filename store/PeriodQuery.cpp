// Period queries of the SQLite ledger: one statement steps the user's rows of the range in list order
// and hands them to the PeriodCollector, which makes the totals, day and month sums, the record list
// and the rankings in the same pass.
#include "store/PeriodQuery.h"

#include "core/Dates.h"
#include "core/Records.h"
#include "core/Text.h"
#include "store/PeriodCollector.h"
#include "store/Sqlite.h"

namespace periodsql {

// By date, then by id: the order of the index on (user, date), whose entries end in the rowid, so
// SQLite needs no sorter.
const char* const kPeriodRows = "SELECT id, date, type, cate, amount, notes FROM data"
                                " WHERE user = ?1 AND date >= ?2 AND date <= ?3 ORDER BY date, id";

const char* const kCategoryRecords = "SELECT date, cate, amount, notes, id FROM data"
                                     " WHERE user = ?1 AND date >= ?2 AND date <= ?3"
                                     " AND type = ?4 AND cate = ?5 ORDER BY date ASC, id ASC";

} // namespace periodsql

namespace {

QDate dateOf(const QByteArray& text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

PeriodSummary readPeriod(SqlDb& db, const QString& user, const QDate& from, const QDate& to)
{
    PeriodCollector collector(from, to);
    // One statement: it reads the ledger as it was when it started, even while another window saves.
    SqlStmt q = db.prepare(periodsql::kPeriodRows, QStringLiteral("查询收支记录"));
    q.bindAll({encodeField(user), formatYmd(from).toLatin1(), formatYmd(to).toLatin1()});
    StoredRow row;
    while (q.step()) {
        row.id = q.integer(0);
        row.date = q.view(1);
        row.type = q.view(2);
        row.category = q.view(3);
        row.amount = q.real(4);
        row.note = q.view(5);
        collector.add(row);
    }
    return collector.finish();
}

QVector<Record> readCategoryRecords(SqlDb& db, const QString& user, const QDate& from, const QDate& to,
                                    RecordType type, const QString& category)
{
    QVector<Record> records;
    SqlStmt q = db.prepare(periodsql::kCategoryRecords, QStringLiteral("查询项目明细"));
    q.bindAll({encodeField(user), formatYmd(from).toLatin1(), formatYmd(to).toLatin1(),
               typeText(type).toUtf8(), encodeField(category)});
    while (q.step())
        records.append({q.integer(5), dateOf(q.raw(0)), type, decodeField(q.view(1)),
                        PeriodCollector::centsOf(q.real(2)), decodeField(q.view(3))});
    return records;
}
