#pragma once
// Everything a ledger holds, table by table, row by row, with the keys it has: what moves between
// back-ends (a backup of a server ledger, a restore into one, --copy-ledger). A ledger copied back
// and forth reads the same, ids included, and ids once given are never given again.
#include "store/SqlPort.h"

#include <QByteArray>
#include <QList>
#include <QVector>

struct LedgerTable {
    const char* name;
    // Columns in the order they are read and written; 'i' a whole number, 't' a text; an upper-case
    // letter may be NULL.
    QList<const char*> columns;
    QByteArray kinds;
    // The order rows are read in, so that a key always points to a row written before it.
    const char* order;
    // Whether the table gives ids that must never come again (its id column keeps a sequence).
    bool keepsIds;
    // Added to the format later: a ledger (or backup) from before may lack it, and reads as empty.
    bool added = false;
};

// Whether the ledger has the table (one added later may be missing).
bool hasTable(SqlPort& port, const char* name);
// Whether the ledger's table has the column (one added later may be missing).
bool hasColumn(SqlPort& port, const char* table, const char* column);

// The tables of the current format in the order they can be filled.
const QVector<LedgerTable>& ledgerTables();

struct LedgerContent {
    struct Table {
        QVector<SqlValues> rows;
        qint64 lastId = 0; // the largest id the table ever gave
    };
    QVector<Table> tables; // as ledgerTables()

    // The rows of the table named so (people, categories, records, ...).
    const Table& table(const char* name) const;
    Table& table(const char* name);
    qsizetype rows(const char* name) const { return table(name).rows.size(); }
};

// Reads everything, inside the caller's read transaction.
LedgerContent readContent(SqlPort& port);
// Writes `content` into the ledger's tables, which must be empty, inside the caller's write
// transaction; the id sequences move on to at least the largest id each table gave.
void writeContent(SqlPort& port, const LedgerContent& content);
// Removes every row of every table, inside the caller's write transaction; ids go on from where they were.
void clearContent(SqlPort& port);
