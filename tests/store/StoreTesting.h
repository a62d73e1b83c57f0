#pragma once
// Shorthands for store tests: records to book, and a ledger file of the older format.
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
