#pragma once
// A person's money accounts (资金账户: cash, cards, payment apps, and what is lent or borrowed), the
// transfers between them and the balance adjustments, as the ledger keeps them. Not to be mixed up
// with the people's logins, which the rest of the store calls accounts.
//
// Balances are computed, never stored. The opening balance holds at the start of its date; records
// and transfers dated before it do not move the account. An adjustment (余额校准) fixes the balance
// at the end of its day: what is dated on or before that day no longer counts, what comes after
// does. Expense lowers an account, income raises it; a transfer moves its amount from one account
// to the other, and its fee leaves the from-account too. Transfers are never income or expense.
// Deleted records (the recycle bin) never count.
#include "core/Money.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

class Ledger;

namespace money {

enum class Kind { Cash, Debit, Credit, Alipay, Wechat, Other, Lent, Borrowed };

// Every kind, in the order lists offer them.
QVector<Kind> kinds();
// The short ASCII code the ledger stores ("cash", "credit", ...).
QString kindCode(Kind kind);
// The name a user reads: 现金, 储蓄卡, 信用卡, 支付宝, 微信, 其他, 借出/应收, 借入/应付.
QString kindName(Kind kind);
// The kind a code or a shown name names ("借出" and "应收" alone name 借出/应收 too); none otherwise.
std::optional<Kind> kindFromText(const QString& text);

// The most accounts one person may have.
constexpr int kMostAccounts = 1000;
// The longest account name, in characters.
constexpr int kLongestName = 200;

struct Account {
    qint64 id = 0;
    QString name;
    Kind kind = Kind::Cash;
    Money opening;       // signed: a credit card's or a debt's opening balance is usually below zero
    QDate openingDate;   // the opening balance holds at the start of this day
    bool inNetAssets = true;
    // Credit cards only.
    std::optional<Money> creditLimit;
    int statementDay = 0; // 1 to 31 (the month's last day where it has fewer); 0: none
    int dueDay = 0;
    bool hidden = false; // closed: kept for its history, not offered for new entries
    int position = 0;

    bool operator==(const Account& o) const
    {
        return id == o.id && name == o.name && kind == o.kind && opening == o.opening &&
               openingDate == o.openingDate && inNetAssets == o.inNetAssets && creditLimit == o.creditLimit &&
               statementDay == o.statementDay && dueDay == o.dueDay && hidden == o.hidden && position == o.position;
    }
};

struct Transfer {
    qint64 id = 0;
    QDate date;
    qint64 from = 0;
    qint64 to = 0;
    Money amount; // what reaches `to`
    Money fee;    // leaves `from` besides the amount
    QString note;

    bool operator==(const Transfer& o) const
    {
        return id == o.id && date == o.date && from == o.from && to == o.to && amount == o.amount &&
               fee == o.fee && note == o.note;
    }
};

struct Adjustment {
    qint64 id = 0;
    qint64 account = 0;
    QDate date;
    Money balance; // the balance at the end of `date`
    QString note;

    bool operator==(const Adjustment& o) const
    {
        return id == o.id && account == o.account && date == o.date && balance == o.balance && note == o.note;
    }
};

// The user's accounts in their order; hidden ones too when `withHidden`. None for an unknown user
// or a ledger from before accounts.
QVector<Account> accounts(Ledger& ledger, const QString& user, bool withHidden = true);
// Adds an account at the end of the list; its id. Refused with a message for a name that is empty,
// too long or taken, and for credit-card fields on another kind.
qint64 addAccount(Ledger& ledger, const QString& user, const Account& account);
// Changes the account `account.id` (name, kind, opening balance and date, the rest).
void updateAccount(Ledger& ledger, const QString& user, const Account& account);
void setHidden(Ledger& ledger, const QString& user, qint64 id, bool hidden);
// Deletes an account nothing uses; refused with a message while records, transfers or adjustments
// use it (hiding it is offered instead). Pending rows and the recycle bin forget it.
void deleteAccount(Ledger& ledger, const QString& user, qint64 id);
// The account of `user` named so exactly; none when there is none.
std::optional<Account> accountNamed(Ledger& ledger, const QString& user, const QString& name);

// The user's transfers of a period (ends included), by date and id.
QVector<Transfer> transfers(Ledger& ledger, const QString& user, const QDate& from, const QDate& to);
// Stores a transfer as one row; its id.
qint64 addTransfer(Ledger& ledger, const QString& user, const Transfer& transfer);
// Replaces the transfer `before` (as it was read) by `after`, in place. Refused with
// transferChangedMessage() when it was changed or deleted meanwhile (another window or computer).
void replaceTransfer(Ledger& ledger, const QString& user, const Transfer& before, const Transfer& after);
// Deletes the transfer `before` (as it was read); refused as replaceTransfer refuses.
void deleteTransfer(Ledger& ledger, const QString& user, const Transfer& before);
QString transferChangedMessage();

// The user's adjustments, of one account or (0) of all, by date.
QVector<Adjustment> adjustments(Ledger& ledger, const QString& user, qint64 account = 0);
// Sets the balance the account ended `adjustment.date` at; one a day: a second on the same day
// replaces the first. Its id.
qint64 adjustBalance(Ledger& ledger, const QString& user, const Adjustment& adjustment);
void deleteAdjustment(Ledger& ledger, const QString& user, qint64 id);

struct Balance {
    Account account;
    Money balance; // at the end of the day asked for
};
struct Balances {
    QDate on;
    QVector<Balance> accounts; // every account, hidden ones too, in list order
    Money netAssets;           // the sum over the accounts counted in net assets
};
// Every account's balance at the end of `on`, read in one transaction.
Balances balances(Ledger& ledger, const QString& user, const QDate& on);

// One line of an account's history, oldest first, with the balance after it.
struct StatementLine {
    enum class Kind { Opening, Record, TransferIn, TransferOut, Adjustment };
    Kind kind = Kind::Opening;
    qint64 id = 0; // the record's, transfer's or adjustment's
    QDate date;
    QString text;  // the record's category and note, the other account of a transfer, a note
    Money change;  // signed; an adjustment's is what it set right
    Money balance; // after this line
};
// The account's history from its opening day on: the opening balance, then its records, transfers
// and adjustments by day (an adjustment last in its day), each with the running balance. Lines
// dated before the opening day do not move the balance and are left out. Empty for an account
// that is not the user's.
QVector<StatementLine> statement(Ledger& ledger, const QString& user, qint64 account);

// A credit card's balance read as people read a card: what is owed (0 when the card holds money)
// and what is still available (limit + balance; none without a limit).
Money owed(Money balance);
std::optional<Money> available(const Account& card, Money balance);
// The day the next bill is due on or after `today`: the due day after the latest statement day;
// none for a card without both days.
QDate nextDueDate(const Account& card, const QDate& today);

} // namespace money
