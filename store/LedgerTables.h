#pragma once
// What the ledger's operations do to its tables, written once for both back-ends: each function runs
// inside the transaction its caller holds on an SqlPort. People are named by key here; the Ledger in
// front finds the key of a name.
#include "core/CategoryText.h"
#include "core/Records.h"
#include "core/Search.h"
#include "store/SqlPort.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

class PeriodCollector;
class RecordRows;

namespace tables {

// The statements behind a period's summary and a category's records (public for their query plans).
// ?1 the person's key, ?2 and ?3 the first and last date; ?4 the type, ?5 the category's key, ?6 1
// to take its level-2 categories too.
extern const char* const kPeriodRows;
extern const char* const kCategoryRecords;

// People.
qint64 addPerson(SqlPort& port, const QString& name, const QByteArray& hash);
std::optional<qint64> personId(SqlPort& port, const QString& name);
std::optional<QString> personName(SqlPort& port, qint64 person);
std::optional<QByteArray> passwordHash(SqlPort& port, qint64 person);
void deletePerson(SqlPort& port, qint64 person);
// Gives the person a new password and the top of the name list.
void setPassword(SqlPort& port, qint64 person, const QByteArray& hash);
// Moves the person to the top of the name list if the password is still `hash`.
bool moveToTop(SqlPort& port, qint64 person, const QByteArray& hash);
// Names, the top of the list first.
QStringList personNames(SqlPort& port);
// The person's key is still there (nobody deleted the account since).
bool personExists(SqlPort& port, qint64 person);

// Settings.
std::optional<QString> setting(SqlPort& port, qint64 person, const QString& name);
void setSetting(SqlPort& port, qint64 person, const QString& name, const QString& value);

// Categories. The list: level-1 categories in their order, each followed by its level-2 ones.
QVector<CategoryEntry> categories(SqlPort& port, qint64 person, RecordType type, bool withRecordCounts = false);
// The key of the category a path names (exactly; "父 › 子" for level 2), made when there is none:
// under its parent when the part before the separator is a level-1 category, else as level 1;
// not offered by the list.
qint64 categoryFor(SqlPort& port, qint64 person, RecordType type, const QString& path,
                   QHash<QString, qint64>* known = nullptr);
// Makes `entries` (in list order; a level-2 entry follows its parent) the offered list: entries with
// a key are renamed and moved, those without one are made (or found by name), every other category
// of the person and type stays on its records but is no longer offered. A rename onto the name of
// another category of the same place merges the two. Returns the list as stored.
QVector<CategoryEntry> saveCategories(SqlPort& port, qint64 person, RecordType type,
                                      const QVector<CategoryEntry>& entries);

// Records.
void insertRecords(SqlPort& port, qint64 person, const QVector<Record>& records);
// Keeps the bill order numbers the records' notes carry ("单号 <number>"), each once.
void keepBillOrders(SqlPort& port, qint64 person, const QVector<Record>& records);
// The same for the stored record `id` about to get `newNote`: the numbers the new note lacks.
void keepBillOrdersOf(SqlPort& port, qint64 person, qint64 id, const QString& newNote);
QSet<QString> billOrders(SqlPort& port, qint64 person, const QDate& from, const QDate& to);
// Moves a record into the bin; its place there, 0 when it is not there (any more).
qint64 deleteRecord(SqlPort& port, qint64 person, qint64 id);
// The new record's id and the old one's place in the bin; throws DbError with recordChangedMessage()
// when the old one is gone.
std::pair<qint64, qint64> replaceRecord(SqlPort& port, qint64 person, qint64 id, const Record& record);
QVector<BinEntry> bin(SqlPort& port, qint64 person);
qint64 restoreFromBin(SqlPort& port, qint64 person, qint64 binId);
void undoReplacement(SqlPort& port, qint64 person, qint64 binId);
void emptyBin(SqlPort& port, qint64 person);
int purgeBin(SqlPort& port, qint64 person, const QDateTime& before);

// Drafts. `owner` names the session (window) that keeps a draft; empty when none does.
struct Draft {
    Record record;
    QString owner;
};
QVector<Draft> drafts(SqlPort& port, qint64 person);
QVector<qint64> addDrafts(SqlPort& port, qint64 person, const QVector<Record>& records, const QString& owner);
// Hands a draft from the session `from` to `to`; false when it is gone or no longer from's.
bool claimDraft(SqlPort& port, qint64 id, const QString& from, const QString& to);
// Removes those of the drafts that `owner` keeps; how many.
int removeDrafts(SqlPort& port, qint64 person, const QVector<qint64>& ids, const QString& owner);

// Reading.
void readPeriod(SqlPort& port, qint64 person, const QDate& from, const QDate& to, PeriodCollector& collector);
QVector<Record> categoryRecords(SqlPort& port, qint64 person, const QDate& from, const QDate& to,
                                RecordType type, const QString& path, bool withChildren);
// Each person's income and expense over the period; zero for one without records in it.
std::pair<Money, Money> totals(SqlPort& port, qint64 person, const QDate& from, const QDate& to);
// People and records held.
std::pair<qint64, qint64> counts(SqlPort& port);

// Hands over a person's records in the record list's order (date, income first, id), for the
// search's copy.
using RowSink = std::function<void(qint64 id, QByteArrayView date, QByteArrayView type, qint64 cents,
                                   qint64 category, QByteArrayView note, bool outsideBudget, qint64 account)>;
void readRecords(SqlPort& port, qint64 person, const RowSink& row);
// Every category of the person (both types) by key, with its path.
QHash<qint64, QString> categoryPaths(SqlPort& port, qint64 person);

} // namespace tables
