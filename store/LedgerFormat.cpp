#include "store/LedgerFormat.h"

#include "core/Paths.h"
#include "store/Sqlite.h"

#include <QStringList>
#include <QVector>

QString ledgerTemplatePath()
{
    return installedFile(QStringLiteral("db.zendb"));
}

bool lacksLaterTables(SqlDb& db)
{
    for (const char* table : kLaterTables) {
        SqlStmt present = db.prepare("SELECT count(*) FROM main.sqlite_schema WHERE type = 'table' AND name = ?1");
        present.bind(1, QString::fromLatin1(table));
        if (present.step() && present.integer(0) == 0)
            return true;
    }
    return false;
}

void addMissingSchema(SqlDb& db)
{
    SqlDb empty(ledgerTemplatePath(), SqlDb::Mode::ReadOnly);
    SqlStmt objects =
        empty.prepare("SELECT name, sql FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT LIKE "
                      "'sqlite_%' ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END, rowid");
    while (objects.step()) {
        SqlStmt present = db.prepare("SELECT count(*) FROM main.sqlite_schema WHERE name = ?1");
        present.bind(1, objects.text(0));
        if (present.step() && present.integer(0) == 0)
            db.exec(objects.bytes(1).constData());
    }
    db.exec(
        QByteArray("PRAGMA main.application_id = " + QByteArray::number(kLedgerApplicationId)).constData());
    db.exec(QByteArray("PRAGMA main.user_version = " + QByteArray::number(kLedgerUserVersion)).constData());
}
