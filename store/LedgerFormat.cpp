/*
 * Keeps an open SQLite ledger in step with the current format. lacksLaterTables and
 * lacksLaterColumns detect tables and columns from kLaterTables and kLaterColumns that the file
 * does not have. absentValue and isLaterColumn let readers stand in a fixed value for such a
 * column. addMissingSchema copies every missing object from the installed empty template. It adds
 * tables first, then the later columns, then the remaining objects, and finally stamps the
 * application id and format version.
 */
#include "store/LedgerFormat.h"

#include "core/Paths.h"
#include "store/Sqlite.h"

#include <QStringList>
#include <QVector>

QString ledgerTemplatePath()
{
    return installedFile(QStringLiteral("db.zendb"));
}

// Checks each later table by name and stops at the first one missing; only then does it go on to
// the later columns. A step that yields no row does not count as missing.
bool lacksLaterTables(SqlDb& db)
{
    for (const char* table : kLaterTables) {
        SqlStmt present = db.prepare("SELECT count(*) FROM main.sqlite_schema WHERE type = 'table' AND name = ?1");
        present.bind(1, QString::fromLatin1(table));
        if (present.step() && present.integer(0) == 0)
            return true;
    }
    return lacksLaterColumns(db);
}

namespace {

bool hasColumn(SqlDb& db, const char* table, const char* column)
{
    SqlStmt present = db.prepare("SELECT count(*) FROM pragma_table_info(?1, 'main') WHERE name = ?2");
    present.bind(1, QString::fromLatin1(table));
    present.bind(2, QString::fromLatin1(column));
    return present.step() && present.integer(0) > 0;
}

} // namespace

bool lacksLaterColumns(SqlDb& db)
{
    for (const LaterColumn& c : kLaterColumns) {
        if (!hasColumn(db, c.table, c.column))
            return true;
    }
    return false;
}

// Every kLaterColumns entry has a non-null absent value, so a non-null result means the pair is
// listed.
bool isLaterColumn(const char* table, const char* column)
{
    return absentValue(table, column) != nullptr;
}

// Linear search over kLaterColumns; the same column name in another table does not match, since
// table and column must both agree.
const char* absentValue(const char* table, const char* column)
{
    for (const LaterColumn& c : kLaterColumns) {
        if (qstrcmp(c.table, table) == 0 && qstrcmp(c.column, column) == 0)
            return c.absent;
    }
    return nullptr;
}

void addMissingSchema(SqlDb& db)
{
    // Opens the template read-only; it is the source of each CREATE statement that gets copied.
    SqlDb empty(ledgerTemplatePath(), SqlDb::Mode::ReadOnly);
    const auto addMissing = [&](const char* which) {
        // Skips internal sqlite_ objects and rows without SQL, such as automatic indexes. Ordering
        // by rowid replays objects in the template's creation order.
        const QByteArray sql = QByteArray("SELECT name, sql FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT "
                                          "LIKE 'sqlite_%' AND ") +
                               which + " ORDER BY rowid";
        SqlStmt objects = empty.prepare(sql.constData());
        while (objects.step()) {
            // Presence is judged by name alone: an object that exists under the same name is kept
            // as it is, even if its definition differs.
            SqlStmt present = db.prepare("SELECT count(*) FROM main.sqlite_schema WHERE name = ?1");
            present.bind(1, objects.text(0));
            if (present.step() && present.integer(0) == 0)
                db.exec(objects.bytes(1).constData());
        }
    };
    // Tables come first, so the later columns and the indexes, triggers and views below find the
    // tables they name.
    addMissing("type = 'table'");
    // A table made before a column was added to it gets the column, with every row at its default;
    // before the indexes and triggers, which may name it.
    for (const LaterColumn& c : kLaterColumns) {
        if (!hasColumn(db, c.table, c.column))
            db.exec((QByteArray("ALTER TABLE main.") + c.table + " ADD COLUMN " + c.column + ' ' + c.definition)
                        .constData());
    }
    // Adds indexes, triggers and views only after every table and column exists.
    addMissing("type <> 'table'");
    // Stamps the ledger's id and the current format version last, after all schema objects are in
    // place.
    db.exec(
        QByteArray("PRAGMA main.application_id = " + QByteArray::number(kLedgerApplicationId)).constData());
    db.exec(QByteArray("PRAGMA main.user_version = " + QByteArray::number(kLedgerUserVersion)).constData());
}
