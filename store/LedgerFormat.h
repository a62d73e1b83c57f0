#pragma once
// What marks a file as a ledger of this program, and where the empty one it starts from lies.
#include <QString>

constexpr int kLedgerApplicationId = 1514491460; // 'ZEND'
constexpr int kLedgerUserVersion = 1;

// The empty ledger installed with the program: our schema and nothing else.
QString ledgerTemplatePath();
