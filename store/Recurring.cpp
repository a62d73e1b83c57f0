/*
 * Reads, writes and runs the recurring rules of a person's book through SQL, always inside a
 * Ledger readBook or writeBook callback that supplies the port and the person's key. Rules are
 * read with one shared column list into Rule values. makeDue turns each unpaused rule's schedule
 * into due days, sorts them oldest first, claims each one with an occurrence row, and only then
 * makes the record or pending row and writes its id back. updateRule and setPaused lock the
 * person's rules before reading them, and updateRule also catches up under the old terms before it
 * overwrites the rule. skip, deleteRule and generatedRecords work on the same occurrence rows.
 */
#include "store/Recurring.h"

#include "core/Dates.h"
#include "core/Errors.h"
#include "store/Ledger.h"
#include "store/LedgerContent.h"
#include "store/LedgerTables.h"

#include <algorithm>

namespace recurring {

namespace {

using recurrence::End;

QByteArray day(const QDate& date)
{
    return formatYmd(date).toLatin1();
}

QDate dayOf(const SqlRow& row, int column)
{
    // A NULL column gives an invalid date, which callers take as "none". Only the first ten
    // characters are parsed, so a stored value with a time after the day still reads as that day.
    return row.isNull(column) ? QDate() : QDate::fromString(row.text(column).left(10), Qt::ISODate);
}

// These names are what the outcome column stores, and skip and generatedRecords match the same
// literals inside their SQL, so the two must stay in step.
QString outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Booked: return QStringLiteral("booked");
    case Outcome::Drafted: return QStringLiteral("drafted");
    case Outcome::Skipped: return QStringLiteral("skipped");
    }
    return QString();
}

QString goneMessage()
{
    // Shared by updateRule, setPaused and skip when no rule with that id belongs to the person, so
    // the error is thrown from inside writeBook.
    return QStringLiteral("该周期记账已不存在（可能已在别处删除），没有保存任何内容。");
}

// ruleOf reads these columns by position, so their order is fixed. The category path comes from
// category_paths while the rule's key still names a category of the same person and type, and
// otherwise from the path saved with the rule. The last column is the latest due day of any
// outcome, so skipped occurrences also count as made. Callers append their own WHERE clause.
const char kRuleColumns[] = "r.id, r.type, coalesce(cp.path, r.category_path), r.amount, r.note, r.unit, "
                            "r.every, r.day, r.start, r.until,"
                            " r.times, r.mode, r.paused, r.remind, r.made_from,"
                            " (SELECT max(o.due) FROM recurring_occurrences o WHERE o.rule = r.id)"
                            " FROM recurring_rules r LEFT JOIN category_paths cp"
                            " ON cp.id = r.category AND cp.person = r.person AND cp.type = r.type";

Rule ruleOf(const SqlRow& row)
{
    Rule r;
    r.id = row.integer(0);
    // Type text that cannot be read falls back to an expense.
    r.type = typeFromText(row.text(1)).value_or(RecordType::Expense);
    r.category = row.text(2);
    r.amount = Money::fromCents(row.integer(3));
    r.note = row.text(4);
    recurrence::unitFromName(row.text(5), &r.schedule.unit);
    r.schedule.every = int(row.integer(6));
    r.schedule.day = int(row.integer(7));
    r.schedule.start = dayOf(row, 8);
    // An end date wins over a count. With neither set, end keeps the Schedule's default, because
    // ruleValues writes NULL to both columns for any other end.
    if (!row.isNull(9)) {
        r.schedule.end = End::OnDate;
        r.schedule.until = dayOf(row, 9);
    } else if (!row.isNull(10)) {
        r.schedule.end = End::AfterTimes;
        r.schedule.times = int(row.integer(10));
    }
    // Any mode text other than "confirm" reads as Book.
    r.mode = row.text(11) == QLatin1String("confirm") ? Mode::Confirm : Mode::Book;
    r.paused = row.integer(12) != 0;
    r.remindDays = int(row.integer(13));
    r.madeFrom = dayOf(row, 14);
    r.lastDue = dayOf(row, 15);
    return r;
}

