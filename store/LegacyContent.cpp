/*
 * Reads an older ledger format from a SQLite file or a PostgreSQL connection, converts it into the
 * current LedgerContent and writes it back in place. readLegacy fills LegacyContent with people,
 * category lists, records, drafts, bin entries, settings and the last ids each table handed out.
 * convertLegacy runs a Converter that gives people keys, builds the category table from the lists
 * and the categories records carry, then reshapes each row into the new columns, counting rows it
 * cannot place in rowsOfNobody. The two upgrade functions read, convert, drop the old tables,
 * create the new schema and write, all inside one transaction, and do nothing when the format mark
 * is already current.
 */
#include "store/LegacyContent.h"

#include "core/CategoryText.h"
#include "core/Dates.h"
#include "core/Records.h"
#include "core/Text.h"
#include "store/LedgerFormat.h"
#include "store/Postgres.h"
#include "store/ServerSchema.h"
#include "store/Sqlite.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

const char kRowColumns[] = "id, user, date, type, cate, amount, notes";

// Reads the seven columns of kRowColumns starting at `first`: id as an integer, amount as a real,
// the rest as raw bytes.
LegacyContent::Row rowAt(const SqlStmt& q, int first)
{
    return {q.integer(first),   q.bytes(first + 1), q.bytes(first + 2), q.bytes(first + 3),
            q.bytes(first + 4), q.real(first + 5),  q.bytes(first + 6)};
}

// sqlite_sequence only exists once some AUTOINCREMENT table exists, so its presence is checked
// before preparing a query on it; 0 when no id was ever handed out for `table`.
qint64 lastId(SqlDb& db, const char* table)
{
    if (db.number("SELECT count(*) FROM sqlite_schema WHERE name = 'sqlite_sequence'") == 0)
        return 0;
    SqlStmt q = db.prepare("SELECT seq FROM sqlite_sequence WHERE name = ?");
    q.bind(1, QByteArray(table));
    return q.step() ? q.integer(0) : 0;
}

// Compares against lower(name), so the lower-case names passed here match a table stored in any
// case.
bool hasTable(SqlDb& db, const char* table)
{
    SqlStmt q = db.prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND lower(name) = ?1");
    q.bind(1, QByteArray(table));
    return q.step() && q.integer(0) > 0;
}

// Finds the sequence behind the table's id column and reads last_value only when is_called is set,
// because a sequence that never handed out an id still reports a last_value; such a sequence gives
// 0.
qint64 lastGivenId(PgConnection& conn, const char* table)
{
    const QByteArray seq = QByteArray("SELECT pg_get_serial_sequence('") + table + "', 'id')";
    const QByteArray name = conn.exec(seq.constData()).bytes(0, 0);
    const PgResult r =
        conn.exec(("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM " + name).constData());
    return r.rows() > 0 ? r.integer(0, 0) : 0;
}

} // namespace

