#include "store/Ledger.h"

#include "core/Dates.h"
#include "core/Text.h"
#include "store/PeriodQuery.h"

#include <sodium.h>

namespace {

void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError(QStringLiteral("密码库无法初始化"));
}

QByteArray hashPassword(const QString& password)
{
    ensureSodium();
    const QByteArray plain = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, plain.constData(), quint64(plain.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw AppError(QStringLiteral("内存不足，无法保存密码"));
    return QByteArray(out);
}

bool verifyPassword(const QByteArray& stored, const QString& password)
{
    ensureSodium();
    const QByteArray plain = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), plain.constData(), quint64(plain.size())) == 0;
}

const char kInsertRecord[] =
    "INSERT INTO data (user, date, type, cate, amount, notes) VALUES (?, ?, ?, ?, ?, ?)";

// Only records the program itself could have booked reach the table.
void insertRecord(SqlStmt& insert, const QByteArray& user, const Record& r)
{
    if (!r.date.isValid() || r.date.year() < 1 || r.date.year() > 9999)
        throw DbError(QStringLiteral("无效的日期：“%1”").arg(r.date.toString(Qt::ISODate)));
    if (r.amount.cents() < 1 || r.amount.cents() > Money::kMaxCents)
        throw DbError(QStringLiteral("无效的金额：“%1”").arg(r.amount.toString()));
    insert.reset();
    insert.bind(1, user)
        .bind(2, formatYmd(r.date))
        .bind(3, typeText(r.type))
        .bind(4, encodeField(r.category))
        .bind(5, r.amount.toStored())
        .bind(6, encodeField(r.note))
        .run();
}

} // namespace

Ledger::Ledger(const QString& path) : m_path(path) {}

SqlDb Ledger::open() const
{
    return SqlDb(m_path, SqlDb::Mode::ReadWrite);
}

void Ledger::addUser(const QString& name, const QString& password)
{
    const QByteArray hash = hashPassword(password);
    SqlDb db = open();
    db.prepare("INSERT INTO users (name, pwd) VALUES (?, ?)").bind(1, encodeField(name)).bind(2, hash).run();
}

void Ledger::deleteUser(const QString& name)
{
    SqlDb db = open();
    db.prepare("DELETE FROM users WHERE name = ?").bind(1, encodeField(name)).run();
}

bool Ledger::userExists(const QString& name)
{
    SqlDb db = open();
    return db.prepare("SELECT 1 FROM users WHERE name = ? LIMIT 1").bind(1, encodeField(name)).step();
}

bool Ledger::checkPassword(const QString& name, const QString& password)
{
    SqlDb db = open();
    SqlStmt q = db.prepare("SELECT pwd FROM users WHERE name = ?");
    q.bind(1, encodeField(name));
    while (q.step()) {
        if (verifyPassword(q.bytes(0), password))
            return true;
    }
    return false;
}

void Ledger::replaceUser(const QString& name, const QString& password)
{
    const QByteArray hash = hashPassword(password);
    SqlDb db = open();
    SqlTransaction tx(db);
    db.prepare("DELETE FROM users WHERE name = ?").bind(1, encodeField(name)).run();
    db.prepare("INSERT INTO users (name, pwd) VALUES (?, ?)").bind(1, encodeField(name)).bind(2, hash).run();
    tx.commit();
}

QStringList Ledger::userNames()
{
    SqlDb db = open();
    SqlStmt q = db.prepare("SELECT name FROM users ORDER BY rowid DESC");
    QStringList names;
    while (q.step()) {
        const QString name = trimBlanks(decodeField(q.bytes(0)));
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QString Ledger::categories(const QString& user, RecordType type)
{
    SqlDb db = open();
    SqlStmt q = db.prepare(type == RecordType::Income ? "SELECT [in] FROM cates WHERE user = ? LIMIT 1"
                                                      : "SELECT [out] FROM cates WHERE user = ? LIMIT 1");
    q.bind(1, encodeField(user));
    return q.step() ? decodeField(q.bytes(0)) : QString();
}

void Ledger::saveCategories(const QString& user, RecordType type, const QString& text)
{
    SqlDb db = open();
    SqlTransaction tx(db);
    QByteArray out, in;
    {
        SqlStmt q = db.prepare("SELECT [out], [in] FROM cates WHERE user = ? LIMIT 1");
        q.bind(1, encodeField(user));
        if (q.step()) {
            out = q.bytes(0);
            in = q.bytes(1);
        }
    }
    (type == RecordType::Income ? in : out) = encodeField(text);
    db.prepare("DELETE FROM cates WHERE user = ?").bind(1, encodeField(user)).run();
    db.prepare("INSERT INTO cates (user, [out], [in]) VALUES (?, ?, ?)")
        .bind(1, encodeField(user))
        .bind(2, out)
        .bind(3, in)
        .run();
    tx.commit();
}

void Ledger::insertRecords(const QString& user, const QVector<Record>& records)
{
    if (records.isEmpty())
        return;
    const QByteArray encodedUser = encodeField(user);
    SqlDb db = open();
    SqlTransaction tx(db);
    SqlStmt insert = db.prepare(kInsertRecord);
    for (const Record& r : records)
        insertRecord(insert, encodedUser, r);
    tx.commit();
}

void Ledger::deleteRecord(const QString& user, qint64 id)
{
    SqlDb db = open();
    db.prepare("DELETE FROM data WHERE id = ? AND user = ?").bind(1, id).bind(2, encodeField(user)).run();
}

void Ledger::replaceRecord(const QString& user, qint64 id, const Record& record)
{
    const QByteArray encodedUser = encodeField(user);
    SqlDb db = open();
    SqlTransaction tx(db);
    db.prepare("DELETE FROM data WHERE id = ? AND user = ?").bind(1, id).bind(2, encodedUser).run();
    // A record deleted meanwhile (by another window on the same ledger) is not brought back.
    if (db.changes() == 0)
        throw DbError(QStringLiteral("记录 %1 已不存在（可能已被删除），未作修改。").arg(id));
    SqlStmt insert = db.prepare(kInsertRecord);
    insertRecord(insert, encodedUser, record);
    tx.commit();
}

PeriodSummary Ledger::queryPeriod(const QString& user, const QDate& from, const QDate& to)
{
    SqlDb db = open();
    return readPeriod(db, user, from, to);
}

QVector<Record> Ledger::categoryRecords(const QString& user, const QDate& from, const QDate& to,
                                        RecordType type, const QString& category)
{
    SqlDb db = open();
    return readCategoryRecords(db, user, from, to, type, category);
}
