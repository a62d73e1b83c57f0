#pragma once
// The ledger: accounts, category lists and records of every user. It lies in an SQLite file (the
// default, in the user's data location) or in a database on a PostgreSQL server, named by a
// postgresql:// URI, that several computers of a household share. Either way the program sees the
// same ledger: this class hashes passwords, checks what is stored and tracks whether the session
// changed anything; the back-end behind it stores and reads. A ledger that cannot be written (a
// read-only file or folder) is opened for looking only: every operation that would write refuses
// with the reason.
#include "core/CategoryText.h"
#include "core/Errors.h"
#include "core/Records.h"
#include "core/Search.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <functional>
#include <optional>

class LedgerBackend;
class SqlPort;

// The bill order numbers a note carries as the import writes them: "单号 <number>", wherever it
// stands in the note.
QStringList billOrdersInNote(const QString& note);

class Ledger {
public:
    // The longest name a new account may have, in characters.
    static constexpr int kLongestUserName = 200;

    // `location` is a file path or a postgresql:// URI. Nothing is opened yet: the first operation
    // opens the file or connects, and reports what fails then.
    explicit Ledger(const QString& location);
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    // The file path or the URI (without a password) the ledger was opened with.
    const QString& location() const { return m_location; }
    // The same, for the file-level work only a local ledger has (backups of the file, the kept copy).
    const QString& path() const { return m_location; }
    bool isOnServer() const { return m_onServer; }
    // The ledger as messages name it: the file, or the server and its database.
    QString describe() const;
    // True when the file or its folder cannot be written: the ledger can only be looked at.
    bool isReadOnly() const;
    // The reason a write is refused on a read-only ledger, in words a user reads.
    QString readOnlyMessage() const;
    // Checks that this is a readable ledger of this program: our id and a known format, our tables,
    // intact pages; `thorough` also checks every index against its table (it reads the whole file:
    // after an unclean exit). Throws AppError saying what is wrong.
    void verify(bool thorough = false) const;

    // Accounts. Passwords are kept only as salted slow hashes; names compare exactly and are unique:
    // adding a name that is taken is refused. Once this object has met an account (added it, logged
    // in, or used its name) it keeps to that account by key: an account deleted meanwhile, even one
    // made anew under the same name, is not the one it writes to.
    void addUser(const QString& name, const QString& password);
    // Deletes the account with everything it keeps in the ledger (records, category lists, drafts,
    // the recycle bin, settings), in one transaction.
    void deleteUser(const QString& name);
    bool userExists(const QString& name);
    bool checkPassword(const QString& name, const QString& password);
    // Deletes and re-adds the account in one transaction: the user moves to the top of the name
    // list and gets the given password; a failure leaves the old account as it was.
    void replaceUser(const QString& name, const QString& password);
    // The login: checks the password and, when it is right, moves the account to the top of the
    // name list in one transaction, with the stored hash carried over, so the password is verified
    // once and never hashed again. A ledger that can only be looked at stays as it is. False for a
    // wrong password, and for an account changed by another window since its hash was read.
    bool logIn(const QString& name, const QString& password);
    // The most recently added first.
    QStringList userNames();

    // A setting the account keeps in the ledger; `fallback` when it has none.
    QString preference(const QString& user, const QString& name, const QString& fallback = QString());
    void setPreference(const QString& user, const QString& name, const QString& value);

    // A user's category list of one type: one category per line, CR LF between lines; a level-2
    // category by its path ("餐饮 › 早餐") after its parent.
    QString categories(const QString& user, RecordType type);
    // Replaces that list; the user's other list stays as stored. With `loaded` (the list as it was
    // read before it was edited), what someone else stored since is merged in rather than dropped:
    // their additions stay, their removals hold. Returns the list as stored. A line that names no
    // category yet makes one (under its parent when it is a path of a level-1 category).
    QString saveCategories(const QString& user, RecordType type, const QString& text,
                           const std::optional<QString>& loaded = std::nullopt);
    // The same list as entries, in list order. With `all`, also the categories the list no longer
    // offers but records carry; `withRecordCounts` counts the records of each.
    QVector<CategoryEntry> categoryEntries(const QString& user, RecordType type, bool all = false,
                                           bool withRecordCounts = false);
    // Makes `entries` the list (see tables::saveCategories): renames keep the category's key, so its
    // records show the new name; entries left out stay on their records. Merged as saveCategories
    // merges with what someone else stored since `loaded`. Returns the list as stored.
    QVector<CategoryEntry> saveCategoryEntries(const QString& user, RecordType type,
                                               const QVector<CategoryEntry>& entries,
                                               const std::optional<QVector<CategoryEntry>>& loaded = std::nullopt);

    // Stores the records in their order: all of them or none. Each must have a valid date and an
    // amount a record may hold. The drafts named by `draftIds` (the pending rows being saved) go in
    // the same transaction: either the records are stored and the drafts gone, or neither.
    void insertRecords(const QString& user, const QVector<Record>& records,
                       const QVector<qint64>& draftIds = {});
    // The bill order numbers kept for the user's records of a period (ends included): those an edit
    // took out of a record's note (see replaceRecord), so that the bill row does not come in again.
    QSet<QString> billOrders(const QString& user, const QDate& from, const QDate& to);

