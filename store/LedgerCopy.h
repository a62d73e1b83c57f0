#pragma once
// Moving a whole ledger between a file and a server (or file to file, server to server): every
// account, list, record, draft, recycle-bin entry and setting, with the same ids.
#include <QString>

struct CopySummary {
    qint64 users = 0;
    qint64 records = 0;
    qint64 lists = 0; // accounts with category lists
};

// Copies the ledger at `from` (a file path or a postgresql:// URI) to `to`. A target file that does
// not exist is made; an empty server database becomes a ledger. A target that holds records is
// refused unless `replace`; then its content is replaced in one transaction. The source is checked
// as a restore checks a backup. Throws AppError saying what stopped it; nothing changes then.
CopySummary copyLedger(const QString& from, const QString& to, bool replace);
