/*
 * Copies a whole ledger between a database and memory, the same way on an SQLite file and on a
 * PostgreSQL server through SqlPort. ledgerTables fixes the tables, their columns and the order
 * everything runs in; readContent appends one LedgerContent::Table per entry in that order, so a
 * table's place in content.tables is its place in the list, which LedgerContent::table and
 * writeContent both rely on. writeContent inserts in list order, parents before the rows that name
 * them, and moves each id sequence forward; clearContent removes rows in reverse order, or
 * truncates every table at once on a server.
 */
#include "store/LedgerContent.h"

#include "core/Errors.h"
#include "store/LedgerFormat.h"

#include <algorithm>

// Each kinds string has one letter per column; readContent reads 'i' and 'I' columns as integers
// and any other as bytes. The ORDER BY text is pasted into the query as it stands, and a table's
// place here decides both its write order and its reverse delete order.
const QVector<LedgerTable>& ledgerTables()
{
    static const QVector<LedgerTable> tables{
        {"people", {"id", "name", "password_hash", "position"}, "itti", "id", true},
        // Level-1 categories before level-2 ones: a parent is always written before its children.
        {"categories",
         {"id", "person", "type", "name", "parent", "position", "offered"},
         "iittIii",
         "CASE WHEN parent IS NULL THEN 0 ELSE 1 END, id",
         true},
        // Before the records, which name them.
        {"money_accounts",
         {"id", "person", "name", "kind", "opening_balance", "opening_date", "in_net_assets", "credit_limit",
          "statement_day", "due_day", "hidden", "position"},
         "iittitiIIIii",
         "id",
         true,
         true},
        {"records",
         {"id", "person", "date", "type", "category", "amount", "note", "outside_budget", "account"},
         "iittiitiI",
         "id",
         true},
        {"drafts",
         {"id", "person", "date", "type", "category", "amount", "note", "owner", "outside_budget", "account"},
         "iitttittiI",
         "id",
         true},
        {"bin",
         {"id", "person", "record", "date", "type", "category", "amount", "note", "reason", "replacement",
          "removed", "outside_budget", "account"},
         "iiittiittItiI",
         "id",
         true},
        {"settings", {"person", "name", "value"}, "itt", "person, name", false},
        {"bill_orders", {"person", "order_no", "date"}, "itt", "person, date, order_no", false, true},
        {"budgets",
         {"person", "category", "month", "only_month", "amount", "rollover"},
         "iItiIi",
         "person, coalesce(category, 0), month",
         false,
         true},
        {"recurring_rules",
         {"id", "person", "type", "category", "category_path", "amount", "note", "unit", "every", "day", "start",
          "until", "times", "mode", "paused", "remind", "made_from"},
         "iititittiitTItiit",
         "id",
         true,
         true},
        {"recurring_occurrences", {"rule", "due", "outcome", "made"}, "ittI", "rule, due", false, true},
        {"transfers",
         {"id", "person", "date", "from_account", "to_account", "amount", "fee", "note"},
         "iitiiiit",
         "id",
         true,
         true},
        {"balance_adjustments", {"id", "person", "account", "date", "balance", "note"}, "iiitit", "id", true, true},
        {"phone_devices", {"id", "person", "name", "token_hash", "paired"}, "iittt", "id", true, true},
        {"phone_inbox",
         {"person", "entry", "device", "received", "date", "type", "category", "amount", "note", "draft"},
         "ittttttitI",
         "person, entry",
         false,
         true},
    };
    return tables;
}

namespace {

// Looks a table up by its name in ledgerTables; a name not in the list throws DbError instead of
// giving an index, so LedgerContent::table never reads a slot of an unknown table.
int indexOf(const char* name)
{
    const QVector<LedgerTable>& tables = ledgerTables();
    for (int i = 0; i < tables.size(); ++i) {
        if (qstrcmp(tables[i].name, name) == 0)
            return i;
    }
    throw DbError(QStringLiteral("账本中没有数据表 %1。").arg(QLatin1String(name)));
}

// The last id the table's sequence has handed out: on a server from the sequence behind the id
// column, 0 when there is none; on a file from the sqlite_sequence row of the table.
qint64 lastGivenId(SqlPort& port, const char* table)
{
    if (port.onServer()) {
        const QByteArray sequence = "SELECT pg_get_serial_sequence('" + QByteArray(table) + "', 'id')";
        const QByteArray name = port.text(sequence.constData()).value_or(QByteArray());
        if (name.isEmpty())
            return 0;
        // While is_called is false, last_value is only the start and no id has been given, so this
        // reads 0.
        return port.number(("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM " + name).constData());
    }
    return port.number("SELECT seq FROM sqlite_sequence WHERE name = ?1", {QByteArray(table)});
}

// Ids go on after the largest given: the sequence is moved forward, never back.
void keepIdsFrom(SqlPort& port, const char* table, qint64 lastGiven)
{
    // On a server, setval gets the largest of the given id, the sequence's own and the table's
    // largest id, marked as called only when that is above 0. For example, given 40, current 10
    // and max(id) 25, the sequence stands at 40 and the next id is 41; on an empty table with
    // nothing given it stands at 1, not called, so the next id is 1.
    const QByteArray name(table);
    if (port.onServer()) {
        const QByteArray sql = "SELECT setval(pg_get_serial_sequence('" + name +
                               "', 'id'), greatest(?1::bigint, (SELECT coalesce(max(id), 0) FROM " + name +
                               "), 1), greatest(?1::bigint, (SELECT coalesce(max(id), 0) FROM " + name +
                               ")) > 0)";
        const qint64 current = lastGivenId(port, table);
        port.number(sql.constData(), {std::max(lastGiven, current)});
        return;
    }
    // On a file, nothing is written when there is no id to keep; the UPDATE with max(seq, ?1)
    // never lowers a sequence, and the INSERT makes the row for a table that has none yet.
    const qint64 largest =
        std::max(lastGiven, port.number(("SELECT coalesce(max(id), 0) FROM " + name).constData()));
    if (largest <= 0)
        return;
    if (port.run("UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2", {largest, name}) == 0)
        port.run("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)", {name, largest});
}

} // namespace

