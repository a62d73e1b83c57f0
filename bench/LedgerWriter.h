/*
 * The constructor replaces `file` with a writable copy of the installed empty ledger, opens it,
 * starts one transaction and prepares one insert per table. person(), category() and record() then
 * bind a row, run its insert and reset the statement, and commit() ends the transaction. Any
 * SQLite failure prints what failed and ends the whole process, so callers never see an error.
 * Rows stay only if commit() runs before destruction: the destructor closes the connection with
 * the transaction still open.
 */
#pragma once
// Big ledgers for the benchmarks, written quickly: rows of the ledger's tables through prepared
// statements, in one transaction, on a copy of the empty ledger.
#include "core/Paths.h"
#include "core/Records.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

class LedgerWriter {
public:
    explicit LedgerWriter(const QString& file)
    {
        // QFile::copy does not overwrite an existing file, so a ledger left from an earlier run is
        // removed first.
        QFile::remove(file);
        if (!QFile::copy(installedFile(QStringLiteral("db.zendb")), file)) {
            std::fprintf(stderr, "no ledger template beside the program\n");
            std::exit(1);
        }
        // The open below asks for read-write access, so the copy is made writable by its owner
        // whatever permissions it came with.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        check(sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr),
              "open");
        // Every insert until commit() lands in this one transaction, and with synchronous off
        // SQLite does not wait for the disk to confirm writes.
        check(sqlite3_exec(m_db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), "begin");
        m_person = prepare("INSERT INTO people (name, password_hash, position) VALUES (?1, 'x', ?2)");
        m_category = prepare("INSERT INTO categories (person, type, name, position) VALUES (?1, ?2, ?3, ?4)");
        m_record = prepare("INSERT INTO records (person, date, type, category, amount, note)"
                           " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    }
    ~LedgerWriter()
    {
        for (sqlite3_stmt* st : {m_person, m_category, m_record})
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }
    LedgerWriter(const LedgerWriter&) = delete;
    LedgerWriter& operator=(const LedgerWriter&) = delete;

    // A person without a password anyone knows, newer than those before; its key.
    qint64 person(const QString& name)
    {
        bindText(m_person, 1, name.toUtf8());
        // Position counts people from 1: the first call binds 1, the second 2.
        sqlite3_bind_int64(m_person, 2, ++m_people);
        return step(m_person);
    }
    // A level-1 category of the person, after those before; its key.
    qint64 category(qint64 person, RecordType type, const QString& name)
    {
        sqlite3_bind_int64(m_category, 1, person);
        bindText(m_category, 2, typeBytes(type));
        bindText(m_category, 3, name.toUtf8());
        // Post-increment, with one counter for all people and both types: the first category
        // anywhere gets 0, the next gets 1 even when it belongs to another person.
        sqlite3_bind_int64(m_category, 4, m_categories++);
        return step(m_category);
    }
    // Level-1 categories of the person, in this order; their keys.
    QVector<qint64> categories(qint64 person, RecordType type, const QStringList& names)
    {
        QVector<qint64> keys;
        for (const QString& name : names)
            keys << category(person, type, name);
        return keys;
    }
    // A record; `date` as yyyy-mm-dd, `note` UTF-8.
    void record(qint64 person, const QByteArray& date, RecordType type, qint64 category, qint64 cents,
                const QByteArray& note)
    {
        sqlite3_bind_int64(m_record, 1, person);
        bindText(m_record, 2, date);
        bindText(m_record, 3, typeBytes(type));
        sqlite3_bind_int64(m_record, 4, category);
        sqlite3_bind_int64(m_record, 5, cents);
        bindText(m_record, 6, note);
        step(m_record);
    }
    // Must be called for the rows to stay.
    void commit() { check(sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr), "commit"); }

private:
    void check(int rc, const char* what)
    {
        // SQLITE_DONE and SQLITE_ROW pass as well because step() checks sqlite3_step's result
        // here.
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
            std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(m_db));
            std::exit(1);
        }
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr), "prepare");
        return st;
    }
    static void bindText(sqlite3_stmt* st, int at, const QByteArray& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; callers pass temporaries such as
        // name.toUtf8() that are gone before the step.
        sqlite3_bind_text(st, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    static const QByteArray& typeBytes(RecordType type)
    {
        static const QByteArray income = typeText(RecordType::Income).toUtf8();
        static const QByteArray expense = typeText(RecordType::Expense).toUtf8();
        // Any type other than Income is written as the expense text.
        return type == RecordType::Income ? income : expense;
    }
    qint64 step(sqlite3_stmt* st)
    {
        check(sqlite3_step(st), "insert");
        // Reset lets the same statement run again; each call binds all its parameters anew.
        sqlite3_reset(st);
        return sqlite3_last_insert_rowid(m_db);
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_person = nullptr;
    sqlite3_stmt* m_category = nullptr;
    sqlite3_stmt* m_record = nullptr;
    qint64 m_people = 0;
    qint64 m_categories = 0;
};