// users, cates and data are read in every format; the users' rowid becomes each person's place in
// the name list during conversion.
LegacyContent readLegacy(SqlDb& db)
{
    LegacyContent c;
    SqlStmt users = db.prepare("SELECT rowid, name, pwd FROM users ORDER BY rowid");
    while (users.step())
        c.users.append({users.integer(0), users.bytes(1), users.bytes(2)});
    SqlStmt lists = db.prepare("SELECT rowid, user, [out], [in] FROM cates ORDER BY rowid");
    while (lists.step())
        c.lists.append({lists.integer(0), lists.bytes(1), lists.bytes(2), lists.bytes(3)});
    SqlStmt records = db.prepare((QByteArray("SELECT ") + kRowColumns + " FROM data ORDER BY id").constData());
    while (records.step())
        c.records.append(rowAt(records, 0));
    c.lastRecordId = lastId(db, "data");
    // Format 1 had no drafts, recycle bin or settings.
    if (hasTable(db, "drafts")) {
        SqlStmt drafts =
            db.prepare((QByteArray("SELECT ") + kRowColumns + " FROM drafts ORDER BY id").constData());
        while (drafts.step())
            c.drafts.append(rowAt(drafts, 0));
        c.lastDraftId = lastId(db, "drafts");
    }
    if (hasTable(db, "bin")) {
        SqlStmt bin = db.prepare("SELECT id, user, date, type, cate, amount, notes, record, reason, replacement, "
                                 "removed FROM bin ORDER BY id");
        while (bin.step()) {
            // A null replacement column leaves the entry's replacement empty; only a non-null one
            // is copied in.
            LegacyContent::Binned e{rowAt(bin, 0), bin.integer(7), bin.bytes(8), std::nullopt, bin.bytes(10)};
            if (!bin.isNull(9))
                e.replacement = bin.integer(9);
            c.bin.append(e);
        }
        c.lastBinId = lastId(db, "bin");
    }
    if (hasTable(db, "prefs")) {
        SqlStmt settings = db.prepare("SELECT user, name, value FROM prefs ORDER BY user, name");
        while (settings.step())
            c.settings.append({settings.bytes(0), settings.bytes(1), settings.bytes(2)});
    }
    return c;
}

// Every legacy table is read unconditionally here. The user, out and in columns are double-quoted
// so PostgreSQL reads them as identifiers rather than keywords.
LegacyContent readLegacy(PgConnection& c)
{
    LegacyContent content;
    const PgResult users = c.exec("SELECT rowid, name, pwd FROM users ORDER BY rowid");
    for (int i = 0; i < users.rows(); ++i)
        content.users.append({users.integer(i, 0), users.bytes(i, 1), users.bytes(i, 2)});
    const PgResult lists = c.exec("SELECT rowid, \"user\", \"out\", \"in\" FROM cates ORDER BY rowid");
    for (int i = 0; i < lists.rows(); ++i)
        content.lists.append({lists.integer(i, 0), lists.bytes(i, 1), lists.bytes(i, 2), lists.bytes(i, 3)});
    // Same column order as rowAt in the SQLite reader, so both back-ends fill Row alike.
    const auto rowsOf = [&c](const char* sql) {
        QVector<LegacyContent::Row> rows;
        const PgResult r = c.exec(sql);
        rows.reserve(r.rows());
        for (int i = 0; i < r.rows(); ++i)
            rows.append({r.integer(i, 0), r.bytes(i, 1), r.bytes(i, 2), r.bytes(i, 3), r.bytes(i, 4),
                         r.real(i, 5), r.bytes(i, 6)});
        return rows;
    };
    content.records = rowsOf("SELECT id, \"user\", date, type, cate, amount, notes FROM data ORDER BY id");
    content.drafts = rowsOf("SELECT id, \"user\", date, type, cate, amount, notes FROM drafts ORDER BY id");
    const PgResult bin = c.exec("SELECT id, \"user\", date, type, cate, amount, notes, record, reason, replacement,"
                                " removed FROM bin ORDER BY id");
    for (int i = 0; i < bin.rows(); ++i) {
        LegacyContent::Binned e{{bin.integer(i, 0), bin.bytes(i, 1), bin.bytes(i, 2), bin.bytes(i, 3),
                                 bin.bytes(i, 4), bin.real(i, 5), bin.bytes(i, 6)},
                                bin.integer(i, 7),
                                bin.bytes(i, 8),
                                std::nullopt,
                                bin.bytes(i, 10)};
        if (!bin.isNull(i, 9))
            e.replacement = bin.integer(i, 9);
        content.bin.append(e);
    }
    const PgResult settings = c.exec("SELECT \"user\", name, value FROM prefs ORDER BY \"user\", name");
    for (int i = 0; i < settings.rows(); ++i)
        content.settings.append({settings.bytes(i, 0), settings.bytes(i, 1), settings.bytes(i, 2)});
    content.lastRecordId = lastGivenId(c, "data");
    content.lastDraftId = lastGivenId(c, "drafts");
    content.lastBinId = lastGivenId(c, "bin");
    return content;
}