    // Pending rows kept so a crash loses none: in the order added; Record::id is the draft's id.
    QVector<Record> drafts(const QString& user);
    qint64 addDraft(const QString& user, const Record& record);
    // Keeps several pending rows at once, in one transaction; their draft ids in the same order.
    QVector<qint64> addDrafts(const QString& user, const QVector<Record>& records);
    void removeDrafts(const QString& user, const QVector<qint64>& draftIds);

    // Moves a record of `user` to the recycle bin; returns its place there, 0 when there was none.
    qint64 deleteRecord(const QString& user, qint64 id);
    struct Replacement {
        qint64 record = 0; // the new row
        qint64 binned = 0; // the old one's place in the recycle bin
    };
    // Replaces a stored record by a new row (with a new id) in one transaction, the old one going to
    // the recycle bin; the old one stays when that fails. A record deleted or edited meanwhile (by
    // another window or computer) is not overwritten: refused with recordChangedMessage().
    // The bill order numbers the old note carries ("单号 <number>") are kept apart when the new note
    // lacks them.
    Replacement replaceRecord(const QString& user, qint64 id, const Record& record);

    // The recycle bin of `user`, newest first.
    QVector<BinEntry> bin(const QString& user);
    // Puts a record of the bin back among the records, under its old id when that is free; returns
    // its id. Throws when the entry is gone.
    qint64 restoreFromBin(const QString& user, qint64 binId);
    // Takes back an edit: the record that replaced it goes, the old one comes back under its id.
    // Refused when the replacement has been changed or deleted since.
    void undoReplacement(const QString& user, qint64 binId);
    void emptyBin(const QString& user);
    // Removes entries of the bin removed before `before`; returns how many.
    int purgeBin(const QString& user, const QDateTime& before);

    // True once a write went through this object: the ledger changed in this session.
    bool changed() const { return m_changed; }

    // Totals, day and month totals, the record list and both rankings of a period (ends included).
    PeriodSummary queryPeriod(const QString& user, const QDate& from, const QDate& to);
    // The records of one category (by its path) and type in a period, oldest first; with
    // `withChildren`, those of its level-2 categories too.
    QVector<Record> categoryRecords(const QString& user, const QDate& from, const QDate& to, RecordType type,
                                    const QString& category, bool withChildren = false);
    // The user's records that pass the filter, in the record list's order. Texts are searched in a
    // decoded copy of the user's records that this ledger object keeps; it is read again whenever
    // the ledger has changed since (by this program or another).
    QVector<Record> findRecords(const QString& user, const RecordFilter& filter);
    // Income and expense of each account in `users` over a period (ends included), in that order;
    // an account without records in it has zero totals.
    QVector<AccountTotals> accountTotals(const QStringList& users, const QDate& from, const QDate& to);
    // How many times searches read the records from the ledger (for tests and the benchmark).
    int searchLoads() const;

    // A consistent copy of the whole ledger (every user's books) as a ledger file at `target`: the
    // same file format whatever the back-end. The copy is renamed into place, so a failure leaves no
    // file under that name.
    void backupTo(const QString& target);
    // Replaces everything the ledger holds by the content of the ledger file `source` (checked as
    // any restore is) in one transaction, after keeping the replaced content as `keepAs`.
    void restoreFrom(const QString& source, const QString& keepAs);
    // Accounts and records held.
    std::pair<qint64, qint64> counts();
    // Each account's name with how many records it holds, in the order of userNames().
    QVector<std::pair<QString, qint64>> recordsPerUser();

    // Users whose records another computer changed since the last call; a server ledger learns of
    // them as they happen, a file ledger tells none.
    QStringList takeChangesByOthers();
    // The socket that becomes readable when such a change arrives; -1 for a file ledger.
    int changeSocket();
    // Grows when the connection that hears those changes was lost and made again (servers only).
    int connectionsWatched() const;

    // Runs `work` in one transaction with the key of `user`'s account, for what a person's book
    // keeps in tables of its own (recurring entries). A read of an account that is not there runs
    // nothing; a write is refused on a read-only ledger and for an account that is gone.
    void readBook(const QString& user, const std::function<void(SqlPort&, qint64 person)>& work);
    void writeBook(const QString& user, const std::function<void(SqlPort&, qint64 person)>& work);

    LedgerBackend& backend() const { return *m_backend; }

    // For the store's own parts kept beside this class (budgets): `work` runs with the key of the
    // account `user` names, in one read transaction (not at all when there is no such account) or
    // one write transaction (refused as every write is, and when the account is gone).
    void readAs(const QString& user, const std::function<void(SqlPort&, qint64 person)>& work);
    void writeAs(const QString& user, const std::function<void(SqlPort&, qint64 person)>& work);

private:
    // Refuses on a read-only ledger; otherwise the session has changed the ledger from here on.
    void requireWritable();
    // The key of the account `user` names for this object; nothing when there is no such account.
    std::optional<qint64> findPerson(SqlPort& port, const QString& user);
    // The same for a write: refused when the account is not there (any more).
    qint64 requirePerson(SqlPort& port, const QString& user);
    void read(const std::function<void(SqlPort&)>& work);
    void write(const std::function<void(SqlPort&)>& work);

    QHash<QString, qint64> m_people; // accounts this object has met, by name

    QString m_location;
    bool m_onServer = false;
    std::unique_ptr<LedgerBackend> m_backend;
    bool m_changed = false;
};
