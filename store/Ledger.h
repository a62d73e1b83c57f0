#pragma once
// The ledger: accounts, category lists and records of every user in one SQLite file. Each operation
// opens the file, does its work (in one transaction where it writes several rows) and closes it.
// The file is kept in WAL mode, so a long search never keeps another window from saving; after the
// last connection closes it is one file again. A ledger that cannot be written (a read-only file or
// folder) is opened for looking only: every operation that would write refuses with the reason.
#include "core/Records.h"
#include "store/Sqlite.h"

#include <QString>
#include <QStringList>
#include <QVector>

class Ledger {
public:
    explicit Ledger(const QString& path);
    const QString& path() const { return m_path; }
    // True when the file or its folder cannot be written: the ledger can only be looked at.
    bool isReadOnly() const { return m_readOnly; }
    // The reason a write is refused on a read-only ledger, in words a user reads.
    QString readOnlyMessage() const;
    // Checks that the file is a readable ledger of this program: our id and a known format, our
    // tables, intact pages. Throws AppError saying what is wrong.
    void verify() const;

    // Accounts. Passwords are kept only as salted slow hashes; names compare exactly.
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

    // A user's category list of one type: one category per line, CR LF between lines.
    QString categories(const QString& user, RecordType type);
    // Replaces that list; the user's other list stays as stored.
    void saveCategories(const QString& user, RecordType type, const QString& text);

    // Stores the records in their order: all of them or none. Each must have a valid date and an
    // amount a record may hold.
    void insertRecords(const QString& user, const QVector<Record>& records);
    // Deletes the record only when it belongs to `user`.
    void deleteRecord(const QString& user, qint64 id);
    // Replaces a stored record by a new row in one transaction; the old one stays when that fails,
    // and a record deleted meanwhile is not brought back.
    void replaceRecord(const QString& user, qint64 id, const Record& record);

    // Totals, day and month totals, the record list and both rankings of a period (ends included).
    PeriodSummary queryPeriod(const QString& user, const QDate& from, const QDate& to);
    // The records of one category and type in a period, oldest first.
    QVector<Record> categoryRecords(const QString& user, const QDate& from, const QDate& to, RecordType type,
                                    const QString& category);

private:
    SqlDb open() const;
    SqlDb openForReading() const;
    // Whether the ledger has the tables of the current format (an old ledger that could not be
    // upgraded, a read-only one, has not).
    bool hasCurrentFormat(SqlDb& db) const;
    void requireWritable() const;
    QString m_path;
    bool m_readOnly = false;
};
