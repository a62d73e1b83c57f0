#pragma once
// The household overview: the income, expense and balance of each account whose owner has chosen
// to take part, and nothing else of theirs. Taking part is a setting the account keeps in the
// ledger, off until its owner turns it on.
#include "core/Search.h"

#include <QDate>
#include <QStringList>
#include <QVector>

class Ledger;

namespace household {

// The account setting that holds the choice: "1" takes part, anything else does not.
extern const QString kPreference;

bool takesPart(Ledger& ledger, const QString& user);
void setTakesPart(Ledger& ledger, const QString& user, bool takesPart);
// The accounts that take part, in the order of the name list.
QStringList members(Ledger& ledger);
// Each member's totals over the period (ends included).
QVector<AccountTotals> totals(Ledger& ledger, const QDate& from, const QDate& to);
// The household's sums of the accounts' totals.
AccountTotals sum(const QVector<AccountTotals>& accounts);

} // namespace household