namespace {

// The categories of one person and type as they come to light: the list first, in its order, then
// those only records carry, as they are first met.
struct CategoryRows {
    // Parallel to offered: position i in both is one category, in the order it first came to
    // light.
    QVector<QString> names;
    QVector<bool> offered;
    // Name to position; add ignores a name already here, so the first sighting decides its place
    // and whether it is offered.
    QHash<QString, int> index;

    void add(const QString& name, bool listed)
    {
        if (index.contains(name))
            return;
        index.insert(name, int(names.size()));
        names.append(name);
        offered.append(listed);
    }
};

// Turns LegacyContent into LedgerContent in one pass; its maps from names to new keys are filled
// in run's order and read by the later steps.
class Converter {
public:
    explicit Converter(const LegacyContent& legacy) : m_legacy(legacy) {}

    // The order is required: addPeople sizes the tables and fills m_people, which every personOf
    // needs; addLists runs before noteCategory so listed categories come first and stay offered;
    // writeCategories must precede recordRow, which looks up category keys.
    LegacyConversion run()
    {
        addPeople();
        addLists();
        for (const auto& r : m_legacy.records)
            noteCategory(r);
        for (const auto& e : m_legacy.bin)
            noteCategory(e.row);
        writeCategories();
        LedgerContent::Table& records = m_out.content.table("records");
        for (const auto& r : m_legacy.records) {
            // recordRow gives seven columns; the budget flag and a null account complete a records
            // row.
            if (auto row = recordRow(r, true)) {
                row->append(kCountsInBudget);
                row->append(SqlValue()); // no account
                records.rows.append(*row);
            }
        }
        // Carrying the legacy counter over lets new ids continue after the old ones, even past
        // deleted rows.
        records.lastId = m_legacy.lastRecordId;
        LedgerContent::Table& drafts = m_out.content.table("drafts");
        for (const auto& r : m_legacy.drafts) {
            if (auto row = recordRow(r, false)) {
                // Drafts keep their category as text and get an empty owner, so no session keeps
                // them.
                row->append(QByteArray(""));
                row->append(kCountsInBudget);
                row->append(SqlValue());
                drafts.rows.append(*row);
            }
        }
        drafts.lastId = m_legacy.lastDraftId;
        LedgerContent::Table& bin = m_out.content.table("bin");
        for (const auto& e : m_legacy.bin) {
            auto row = recordRow(e.row, true);
            if (!row)
                continue;
            // Any reason other than "replaced" is stored as "deleted".
            const QByteArray reason = e.reason == "replaced" ? QByteArray("replaced") : QByteArray("deleted");
            // The bin's row: id, person, record, date, type, category, amount, note, reason, ...
            row->insert(2, SqlValue(e.record));
            row->append(SqlValue(reason));
            // A replaced entry without a replacement gets 0; a deleted one gets null.
            row->append(reason == "replaced" ? SqlValue(e.replacement.value_or(0)) : SqlValue());
            row->append(SqlValue(e.removed));
            row->append(kCountsInBudget);
            row->append(SqlValue());
            bin.rows.append(*row);
        }
        bin.lastId = m_legacy.lastBinId;
        LedgerContent::Table& settings = m_out.content.table("settings");
        // The first setting of a person and name wins. Empty names and repeats are dropped
        // silently; only settings of an unknown user are counted in rowsOfNobody.
        QSet<QPair<qint64, QByteArray>> seen;
        for (const auto& s : m_legacy.settings) {
            const qint64 person = personOf(s.user);
            if (person == 0 || s.name.isEmpty() || seen.contains({person, s.name})) {
                m_out.rowsOfNobody += person == 0 ? 1 : 0;
                continue;
            }
            seen.insert({person, s.name});
            settings.rows.append({person, s.name, s.value});
        }
        return std::move(m_out);
    }

private:
    // People get keys 1, 2, … in the order their name first appears. Example: rows (rowid 3, "a"),
    // (5, "b"), (8, "a") give "a" key 1 with row 8's password and place 8, and "b" key 2 with
    // place 5.
    void addPeople()
    {
        // The content's tables are sized to the ledger's table list before any table() call looks
        // one up.
        m_out.content.tables.resize(ledgerTables().size());
        // Several rows of one name (an older program could make them) are one person: the newest
        // row's password and place in the list.
        QVector<QString> names;
        QHash<QString, std::pair<qint64, QByteArray>> newest;
        for (const auto& u : m_legacy.users) {
            const QString name = decodeField(u.name);
            if (!newest.contains(name))
                names.append(name);
            newest[name] = {u.order, u.password};
        }
        LedgerContent::Table& people = m_out.content.table("people");
        for (const QString& name : names) {
            const qint64 id = people.rows.size() + 1;
            people.rows.append({id, name.toUtf8(), newest[name].second, newest[name].first});
            m_people.insert(name, id);
        }
        people.lastId = people.rows.size();
    }

