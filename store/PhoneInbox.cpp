/*
 * Pairs phones with a person's book and keeps the entries they send, all through the ledger's SQL
 * port. pair stores only a SHA-256 hash of a fresh random token, and holderOf finds the person and
 * device by that hash. put checks the entry and the pairing and inserts it once per entry id,
 * while waiting reads back the entries that have no draft. Writes throw when the phone tables are
 * absent; reads then return nothing.
 */
#include "store/PhoneInbox.h"

#include "core/Dates.h"
#include "core/Errors.h"
#include "store/Ledger.h"
#include "store/LedgerBackend.h"
#include "store/LedgerContent.h"
#include "store/SqlPort.h"

#include <QCryptographicHash>
#include <sodium.h>

namespace phone {

namespace {

// Hex text of the SHA-256 of the token's UTF-8 bytes, 64 characters; pair stores it and holderOf
// looks it up, so both must hash alike.
QByteArray hashOf(const QString& token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// Local time in ISO text without a zone; devices and waiting parse received and paired back with
// the same format.
QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

// Only phone_inbox is checked, also before statements that use phone_devices.
void requireTables(SqlPort& port)
{
    if (!hasTable(port, "phone_inbox"))
        throw AppError(QStringLiteral("这个账本还没有手机记账所需的表，请以可写入的方式打开一次后再试。"));
}

} // namespace

QString deviceNameProblem(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("请给手机起个名字，例如“妈妈的手机”。");
    // size() counts UTF-16 code units, so 50 Chinese characters pass and a 51st is refused; spaces
    // around the name are not counted.
    if (trimmed.size() > kLongestDeviceName)
        return QStringLiteral("手机的名字最多 %1 个字。").arg(kLongestDeviceName);
    return QString();
}

QString entryProblem(const Entry& entry)
{
    if (entry.id.isEmpty() || entry.id.size() > kLongestEntryId)
        return QStringLiteral("记录的编号无效。");
    // Years outside 1 to 9999 are refused, including the negative years QDate allows.
    if (!entry.date.isValid() || entry.date.year() < 1 || entry.date.year() > 9999)
        return QStringLiteral("日期无效。");
    if (entry.category.trimmed().isEmpty())
        return QStringLiteral("请选择项目。");
    // Counts in cents: 0.01 is 1 and passes, while zero or a negative amount is refused.
    if (entry.amount.cents() < 1 || entry.amount.cents() > Money::kMaxCents)
        return QStringLiteral("金额须在 0.01 到 %1 之间。").arg(Money::fromCents(Money::kMaxCents).toString());
    if (entry.note.size() > 4096)
        return QStringLiteral("备注太长（最多 4096 个字）。");
    return QString();
}

QString pair(Ledger& ledger, const QString& user, const QString& device)
{
    const QString problem = deviceNameProblem(device);
    if (!problem.isEmpty())
        throw AppError(problem);
    // The trimmed name is what is stored and compared, so " 妈妈的手机 " and "妈妈的手机" name one phone.
    const QString name = device.trimmed();
    // 32 random bytes: guessing one is out of the question, so a hash without salt keeps it safe.
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("无法初始化随机数。"));
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    // Base64url without padding turns 32 bytes into 43 characters, within the 200 that holderOf
    // accepts.
    const QString token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(random), sizeof random)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    ledger.writeAs(user, [&](SqlPort& port, qint64 person) {
        requireTables(port);
        // The duplicate check runs in the same write as the insert.
        if (port.integer("SELECT 1 FROM phone_devices WHERE person = ?1 AND name = ?2", {person, name}))
            throw AppError(QStringLiteral("已有名为“%1”的手机；请换个名字，或先取消它的配对。").arg(name));
        port.run("INSERT INTO phone_devices (person, name, token_hash, paired) VALUES (?1, ?2, ?3, ?4)",
                 {person, name, hashOf(token), now()}, QStringLiteral("配对手机"));
    });
    return token;
}

