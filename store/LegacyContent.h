#pragma once
// Ledgers of formats 1 and 2, which stored every free text as Base64 of its GB18030 bytes, amounts
// as floating point, people by name and category lists as one text each: read as they lie and
// brought to the current format. Only an upgrade, a restore and --copy-ledger read them.
#include "store/LedgerContent.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

class SqlDb;
class PgConnection;

struct LegacyContent {
    struct User {
        qint64 order = 0; // newer accounts have larger numbers
        QByteArray name;
        QByteArray password; // the hash
    };
    struct Lists {
        qint64 order = 0;
        QByteArray user;
        QByteArray expense;
        QByteArray income;
    };
    struct Row {
        qint64 id = 0;
        QByteArray user;
        QByteArray date;
        QByteArray type;
        QByteArray category;
        double amount = 0;
        QByteArray note;
    };
    struct Binned {
        Row row; // row.id is the entry's id
        qint64 record = 0;
        QByteArray reason;
        std::optional<qint64> replacement;
        QByteArray removed;
    };
    struct Setting {
        QByteArray user;
        QByteArray name;
        QByteArray value;
    };

    QVector<User> users;
    QVector<Lists> lists;
    QVector<Row> records;
    QVector<Row> drafts;
    QVector<Binned> bin;
    QVector<Setting> settings;
    qint64 lastRecordId = 0;
    qint64 lastDraftId = 0;
    qint64 lastBinId = 0;
};

// What a conversion left out: rows of names no account has (an older program's leftovers), which
// must not pass to whoever takes that name next. They stay in the backup taken before.
struct LegacyConversion {
    LedgerContent content;
    qint64 rowsOfNobody = 0;
};

// Reads a ledger file of format 1 or 2, inside the caller's read transaction.
LegacyContent readLegacy(SqlDb& db);
// Reads a server ledger of format 2, inside the caller's read transaction.
LegacyContent readLegacy(PgConnection& conn);
// The same ledger in the current format: texts decoded, amounts in cents, one person per name,
// every category in a list or on a record a category row (the lists' order kept; one only on
// records is not offered), types read as the record list reads them.
LegacyConversion convertLegacy(const LegacyContent& legacy);

// Brings the open ledger file of format 1 or 2 to the current format in one transaction; nothing
// changes when it fails. Returns false when the file had the current format already.
bool upgradeLedgerFile(SqlDb& db);
// The same for a server ledger of format 2; two computers doing it at once do it once.
bool upgradeServerLedger(PgConnection& conn);