    // 0 for a name with no person; keys start at 1, so 0 always means nobody.
    qint64 personOf(const QByteArray& stored) { return m_people.value(decodeField(stored), 0); }

    CategoryRows& categoriesOf(qint64 person, RecordType type)
    {
        // Keyed by person and 1 for income, 0 for any other type.
        return m_categories[{person, type == RecordType::Income ? 1 : 0}];
    }

    // cates is read in rowid order, so a person's lowest-rowid list is the one used; empty entries
    // of the split text are skipped.
    void addLists()
    {
        QSet<qint64> done;
        for (const auto& l : m_legacy.lists) {
            const qint64 person = personOf(l.user);
            // The first list of a person is the one the program read.
            if (person == 0 || done.contains(person))
                continue;
            done.insert(person);
            for (const RecordType type : {RecordType::Expense, RecordType::Income}) {
                CategoryRows& rows = categoriesOf(person, type);
                const QByteArray& text = type == RecordType::Income ? l.income : l.expense;
                for (const QString& entry : splitCategoryText(decodeField(text))) {
                    if (!entry.isEmpty())
                        rows.add(entry, true);
                }
            }
        }
    }

    // Rows of an unknown person or an unreadable type add no category; others add theirs as not
    // offered unless a list already named it.
    void noteCategory(const LegacyContent::Row& r)
    {
        const qint64 person = personOf(r.user);
        const auto type = typeFromText(QString::fromUtf8(r.type));
        if (person != 0 && type)
            categoriesOf(person, *type).add(decodeField(r.category), false);
    }

    // Category keys run from 1 in people order, expense before income; each row's sixth value is
    // the category's index within its person and type, the seventh 1 when a list offered it.
    void writeCategories()
    {
        LedgerContent::Table& table = m_out.content.table("categories");
        const LedgerContent::Table& people = m_out.content.table("people");
        for (const SqlValues& person : people.rows) {
            const qint64 id = person[0].integer();
            for (const RecordType type : {RecordType::Expense, RecordType::Income}) {
                const auto it = m_categories.constFind({id, type == RecordType::Income ? 1 : 0});
                if (it == m_categories.constEnd())
                    continue;
                for (int i = 0; i < it->names.size(); ++i) {
                    const qint64 category = table.rows.size() + 1;
                    table.rows.append({category, id, typeText(type), it->names[i], SqlValue(), qint64(i),
                                       qint64(it->offered[i] ? 1 : 0)});
                    m_categoryIds.insert({{id, type == RecordType::Income ? 1 : 0}, it->names[i]}, category);
                }
            }
        }
        table.lastId = table.rows.size();
    }

    // Older formats had no budgets: every record counts in them.
    static constexpr qint64 kCountsInBudget = 0;

