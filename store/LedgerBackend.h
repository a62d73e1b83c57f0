#pragma once
// What keeps a ledger: the SQLite file (SqliteLedger) or a database on a PostgreSQL server
// (PgLedger). Both give the same results to the cent and in the same orders. The Ledger in front
// hashes passwords, checks records before they are stored and tracks changes; a back-end only
// stores and reads, every operation that writes several rows in one transaction.
#include "core/Records.h"
#include "core/Search.h"
#include "store/LedgerContent.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// The record `id` is no longer there as it was listed: someone deleted or edited it meanwhile.
QString recordChangedMessage();

class LedgerBackend {
public:
    virtual ~LedgerBackend() = default;

    // The ledger as messages name it: the file, or the server and its database.
    virtual QString describe() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual QString readOnlyMessage() const = 0;
    // Throws AppError saying why this is not a readable ledger of a format this program knows.
    virtual void verify() = 0;

    virtual void addUser(const QByteArray& name, const QByteArray& hash) = 0;
    virtual void deleteUser(const QByteArray& name) = 0;
    virtual bool userExists(const QByteArray& name) = 0;
    // The stored hashes of every account of that name (normally one).
    virtual QVector<QByteArray> passwordHashes(const QByteArray& name) = 0;
    // Deletes and re-adds the account in one transaction, with `hash` as its password.
    virtual void replaceUser(const QByteArray& name, const QByteArray& hash) = 0;
    // Moves the account to the top of the name list with the hash it has, in one transaction; false
    // when no account of that name has that hash any more.
    virtual bool moveUserToTop(const QByteArray& name, const QByteArray& hash) = 0;
    // Stored names, the most recently added first.
    virtual QVector<QByteArray> userNames() = 0;

    virtual std::optional<QString> preference(const QByteArray& user, const QString& name) = 0;
    virtual void setPreference(const QByteArray& user, const QString& name, const QString& value) = 0;

    // The stored list text (encoded), empty without one.
    virtual QByteArray categories(const QByteArray& user, RecordType type) = 0;
    // Stores the list `merge` makes of the one stored now, in one transaction; returns what it stored.
    virtual QByteArray saveCategories(const QByteArray& user, RecordType type,
                                      const std::function<QByteArray(const QByteArray& stored)>& merge) = 0;

    // Records already checked; the drafts named go in the same transaction.
    virtual void insertRecords(const QByteArray& user, const QVector<Record>& records,
                               const QVector<qint64>& draftIds) = 0;
    virtual QVector<Record> drafts(const QByteArray& user) = 0;
    virtual QVector<qint64> addDrafts(const QByteArray& user, const QVector<Record>& records) = 0;

    virtual qint64 deleteRecord(const QByteArray& user, qint64 id) = 0;
    // Throws DbError with recordChangedMessage() when the record is gone.
    virtual std::pair<qint64, qint64> replaceRecord(const QByteArray& user, qint64 id,
                                                    const Record& record) = 0;
    virtual QVector<BinEntry> bin(const QByteArray& user) = 0;
    virtual qint64 restoreFromBin(const QByteArray& user, qint64 binId) = 0;
    virtual void undoReplacement(const QByteArray& user, qint64 binId) = 0;
    virtual void emptyBin(const QByteArray& user) = 0;
    virtual int purgeBin(const QByteArray& user, const QDateTime& before) = 0;

    virtual PeriodSummary queryPeriod(const QString& user, const QDate& from, const QDate& to) = 0;
    virtual QVector<Record> categoryRecords(const QString& user, const QDate& from, const QDate& to,
                                            RecordType type, const QString& category) = 0;
    virtual QVector<Record> findRecords(const QString& user, const RecordFilter& filter) = 0;
    virtual QVector<AccountTotals> accountTotals(const QStringList& users, const QDate& from,
                                                 const QDate& to) = 0;
    // How many times searches read the records from the ledger.
    virtual int searchLoads() const = 0;

    // Everything the ledger holds, read in one consistent view.
    virtual LedgerContent content() = 0;
    // Replaces everything the ledger holds by `content`, in one transaction.
    virtual void replaceContent(const LedgerContent& content) = 0;
    // Accounts and records held.
    virtual std::pair<qint64, qint64> counts() = 0;

    // Users whose records another program changed since the last call (servers only).
    virtual QStringList takeChangesByOthers() { return {}; }
    // The socket to watch for such changes, -1 when the back-end tells none.
    virtual int changeSocket() { return -1; }
    // How many connections listened for such changes so far: a new one means some went unheard.
    virtual int connectionsWatched() const { return 0; }
};
