/*
 * Reads and writes a person's budget rows and gathers what a budget month is measured against.
 * readBook runs one read transaction through Ledger::readAs. In it, it collects the start day,
 * every row, both category lists and the record sums per budget month. setRow runs one write
 * transaction: it checks the line, adjusts the neighbouring rows and then replaces the row of its
 * month. monthOf and periodOf map between days and budget months, which are named by the calendar
 * month they start in. rowFor picks which row holds for a line in a given month.
 */
#include "store/Budgets.h"

#include "core/Dates.h"
#include "core/Errors.h"
#include "store/Ledger.h"
#include "store/LedgerContent.h"
#include "store/LedgerTables.h"

#include <algorithm>

namespace {

QDate firstOfMonth(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

int monthsBetween(const QDate& from, const QDate& to)
{
    // Counts calendar months only and ignores days: from 2023-11-20 to 2024-02-01 gives 1*12 +
    // (2-11) = 3, and the result is negative when `to` is the earlier month.
    return (to.year() - from.year()) * 12 + (to.month() - from.month());
}

QByteArray monthValue(const QDate& month)
{
    return formatYearMonth(month).toLatin1();
}

QDate monthFromText(const QString& text)
{
    // Expects stored year-month text; appending "-01" lets the full date format parse it, and text
    // that does not fit yields an invalid QDate.
    return QDate::fromString(text + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
}

QVector<BudgetRow> readRows(SqlPort& port, qint64 person)
{
    QVector<BudgetRow> rows;
    // A ledger without the table yields no rows instead of a failing query.
    if (!hasTable(port, "budgets"))
        return rows;
    // coalesce(category, 0) sorts a null category together with 0, so the rows come grouped by
    // line and then by month text.
    port.query(
        "SELECT category, month, only_month, amount, rollover FROM budgets WHERE person = ?1"
        " ORDER BY coalesce(category, 0), month",
        {person},
        [&](const SqlRow& row) {
            BudgetRow r;
            r.category = row.key(0);
            r.month = monthFromText(row.text(1));
            r.onlyThisMonth = row.integer(2) != 0;
            // A null amount stays unset, and such a row ends its line from its month.
            if (!row.isNull(3))
                r.amount = Money::fromCents(row.integer(3));
            r.rollover = row.integer(4) != 0;
            rows.append(r);
        },
        QStringLiteral("读取预算"));
    return rows;
}

int startDayOf(SqlPort& port, qint64 person)
{
    bool ok = false;
    const int day =
        tables::setting(port, person, budgets::monthStartSetting()).value_or(QString()).toInt(&ok);
    // A setting that is missing or does not parse, or a day outside 1 to kLatestMonthStart, falls
    // back to 1; a stored "31" gives 1.
    return ok && day >= 1 && day <= budgets::kLatestMonthStart ? day : 1;
}

SqlValues rowValues(qint64 person, const BudgetRow& row)
{
    // The values follow the order of the INSERT columns ?1 to ?6; a missing amount is bound as SQL
    // NULL and the two flags as 0 or 1.
    return {person,
            SqlValue::key(row.category),
            monthValue(row.month),
            row.onlyThisMonth ? 1 : 0,
            row.amount ? SqlValue(row.amount->cents()) : SqlValue(),
            row.rollover ? 1 : 0};
}

} // namespace

QString budgets::monthStartSetting()
{
    return QStringLiteral("budget/monthStart");
}

QDate budgets::monthOf(const QDate& day, int startDay)
{
    const QDate month = firstOfMonth(day);
    // A day before the start day belongs to the budget month begun in the previous calendar month:
    // with startDay 15, 10 March gives 1 February and 20 March gives 1 March.
    return day.day() >= startDay ? month : month.addMonths(-1);
}

std::pair<QDate, QDate> budgets::periodOf(const QDate& month, int startDay)
{
    const QDate first = firstOfMonth(month);
    // The period runs from the start day of the named month to the day before it in the next
    // month: March with startDay 15 gives 15 March to 14 April, and startDay 1 gives 1 to 31
    // March, since addDays(-1) steps back from 1 April.
    const QDate from = first.addDays(startDay - 1);
    return {from, first.addMonths(1).addDays(startDay - 2)};
}

std::optional<BudgetRow> budgets::rowFor(const QVector<BudgetRow>& rows, qint64 line, const QDate& month)
{
    std::optional<BudgetRow> found;
    // Rows need not be sorted. A row of the exact month wins at once, and among earlier rows only
    // standing ones count, the latest being kept. With a standing January row and a March-only
    // row, April gets January's row and March gets March's.
    for (const BudgetRow& r : rows) {
        if (r.category != line || r.month > month)
            continue;
        if (r.month == month) {
            found = r;
            break;
        }
        if (!r.onlyThisMonth && (!found || r.month > found->month))
            found = r;
    }
    // A row found without an amount ended the line, so the line has no budget that month.
    if (found && !found->amount)
        return std::nullopt;
    return found;
}

budgets::Book budgets::readBook(Ledger& ledger, const QString& user, const QDate& month)
{
    Book book;
    // Normalised to the first of its calendar month so that it compares directly with stored row
    // months.
    const QDate asked = firstOfMonth(month);
    ledger.readAs(user, [&](SqlPort& port, qint64 person) {
        // Starts from an empty book each time the callback runs, so nothing of an earlier run
        // remains.
        book = Book();
        book.startDay = startDayOf(port, person);
        book.rows = readRows(port, person);
        book.expenseCategories = tables::categories(port, person, RecordType::Expense);
        book.incomeCategories = tables::categories(port, person, RecordType::Income);
        // Lines that carry over are measured from their first month on.
        book.firstMonth = asked;
        const bool carries = std::any_of(book.rows.cbegin(), book.rows.cend(),
                                         [&](const BudgetRow& r) { return r.rollover && r.month < asked; });
        // When any rolling line has a row before the asked month, the sums start at the earliest
        // row of any line, so leftovers can be carried forward month by month; otherwise only the
        // asked month is summed.
        if (carries) {
            for (const BudgetRow& r : std::as_const(book.rows))
                book.firstMonth = std::min(book.firstMonth, r.month);
        }
        // One Sums entry per budget month, ends included: firstMonth January and asked April give
        // 4 entries, with index 0 for January.
        book.months.resize(monthsBetween(book.firstMonth, asked) + 1);
        const QDate from = periodOf(book.firstMonth, book.startDay).first;
        // The query spans from the first day of the first budget month to the last day of the
        // asked one.
        const QDate to = periodOf(asked, book.startDay).second;
        // Records marked 不计入预算 count in no budget, refunds so marked neither.
        const char* sql =
            port.onServer()
                ? "SELECT date, type, category, sum(amount)::bigint FROM records WHERE person = ?1"
                  " AND date >= ?2 AND date <= ?3 AND outside_budget = 0 GROUP BY date, type, category"
                : "SELECT date, type, category, sum(amount) FROM records WHERE person = ?1"
                  " AND date >= ?2 AND date <= ?3 AND outside_budget = 0 GROUP BY date, type, category";
        // Record types are compared as stored text, and any type other than income is summed as
        // expense.
        const QByteArray income = typeText(RecordType::Income).toUtf8();
        // The server variant casts the sum to bigint because PostgreSQL returns numeric for a sum
        // over bigint; both variants give one row per day, type and category.
        port.query(
            sql, {person, formatYmd(from).toLatin1(), formatYmd(to).toLatin1()},
            [&](const SqlRow& row) {
                // Only the first ten characters are parsed as an ISO date, so a longer stored
                // date-time text still maps to its day.
                const QDate day = QDate::fromString(row.text(0).left(10), Qt::ISODate);
                const int index = monthsBetween(book.firstMonth, monthOf(day, book.startDay));
                // Days outside the covered months are dropped instead of indexing past the vector.
                if (index < 0 || index >= book.months.size())
                    return;
                Book::Sums& sums = book.months[index];
                (row.view(1) == income ? sums.income : sums.expense)[row.integer(2)] += row.integer(3);
            },
            QStringLiteral("读取预算"));
    });
    // An unknown person leaves the callback unrun and the months empty, so a single empty month
    // for the asked month is returned.
    if (book.months.isEmpty()) {
        book.firstMonth = asked;
        book.months.resize(1);
    }
    return book;
}

int budgets::monthStart(Ledger& ledger, const QString& user)
{
    int day = 1;
    // Stays 1 when the user is not found.
    ledger.readAs(user, [&](SqlPort& port, qint64 person) { day = startDayOf(port, person); });
    return day;
}

void budgets::setMonthStart(Ledger& ledger, const QString& user, int day)
{
    // Checked before any transaction, so a bad day writes nothing.
    if (day < 1 || day > kLatestMonthStart)
        throw AppError(QStringLiteral("预算月的起始日须在 1 到 %1 日之间。").arg(kLatestMonthStart));
    ledger.setPreference(user, monthStartSetting(), QString::number(day));
}

QVector<BudgetRow> budgets::rows(Ledger& ledger, const QString& user)
{
    QVector<BudgetRow> result;
    ledger.readAs(user, [&](SqlPort& port, qint64 person) { result = readRows(port, person); });
    return result;
}

void budgets::setRow(Ledger& ledger, const QString& user, const BudgetRow& asked)
{
    BudgetRow row = asked;
    // Any day of the month is accepted and stored as the month's first day.
    row.month = firstOfMonth(asked.month);
    if (!row.month.isValid() || row.month.year() < 1 || row.month.year() > 9999)
        throw AppError(QStringLiteral("预算的月份无效。"));
    // A missing amount passes these checks: it ends the line from this month.
    if (row.amount && (row.amount->cents() < 0 || row.amount->cents() > Money::kMaxCents))
        throw AppError(
            QStringLiteral("预算金额须在 0 到 %1 之间。").arg(Money::fromCents(Money::kMaxCents).toString()));
    ledger.writeAs(user, [&](SqlPort& port, qint64 person) {
        // Unlike in readRows, a missing table is an error here, since the row could not be stored.
        if (!hasTable(port, "budgets"))
            throw AppError(QStringLiteral("这个账本还没有预算表，请以可写入的方式打开一次后再设预算。"));
        // Category 0 is the total line and needs no check; any other key must be one of the
        // person's expense categories.
        if (row.category != 0) {
            bool expense = false;
            for (const CategoryEntry& e : tables::categories(port, person, RecordType::Expense))
                expense = expense || e.id == row.category;
            if (!expense)
                throw AppError(QStringLiteral("预算只能设给自己的支出类别。"));
        }
        // A snapshot of the rows before this change; later decisions compare against it even after
        // the deletes below.
        const QVector<BudgetRow> before = readRows(port, person);
        const auto atMonth = std::find_if(before.cbegin(), before.cend(), [&](const BudgetRow& r) {
            return r.category == row.category && r.month == row.month;
        });
        if (row.onlyThisMonth) {
            // The standing amount this row replaced goes on from the next month.
            if (atMonth != before.cend() && !atMonth->onlyThisMonth) {
                // For example, a standing 80 in March replaced by a March-only 50 is copied to
                // April, unless April already has a row of this line.
                BudgetRow next = *atMonth;
                next.month = row.month.addMonths(1);
                const bool taken = std::any_of(before.cbegin(), before.cend(), [&](const BudgetRow& r) {
                    return r.category == row.category && r.month == next.month;
                });
                if (!taken)
                    port.run("INSERT INTO budgets (person, category, month, only_month, amount, rollover)"
                             " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                             rowValues(person, next), QStringLiteral("保存预算"));
            }
        } else {
            // A standing amount replaces the line's later standing rows, while the later
            // only-this-month rows stay.
            port.run("DELETE FROM budgets WHERE person = ?1 AND coalesce(category, 0) = ?2 AND month > ?3"
                     " AND only_month = 0",
                     {person, row.category, monthValue(row.month)}, QStringLiteral("保存预算"));
            // Ending a line that has no amount before needs no row.
            if (!row.amount && !rowFor(before, row.category, row.month.addMonths(-1))) {
                // There is nothing to end, so only this month's row goes and no row without an
                // amount is written.
                port.run(
                    "DELETE FROM budgets WHERE person = ?1 AND coalesce(category, 0) = ?2 AND month = ?3",
                    {person, row.category, monthValue(row.month)}, QStringLiteral("保存预算"));
                return;
            }
        }
        // Deleting and then inserting keeps at most one row per line and month.
        port.run("DELETE FROM budgets WHERE person = ?1 AND coalesce(category, 0) = ?2 AND month = ?3",
                 {person, row.category, monthValue(row.month)}, QStringLiteral("保存预算"));
        port.run("INSERT INTO budgets (person, category, month, only_month, amount, rollover)"
                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                 rowValues(person, row), QStringLiteral("保存预算"));
    });
}
