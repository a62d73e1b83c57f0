/*
 * Every read and write of a ledger's rows, for a file or a server alike, goes through SqlPort;
 * onServer picks the few statements that differ. None of the functions opens a transaction of its
 * own. Multi-step changes, such as deleting a person, replacing a record or saving a category
 * list, rely on the caller's transaction to hold together. Categories form two levels and are
 * found or made by path through categoryFor, which insertRecords and replaceRecord both use.
 * Deleted and replaced records go to the bin, from which they can be restored. Drafts belong to a
 * named owner, and bill order numbers from notes are kept so the same bill is recognised again.
 */
#include "store/LedgerTables.h"

#include "core/Dates.h"
#include "core/Errors.h"
#include "store/LedgerBackend.h"
#include "store/LedgerContent.h"
#include "store/Ledger.h"
#include "store/PeriodCollector.h"

#include <QSet>

#include <algorithm>

namespace tables {

// The record list's order, by date, income (收入) before expense (支出), then by id: the order of
// the index on (person, date, type DESC), whose entries end in the key, so no sorting is needed.
const char* const kPeriodRows = "SELECT id, date, type, category, amount, note, outside_budget, account FROM records"
                                " WHERE person = ?1 AND date >= ?2 AND date <= ?3 ORDER BY date, type DESC, id";
// ?5 is the category; when ?6 is 1, its direct children (parent = ?5) count too. ?4 keeps the
// type, and the rows come in the same order as kPeriodRows.
const char* const kCategoryRecords =
    "SELECT id, date, category, amount, note, outside_budget, account FROM records WHERE person = ?1 AND date >= ?2"
    " AND date <= ?3"
    " AND category IN (SELECT id FROM categories WHERE type = ?4 AND (id = ?5 OR (?6 = 1 AND parent = ?5)))"
    " ORDER BY date, type DESC, id";

namespace {

// Produces the exact text stored in the type column; typeOf compares against the same text.
QByteArray typeValue(RecordType type)
{
    return typeText(type).toUtf8();
}

QByteArray dateValue(const QDate& date)
{
    return formatYmd(date).toLatin1();
}

// Parses the stored yyyy-MM-dd text; any other shape gives an invalid QDate.
QDate dateOf(QByteArrayView text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

// Any stored text other than the income text reads as an expense.
RecordType typeOf(QByteArrayView text)
{
    return text == typeValue(RecordType::Income) ? RecordType::Income : RecordType::Expense;
}

// A row lock where the server needs one; a file ledger's writer holds the whole file already.
QByteArray forUpdate(SqlPort& port, const char* sql)
{
    // Appends FOR UPDATE only for the server; on a file ledger the statement is left unchanged.
    return port.onServer() ? QByteArray(sql) + " FOR UPDATE" : QByteArray(sql);
}

qint64 flagValue(bool flag)
{
    return flag ? 1 : 0;
}

// A record's account as stored: NULL for none.
SqlValue accountValue(qint64 account)
{
    return SqlValue::key(account);
}

// Refuses an account that is not one of the person's (deleted meanwhile, or someone else's).
void requireAccounts(SqlPort& port, qint64 person, const QVector<Record>& records)
{
    // Each distinct non-zero account is checked once, and account 0 means none and passes. For
    // example, accounts 5, 5, 0 and 9 cost two lookups.
    QSet<qint64> checked;
    for (const Record& r : records) {
        if (r.account == 0 || checked.contains(r.account))
            continue;
        if (!port.integer("SELECT 1 FROM money_accounts WHERE id = ?1 AND person = ?2", {r.account, person}))
            throw AppError(QStringLiteral("记录所选的账户已不存在，请重新选择账户。"));
        checked.insert(r.account);
    }
}

QString now()
{
    // Gives the removal time as ISO text; purgeBin compares these texts with < to find older
    // entries.
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

} // namespace

// ---- People

qint64 addPerson(SqlPort& port, const QString& name, const QByteArray& hash)
{
    // Puts the new person one above the highest position, so personNames lists them first; an
    // empty table gives position 1. Yields 0 when no id is returned.
    return port
        .integer("INSERT INTO people (name, password_hash, position)"
                 " VALUES (?1, ?2, (SELECT coalesce(max(position), 0) + 1 FROM people)) RETURNING id",
                 {name, hash})
        .value_or(0);
}

std::optional<qint64> personId(SqlPort& port, const QString& name)
{
    return port.integer("SELECT id FROM people WHERE name = ?1", {name});
}

std::optional<QString> personName(SqlPort& port, qint64 person)
{
    const auto name = port.text("SELECT name FROM people WHERE id = ?1", {person});
    if (!name)
        return std::nullopt;
    return QString::fromUtf8(*name);
}

std::optional<QByteArray> passwordHash(SqlPort& port, qint64 person)
{
    return port.text("SELECT password_hash FROM people WHERE id = ?1", {person});
}

void deletePerson(SqlPort& port, qint64 person)
{
    // Level-2 categories go before their parents; everything else of the person goes with the row.
    port.run("DELETE FROM records WHERE person = ?1", {person});
    // Records and bin rows of the person go before any of the person's categories.
    port.run("DELETE FROM bin WHERE person = ?1", {person});
    port.run("DELETE FROM categories WHERE person = ?1 AND parent IS NOT NULL", {person});
    port.run("DELETE FROM people WHERE id = ?1", {person});
}

void setPassword(SqlPort& port, qint64 person, const QByteArray& hash)
{
    // Saving a password also moves the person to the top. For example, positions 1, 2 and 3 give
    // the changed person 4, even if they already held 3.
    port.run("UPDATE people SET password_hash = ?2, position = (SELECT max(position) + 1 FROM people)"
             " WHERE id = ?1",
             {person, hash});
}

bool moveToTop(SqlPort& port, qint64 person, const QByteArray& hash)
{
    // Moves the person only when the hash matches; a wrong hash changes no row and returns false.
    return port.run("UPDATE people SET position = (SELECT max(position) + 1 FROM people)"
                    " WHERE id = ?1 AND password_hash = ?2",
                    {person, hash}) > 0;
}

QStringList personNames(SqlPort& port)
{
    QStringList names;
    // Highest position first, so the most recently added or moved person comes first; equal
    // positions fall back to the higher id.
    port.query("SELECT name FROM people ORDER BY position DESC, id DESC", {},
               [&](const SqlRow& row) { names << row.text(0); });
    return names;
}

bool personExists(SqlPort& port, qint64 person)
{
    return port.integer("SELECT 1 FROM people WHERE id = ?1", {person}).has_value();
}

// ---- Settings

std::optional<QString> setting(SqlPort& port, qint64 person, const QString& name)
{
    // No row gives nullopt, which is different from a stored empty value.
    const auto value = port.text("SELECT value FROM settings WHERE person = ?1 AND name = ?2", {person, name});
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(*value);
}

void setSetting(SqlPort& port, qint64 person, const QString& name, const QString& value)
{
    // Keeps one row per person and name: saving a name a second time overwrites its value.
    port.run("INSERT INTO settings (person, name, value) VALUES (?1, ?2, ?3)"
             " ON CONFLICT (person, name) DO UPDATE SET value = excluded.value",
             {person, name, value}, QStringLiteral("保存设置"));
}

// ---- Categories

namespace {

// A category as stored. A parent of 0 marks level 1, as inListOrder reads it, and records is
// filled only when counts are asked for.
struct StoredCategory {
    qint64 id = 0;
    QString name;
    qint64 parent = 0;
    qint64 position = 0;
    bool offered = false;
    qint64 records = 0;
};

QVector<StoredCategory> storedCategories(SqlPort& port, qint64 person, RecordType type, bool withCounts)
{
    QVector<StoredCategory> all;
    // Without counts, a constant 0 keeps the same column layout, so the row reader below serves
    // both queries.
    const char* sql = withCounts ? "SELECT id, name, parent, position, offered,"
                                   " (SELECT count(*) FROM records r WHERE r.category = c.id)"
                                   " FROM categories c WHERE person = ?1 AND type = ?2"
                                 : "SELECT id, name, parent, position, offered, 0"
                                   " FROM categories c WHERE person = ?1 AND type = ?2";
    port.query(sql, {person, typeValue(type)}, [&](const SqlRow& row) {
        all.append({row.integer(0), row.text(1), row.key(2), row.integer(3), row.integer(4) != 0,
                    row.integer(5)});
    });
    return all;
}

// Level-1 categories by their place, each followed by its children by theirs.
QVector<CategoryEntry> inListOrder(const QVector<StoredCategory>& all)
{
    // Orders by position, and breaks ties by id, so equal positions still give a fixed order.
    const auto byPlace = [](const StoredCategory* a, const StoredCategory* b) {
        return a->position != b->position ? a->position < b->position : a->id < b->id;
    };
    QVector<const StoredCategory*> tops;
    QHash<qint64, QVector<const StoredCategory*>> children;
    // Children are reached only through their parent among the level-1 categories. A child whose
    // parent is not level 1 here does not appear in the list.
    for (const StoredCategory& c : all) {
        if (c.parent == 0)
            tops.append(&c);
        else
            children[c.parent].append(&c);
    }
    std::sort(tops.begin(), tops.end(), byPlace);
    QVector<CategoryEntry> list;
    list.reserve(all.size());
    for (const StoredCategory* top : std::as_const(tops)) {
        // A level-1 entry carries parent 0 and an empty parent name; its children carry the top's
        // id and name.
        list.append({top->id, top->name, 0, QString(), top->offered, top->records});
        QVector<const StoredCategory*>& kids = children[top->id];
        std::sort(kids.begin(), kids.end(), byPlace);
        for (const StoredCategory* kid : std::as_const(kids))
            list.append({kid->id, kid->name, top->id, top->name, kid->offered, kid->records});
    }
    return list;
}

std::optional<qint64> findCategory(SqlPort& port, qint64 person, RecordType type, qint64 parent,
                                   const QString& name)
{
    // A NULL parent cannot be matched with =, so level-1 lookups use IS NULL in a query of their
    // own.
    if (parent == 0)
        return port.integer(
            "SELECT id FROM categories WHERE person = ?1 AND type = ?2 AND parent IS NULL AND name = ?3",
            {person, typeValue(type), name});
    return port.integer("SELECT id FROM categories WHERE person = ?1 AND type = ?2 AND parent = ?3 AND name = ?4",
                        {person, typeValue(type), parent, name});
}

qint64 nextPosition(SqlPort& port, qint64 person, RecordType type, qint64 parent)
{
    // Gives one past the highest position, or 0 when there is none (coalesce to -1). Level-2
    // places are counted over all children of the parent.
    if (parent == 0)
        return port.number("SELECT coalesce(max(position), -1) + 1 FROM categories"
                           " WHERE person = ?1 AND type = ?2 AND parent IS NULL",
                           {person, typeValue(type)});
    return port.number("SELECT coalesce(max(position), -1) + 1 FROM categories WHERE parent = ?1", {parent});
}

qint64 makeCategory(SqlPort& port, qint64 person, RecordType type, qint64 parent, const QString& name,
                    qint64 position, bool offered)
{
    // Parent 0 is stored as NULL through SqlValue::key. Yields 0 when no id is returned.
    return port
        .integer("INSERT INTO categories (person, type, name, parent, position, offered)"
                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6) RETURNING id",
                 {person, typeValue(type), name, SqlValue::key(parent), position, qint64(offered ? 1 : 0)},
                 QStringLiteral("保存项目"))
        .value_or(0);
}

} // namespace

QVector<CategoryEntry> categories(SqlPort& port, qint64 person, RecordType type, bool withRecordCounts)
{
    return inListOrder(storedCategories(port, person, type, withRecordCounts));
}

// Resolves a path to an id, making a category when needed. It first tries the whole path as a
// level-1 name. Otherwise, with the separator found after the first character, it takes the
// level-1 parent and finds or makes the child. When that parent is missing, a level-1 category is
// made under the whole path. New categories are not offered. For example, with level-1 A present
// and no child B, "A<sep>B" creates B under A at the next free place.
qint64 categoryFor(SqlPort& port, qint64 person, RecordType type, const QString& path,
                   QHash<QString, qint64>* known)
{
    if (known) {
        const auto it = known->constFind(path);
        if (it != known->constEnd())
            return it.value();
    }
    qint64 id = findCategory(port, person, type, 0, path).value_or(0);
    const qsizetype cut = path.indexOf(categoryPathSeparator());
    if (id == 0 && cut > 0) {
        const QString parentName = path.left(cut);
        const QString childName = path.mid(cut + categoryPathSeparator().size());
        if (const auto parent = findCategory(port, person, type, 0, parentName)) {
            id = findCategory(port, person, type, *parent, childName).value_or(0);
            if (id == 0)
                id = makeCategory(port, person, type, *parent, childName,
                                  nextPosition(port, person, type, *parent), false);
        }
    }
    if (id == 0)
        id = makeCategory(port, person, type, 0, path, nextPosition(port, person, type, 0), false);
    // Caches the result, so later records with the same path skip the lookups.
    if (known)
        known->insert(path, id);
    return id;
}

namespace {

// Saving a list: moves categories to their places, merging one into another where both would
// hold the same name in the same place.
class CategoryPlacer {
public:
    // m_listed holds the categories already placed during this save; on a name clash, the listed
    // one is the one that survives.
    CategoryPlacer(SqlPort& port, qint64 person, RecordType type) : m_port(port), m_person(person), m_type(type) {}