    // id, person, date, type, category (key, or text for a draft), amount, note; nothing for a row
    // the record list never showed (of nobody, without a type or a readable date).
    std::optional<SqlValues> recordRow(const LegacyContent::Row& r, bool categoryKey)
    {
        const qint64 person = personOf(r.user);
        const auto type = typeFromText(QString::fromUtf8(r.type));
        const QDate date = QDate::fromString(QString::fromLatin1(r.date), QStringLiteral("yyyy-MM-dd"));
        if (person == 0 || !type || !date.isValid()) {
            ++m_out.rowsOfNobody;
            return std::nullopt;
        }
        const QString category = decodeField(r.category);
        const qint64 cents =
            std::clamp<qint64>(Money::fromStored(r.amount).cents(), 1, Money::kMaxCents);
        SqlValue categoryValue(category);
        if (categoryKey)
            categoryValue = m_categoryIds.value({{person, *type == RecordType::Income ? 1 : 0}, category});
        return SqlValues{r.id,           person, formatYmd(date), typeText(*type), categoryValue, cents,
                         decodeField(r.note)};
    }

    const LegacyContent& m_legacy;
    LegacyConversion m_out;
    QHash<QString, qint64> m_people;
    QHash<QPair<qint64, int>, CategoryRows> m_categories;
    QHash<QPair<QPair<qint64, int>, QString>, qint64> m_categoryIds;
};

} // namespace

LegacyConversion convertLegacy(const LegacyContent& legacy)
{
    return Converter(legacy).run();
}

// The version check happens inside the transaction, and returning false skips the commit, so a
// file already at kLedgerUserVersion is left untouched and a half-done upgrade is never committed.
bool upgradeLedgerFile(SqlDb& db)
{
    SqlTransaction tx(db);
    if (db.number("PRAGMA user_version") >= kLedgerUserVersion)
        return false;
    const LegacyConversion converted = convertLegacy(readLegacy(db));
    // Only the main schema's legacy tables are dropped, before addMissingSchema creates the new
    // ones that writeContent fills.
    for (const char* table : {"users", "cates", "data", "drafts", "bin", "prefs"})
        db.exec((QByteArray("DROP TABLE IF EXISTS main.") + table).constData());
    addMissingSchema(db);
    SqlitePort port(db);
    writeContent(port, converted.content);
    tx.commit();
    return true;
}

bool upgradeServerLedger(PgConnection& conn)
{
    PgTransaction tx(conn);
    // The transaction-level advisory lock makes concurrent upgraders wait for each other until
    // this transaction ends, and the format is read only after it is held.
    conn.exec("SELECT pg_advisory_xact_lock(1514491460)");
    const PgResult mark = conn.exec("SELECT format FROM zendrel_ledger");
    // The mark table must hold exactly one row; anything else, or a current format, leaves the
    // ledger alone.
    if (mark.rows() != 1 || mark.integer(0, 0) >= kLedgerUserVersion)
        return false;
    const LegacyConversion converted = convertLegacy(readLegacy(conn));
    // The old mark table and trigger function go too; the new schema and a fresh mark carrying the
    // current format replace them before the content is written.
    conn.execScript("DROP TABLE users, cates, data, drafts, bin, prefs, zendrel_ledger CASCADE;"
                    "DROP FUNCTION IF EXISTS zendrel_records_changed() CASCADE;",
                    QStringLiteral("升级账本"));
    conn.execScript(kServerSchema, QStringLiteral("升级账本"));
    conn.execScript(kServerAddedSchema, QStringLiteral("升级账本"));
    conn.exec("INSERT INTO zendrel_ledger (application_id, format) VALUES ($1, $2)",
              {QByteArray::number(kLedgerApplicationId), QByteArray::number(kLedgerUserVersion)});
    PgPort port(conn);
    writeContent(port, converted.content);
    tx.commit();
    return true;
}