QVector<Rule> readRules(SqlPort& port, qint64 person, bool pausedToo)
{
    QVector<Rule> rules;
    // A ledger without the table yields an empty list instead of an SQL error. The rows are
    // ordered by id, so the oldest rule comes first.
    if (!hasTable(port, "recurring_rules"))
        return rules;
    const QByteArray sql = QByteArray("SELECT ") + kRuleColumns + " WHERE r.person = ?1" +
                           (pausedToo ? "" : " AND r.paused = 0") + " ORDER BY r.id";
    port.query(sql.constData(), {person}, [&](const SqlRow& row) { rules.append(ruleOf(row)); });
    return rules;
}

// There is no table check here: its callers call requireTables first. The result is empty when the
// id is not this person's.
std::optional<Rule> readRule(SqlPort& port, qint64 person, qint64 id)
{
    std::optional<Rule> rule;
    const QByteArray sql = QByteArray("SELECT ") + kRuleColumns + " WHERE r.person = ?1 AND r.id = ?2";
    port.query(sql.constData(), {person, id}, [&](const SqlRow& row) { rule = ruleOf(row); });
    return rule;
}

void requireTables(SqlPort& port)
{
    if (!hasTable(port, "recurring_rules"))
        throw AppError(QStringLiteral("这个账本还不能保存周期记账，请用可以写入的方式打开它。"));
}

// The key of the rule's category for a record: the one it was saved with while it is there, else
// the category its path names (made when there is none).
qint64 categoryKey(SqlPort& port, qint64 person, const Rule& rule, qint64 stored)
{
    if (port.integer("SELECT id FROM categories WHERE id = ?1 AND person = ?2 AND type = ?3",
                     {stored, person, typeText(rule.type)}))
        return stored;
    return tables::categoryFor(port, person, rule.type, rule.category);
}

// Serializes the catch-ups of one person's rules: a second computer waits, then finds the
// occurrences made.
void lockRules(SqlPort& port, qint64 person)
{
    // The lock name carries the person's key, so catch-ups for different people never wait on each
    // other.
    port.lock("recurring " + QByteArray::number(person));
}

struct Due {
    QDate due;
    qint64 rule;
};

// Makes what the rules owe up to `today`, oldest first, inside the caller's write transaction.
QVector<Made> makeDue(SqlPort& port, qint64 person, const QVector<Rule>& rules, const QDate& today)
{
    QVector<Made> made;
    QVector<Due> due;
    QHash<qint64, const Rule*> byId;
    for (const Rule& r : rules) {
        if (r.paused)
            continue;
        byId.insert(r.id, &r);
        // The search starts at madeFrom, or on the day after lastDue when that is later, so
        // nothing already made is listed again. For example, with madeFrom on day 1 and lastDue on
        // day 14, the days come from day 15 up to today.
        QDate from = r.madeFrom;
        if (r.lastDue.isValid() && r.lastDue >= from)
            from = r.lastDue.addDays(1);
        for (const QDate& d : recurrence::between(r.schedule, from, today))
            due.append({d, r.id});
    }
    // Sorting by day and then by rule id makes the oldest occurrences first across all rules, in a
    // fixed order for ties.
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
        return a.due != b.due ? a.due < b.due : a.rule < b.rule;
    });
    for (const Due& d : due) {
        // byId points into `rules`, and every due entry came from a rule inserted above, so the
        // pointer is never null while `rules` lives.
        const Rule& r = *byId.value(d.rule);
        const Outcome outcome = r.mode == Mode::Book ? Outcome::Booked : Outcome::Drafted;
        // The row is the occurrence's claim: where another computer made it first, nothing is made.
        if (port.run("INSERT INTO recurring_occurrences (rule, due, outcome) VALUES (?1, ?2, ?3)"
                     " ON CONFLICT DO NOTHING",
                     {r.id, day(d.due), outcomeName(outcome)}) == 0)
            continue;
        // The record starts with the rule's note. `note` keeps that note apart because a drafted
        // record's note is replaced below.
        Made m{r.id, d.due, outcome, 0, Record{0, d.due, r.type, r.category, r.amount, r.note}, r.note};
        if (outcome == Outcome::Booked) {
            // Rule carries only the category path, so the stored key is read from the rule's row.
            const qint64 stored = port.number("SELECT category FROM recurring_rules WHERE id = ?1", {r.id});
            const qint64 category = categoryKey(port, person, r, stored);
            m.made = port.integer("INSERT INTO records (person, date, type, category, amount, note)"
                                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6) RETURNING id",
                                  {person, day(d.due), typeText(r.type), category, r.amount.cents(), r.note})
                         .value_or(0);
        } else {
            m.record.note = confirmNote(r.note);
            // Kept by no window yet: the next one of this person takes it into its pending list.
            m.made = tables::addDrafts(port, person, {m.record}, QString()).value(0);
        }
        m.record.id = m.made;
        // skip uses this id to delete a drafted occurrence's pending row, and generatedRecords
        // uses it to find booked records.
        port.run("UPDATE recurring_occurrences SET made = ?3 WHERE rule = ?1 AND due = ?2",
                 {r.id, day(d.due), m.made});
        made.append(m);
    }
    return made;
}

