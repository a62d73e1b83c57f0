/*
 * Derives the household view from each account's "overview" preference. members filters the
 * ledger's user names by takesPart, totals hands them to Ledger::accountTotals, and sum adds those
 * results into one household row.
 */
#include "store/Household.h"

#include "store/Ledger.h"

const QString household::kPreference = QStringLiteral("overview");

bool household::takesPart(Ledger& ledger, const QString& user)
{
    // A missing preference reads as "0", so an account is left out until the value is exactly "1".
    return ledger.preference(user, kPreference, QStringLiteral("0")) == QLatin1String("1");
}

void household::setTakesPart(Ledger& ledger, const QString& user, bool takesPart)
{
    ledger.setPreference(user, kPreference, takesPart ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList household::members(Ledger& ledger)
{
    QStringList members;
    for (const QString& user : ledger.userNames()) {
        if (takesPart(ledger, user))
            members << user;
    }
    return members;
}

QVector<AccountTotals> household::totals(Ledger& ledger, const QDate& from, const QDate& to)
{
    return ledger.accountTotals(members(ledger), from, to);
}

AccountTotals household::sum(const QVector<AccountTotals>& accounts)
{
    AccountTotals all{QStringLiteral("家庭合计"), Money(), Money()};
    for (const AccountTotals& a : accounts) {
        all.income += a.income;
        all.expense += a.expense;
    }
    return all;
}
