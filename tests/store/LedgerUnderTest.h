#pragma once
// The store's tests run twice: on a ledger file, and on a ledger in a throw-away PostgreSQL cluster
// (the same cases, the test program started by with-postgres.sh with ZENDREL_TEST_BACKEND=server).
// These helpers give each case a fresh ledger of the back-end under test and let it look at or
// change what is stored with plain SQL that both back-ends read.
#include <QString>
#include <QStringList>

namespace storetest {

// True in the server run.
bool onServer();
// A fresh empty ledger named `name`: a file in `dir`, or a database of the test cluster (made anew).
QString freshLedger(const QString& dir, const QString& name = QStringLiteral("db.zendb"));
// A copy of the ledger as it is now: the file copied to `target`, or a database of the test cluster
// named after `target`'s file name (made anew from the ledger's). The ledger must not be in use.
QString copyOfLedger(const QString& ledger, const QString& target);
// The first column of every row of `sql`, as text, on either back-end.
QStringList column(const QString& ledger, const char* sql);
// Runs `sql` (one or more statements) on either back-end.
void exec(const QString& ledger, const char* sql);
// Makes the ledger refuse inserting a record once it holds `n` (a full disk, a lost server), and
// takes that back.
void refuseRecordsFrom(const QString& ledger, int n);
void allowRecords(const QString& ledger);
// The URI of a database of the test cluster (created when missing), for server-only cases.
QString serverDatabase(const QString& name);
// A server ledger of format 2 in the database `database` (made anew) holding what the old ledger
// file `file` holds, as an older program made it.
QString serverOfFormatTwo(const QString& file, const QString& database);

} // namespace storetest

// Skips a case that is about the file itself (its journal, its header, its permissions).
#define ZENDREL_FILE_ONLY()                                                                                  \
    do {                                                                                                     \
        if (storetest::onServer())                                                                           \
            QSKIP("about the ledger file");                                                                  \
    } while (false)
