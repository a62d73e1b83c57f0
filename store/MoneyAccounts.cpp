/*
 * Keeps a person's money accounts, the transfers between them and the balance adjustments in the
 * ledger, and derives balances, an account statement and a card's next due date from them. Each
 * public function runs its SQL inside ledger.readAs or ledger.writeAs, which hand the lambda a
 * SqlPort and the person's id. Writes check their input first, with checked, checkTransfer,
 * requireAccount or requireUnchanged, and throw AppError with a message for the user. Amounts are
 * stored as cents and days as text. A balance is an anchor, either the opening balance or the
 * latest adjustment, plus movement() after it.
 */
#include "store/MoneyAccounts.h"

#include "core/Dates.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "store/Ledger.h"
#include "store/LedgerContent.h"
#include "store/SqlPort.h"

#include <QHash>

#include <algorithm>

namespace money {

namespace {

// kKinds is the one table that kinds(), kindCode, kindName and kindFromText all walk, so the order
// of its entries is the order kinds() offers.
struct KindText {
    Kind kind;
    const char* code;
    const char* name;
};

const KindText kKinds[] = {
    {Kind::Cash, "cash", "现金"},     {Kind::Debit, "debit", "储蓄卡"},         {Kind::Credit, "credit", "信用卡"},
    {Kind::Alipay, "alipay", "支付宝"}, {Kind::Wechat, "wechat", "微信"},        {Kind::Other, "other", "其他"},
    {Kind::Lent, "lent", "借出/应收"},  {Kind::Borrowed, "borrowed", "借入/应付"},
};

QByteArray dateValue(const QDate& date)
{
    return formatYmd(date).toLatin1();
}

// Only the first ten characters are read, so stored text with more after the day still reads as
// that day. Text in any other form gives an invalid QDate.
QDate dateOf(const QString& text)
{
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

// The column order must match the indexes accountOf reads, 0 to 10. A column added here needs its
// index added there as well.
const char* const kAccountColumns = "id, name, kind, opening_balance, opening_date, in_net_assets, credit_limit,"
                                    " statement_day, due_day, hidden, position";

Account accountOf(const SqlRow& row)
{
    Account a;
    a.id = row.integer(0);
    a.name = row.text(1);
    // A stored kind code that kindFromText does not know reads as Other rather than failing the
    // whole read.
    a.kind = kindFromText(row.text(2)).value_or(Kind::Other);
    a.opening = Money::fromCents(row.integer(3));
    a.openingDate = dateOf(row.text(4));
    a.inNetAssets = row.integer(5) != 0;
    // A NULL credit_limit leaves creditLimit empty, so "no limit" stays distinct from a limit of
    // 0.
    if (!row.isNull(6))
        a.creditLimit = Money::fromCents(row.integer(6));
    a.statementDay = int(row.key(7));
    a.dueDay = int(row.key(8));
    a.hidden = row.integer(9) != 0;
    a.position = int(row.integer(10));
    return a;
}

// A ledger without the money_accounts table reads as having no accounts. Rows come ordered by
// position, with id breaking ties.
QVector<Account> readAccounts(SqlPort& port, qint64 person)
{
    QVector<Account> list;
    if (!hasTable(port, "money_accounts"))
        return list;
    port.query((QByteArray("SELECT ") + kAccountColumns +
                " FROM money_accounts WHERE person = ?1 ORDER BY position, id")
                   .constData(),
               {person}, [&](const SqlRow& row) { list.append(accountOf(row)); }, QStringLiteral("读取账户"));
    return list;
}

bool withinAmount(Money m)
{
    // The range is symmetric: both -kMaxCents and +kMaxCents are accepted.
    return m.cents() >= -Money::kMaxCents && m.cents() <= Money::kMaxCents;
}

// The account as it may be stored, its name trimmed; refused with a message otherwise.
Account checked(Account a)
{
    // Trimming comes before the emptiness check, so a name made only of blanks is refused.
    a.name = trimBlanks(a.name);
    if (a.name.isEmpty())
        throw AppError(QStringLiteral("请输入账户名称。"));
    if (a.name.size() > kLongestName)
        throw AppError(QStringLiteral("账户名称太长：最多 %1 个字符。").arg(kLongestName));
    if (!a.openingDate.isValid())
        throw AppError(QStringLiteral("请给出期初余额的日期。"));
    if (!withinAmount(a.opening))
        throw AppError(QStringLiteral("期初余额超出了可记的范围。"));
    // For any kind other than Credit, the limit and both days are cleared rather than refused.
    // Changing a card to another kind therefore drops those values.
    if (a.kind != Kind::Credit) {
        a.creditLimit.reset();
        a.statementDay = a.dueDay = 0;
    }
    if (a.creditLimit && (a.creditLimit->cents() < 0 || !withinAmount(*a.creditLimit)))
        throw AppError(QStringLiteral("信用额度应为 0 或以上的金额。"));
    // A day of 0 means unset and is accepted; accountValues stores it as NULL.
    for (const int day : {a.statementDay, a.dueDay}) {
        if (day < 0 || day > 31)
            throw AppError(QStringLiteral("账单日和还款日应为 1 到 31 之间的日子。"));
    }
    return a;
}

void requireFreeName(SqlPort& port, qint64 person, const QString& name, qint64 self)
{
    // self is the account's own id when it is updated, so keeping its current name is not a clash;
    // addAccount passes 0. Names are compared exactly, case included, after trimming.
    if (port.integer("SELECT id FROM money_accounts WHERE person = ?1 AND name = ?2 AND id <> ?3",
                     {person, name, self}))
        throw AppError(QStringLiteral("已有名为“%1”的账户，请换一个名称。").arg(name));
}

SqlValues accountValues(const Account& a)
{
    // These values fill ?1 to ?8 as built here. addAccount prepends the person and appends the
    // hidden flag, which shifts them to ?2..?9 and makes hidden ?10. updateAccount appends id,
    // person and hidden as ?9, ?10 and ?11.
    return {a.name,
            kindCode(a.kind),
            a.opening.cents(),
            dateValue(a.openingDate),
            a.inNetAssets ? 1 : 0,
            a.creditLimit ? SqlValue(a.creditLimit->cents()) : SqlValue(),
            a.statementDay > 0 ? SqlValue(a.statementDay) : SqlValue(),
            a.dueDay > 0 ? SqlValue(a.dueDay) : SqlValue()};
}

bool isAccountOf(SqlPort& port, qint64 person, qint64 id)
{
    // Ownership is part of the check, so another person's account id counts as not existing.
    return port.integer("SELECT 1 FROM money_accounts WHERE id = ?1 AND person = ?2", {id, person}).has_value();
}

void requireAccount(SqlPort& port, qint64 person, qint64 id)
{
    // An id of 0 is refused without a query.
    if (id == 0 || !isAccountOf(port, person, id))
        throw AppError(QStringLiteral("账户已不存在：它可能刚被另一个窗口或另一台电脑删除。"));
}

void checkTransfer(SqlPort& port, qint64 person, const Transfer& t)
{
    // The checks that need no database come first; the two account lookups run last, inside the
    // caller's write transaction. The amount must be between 1 cent and kMaxCents, while the fee
    // may be 0.
    if (!t.date.isValid())
        throw AppError(QStringLiteral("请给出转账的日期。"));
    if (t.from == t.to)
        throw AppError(QStringLiteral("转出和转入的账户不能相同。"));
    if (t.amount.cents() < 1 || t.amount.cents() > Money::kMaxCents)
        throw AppError(QStringLiteral("转账金额应在 0.01 到 9999999999.99 之间。"));
    if (t.fee.cents() < 0 || t.fee.cents() > Money::kMaxCents)
        throw AppError(QStringLiteral("手续费应为 0 或以上的金额。"));
    requireAccount(port, person, t.from);
    requireAccount(port, person, t.to);
}

Transfer transferOf(const SqlRow& row)
{
    // The column indexes follow the SELECT lists in requireUnchanged, transfers() and statement(),
    // which all use the same order.
    Transfer t;
    t.id = row.integer(0);
    t.date = dateOf(row.text(1));
    t.from = row.integer(2);
    t.to = row.integer(3);
    t.amount = Money::fromCents(row.integer(4));
    t.fee = Money::fromCents(row.integer(5));
    t.note = row.text(6);
    return t;
}

// The stored transfer `before.id` is still `before`, locked for the change that follows.
void requireUnchanged(SqlPort& port, qint64 person, const Transfer& before)
{
    std::optional<Transfer> stored;
    const QByteArray sql = QByteArray("SELECT id, date, from_account, to_account, amount, fee, note FROM transfers"
                                      " WHERE id = ?1 AND person = ?2") +
                           (port.onServer() ? " FOR UPDATE" : "");
    port.query(sql.constData(), {before.id, person}, [&](const SqlRow& row) { stored = transferOf(row); });
    // The whole stored row is compared with before. A change to any field by another window, or
    // the row's deletion, refuses the change. Only a server ledger adds FOR UPDATE to the read.
    if (!stored || !(*stored == before))
        throw AppError(transferChangedMessage());
}

// What moved the account from the day `from` to the day `to` (both included), in cents.
qint64 movement(SqlPort& port, qint64 account, const QDate& from, const QDate& to)
{
    // For example, an adjustment dated on the very day asked for passes from = that day + 1, so
    // nothing moved and no query runs.
    if (from > to)
        return 0;
    // Income adds to the account, and any other type subtracts. A transfer in adds its amount; a
    // transfer out subtracts amount plus fee. coalesce turns "no rows" into 0. The server variant
    // casts each sum to bigint, because PostgreSQL sums bigint values as numeric.
    const char* sql =
        port.onServer()
            ? "SELECT (SELECT coalesce(sum(CASE WHEN type = '收入' THEN amount ELSE -amount END), 0)::bigint"
              "  FROM records WHERE account = ?1 AND date >= ?2 AND date <= ?3),"
              " (SELECT coalesce(sum(amount), 0)::bigint FROM transfers WHERE to_account = ?1 AND date >= ?2"
              "  AND date <= ?3),"
              " (SELECT coalesce(sum(amount + fee), 0)::bigint FROM transfers WHERE from_account = ?1"
              "  AND date >= ?2 AND date <= ?3)"
            : "SELECT (SELECT coalesce(sum(CASE WHEN type = '收入' THEN amount ELSE -amount END), 0)"
              "  FROM records WHERE account = ?1 AND date >= ?2 AND date <= ?3),"
              " (SELECT coalesce(sum(amount), 0) FROM transfers WHERE to_account = ?1 AND date >= ?2"
              "  AND date <= ?3),"
              " (SELECT coalesce(sum(amount + fee), 0) FROM transfers WHERE from_account = ?1"
              "  AND date >= ?2 AND date <= ?3)";
    // For example, income 500, expense 200, a transfer in of 300 and a transfer out of 100 with a
    // 2 fee give 500 - 200 + 300 - (100 + 2) = 498 cents.
    qint64 moved = 0;
    port.query(sql, {account, dateValue(from), dateValue(to)},
               [&](const SqlRow& row) { moved = row.integer(0) + row.integer(1) - row.integer(2); },
               QStringLiteral("计算账户余额"));
    return moved;
}

// The day of `month` (any day of it) that `day` names, the month's last where it has fewer.
QDate dayIn(const QDate& month, int day)
{
    // For example, day 31 in a 30-day month gives the 30th, and day 30 in a 28-day February gives
    // the 28th.
    const QDate first(month.year(), month.month(), 1);
    return first.addDays(std::min(day, first.daysInMonth()) - 1);
}

} // namespace

QVector<Kind> kinds()
{
    QVector<Kind> out;
    for (const KindText& k : kKinds)
        out << k.kind;
    return out;
}

QString kindCode(Kind kind)
{
    for (const KindText& k : kKinds) {
        if (k.kind == kind)
            return QLatin1String(k.code);
    }
    // This fallback, and the one in kindName, only answers for a Kind that has no entry in kKinds.
    return QStringLiteral("other");
}

QString kindName(Kind kind)
{
    for (const KindText& k : kKinds) {
        if (k.kind == kind)
            return QString::fromUtf8(k.name);
    }
    return QStringLiteral("其他");
}

std::optional<Kind> kindFromText(const QString& text)
{
    // The text matches when it is the code (case ignored), the full shown name, or either half of
    // a name containing '/'. Each of the two halves of Lent's or Borrowed's name is therefore
    // accepted alone. Blank or unknown text gives nullopt.
    const QString t = trimBlanks(text);
    for (const KindText& k : kKinds) {
        const QString name = QString::fromUtf8(k.name);
        if (t.compare(QLatin1String(k.code), Qt::CaseInsensitive) == 0 || t == name ||
            (name.contains(QLatin1Char('/')) && name.split(QLatin1Char('/')).contains(t)))
            return k.kind;
    }
    return std::nullopt;
}

QVector<Account> accounts(Ledger& ledger, const QString& user, bool withHidden)
{
    QVector<Account> list;
    ledger.readAs(user, [&](SqlPort& port, qint64 person) { list = readAccounts(port, person); });
    // Hidden accounts are read along with the rest and only dropped here, after the read.
    if (!withHidden)
        list.erase(std::remove_if(list.begin(), list.end(), [](const Account& a) { return a.hidden; }), list.end());
    return list;
}

std::optional<Account> accountNamed(Ledger& ledger, const QString& user, const QString& name)
{
    for (const Account& a : accounts(ledger, user)) {
        // The first match in position order wins. The wanted name is trimmed before it is compared
        // exactly.
        if (a.name == trimBlanks(name))
            return a;
    }
    return std::nullopt;
}

// The account is checked before the transaction opens. Inside it come the count limit (hidden
// accounts count too), the name clash, and then the insert at position max + 1, or 1 for a
// person's first account. Returns 0 if the insert returns no id.
qint64 addAccount(Ledger& ledger, const QString& user, const Account& account)
{
    const Account a = checked(account);
    qint64 id = 0;
    ledger.writeAs(user, [&](SqlPort& port, qint64 person) {
        if (port.number("SELECT count(*) FROM money_accounts WHERE person = ?1", {person}) >= kMostAccounts)
            throw AppError(QStringLiteral("账户已达 %1 个，不能再添加。").arg(kMostAccounts));
        requireFreeName(port, person, a.name, 0);
        SqlValues values = accountValues(a);
        values.prepend(person);
        values << (a.hidden ? 1 : 0);
        id = port.integer("INSERT INTO money_accounts (person, name, kind, opening_balance, opening_date,"
                          " in_net_assets, credit_limit, statement_day, due_day, hidden, position)"
                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10,"
                          " (SELECT coalesce(max(position), 0) + 1 FROM money_accounts WHERE person = ?1))"
                          " RETURNING id",
                          values, QStringLiteral("添加账户"))
                 .value_or(0);
    });
    return id;
}

// The position is left as it is. requireAccount runs inside the write, so an account deleted
// meanwhile gets the "no longer exists" message.
void updateAccount(Ledger& ledger, const QString& user, const Account& account)
{
    const Account a = checked(account);
    ledger.writeAs(user, [&](SqlPort& port, qint64 person) {
        requireAccount(port, person, a.id);
        requireFreeName(port, person, a.name, a.id);
        SqlValues values = accountValues(a);
        values << a.id << person << (a.hidden ? 1 : 0);
        port.run("UPDATE money_accounts SET name = ?1, kind = ?2, opening_balance = ?3, opening_date = ?4,"
                 " in_net_assets = ?5, credit_limit = ?6, statement_day = ?7, due_day = ?8, hidden = ?11"
                 " WHERE id = ?9 AND person = ?10",
                 values, QStringLiteral("修改账户"));
    });
}

// Only the flag changes; checked() is not run, because name and amounts stay the same.
void setHidden(Ledger& ledger, const QString& user, qint64 id, bool hidden)
{
    ledger.writeAs(user, [&](SqlPort& port, qint64 person) {
        requireAccount(port, person, id);
        port.run("UPDATE money_accounts SET hidden = ?3 WHERE id = ?1 AND person = ?2", {id, person, hidden ? 1 : 0});
    });
}

void deleteAccount(Ledger& ledger, const QString& user, qint64 id)
{
    // Deletion is refused while any record, transfer or adjustment uses the account. The message
    // lists each kind that has a count, for example 3 records and 1 transfer, and offers hiding
    // instead.
    ledger.writeAs(user, [&](SqlPort& port, qint64 person) {
        requireAccount(port, person, id);
        const qint64 records = port.number("SELECT count(*) FROM records WHERE account = ?1", {id});
        const qint64 transfers =
            port.number("SELECT count(*) FROM transfers WHERE from_account = ?1 OR to_account = ?1", {id});
        const qint64 adjustments = port.number("SELECT count(*) FROM balance_adjustments WHERE account = ?1", {id});
        if (records + transfers + adjustments > 0) {
            QStringList uses;
            if (records > 0)
                uses << QStringLiteral("%1 条收支记录").arg(records);
            if (transfers > 0)
                uses << QStringLiteral("%1 笔转账").arg(transfers);
            if (adjustments > 0)
                uses << QStringLiteral("%1 次余额校准").arg(adjustments);
            throw AppError(QStringLiteral("不能删除这个账户：还有%1使用它。不再使用的账户可以隐藏。")
                               .arg(uses.join(QStringLiteral("、"))));
        }
        port.run("DELETE FROM money_accounts WHERE id = ?1 AND person = ?2", {id, person},
                 QStringLiteral("删除账户"));
    });
}

QString transferChangedMessage()
{
    return QStringLiteral("这笔转账已被另一个窗口或另一台电脑修改或删除，未作更改。请刷新后再试。");
}

QVector<Transfer> transfers(Ledger& ledger, const QString& user, const QDate& from, const QDate& to)
{
    QVector<Transfer> list;
    ledger.readAs(user, [&](SqlPort& port, qint64 person) {
        // The list is cleared inside the lambda, so however often the lambda runs, only the last
        // run's rows are kept. The same holds in adjustments(), balances() and statement().
        list.clear();
        if (!hasTable(port, "transfers"))
            return;
        port.query("SELECT id, date, from_account, to_account, amount, fee, note FROM transfers"
                   " WHERE person = ?1 AND date >= ?2 AND date <= ?3 ORDER BY date, id",
                   {person, dateValue(from), dateValue(to)}, [&](const SqlRow& row) { list.append(transferOf(row)); },
                   QStringLiteral("读取转账"));
    });
    return list;
}

// checkTransfer runs inside the write transaction, so both accounts are confirmed to exist in the
// same transaction as the insert.
qint64 addTransfer(Ledger& ledger, const QString& user, const Transfer& transfer)
{
    qint64 id = 0;
    ledger.writeAs(user, [&](SqlPort& port, qint64 person) {
        checkTransfer(port, person, transfer);
        id = port.integer("INSERT INTO transfers (person, date, from_account, to_account, amount, fee, note)"
                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING id",
                          {person, dateValue(transfer.date), transfer.from, transfer.to, transfer.amount.cents(),
                           transfer.fee.cents(), transfer.note},
                          QStringLiteral("保存转账"))
                 .value_or(0);
    });
    return id;
}

void replaceTransfer(Ledger& ledger, const QString& user, const Transfer& before, const Transfer& after)
{
    // The id and person come from before, so an update changes that one row and cannot move it to
    // another person. Only after before is confirmed unchanged is after checked.
    ledger.writeAs(user, [&](SqlPort& port, qint64 person) {
        requireUnchanged(port, person, before);
        checkTransfer(port, person, after);
        port.run("UPDATE transfers SET date = ?3, from_account = ?4, to_account = ?5, amount = ?6, fee = ?7,"
                 " note = ?8 WHERE id = ?1 AND person = ?2",
                 {before.id, person, dateValue(after.date), after.from, after.to, after.amount.cents(),
                  after.fee.cents(), after.note},
                 QStringLiteral("修改转账"));
    });
}

void deleteTransfer(Ledger& ledger, const QString& user, const Transfer& before)
{
    ledger.writeAs(user, [&](SqlPort& port, qint64 person) {
        requireUnchanged(port, person, before);
        port.run("DELETE FROM transfers WHERE id = ?1 AND person = ?2", {before.id, person});
    });
}

QVector<Adjustment> adjustments(Ledger& ledger, const QString& user, qint64 account)
{
    QVector<Adjustment> list;
    ledger.readAs(user, [&](SqlPort& port, qint64 person) {
        list.clear();
        if (!hasTable(port, "balance_adjustments"))
            return;
        // An account of 0 selects every account of the person.
        port.query("SELECT id, account, date, balance, note FROM balance_adjustments WHERE person = ?1"
                   " AND (?2 = 0 OR account = ?2) ORDER BY date, account",
                   {person, account}, [&](const SqlRow& row) {
                       list.append({row.integer(0), row.integer(1), dateOf(row.text(2)),
                                    Money::fromCents(row.integer(3)), row.text(4)});
                   });
    });
    return list;
}

qint64 adjustBalance(Ledger& ledger, const QString& user, const Adjustment& adjustment)
{
    // These checks need no database, so they run before the write is opened.
    if (!adjustment.date.isValid())
        throw AppError(QStringLiteral("请给出校准的日期。"));
    if (!withinAmount(adjustment.balance))
        throw AppError(QStringLiteral("余额超出了可记的范围。"));
    qint64 id = 0;
    ledger.writeAs(user, [&](SqlPort& port, qint64 person) {
        requireAccount(port, person, adjustment.account);
        // One a day: the later word on a day is the one that holds.
        port.run("DELETE FROM balance_adjustments WHERE account = ?1 AND date = ?2",
                 {adjustment.account, dateValue(adjustment.date)});
        id = port.integer("INSERT INTO balance_adjustments (person, account, date, balance, note)"
                          " VALUES (?1, ?2, ?3, ?4, ?5) RETURNING id",
                          {person, adjustment.account, dateValue(adjustment.date), adjustment.balance.cents(),
                           adjustment.note},
                          QStringLiteral("余额校准"))
                 .value_or(0);
    });
    return id;
}

// There is no existence check: an id that is gone, or that belongs to someone else, deletes
// nothing and raises no message.
void deleteAdjustment(Ledger& ledger, const QString& user, qint64 id)
{
    ledger.writeAs(user, [&](SqlPort& port, qint64 person) {
        port.run("DELETE FROM balance_adjustments WHERE id = ?1 AND person = ?2", {id, person});
    });
}

Balances balances(Ledger& ledger, const QString& user, const QDate& on)
{
    Balances out;
    out.on = on;
    ledger.readAs(user, [&](SqlPort& port, qint64 person) {
        out.accounts.clear();
        out.netAssets = Money();
        const QVector<Account> list = readAccounts(port, person);
        // With no accounts the result is empty and net assets are 0.
        if (list.isEmpty())
            return;
        // The latest adjustment of each account on or before the day, from its opening day on.
        QHash<qint64, std::pair<QDate, qint64>> anchors;
        // Adjustments dated before an account's opening day are ignored. Rows come in ascending
        // date order, and insert replaces the earlier value, so each account keeps its latest
        // adjustment.
        port.query("SELECT a.account, a.date, a.balance FROM balance_adjustments a"
                   " JOIN money_accounts m ON m.id = a.account"
                   " WHERE a.person = ?1 AND a.date <= ?2 AND a.date >= m.opening_date ORDER BY a.date",
                   {person, dateValue(on)}, [&](const SqlRow& row) {
                       anchors.insert(row.integer(0), {dateOf(row.text(1)), row.integer(2)});
                   });
        qint64 net = 0;
        for (const Account& a : list) {
            qint64 cents = 0;
            // An account opening after the day, or with no valid opening date, shows 0 and adds 0
            // to the net.
            if (a.openingDate.isValid() && a.openingDate <= on) {
                const auto anchor = anchors.constFind(a.id);
                if (anchor != anchors.cend())
                    cents = anchor->second + movement(port, a.id, anchor->first.addDays(1), on);
                else
                    cents = a.opening.cents() + movement(port, a.id, a.openingDate, on);
            }
            out.accounts.append({a, Money::fromCents(cents)});
            // Only accounts marked inNetAssets count toward the net, but every account's own
            // balance is listed.
            if (a.inNetAssets)
                net += cents;
        }
        out.netAssets = Money::fromCents(net);
    });
    return out;
}

QVector<StatementLine> statement(Ledger& ledger, const QString& user, qint64 account)
{
    QVector<StatementLine> lines;
    ledger.readAs(user, [&](SqlPort& port, qint64 person) {
        lines.clear();
        std::optional<Account> found;
        QHash<qint64, QString> names;
        for (const Account& a : readAccounts(port, person)) {
            names.insert(a.id, a.name);
            if (a.id == account)
                found = a;
        }
        // An id that is not one of the person's accounts gives an empty statement.
        if (!found)
            return;
        const QByteArray since = dateValue(found->openingDate);
        struct Item {
            StatementLine line;
            int order; // within a day: records and transfers by id, adjustments last
        };
        QVector<Item> items;
        // The inner join with category_paths leaves out any record whose category has no path row.
        // Rows dated before the opening day are left out by since.
        port.query("SELECT r.id, r.date, r.type, cp.path, r.amount, r.note FROM records r"
                   " JOIN category_paths cp ON cp.id = r.category WHERE r.account = ?1 AND r.date >= ?2",
                   {account, since}, [&](const SqlRow& row) {
                       StatementLine l;
                       l.kind = StatementLine::Kind::Record;
                       l.id = row.integer(0);
                       l.date = dateOf(row.text(1));
                       const bool income = row.text(2) == QStringLiteral("收入");
                       l.change = Money::fromCents(income ? row.integer(4) : -row.integer(4));
                       l.text = row.text(5).isEmpty() ? row.text(3) : row.text(3) + QStringLiteral("：") + row.text(5);
                       items.append({l, 0});
                   });
        port.query("SELECT id, date, from_account, to_account, amount, fee, note FROM transfers"
                   " WHERE (from_account = ?1 OR to_account = ?1) AND date >= ?2",
                   {account, since}, [&](const SqlRow& row) {
                       const Transfer t = transferOf(row);
                       StatementLine l;
                       l.id = t.id;
                       l.date = t.date;
                       const bool out = t.from == account;
                       l.kind = out ? StatementLine::Kind::TransferOut : StatementLine::Kind::TransferIn;
                       // The fee is charged to the sending account only; the receiving account
                       // gains just the amount.
                       l.change = out ? Money() - t.amount - t.fee : t.amount;
                       // An account id not among the person's accounts shows as an empty name.
                       l.text = out ? QStringLiteral("转出到 %1").arg(names.value(t.to))
                                    : QStringLiteral("从 %1 转入").arg(names.value(t.from));
                       if (out && !t.fee.isZero())
                           l.text += QStringLiteral("（手续费 %1）").arg(t.fee.toString());
                       if (!t.note.isEmpty())
                           l.text += QStringLiteral("：") + t.note;
                       items.append({l, 0});
                   });
        port.query("SELECT id, date, balance, note FROM balance_adjustments WHERE account = ?1 AND date >= ?2",
                   {account, since}, [&](const SqlRow& row) {
                       StatementLine l;
                       l.kind = StatementLine::Kind::Adjustment;
                       l.id = row.integer(0);
                       l.date = dateOf(row.text(1));
                       l.balance = Money::fromCents(row.integer(2));
                       l.text = row.text(3).isEmpty() ? QStringLiteral("余额校准")
                                                      : QStringLiteral("余额校准：") + row.text(3);
                       items.append({l, 1});
                   });
        // Sorting is by day, then records and transfers before adjustments, then id. Record ids
        // and transfer ids come from different tables, but they are compared with each other.
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.line.date != b.line.date)
                return a.line.date < b.line.date;
            if (a.order != b.order)
                return a.order < b.order;
            return a.line.id < b.line.id;
        });
        // The opening line always comes first, and its change equals the opening balance.
        StatementLine opening;
        opening.date = found->openingDate;
        opening.text = QStringLiteral("期初余额");
        opening.change = found->opening;
        opening.balance = found->opening;
        lines.append(opening);
        Money balance = found->opening;
        for (Item& item : items) {
            if (item.line.kind == StatementLine::Kind::Adjustment) {
                // An adjustment sets the balance, and its change is the gap it closed. For
                // example, a running 900 then an adjustment to 1000 shows a change of +100 and a
                // balance of 1000.
                item.line.change = item.line.balance - balance;
                balance = item.line.balance;
            } else {
                balance += item.line.change;
                item.line.balance = balance;
            }
            lines.append(item.line);
        }
    });
    return lines;
}

