#pragma once
// What keeps a ledger: the SQLite file (SqliteLedger) or a database on a PostgreSQL server
// (PgLedger). Both hold the same tables and run the same statements (LedgerTables), so they give
// the same results to the cent and in the same orders. A back-end opens the connection, runs a
// piece of work in one transaction, and does what only it can: check the file or the server, keep
// the search's copy current, tell of other computers' changes.
#include "store/LedgerContent.h"
#include "store/SqlPort.h"

#include <QString>
#include <QVector>
#include <functional>

class RecordCache;

// The record `id` is no longer there as it was listed: someone deleted or edited it meanwhile.
QString recordChangedMessage();
// Drafts being saved belong to another window now (it took them over from a session that ended).
QString draftsTakenMessage();

class LedgerBackend {
public:
    enum class Access {
        Read, // one consistent view of the ledger
        Write // nobody else writes from the first statement to the commit
    };
    virtual ~LedgerBackend() = default;

    // The ledger as messages name it: the file, or the server and its database.
    virtual QString describe() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual QString readOnlyMessage() const = 0;
    // Throws AppError saying why this is not a readable ledger of a format this program knows.
    // `thorough`: every index checked against its table as well.
    virtual void verify(bool thorough = false) = 0;

    // Runs `work` in one transaction: everything it writes is stored, or nothing when it throws.
    virtual void transact(Access access, const std::function<void(SqlPort&)>& work) = 0;

    // The copy of a person's records that searches look in, kept current by the back-end.
    virtual RecordCache& recordCache() = 0;
    // How many times searches read the records from the ledger.
    virtual int searchLoads() const = 0;

    // Everything the ledger holds, read in one consistent view.
    virtual LedgerContent content();
    // Replaces everything the ledger holds by `content`, in one transaction. With `keepAs`, what it
    // replaces is first written there as a ledger file, read once no writer can commit any more.
    virtual void replaceContent(const LedgerContent& content, const QString& keepAs = QString()) = 0;

    // The session this object is (a window's): the owner of the drafts it keeps.
    virtual QString session() const = 0;
    // Whether the session `owner` names still runs, asked inside the caller's transaction. A session
    // that ended (its window closed, its program killed) leaves its drafts to whoever comes next.
    virtual bool sessionAlive(SqlPort& port, const QString& owner) = 0;

    // Keys of the people whose records another program changed since the last call (servers only).
    virtual QVector<qint64> takeChangesByOthers() { return {}; }
    // The socket to watch for such changes, -1 when the back-end tells none.
    virtual int changeSocket() { return -1; }
    // How many connections listened for such changes so far: a new one means some went unheard.
    virtual int connectionsWatched() const { return 0; }
};