// Finds the table by its place in ledgerTables, so it holds only for content built in that same
// order.
const LedgerContent::Table& LedgerContent::table(const char* name) const
{
    return tables.at(indexOf(name));
}

LedgerContent::Table& LedgerContent::table(const char* name)
{
    return tables[indexOf(name)];
}

// On a server only the current schema counts, so a table of that name elsewhere on the server is
// not taken for ours.
bool hasTable(SqlPort& port, const char* name)
{
    const QByteArray table(name);
    if (port.onServer())
        return port.number("SELECT count(*) FROM pg_catalog.pg_tables WHERE tablename = ?1 AND "
                           "schemaname = current_schema()",
                           {table}) > 0;
    return port.number("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ?1", {table}) > 0;
}

bool hasColumn(SqlPort& port, const char* table, const char* column)
{
    if (port.onServer())
        return port.number("SELECT count(*) FROM information_schema.columns WHERE table_schema = current_schema()"
                           " AND table_name = ?1 AND column_name = ?2",
                           {QByteArray(table), QByteArray(column)}) > 0;
    return port.number("SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2",
                       {QByteArray(table), QByteArray(column)}) > 0;
}

// Reads every table, one query each, in the order given by the table's ORDER BY clause.
LedgerContent readContent(SqlPort& port)
{
    LedgerContent content;
    for (const LedgerTable& t : ledgerTables()) {
        LedgerContent::Table rows;
        // A table of the later-added kind that the ledger lacks still gets an empty slot, keeping
        // positions aligned with ledgerTables.
        if (t.added && !hasTable(port, t.name)) {
            content.tables.append(std::move(rows));
            continue;
        }
        QByteArray sql = "SELECT ";
        for (int i = 0; i < t.columns.size(); ++i) {
            // A column added later reads as its default where the ledger lacks it.
            const bool lacking = isLaterColumn(t.name, t.columns[i]) && !hasColumn(port, t.name, t.columns[i]);
            // absentValue's text takes the column's place in the select list, so each row has the
            // same width in either case.
            sql += (i ? ", " : "") + (lacking ? QByteArray(absentValue(t.name, t.columns[i])) : QByteArray(t.columns[i]));
        }
        sql += QByteArray(" FROM ") + t.name + " ORDER BY " + t.order;
        port.query(sql.constData(), {}, [&](const SqlRow& row) {
            SqlValues values;
            values.reserve(t.columns.size());
            for (int i = 0; i < t.columns.size(); ++i) {
                const char kind = t.kinds[i];
                // A NULL stays an empty SqlValue whatever the column's kind.
                if (row.isNull(i))
                    values.append(SqlValue());
                else if (kind == 'i' || kind == 'I')
                    values.append(SqlValue(row.integer(i)));
                else
                    values.append(SqlValue(row.bytes(i)));
            }
            rows.rows.append(std::move(values));
        });
        // Kept with the rows so that writeContent can keep ids from going back below ids once
        // given, even when the rows holding them were deleted.
        if (t.keepsIds)
            rows.lastId = lastGivenId(port, t.name);
        content.tables.append(std::move(rows));
    }
    return content;
}

// Writes content into tables assumed empty (see clearContent); content.tables.value(i) yields an
// empty table for an index the content lacks.
void writeContent(SqlPort& port, const LedgerContent& content)
{
    const QVector<LedgerTable>& tables = ledgerTables();
    for (int i = 0; i < tables.size(); ++i) {
        const LedgerTable& t = tables[i];
        const LedgerContent::Table& rows = content.tables.value(i);
        if (t.added && rows.rows.isEmpty())
            continue; // nothing to write, and the table may be missing
        port.insertRows(
            t.name, t.columns, rows.rows.size(),
            [&rows](qsizetype r, SqlValues& values) { values = rows.rows[r]; }, QStringLiteral("写入账本"));
        // Moved after the insert, so ids the inserted rows carry are not handed out again.
        if (t.keepsIds)
            keepIdsFrom(port, t.name, rows.lastId);
    }
}

// Removes every row of every table present; tables of the later-added kind that are missing are
// skipped.
void clearContent(SqlPort& port)
{
    const QVector<LedgerTable>& tables = ledgerTables();
    if (port.onServer()) {
        // Every person's windows hear that their records went (TRUNCATE fires no row triggers);
        // TRUNCATE frees the old rows at once instead of leaving them dead for a vacuum.
        port.query("SELECT pg_notify('zendrel_records', id::text) FROM people", {}, [](const SqlRow&) {});
        QByteArray names;
        // TRUNCATE lists all present tables in one statement, so rows that name rows of another
        // listed table do not stop it.
        for (const LedgerTable& t : tables) {
            if (!t.added || hasTable(port, t.name))
                names += (names.isEmpty() ? "" : ", ") + QByteArray(t.name);
        }
        port.run(("TRUNCATE " + names).constData());
        return;
    }
    // Reverse list order deletes the rows that name others (records, drafts, the bin) before the
    // people, categories and money accounts they name.
    for (auto it = tables.crbegin(); it != tables.crend(); ++it) {
        // Children of a category go before it.
        if (qstrcmp(it->name, "categories") == 0)
            port.run("DELETE FROM categories WHERE parent IS NOT NULL");
        if (it->added && !hasTable(port, it->name))
            continue;
        port.run((QByteArray("DELETE FROM ") + it->name).constData());
    }
}