    // Moves the records, bin rows and children of `gone` to `kept`, and removes `gone`.
    void merge(qint64 gone, qint64 kept)
    {
        // Merging a category into itself would delete it below, so that case is a no-op.
        if (gone == kept)
            return;
        m_port.run("UPDATE records SET category = ?2 WHERE category = ?1", {gone, kept});
        m_port.run("UPDATE bin SET category = ?2 WHERE category = ?1", {gone, kept});
        QVector<std::pair<qint64, QString>> children;
        m_port.query("SELECT id, name FROM categories WHERE parent = ?1", {gone},
                     [&](const SqlRow& row) { children.append({row.integer(0), row.text(1)}); });
        // If kept has no parent value, kept is level 1 and gone's children move under it;
        // otherwise they go to level 1, since there are only two levels.
        const bool keptIsTop = !m_port.integer("SELECT parent FROM categories WHERE id = ?1", {kept}).has_value();
        for (const auto& [child, name] : children)
            place(child, keptIsTop ? kept : 0, name, std::nullopt, std::nullopt);
        // gone is deleted only after its records, bin rows and children have been moved off it.
        m_port.run("DELETE FROM categories WHERE id = ?1", {gone});
    }

    // Puts `id` under `parent` (0: level 1) with `name`; returns the category that holds it then
    // (another one when the two merged).
    qint64 place(qint64 id, qint64 parent, const QString& name, std::optional<qint64> position,
                 std::optional<bool> offered)
    {
        // A different category with the same name in the target place clashes. If that one is
        // already listed, id is folded into it and its id is returned. Otherwise the occupant is
        // folded into id.
        if (const auto occupant = findCategory(m_port, m_person, m_type, parent, name); occupant && *occupant != id) {
            // The name is taken in that place: one category, with the records of both.
            if (m_listed.contains(*occupant)) {
                merge(id, *occupant);
                return *occupant;
            }
            merge(*occupant, id);
        }
        // Only two levels exist, so a category moving under a parent cannot keep children of its
        // own.
        if (parent != 0) {
            // A category becoming level 2 hands its own children up to level 1.
            QVector<std::pair<qint64, QString>> children;
            m_port.query("SELECT id, name FROM categories WHERE parent = ?1", {id},
                         [&](const SqlRow& row) { children.append({row.integer(0), row.text(1)}); });
            for (const auto& [child, childName] : children)
                place(child, 0, childName, std::nullopt, std::nullopt);
        }
        // Parent 0 is written as NULL, which makes the category level 1.
        m_port.run("UPDATE categories SET name = ?2, parent = ?3 WHERE id = ?1", {id, name, SqlValue::key(parent)},
                   QStringLiteral("保存项目"));
        // Merges pass no position or offered flag, so moved children keep their own values.
        if (position)
            m_port.run("UPDATE categories SET position = ?2 WHERE id = ?1", {id, *position});
        if (offered)
            m_port.run("UPDATE categories SET offered = ?2 WHERE id = ?1", {id, qint64(*offered ? 1 : 0)});
        return id;
    }

