#pragma once
// Shorthands for store tests: records to book, and reading what a ledger file really holds.
#include "core/Dates.h"
#include "core/Records.h"

#include <QStringList>
#include <sqlite3.h>

namespace storetest {

// A record to book; the amount is an Add rule text.
inline Record rec(const char* date, RecordType type, const QString& category, const char* amount,
                  const QString& note = QString())
{
    Record r;
    r.date = parseYmd(QLatin1String(date));
    r.type = type;
    r.category = category;
    r.amount = *Money::parse(QLatin1String(amount));
    r.note = note;
    return r;
}

// One column of every row of `sql`, read with plain SQLite.
inline QStringList column(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    QStringList out;
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Turns a ledger of the current format into one of format 1, as ledgers were before drafts, the
// recycle bin and settings.
inline void makeFormatOne(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=DELETE; DROP TABLE drafts; DROP TABLE bin; DROP TABLE prefs; "
                 "PRAGMA user_version=1",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace storetest