Money owed(Money balance)
{
    // A negative balance is owed in full, for example -12345 cents gives 12345. Zero or above owes
    // nothing.
    return balance.cents() < 0 ? Money::fromCents(-balance.cents()) : Money();
}

std::optional<Money> available(const Account& card, Money balance)
{
    if (!card.creditLimit)
        return std::nullopt;
    // For example, a limit of 500000 cents and a balance of -120000 leave 380000. A card without a
    // limit gives nullopt.
    return *card.creditLimit + balance;
}

QDate nextDueDate(const Account& card, const QDate& today)
{
    // An unset statement or due day, or an invalid today, gives an invalid QDate.
    if (card.statementDay <= 0 || card.dueDay <= 0 || !today.isValid())
        return QDate();
    // The latest statement on or before today, then the first due day after it; past already, the
    // next statement's.
    QDate statement = dayIn(today, card.statementDay);
    if (statement > today)
        statement = dayIn(today.addMonths(-1), card.statementDay);
    // Example: statement day 20, due day 3, today the 4th. The statement is last month's 20th, and
    // its due day, this month's 3rd, is already past. The loop moves to this month's 20th, whose
    // due day is next month's 3rd, which is returned. Two rounds always reach a due day on or
    // after today.
    for (int i = 0; i < 2; ++i) {
        QDate due = dayIn(statement, card.dueDay);
        if (due <= statement)
            due = dayIn(statement.addMonths(1), card.dueDay);
        if (due >= today)
            return due;
        statement = dayIn(statement.addMonths(1), card.statementDay);
    }
    return QDate();
}

} // namespace money