void checkRule(const Rule& rule)
{
    const QString wrong = problem(rule);
    if (!wrong.isEmpty())
        throw AppError(wrong);
}

// The values fill ?1 to ?13 of the INSERT and the UPDATE in that order. Callers overwrite index 1
// with the trimmed path, and updateRule also overwrites index 11.
SqlValues ruleValues(const Rule& r)
{
    const recurrence::Schedule& s = r.schedule;
    return {typeText(r.type),
            r.category,
            r.amount.cents(),
            r.note,
            recurrence::unitName(s.unit),
            s.every,
            s.day,
            day(s.start),
            s.end == End::OnDate ? SqlValue(day(s.until)) : SqlValue(),
            s.end == End::AfterTimes ? SqlValue(s.times) : SqlValue(),
            modeName(r.mode),
            r.paused ? 1 : 0,
            r.remindDays};
}

} // namespace

// The checks run in order and the first failure is returned. The amount must lie between one cent
// and Money::kMaxCents, and the schedule's own check comes last.
QString problem(const Rule& rule)
{
    const QString category = rule.category.trimmed();
    if (category.isEmpty())
        return QStringLiteral("请填写类别。");
    if (rule.amount.cents() < 1 || rule.amount.cents() > Money::kMaxCents)
        return QStringLiteral("金额须在 0.01 到 %1 之间。")
            .arg(Money::fromCents(Money::kMaxCents).toString());
    if (rule.remindDays < 0 || rule.remindDays > kLongestReminder)
        return QStringLiteral("提前提醒的天数须在 0 到 %1 之间。").arg(kLongestReminder);
    return recurrence::problem(rule.schedule);
}

QDate nextDue(const Rule& rule)
{
    // A rule read back always has made_from, since addRule stores it. The start stands in for an
    // unsaved rule.
    QDate from = rule.madeFrom.isValid() ? rule.madeFrom : rule.schedule.start;
    if (rule.lastDue.isValid() && rule.lastDue >= from)
        from = rule.lastDue.addDays(1);
    return recurrence::firstFrom(rule.schedule, from);
}

// Paused rules are included, unlike in catch-up.
QVector<Rule> rules(Ledger& ledger, const QString& user)
{
    QVector<Rule> all;
    ledger.readBook(user, [&](SqlPort& port, qint64 person) { all = readRules(port, person, true); });
    return all;
}

qint64 addRule(Ledger& ledger, const QString& user, const Rule& rule)
{
    // The rule is checked before the write opens, so an invalid rule never takes the write.
    checkRule(rule);
    qint64 id = 0;
    ledger.writeBook(user, [&](SqlPort& port, qint64 person) {
        requireTables(port);
        const qint64 category = tables::categoryFor(port, person, rule.type, rule.category.trimmed());
        SqlValues values = ruleValues(rule);
        values[1] = rule.category.trimmed();
        // These become ?14 (person), ?15 (category key) and ?16 (made_from: the given day, else
        // the start).
        values << person << category << day(rule.madeFrom.isValid() ? rule.madeFrom : rule.schedule.start);
        id =
            port.integer(
                    "INSERT INTO recurring_rules (type, category_path, amount, note, unit, every, day, start,"
                    " until, times, mode, paused, remind, person, category, made_from)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)"
                    " RETURNING id",
                    values)
                .value_or(0);
    });
    return id;
}

