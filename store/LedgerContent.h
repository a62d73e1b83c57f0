#pragma once
// Everything a ledger holds, row by row, as stored: what moves between back-ends (a backup of a
// server ledger, a restore into one, --copy-ledger). Texts stay in their stored form and ids stay
// as they are, so a ledger copied back and forth reads the same.
#include <QByteArray>
#include <QVector>
#include <optional>

class SqlDb;

struct LedgerContent {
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
    // The largest id ever given in each table: ids are never given twice, also after a copy.
    qint64 lastRecordId = 0;
    qint64 lastDraftId = 0;
    qint64 lastBinId = 0;
};

// Reads every row of a ledger file of the current format (a trusted one: our own scratch copy, or
// one that passed the restore check), in one read transaction.
LedgerContent readLedgerContent(SqlDb& db);
// Writes the content into an empty ledger of the current format, inside the caller's transaction.
void writeLedgerContent(SqlDb& db, const LedgerContent& content);