    void markListed(qint64 id) { m_listed.insert(id); }
    const QSet<qint64>& listed() const { return m_listed; }

private:
    SqlPort& m_port;
    qint64 m_person;
    RecordType m_type;
    QSet<qint64> m_listed;
};

} // namespace

QVector<CategoryEntry> saveCategories(SqlPort& port, qint64 person, RecordType type,
                                      const QVector<CategoryEntry>& entries)
{
    // Holds the ids of this person and type; an entry whose id is not among them is handled as a
    // new name.
    QSet<qint64> mine;
    for (const StoredCategory& c : storedCategories(port, person, type, false))
        mine.insert(c.id);
    // Out of the way first, so that names can pass from one listed category to another.
    for (const CategoryEntry& e : entries) {
        // Each kept listed category gets a temporary name built from its id and moves to level 1.
        // Then no listed name is held while entries are placed, so two categories can swap names
        // without merging.
        if (e.id != 0 && mine.contains(e.id))
            port.run("UPDATE categories SET name = ?2, parent = NULL WHERE id = ?1",
                     {e.id, QStringLiteral("\x01%1").arg(e.id)});
    }
    CategoryPlacer placer(port, person, type);
    qint64 parent = 0;
    qint64 topPosition = 0;
    qint64 childPosition = 0;
    for (const CategoryEntry& e : entries) {
        // An entry is level 2 only when it names a parent and a level-1 entry came before it. A
        // leading entry marked level 2 is placed at level 1.
        const bool level2 = (e.parent != 0 || !e.parentName.isEmpty()) && parent != 0;
        const qint64 under = level2 ? parent : 0;
        // Positions count separately: level-1 entries take 0, 1, 2 and so on, and children restart
        // at 0 under each new level-1 entry.
        const qint64 position = level2 ? childPosition++ : topPosition++;
        qint64 id = e.id != 0 && mine.contains(e.id) ? e.id : 0;
        if (id == 0) {
            const auto found = findCategory(port, person, type, under, e.name);
            // Without a known id, an existing category with that name in that place is used;
            // otherwise a new offered one is made at this position.
            id = found && !placer.listed().contains(*found)
                     ? *found
                     : (found ? *found : makeCategory(port, person, type, under, e.name, position, true));
        }
        // place may return another category when a merge happened. That id is marked listed and
        // becomes the parent for the level-2 entries that follow.
        id = placer.place(id, under, e.name, position, true);
        placer.markListed(id);
        if (!level2) {
            parent = id;
            childPosition = 0;
        }
    }
    // Everything else stays on its records, out of the list.
    QVector<qint64> unlisted;
    // Offered categories left out of the list stop being offered but keep their records.
    for (const StoredCategory& c : storedCategories(port, person, type, false)) {
        if (!placer.listed().contains(c.id) && c.offered)
            unlisted.append(c.id);
    }
    for (const qint64 id : std::as_const(unlisted))
        port.run("UPDATE categories SET offered = 0 WHERE id = ?1", {id});
    QVector<CategoryEntry> offered;
    // Returns the offered categories in list order, as read back after all the changes.
    for (const CategoryEntry& e : categories(port, person, type)) {
        if (e.offered)
            offered.append(e);
    }
    return offered;
}

// ---- Records

void insertRecords(SqlPort& port, qint64 person, const QVector<Record>& records)
{
    // One path cache per type, index 1 for income and 0 for expense, because the same path can
    // name different categories under each type.
    QHash<QString, qint64> known[2];
    QVector<qint64> categories;
    categories.reserve(records.size());
    for (const Record& r : records)
        categories.append(
            categoryFor(port, person, r.type, r.category, &known[r.type == RecordType::Income ? 1 : 0]));
    requireAccounts(port, person, records);
    // Fills each row in the column order listed, using the category resolved for the same index.
    port.insertRows(
        "records", {"person", "date", "type", "category", "amount", "note", "outside_budget", "account"},
        records.size(),
        [&](qsizetype i, SqlValues& values) {
            const Record& r = records[i];
            values = {person, dateValue(r.date), typeValue(r.type), categories[i], r.amount.cents(), r.note,
                      flagValue(r.outsideBudget), accountValue(r.account)};
        },
        QStringLiteral("保存记录"));
}

// Collects order numbers from notes that carry the marker text. Numbers longer than 1000
// characters are skipped. When a number repeats, the later record's date wins, since insert
// overwrites.
void keepBillOrders(SqlPort& port, qint64 person, const QVector<Record>& records)
{
    QHash<QString, QDate> orders;
    QDate first, last;
    for (const Record& r : records) {
        if (!r.note.contains(QStringLiteral("单号 ")))
            continue;
        for (const QString& order : billOrdersInNote(r.note)) {
            if (order.size() > 1000)
                continue;
            orders.insert(order, r.date);
            if (!first.isValid() || r.date < first)
                first = r.date;
            if (!last.isValid() || r.date > last)
                last = r.date;
        }
    }
    // Nothing found means no query is made, not even the table check.
    if (orders.isEmpty())
        return;
    if (!hasTable(port, "bill_orders"))
        return; // a ledger from before the table, not made writable in place
    // Numbers already kept for the person between the earliest and latest date found are dropped,
    // so only new ones are inserted.
    for (const QString& known : billOrders(port, person, first, last))
        orders.remove(known);
    const QVector<QString> numbers(orders.keyBegin(), orders.keyEnd());
    port.insertRows(
        "bill_orders", {"person", "order_no", "date"}, numbers.size(),
        [&](qsizetype i, SqlValues& values) { values = {person, numbers[i], dateValue(orders.value(numbers[i]))}; },
        QStringLiteral("保存记录"));
}

// When a record's note is about to change, the order numbers in its old note that the new note
// drops are still kept, under the old date. For example, an old note with orders X and Y and a new
// note with Y keeps X.
void keepBillOrdersOf(SqlPort& port, qint64 person, qint64 id, const QString& newNote)
{
    Record old;
    port.query("SELECT date, note FROM records WHERE id = ?1 AND person = ?2", {id, person}, [&](const SqlRow& row) {
        // Reads only the first ten characters, the date part, as ISO.
        old.date = QDate::fromString(row.text(0).left(10), Qt::ISODate);
        old.note = row.text(1);
    });
    if (!old.date.isValid() || !old.note.contains(QStringLiteral("单号 ")))
        return;
    const QStringList kept = billOrdersInNote(newNote);
    QStringList lost;
    for (const QString& order : billOrdersInNote(old.note))
        if (!kept.contains(order))
            lost << QStringLiteral("单号 ") + order;
    if (lost.isEmpty())
        return;
    // Rebuilds a note holding only the lost numbers, each after the marker, so keepBillOrders can
    // parse it again.
    old.note = lost.join(QLatin1Char(' '));
    keepBillOrders(port, person, {old});
}

QSet<QString> billOrders(SqlPort& port, qint64 person, const QDate& from, const QDate& to)
{
    QSet<QString> orders;
    // A ledger without the table has no kept numbers, so the set is empty.
    if (!hasTable(port, "bill_orders"))
        return orders;
    port.query("SELECT order_no FROM bill_orders WHERE person = ?1 AND date >= ?2 AND date <= ?3",
               {person, dateValue(from), dateValue(to)}, [&](const SqlRow& row) { orders.insert(row.text(0)); });
    return orders;
}

namespace {

// Moves the record `id` of the person into the bin; 0 when it is not there.
qint64 moveToBin(SqlPort& port, qint64 person, qint64 id, const char* reason, qint64 replacement)
{
    // Copies the row into the bin together with the reason, the replacement (0 becomes NULL) and
    // the time. The filter on person makes another person's id copy nothing and return 0. The
    // CASTs fix the types of the parameters in the select list.
    const qint64 binned =
        port.integer("INSERT INTO bin (person, record, date, type, category, amount, note, outside_budget, account,"
                     " reason, replacement, removed) SELECT person, id, date, type, category, amount, note,"
                     " outside_budget, account,"
                     " CAST(?3 AS TEXT),"
                     " CAST(?4 AS BIGINT), CAST(?5 AS TEXT) FROM records WHERE id = ?1 AND person = ?2 RETURNING id",
                     {id, person, QByteArray(reason), SqlValue::key(replacement), now()})
            .value_or(0);
    // The record is deleted only once its copy is in the bin.
    if (binned != 0)
        port.run("DELETE FROM records WHERE id = ?1 AND person = ?2", {id, person});
    return binned;
}

// Puts a bin entry back among the records under its old id when that is free; returns its id.
qint64 restoreEntry(SqlPort& port, qint64 person, qint64 binId)
{
    // A bin id of another person, or one already gone, finds no row and is refused.
    const auto old = port.integer("SELECT record FROM bin WHERE id = ?1 AND person = ?2", {binId, person});
    if (!old)
        throw AppError(QStringLiteral("回收站中已没有这条记录。"));
    // The record goes back under its old id when no record holds that id; otherwise it takes a new
    // one. The bin row is removed in either case.
    const bool free = !port.integer("SELECT 1 FROM records WHERE id = ?1", {*old}).has_value();
    const qint64 id =
        port.integer(free ? "INSERT INTO records (id, person, date, type, category, amount, note, outside_budget,"
                            " account) SELECT record, person, date, type, category, amount, note, outside_budget,"
                            " account FROM bin WHERE id = ?1 RETURNING id"
                          : "INSERT INTO records (person, date, type, category, amount, note, outside_budget,"
                            " account) SELECT person, date, type, category, amount, note, outside_budget, account"
                            " FROM bin WHERE id = ?1 RETURNING id",
                     {binId})
            .value_or(0);
    port.run("DELETE FROM bin WHERE id = ?1", {binId});
    return id;
}

} // namespace

qint64 deleteRecord(SqlPort& port, qint64 person, qint64 id)
{
    // Returns the bin id, or 0 when the record is not the person's.
    return moveToBin(port, person, id, "deleted", 0);
}

// The new record is inserted before the old one moves to the bin, so the bin row can name it as
// the replacement. Returns the new record id and the bin id.
std::pair<qint64, qint64> replaceRecord(SqlPort& port, qint64 person, qint64 id, const Record& record)
{
    // The old row is taken first: a second computer editing the same record waits here, then finds
    // it gone and is refused.
    if (!port.integer(forUpdate(port, "SELECT id FROM records WHERE id = ?1 AND person = ?2").constData(),
                      {id, person}))
        throw DbError(recordChangedMessage());
    const qint64 category = categoryFor(port, person, record.type, record.category);
    requireAccounts(port, person, {record});
    const qint64 newId = port.integer("INSERT INTO records (person, date, type, category, amount, note,"
                                      " outside_budget, account) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) RETURNING id",
                                      {person, dateValue(record.date), typeValue(record.type), category,
                                       record.amount.cents(), record.note, flagValue(record.outsideBudget),
                                       accountValue(record.account)},
                                      QStringLiteral("修改记录"))
                             .value_or(0);
    const qint64 binned = moveToBin(port, person, id, "replaced", newId);
    if (binned == 0)
        throw DbError(recordChangedMessage());
    return {newId, binned};
}

QVector<BinEntry> bin(SqlPort& port, qint64 person)
{
    QVector<BinEntry> entries;
    // Newest removals come first. The inner join lists only bin rows whose category has a path
    // row.
    port.query("SELECT b.id, b.record, b.date, b.type, cp.path, b.amount, b.note, b.reason, b.replacement, b.removed,"
               " b.outside_budget, b.account"
               " FROM bin b JOIN category_paths cp ON cp.id = b.category WHERE b.person = ?1"
               " ORDER BY b.removed DESC, b.id DESC",
               {person}, [&](const SqlRow& row) {
                   BinEntry e;
                   e.id = row.integer(0);
                   e.record = {row.integer(1),
                               dateOf(row.view(2)),
                               typeOf(row.view(3)),
                               row.text(4),
                               Money::fromCents(row.integer(5)),
                               row.text(6),
                               row.integer(10) != 0,
                               row.key(11)};
                   // Any reason other than "replaced" reads as a deletion.
                   e.reason = row.view(7) == "replaced" ? BinEntry::Reason::Replaced : BinEntry::Reason::Deleted;
                   e.replacement = row.key(8);
                   e.removed = QDateTime::fromString(row.text(9), Qt::ISODate);
                   entries.append(e);
               });
    return entries;
}

qint64 restoreFromBin(SqlPort& port, qint64 person, qint64 binId)
{
    return restoreEntry(port, person, binId);
}

void undoReplacement(SqlPort& port, qint64 person, qint64 binId)
{
    // Only replaced entries qualify, and on a server the bin row is locked. The replacement record
    // is removed first; if it is already gone, the undo is refused before anything is restored.
    const auto replacement = port.integer(
        forUpdate(port, "SELECT replacement FROM bin WHERE id = ?1 AND person = ?2 AND reason = 'replaced'")
            .constData(),
        {binId, person});
    if (!replacement)
        throw AppError(QStringLiteral("回收站中已没有这条记录。"));
    if (port.run("DELETE FROM records WHERE id = ?1 AND person = ?2", {*replacement, person}) == 0)
        throw AppError(recordChangedMessage());
    restoreEntry(port, person, binId);
}

void emptyBin(SqlPort& port, qint64 person)
{
    port.run("DELETE FROM bin WHERE person = ?1", {person});
}

int purgeBin(SqlPort& port, qint64 person, const QDateTime& before)
{
    // Compares the stored ISO times as text and returns how many entries were removed.
    return int(port.run("DELETE FROM bin WHERE person = ?1 AND removed < ?2", {person, before.toString(Qt::ISODate)}));
}

// ---- Drafts

QVector<Draft> drafts(SqlPort& port, qint64 person)
{
    QVector<Draft> rows;
    // Drafts come back in creation order. The category is kept as text, not as a key.
    port.query("SELECT id, date, type, category, amount, note, owner, outside_budget, account FROM drafts"
               " WHERE person = ?1 ORDER BY id",
               {person}, [&](const SqlRow& row) {
                   rows.append({{row.integer(0), dateOf(row.view(1)), typeOf(row.view(2)), row.text(3),
                                 Money::fromCents(row.integer(4)), row.text(5), row.integer(7) != 0, row.key(8)},
                                row.text(6)});
               });
    return rows;
}

QVector<qint64> addDrafts(SqlPort& port, qint64 person, const QVector<Record>& records, const QString& owner)
{
    QVector<qint64> ids;
    ids.reserve(records.size());
    // Inserts one row per record and returns the ids in input order. An account that is not the
    // person's is stored as NULL through the subselect.
    for (const Record& r : records)
        ids << port.integer("INSERT INTO drafts (person, date, type, category, amount, note, owner, outside_budget,"
                            " account) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8,"
                            " (SELECT id FROM money_accounts WHERE id = ?9 AND person = ?1)) RETURNING id",
                            {person, dateValue(r.date), typeValue(r.type), r.category, r.amount.cents(), r.note,
                             owner, flagValue(r.outsideBudget), accountValue(r.account)})
                   .value_or(0);
    return ids;
}

bool claimDraft(SqlPort& port, qint64 id, const QString& from, const QString& to)
{
    // Changes the owner only while it is still `from`; false means another owner took the draft
    // first.
    return port.run("UPDATE drafts SET owner = ?3 WHERE id = ?1 AND owner = ?2", {id, from, to}) > 0;
}

int removeDrafts(SqlPort& port, qint64 person, const QVector<qint64>& ids, const QString& owner)
{
    int removed = 0;
    // Counts only drafts of this person and owner; ids held by others are skipped without error.
    for (const qint64 id : ids)
        removed += int(port.run("DELETE FROM drafts WHERE id = ?1 AND person = ?2 AND owner = ?3", {id, person, owner}));
    return removed;
}

// ---- Reading

QHash<qint64, QString> categoryPaths(SqlPort& port, qint64 person)
{
    QHash<qint64, QString> paths;
    port.query("SELECT id, path FROM category_paths WHERE person = ?1", {person},
               [&](const SqlRow& row) { paths.insert(row.integer(0), row.text(1)); });
    return paths;
}

void readPeriod(SqlPort& port, qint64 person, const QDate& from, const QDate& to, PeriodCollector& collector)
{
    // Categories are given to the collector first, so it knows every category before the records
    // that name it. Level-1 categories get an empty parent name.
    port.query("SELECT c.id, c.path, coalesce(p.name, '') FROM category_paths c"
               " LEFT JOIN categories p ON p.id = c.parent WHERE c.person = ?1",
               {person}, [&](const SqlRow& row) { collector.addCategory(row.integer(0), row.text(1), row.text(2)); });
    // One StoredRow is filled anew for each row and handed to the collector.
    StoredRow stored;
    port.query(
        kPeriodRows, {person, dateValue(from), dateValue(to)},
        [&](const SqlRow& row) {
            stored.id = row.integer(0);
            stored.date = row.view(1);
            stored.type = row.view(2);
            stored.category = row.integer(3);
            stored.cents = row.integer(4);
            stored.note = row.view(5);
            stored.outsideBudget = row.integer(6) != 0;
            stored.account = row.key(7);
            collector.add(stored);
        },
        QStringLiteral("查询收支记录"));
}

QVector<Record> categoryRecords(SqlPort& port, qint64 person, const QDate& from, const QDate& to,
                                RecordType type, const QString& path, bool withChildren)
{
    QVector<Record> records;
    // An unknown path gives an empty list. The records' categories are shown as paths, and their
    // type comes from the argument.
    const auto id = port.integer("SELECT id FROM category_paths WHERE person = ?1 AND type = ?2 AND path = ?3",
                                 {person, typeValue(type), path});
    if (!id)
        return records;
    const QHash<qint64, QString> paths = categoryPaths(port, person);
    port.query(kCategoryRecords,
               {person, dateValue(from), dateValue(to), typeValue(type), *id, qint64(withChildren ? 1 : 0)},
               [&](const SqlRow& row) {
                   records.append({row.integer(0), dateOf(row.view(1)), type, paths.value(row.integer(2)),
                                   Money::fromCents(row.integer(3)), row.text(4), row.integer(5) != 0,
                                   row.key(6)});
               },
               QStringLiteral("查询项目明细"));
    return records;
}

std::pair<Money, Money> totals(SqlPort& port, qint64 person, const QDate& from, const QDate& to)
{
    // Held within what a sum may hold: no ledger of absurd size overflows one.
    static constexpr double kBound = 4.0e18;
    // Both dialects sum as floating point: the server casts to float8, and SQLite's total() gives
    // 0.0 when there are no rows.
    const char* sql = port.onServer()
                          ? "SELECT coalesce(sum(CASE WHEN type = '收入' THEN amount END), 0)::float8,"
                            " coalesce(sum(CASE WHEN type = '支出' THEN amount END), 0)::float8"
                            " FROM records WHERE person = ?1 AND date >= ?2 AND date <= ?3"
                          : "SELECT total(CASE WHEN type = '收入' THEN amount END),"
                            " total(CASE WHEN type = '支出' THEN amount END)"
                            " FROM records WHERE person = ?1 AND date >= ?2 AND date <= ?3";
    std::pair<Money, Money> result;
    port.query(sql, {person, dateValue(from), dateValue(to)}, [&](const SqlRow& row) {
        // Clamps each sum to ±4e18 cents before converting it to qint64, whose range reaches about
        // 9.2e18. For example, a sum of 5e18 reads as 4e18 cents.
        const auto held = [](QByteArrayView text) {
            const double v = text.toByteArray().toDouble();
            return Money::fromCents(qint64(std::max(-kBound, std::min(kBound, v))));
        };
        result = std::make_pair(held(row.view(0)), held(row.view(1)));
    }, QStringLiteral("查询家庭总览"));
    return result;
}

std::pair<qint64, qint64> counts(SqlPort& port)
{
    std::pair<qint64, qint64> result;
    port.query("SELECT (SELECT count(*) FROM people), (SELECT count(*) FROM records)", {},
               [&](const SqlRow& row) { result = {row.integer(0), row.integer(1)}; });
    return result;
}

void readRecords(SqlPort& port, qint64 person, const RowSink& sink)
{
    port.query("SELECT id, date, type, amount, category, note, outside_budget, account FROM records WHERE person = ?1"
               " ORDER BY date, type DESC, id",
               {person},
               [&](const SqlRow& row) {
                   // The sink receives the amount before the category, unlike the order of the
                   // select list.
                   sink(row.integer(0), row.view(1), row.view(2), row.integer(3), row.integer(4), row.view(5),
                        row.integer(6) != 0, row.key(7));
               },
               QStringLiteral("查找收支记录"));
}

} // namespace tables
