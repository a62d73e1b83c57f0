#include "store/Ledger.h"

#include "core/Dates.h"
#include "core/Text.h"
#include "store/LedgerFormat.h"
#include "store/PeriodQuery.h"

#include <QDir>
#include <QFileInfo>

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

namespace {

// Whether SQLite can write the file: the file itself, and its folder for the WAL and index files.
bool writable(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return true; // opening reports a missing ledger with the file's name
    return file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

} // namespace

Ledger::Ledger(const QString& path) : m_path(path), m_readOnly(!writable(path)) {}

QString Ledger::readOnlyMessage() const
{
    return QStringLiteral(
               "账本 %1 只能读取，不能写入（文件或它所在的文件夹是只读的）。现在只能查看，不能记账或修改。")
        .arg(QDir::toNativeSeparators(m_path));
}

void Ledger::requireWritable() const
{
    if (m_readOnly)
        throw AppError(readOnlyMessage());
}

void Ledger::verify() const
{
    const QString file = QDir::toNativeSeparators(m_path);
    const auto damaged = [&file](const QString& why) {
        return AppError(QStringLiteral("账本文件 %1 已损坏，或者不是 Zendrel 的账本：%2").arg(file, why));
    };
    try {
        // Only read: a damaged file is kept exactly as it is.
        SqlDb db = openForReading();
        if (db.number("PRAGMA application_id") != kLedgerApplicationId)
            throw damaged(QStringLiteral("它是另一个程序的文件。"));
        const qint64 version = db.number("PRAGMA user_version");
        if (version < kOldestLedgerVersion)
            throw damaged(QStringLiteral("格式版本 %1 无法识别。").arg(version));
        if (version > kLedgerUserVersion)
            throw AppError(
                QStringLiteral("账本文件 %1 是更新版本的 Zendrel 写的，这个版本无法读取它。").arg(file));
        if (db.number("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND lower(name) IN "
                      "('users', 'cates', 'data')") != 3)
            throw damaged(QStringLiteral("缺少数据表。"));
        SqlStmt check = db.prepare("PRAGMA quick_check(1)");
        const QString verdict = check.step() ? check.text(0) : QString();
        if (verdict != QLatin1String("ok"))
            throw damaged(verdict.simplified().left(200));
    } catch (const DbError& e) {
        throw damaged(e.message());
    }
}

SqlDb Ledger::openForReading() const
{
    // On a read-only folder a WAL ledger cannot get its index file, and nobody can change the ledger
    // there anyway: it is read as it lies.
    if (m_readOnly && !QFileInfo(QFileInfo(m_path).absolutePath()).isWritable())
        return SqlDb(m_path, SqlDb::Mode::Immutable);
    return SqlDb(m_path, SqlDb::Mode::ReadOnly);
}

SqlDb Ledger::open() const
{
    if (m_readOnly)
        return openForReading();
    SqlDb db(m_path, SqlDb::Mode::ReadWrite);
    bool wal = false;
    {
        SqlStmt mode = db.prepare("PRAGMA journal_mode");
        wal = mode.step() && mode.text(0) == QLatin1String("wal");
    }
    if (!wal)
        db.exec("PRAGMA journal_mode=WAL");
    return db;
}

void Ledger::addUser(const QString& name, const QString& password)
{
    requireWritable();
    const QByteArray hash = hashPassword(password);
    SqlDb db = open();
    db.prepare("INSERT INTO users (name, pwd) VALUES (?, ?)").bind(1, encodeField(name)).bind(2, hash).run();
}

void Ledger::deleteUser(const QString& name)
{
    requireWritable();
    const QByteArray user = encodeField(name);
    SqlDb db = open();
    SqlTransaction tx(db);
    // Nothing of the account may pass to whoever creates the name again.
    QVector<const char*> tables{"DELETE FROM data WHERE user = ?", "DELETE FROM cates WHERE user = ?"};
    if (hasCurrentFormat(db))
        tables << "DELETE FROM drafts WHERE user = ?"
               << "DELETE FROM bin WHERE user = ?"
               << "DELETE FROM prefs WHERE user = ?";
    for (const char* sql : tables)
        db.prepare(sql).bind(1, user).run();
    db.prepare("DELETE FROM users WHERE name = ?").bind(1, user).run();
    tx.commit();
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
    requireWritable();
    const QByteArray hash = hashPassword(password);
    SqlDb db = open();
    SqlTransaction tx(db);
    db.prepare("DELETE FROM users WHERE name = ?").bind(1, encodeField(name)).run();
    db.prepare("INSERT INTO users (name, pwd) VALUES (?, ?)").bind(1, encodeField(name)).bind(2, hash).run();
    tx.commit();
}

bool Ledger::logIn(const QString& name, const QString& password)
{
    const QByteArray user = encodeField(name);
    SqlDb db = open();
    QByteArray hash;
    {
        SqlStmt q = db.prepare("SELECT pwd FROM users WHERE name = ?");
        q.bind(1, user);
        while (hash.isEmpty() && q.step()) {
            if (verifyPassword(q.bytes(0), password))
                hash = q.bytes(0);
        }
    }
    if (hash.isEmpty())
        return false;
    if (m_readOnly)
        return true;
    SqlTransaction tx(db);
    if (!db.prepare("SELECT 1 FROM users WHERE name = ? AND pwd = ?").bind(1, user).bind(2, hash).step())
        return false;
    db.prepare("DELETE FROM users WHERE name = ?").bind(1, user).run();
    db.prepare("INSERT INTO users (name, pwd) VALUES (?, ?)").bind(1, user).bind(2, hash).run();
    tx.commit();
    return true;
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

bool Ledger::hasCurrentFormat(SqlDb& db) const
{
    return db.number("PRAGMA user_version") >= kLedgerUserVersion;
}

QString Ledger::preference(const QString& user, const QString& name, const QString& fallback)
{
    SqlDb db = open();
    if (!hasCurrentFormat(db))
        return fallback;
    SqlStmt q = db.prepare("SELECT value FROM prefs WHERE user = ? AND name = ?");
    q.bind(1, encodeField(user)).bind(2, name);
    return q.step() ? q.text(0) : fallback;
}

void Ledger::setPreference(const QString& user, const QString& name, const QString& value)
{
    requireWritable();
    SqlDb db = open();
    if (!hasCurrentFormat(db))
        throw AppError(
            QStringLiteral("账本 %1 的格式太旧，无法保存设置。").arg(QDir::toNativeSeparators(m_path)));
    db.prepare("INSERT INTO prefs (user, name, value) VALUES (?, ?, ?) "
               "ON CONFLICT (user, name) DO UPDATE SET value = excluded.value")
        .bind(1, encodeField(user))
        .bind(2, name)
        .bind(3, value)
        .run();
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
    requireWritable();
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
    requireWritable();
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
    requireWritable();
    SqlDb db = open();
    db.prepare("DELETE FROM data WHERE id = ? AND user = ?").bind(1, id).bind(2, encodeField(user)).run();
}

void Ledger::replaceRecord(const QString& user, qint64 id, const Record& record)
{
    requireWritable();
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