QVector<Device> devices(Ledger& ledger, const QString& user)
{
    QVector<Device> result;
    ledger.readAs(user, [&](SqlPort& port, qint64 person) {
        // A ledger without the table has no phones: the list is empty and nothing is thrown.
        if (!hasTable(port, "phone_devices"))
            return;
        port.query("SELECT name, paired FROM phone_devices WHERE person = ?1 ORDER BY id", {person},
                   [&](const SqlRow& row) {
                       // An unparsable paired text gives an invalid QDateTime rather than an
                       // error.
                       result.append({row.text(0), QDateTime::fromString(row.text(1), Qt::ISODate)});
                   });
    });
    return result;
}

bool revoke(Ledger& ledger, const QString& user, const QString& device)
{
    qint64 removed = 0;
    ledger.writeAs(user, [&](SqlPort& port, qint64 person) {
        requireTables(port);
        // run returns the rows deleted, which is 0 when the user has no phone of that trimmed
        // name, making revoke return false.
        removed = port.run("DELETE FROM phone_devices WHERE person = ?1 AND name = ?2", {person, device.trimmed()},
                           QStringLiteral("取消手机配对"));
    });
    return removed > 0;
}

std::optional<Holder> holderOf(Ledger& ledger, const QString& token)
{
    std::optional<Holder> holder;
    // An empty or overlong token is answered without touching the ledger.
    if (token.isEmpty() || token.size() > 200)
        return holder;
    // The ledger's backend is used directly, not readAs, because no user is known until the token
    // is matched.
    ledger.backend().transact(LedgerBackend::Access::Read, [&](SqlPort& port) {
        if (!hasTable(port, "phone_devices"))
            return;
        port.query("SELECT p.name, d.name FROM phone_devices d JOIN people p ON p.id = d.person"
                   " WHERE d.token_hash = ?1",
                   {hashOf(token)}, [&](const SqlRow& row) { holder = Holder{row.text(0), row.text(1)}; });
    });
    return holder;
}

Stored put(Ledger& ledger, const Holder& holder, const Entry& entry)
{
    const QString problem = entryProblem(entry);
    if (!problem.isEmpty())
        throw AppError(problem);
    Stored stored = Stored::Again;
    ledger.writeAs(holder.user, [&](SqlPort& port, qint64 person) {
        requireTables(port);
        // The pairing is checked in the same write as the insert, so a revoke committed earlier
        // makes this throw.
        if (!port.integer("SELECT 1 FROM phone_devices WHERE person = ?1 AND name = ?2", {person, holder.device}))
            throw AppError(QStringLiteral("这部手机的配对已取消。"));
        // Sent twice at the same time, or again after a lost answer: the key keeps the first.
        const qint64 added = port.run(
            "INSERT INTO phone_inbox (person, entry, device, received, date, type, category, amount, note)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (person, entry) DO NOTHING",
            {person, entry.id, holder.device, now(), formatYmd(entry.date), typeText(entry.type),
             entry.category.trimmed(), entry.amount.cents(), entry.note},
            QStringLiteral("保存手机记账"));
        // No row added means the id was stored before; stored stays Again.
        if (added == 0)
            return;
        stored = Stored::New;
    });
    return stored;
}

QVector<Waiting> waiting(Ledger& ledger, const QString& user)
{
    QVector<Waiting> result;
    ledger.readAs(user, [&](SqlPort& port, qint64 person) {
        if (!hasTable(port, "phone_inbox"))
            return;
        // Rows with a draft set are left out; received then entry gives a stable order for entries
        // received at the same moment.
        port.query("SELECT entry, date, type, category, amount, note, device, received FROM phone_inbox"
                   " WHERE person = ?1 AND draft IS NULL ORDER BY received, entry",
                   {person}, [&](const SqlRow& row) {
                       Waiting w;
                       w.entry.id = row.text(0);
                       // left(10) keeps yyyy-mm-dd even when the stored text is longer.
                       w.entry.date = QDate::fromString(row.text(1).left(10), Qt::ISODate);
                       // An unknown type text is read as Expense.
                       w.entry.type = typeFromText(row.text(2)).value_or(RecordType::Expense);
                       w.entry.category = row.text(3);
                       w.entry.amount = Money::fromCents(row.integer(4));
                       w.entry.note = row.text(5);
                       w.device = row.text(6);
                       w.received = QDateTime::fromString(row.text(7), Qt::ISODate);
                       result.append(w);
                   });
    });
    return result;
}

} // namespace phone