void updateRule(Ledger& ledger, const QString& user, const Rule& rule, const QDate& today)
{
    checkRule(rule);
    ledger.writeBook(user, [&](SqlPort& port, qint64 person) {
        // The order matters: lock, read the stored rule, then make everything due up to today from
        // that stored rule before it is overwritten. Otherwise occurrences owed under the old
        // terms would be made with the new amount or schedule.
        requireTables(port);
        lockRules(port, person);
        const auto old = readRule(port, person, rule.id);
        if (!old)
            throw AppError(goneMessage());
        makeDue(port, person, {*old}, today);
        const qint64 category = tables::categoryFor(port, person, rule.type, rule.category.trimmed());
        SqlValues values = ruleValues(rule);
        values[1] = rule.category.trimmed();
        values[11] = old->paused ? 1 : 0; // pausing is its own step
        const QDate tomorrow = today.addDays(1);
        // Here ?16 is the later of the old made_from and tomorrow, so the changed rule makes
        // nothing on days already caught up. ?17 is the id, and the WHERE also checks ?14, the
        // person.
        values << person << category << day(std::max(old->madeFrom, tomorrow)) << rule.id;
        port.run(
            "UPDATE recurring_rules SET type = ?1, category_path = ?2, amount = ?3, note = ?4, unit = ?5,"
            " every = ?6, day = ?7, start = ?8, until = ?9, times = ?10, mode = ?11, paused = ?12,"
            " remind = ?13, category = ?15, made_from = ?16 WHERE id = ?17 AND person = ?14",
            values);
    });
}

void setPaused(Ledger& ledger, const QString& user, qint64 rule, bool paused, const QDate& today)
{
    ledger.writeBook(user, [&](SqlPort& port, qint64 person) {
        requireTables(port);
        lockRules(port, person);
        const auto old = readRule(port, person, rule);
        if (!old)
            throw AppError(goneMessage());
        // When the rule is already in the asked state, nothing is written.
        if (old->paused == paused)
            return;
        if (paused)
            port.run("UPDATE recurring_rules SET paused = 1 WHERE id = ?1", {rule});
        else
            port.run("UPDATE recurring_rules SET paused = 0, made_from = ?2 WHERE id = ?1",
                     {rule, day(std::max(old->madeFrom, today))});
    });
}

void deleteRule(Ledger& ledger, const QString& user, qint64 rule)
{
    ledger.writeBook(user, [&](SqlPort& port, qint64 person) {
        // Without the table there is nothing to delete and no error. The occurrence rows go first,
        // and only for a rule that belongs to this person, since the subquery needs the rule row
        // to still exist.
        if (!hasTable(port, "recurring_rules"))
            return;
        port.run("DELETE FROM recurring_occurrences WHERE rule IN"
                 " (SELECT id FROM recurring_rules WHERE id = ?1 AND person = ?2)",
                 {rule, person});
        port.run("DELETE FROM recurring_rules WHERE id = ?1 AND person = ?2", {rule, person});
    });
}

QVector<Made> catchUp(Ledger& ledger, const QString& user, const QDate& today)
{
    QVector<Made> made;
    bool any = false;
    // A read pass decides first whether anything is due, so the usual case takes no write
    // transaction and no lock.
    ledger.readBook(user, [&](SqlPort& port, qint64 person) {
        for (const Rule& r : readRules(port, person, false))
            any = any || (nextDue(r).isValid() && nextDue(r) <= today);
    });
    if (!any || ledger.isReadOnly())
        return made; // nothing due: no write, no lock
    ledger.writeBook(user, [&](SqlPort& port, qint64 person) {
        lockRules(port, person);
        // The rules are read again under the lock: another computer may have made the occurrences
        // between the two transactions, and makeDue's claims then skip them.
        made = makeDue(port, person, readRules(port, person, false), today);
    });
    return made;
}

QVector<std::pair<QString, QVector<Made>>> catchUpAll(Ledger& ledger, const QDate& today)
{
    QVector<std::pair<QString, QVector<Made>>> all;
    // Each user gets a separate catch-up, and an exception from one user stops the users after it.
    for (const QString& user : ledger.userNames())
        all.append({user, catchUp(ledger, user, today)});
    return all;
}

void skip(Ledger& ledger, const QString& user, qint64 rule, const QDate& due)
{
    ledger.writeBook(user, [&](SqlPort& port, qint64 person) {
        requireTables(port);
        const auto owned =
            port.integer("SELECT id FROM recurring_rules WHERE id = ?1 AND person = ?2", {rule, person});
        if (!owned)
            throw AppError(goneMessage());
        const auto made = port.integer(
            "SELECT made FROM recurring_occurrences WHERE rule = ?1 AND due = ?2 AND outcome = 'drafted'",
            {rule, day(due)});
        // Only a drafted occurrence removes its pending row. A booked occurrence's record stays.
        if (made)
            port.run("DELETE FROM drafts WHERE id = ?1 AND person = ?2", {*made, person});
        // The upsert marks an existing occurrence as skipped and clears its id. A day not yet made
        // is claimed now, so a later catch-up's insert conflicts and makes nothing.
        port.run("INSERT INTO recurring_occurrences (rule, due, outcome) VALUES (?1, ?2, 'skipped')"
                 " ON CONFLICT (rule, due) DO UPDATE SET outcome = 'skipped', made = NULL",
                 {rule, day(due)});
    });
}

