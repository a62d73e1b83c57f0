#pragma once
// What marks a file as a ledger of this program, and where the empty one it starts from lies.
#include <QString>

constexpr int kLedgerApplicationId = 1514491460; // 'ZEND'
// 1: accounts, category lists, records. 2: also drafts, the recycle bin and account settings.
// 3: plain UTF-8, cents, people and categories as rows that everything refers to by key.
constexpr int kLedgerUserVersion = 3;
// The oldest format this program reads; older ledgers are upgraded on open.
constexpr int kOldestLedgerVersion = 1;

class SqlDb;

// Tables added to format 3 after it was first made: a ledger that lacks one gets it when it is opened
// for writing, and nothing else changes. A new table of the format is added to this list (and to the
// server's added schema) so that ledgers made before it get it.
constexpr const char* kLaterTables[] = {"bill_orders",         "budgets",       "recurring_rules",
                                        "recurring_occurrences", "money_accounts", "transfers",
                                        "balance_adjustments",   "phone_devices", "phone_inbox"};

// Columns added to tables of format 3 later, each with its definition as schema.sql writes it (last
// in its table, so that a ledger given the column later has the columns of a new one in order).
struct LaterColumn {
    const char* table;
    const char* column;
    const char* definition;
    const char* absent; // what a row of a ledger without the column reads as
};
constexpr LaterColumn kLaterColumns[] = {
    {"records", "outside_budget", "INTEGER NOT NULL DEFAULT 0 CHECK (outside_budget IN (0, 1))", "0"},
    {"drafts", "outside_budget", "INTEGER NOT NULL DEFAULT 0 CHECK (outside_budget IN (0, 1))", "0"},
    {"bin", "outside_budget", "INTEGER NOT NULL DEFAULT 0 CHECK (outside_budget IN (0, 1))", "0"},
    {"records", "account", "INTEGER REFERENCES money_accounts (id)", "NULL"},
    {"drafts", "account", "INTEGER REFERENCES money_accounts (id) ON DELETE SET NULL", "NULL"},
    {"bin", "account", "INTEGER REFERENCES money_accounts (id) ON DELETE SET NULL", "NULL"},
};

// Whether the open ledger of this format lacks one of the tables or columns added later.
bool lacksLaterTables(SqlDb& db);
// Whether the open ledger lacks one of the columns added later.
bool lacksLaterColumns(SqlDb& db);
// Whether `column` of `table` is one added later.
bool isLaterColumn(const char* table, const char* column);
// What a row reads as in place of the later column `column` of `table` where a ledger lacks it.
const char* absentValue(const char* table, const char* column);

// The empty ledger installed with the program: our schema and nothing else.
QString ledgerTemplatePath();

// Creates in the open ledger every table, column and index of our schema it lacks, and marks it with
// our id and the current format. Runs inside the caller's transaction.
void addMissingSchema(SqlDb& db);
