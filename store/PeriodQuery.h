#pragma once
#include "core/Records.h"

class SqlDb;
// The statements behind Ledger::queryPeriod and Ledger::categoryRecords. They are public so tests can
// check their query plans.
//
// Parameters: ?1 the encoded user, ?2 the first date, ?3 the last date ("yyyy-mm-dd", both included).
namespace periodsql {

// id, date, type, category, amount, note of every row of the range; by date, then by id.
extern const char* const kPeriodRows;
// ?4 the type, ?5 the encoded category. date, category, amount, note, id; oldest first.
extern const char* const kCategoryRecords;

} // namespace periodsql

// Totals, day and month totals, the record list and both rankings of a user's period, from one
// statement stepping its rows.
PeriodSummary readPeriod(SqlDb& db, const QString& user, const QDate& from, const QDate& to);
// The records of one category and type in a period, oldest first.
QVector<Record> readCategoryRecords(SqlDb& db, const QString& user, const QDate& from, const QDate& to,
                                    RecordType type, const QString& category);