QVector<Record> generatedRecords(Ledger& ledger, const QString& user, const QDate& from, const QDate& to)
{
    QVector<Record> found;
    ledger.readBook(user, [&](SqlPort& port, qint64 person) {
        if (!hasTable(port, "recurring_occurrences"))
            return;
        // Booked by a rule, or a pending row of a rule to confirm that was saved since: a record of
        // the rule's type and category on the day it fell due, its draft gone.
        port.query("SELECT r.id, r.date, r.type, coalesce(cp.path, ''), r.amount, r.note FROM "
                   "recurring_occurrences o"
                   " JOIN recurring_rules ru ON ru.id = o.rule JOIN records r ON r.id = o.made AND r.person "
                   "= ru.person"
                   " LEFT JOIN category_paths cp ON cp.id = r.category"
                   " WHERE ru.person = ?1 AND o.outcome = 'booked' AND r.date >= ?2 AND r.date <= ?3"
                   " UNION SELECT r.id, r.date, r.type, coalesce(cp.path, ''), r.amount, r.note FROM "
                   "recurring_occurrences o"
                   " JOIN recurring_rules ru ON ru.id = o.rule JOIN records r ON r.person = ru.person"
                   " AND r.date = o.due AND r.type = ru.type AND r.category = ru.category"
                   " LEFT JOIN category_paths cp ON cp.id = r.category"
                   " WHERE ru.person = ?1 AND o.outcome = 'drafted' AND r.date >= ?2 AND r.date <= ?3"
                   " AND NOT EXISTS (SELECT 1 FROM drafts d WHERE d.id = o.made)"
                   " ORDER BY 2, 1",
                   {person, day(from), day(to)}, [&](const SqlRow& row) {
                       // Type text that cannot be read falls back to an expense, as in ruleOf.
                       found.append(Record{row.integer(0), dayOf(row, 1),
                                           typeFromText(row.text(2)).value_or(RecordType::Expense),
                                           row.text(3), Money::fromCents(row.integer(4)), row.text(5)});
                   });
    });
    return found;
}

QString confirmNote(const QString& note)
{
    const QString mark = QStringLiteral("周期记账，待确认金额");
    // An empty note gives the mark alone. Otherwise the mark follows the note in full-width
    // parentheses.
    return note.isEmpty() ? mark : note + QStringLiteral("（") + mark + QStringLiteral("）");
}

QVector<Upcoming> upcoming(const QVector<Rule>& rules, const QDate& from, const QDate& to)
{
    QVector<Upcoming> list;
    for (const Rule& r : rules) {
        if (r.paused)
            continue;
        // The range is the same as in makeDue but is cut at `from`, with the start standing in for
        // a missing madeFrom. Nothing is read from the ledger: only the given rules are used.
        QDate begin = std::max(from, r.madeFrom.isValid() ? r.madeFrom : r.schedule.start);
        if (r.lastDue.isValid() && r.lastDue >= begin)
            begin = r.lastDue.addDays(1);
        for (const QDate& d : recurrence::between(r.schedule, begin, to))
            list.append({d, r});
    }
    // The order matches makeDue's: by day, then by rule id.
    std::stable_sort(list.begin(), list.end(), [](const Upcoming& a, const Upcoming& b) {
        return a.due != b.due ? a.due < b.due : a.rule.id < b.rule.id;
    });
    return list;
}

QString modeName(Mode mode)
{
    // This is the text the mode column stores. ruleOf reads "confirm" back as Confirm and anything
    // else as Book.
    return mode == Mode::Book ? QStringLiteral("book") : QStringLiteral("confirm");
}

QString modeText(Mode mode)
{
    return mode == Mode::Book ? QStringLiteral("自动记账") : QStringLiteral("待确认");
}

QString outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Booked: return QStringLiteral("已记账");
    case Outcome::Drafted: return QStringLiteral("待确认");
    case Outcome::Skipped: return QStringLiteral("已跳过");
    }
    return QString();
}

} // namespace recurring
