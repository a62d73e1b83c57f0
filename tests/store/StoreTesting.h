#pragma once
// Shorthands for store tests: records to book.
#include "core/Dates.h"
#include "core/Records.h"

#include <QStringList>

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

// The same with the amount in cents and the texts as UTF-8.
inline Record booked(const char* date, RecordType type, const char* category, qint64 cents, const char* note = "")
{
    return {0, parseYmd(QLatin1String(date)), type, QString::fromUtf8(category), Money::fromCents(cents),
            QString::fromUtf8(note)};
}

} // namespace storetest
