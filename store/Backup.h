#pragma once
// Backup copies of the ledger and putting one back in its place.
#include "core/Errors.h"

#include <QString>
#include <QStringList>

// A file that is not a ledger of this program, or whose rows do not fit one; refused before
// anything changes.
class NotALedgerError : public AppError {
public:
    using AppError::AppError;
};

// Empty when `path` is a ledger of this program whose content can be restored (our application id
// and a format version we know, the three tables with their columns, an intact file, rows of the
// kinds the ledger holds); otherwise what is wrong, in words a user reads. The file itself is only
// read: the check works on a private copy, so a journal beside the file is never played back onto it
// and nothing is created next to it.
QString ledgerProblem(const QString& path);

// How much a ledger file holds, for lists of backups.
struct LedgerCounts {
    qint64 users = 0;
    qint64 records = 0;
};
// Reads a ledger file without changing it; throws DbError when it cannot be read.
LedgerCounts countLedger(const QString& path);

// `fileName` as a backup name: kept when it ends in ".zendb" (any letter case), else with ".zendb" added.
QString withLedgerExtension(const QString& fileName);

// Writes a consistent copy of the whole ledger (every user's books) to `target`, made by SQLite while
// other connections may be writing. The copy goes to a temporary file in the target's folder that is
// renamed into place, so a failure (FileError or DbError, with the reason) leaves no file under that name.
void backupLedgerFile(const QString& ledger, const QString& target);

struct RestoreResult {
    QString kept;        // the copy of the replaced ledger, empty when there was none
    QStringList leftOut; // what the backup held besides accounts, category lists and records
};

// Puts the accounts, category lists and records of `source` in place of the content of `ledger`,
// the replaced content kept as `keepAs` (nothing kept when it is empty).
// Only content is copied, into our own schema: no trigger, view, index, table or column of the
// source reaches the ledger. The source is checked first (NotALedgerError when it is not a ledger or
// its rows do not fit). The replaced content is kept beside the ledger as a consistent copy. The
// ledger stays locked for writing from the copy to the end, so a save of another window either lands
// before (and is in the kept copy) or waits and lands in the restored ledger. Any failure leaves the
// ledger as it was. A ledger SQLite cannot read is kept as it lies and replaced by a fresh one.
RestoreResult restoreLedgerFile(const QString& source, const QString& ledger, const QString& keepAs);

struct LedgerContent;
// The content of the ledger file `source`, after the same check as a restore (NotALedgerError when
// it fails) and in our schema's terms: what a server ledger takes in from a file.
LedgerContent readLedgerFile(const QString& source);
// Writes `content` as a new ledger file at `target`, through a temporary file renamed into place:
// a backup of a server ledger, the target of a copy.
void writeLedgerFile(const QString& target, const LedgerContent& content);

// Removes what an interrupted restore or backup left: temporary copies beside the ledgers in
// `folder` and candidate copies in the temporary folder, only files of our own temporary names,
// and only when the program that made them is gone.
void removeLeftovers(const QString& folder);
// The same in every folder a program that is gone was writing a copy to (a backup, a kept copy),
// wherever it lies.
void removeNotedLeftovers();
