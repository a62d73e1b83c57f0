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
constexpr const char* kLaterTables[] = {"bill_orders", "budgets", "recurring_rules", "recurring_occurrences"};

// Whether the open ledger of this format lacks one of the tables added later.
bool lacksLaterTables(SqlDb& db);

// The empty ledger installed with the program: our schema and nothing else.
QString ledgerTemplatePath();

// Creates in the open ledger every table and index of our schema it lacks, and marks it with our
// id and the current format. Runs inside the caller's transaction.
void addMissingSchema(SqlDb& db);
