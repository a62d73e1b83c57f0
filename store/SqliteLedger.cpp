#include "store/SqliteLedger.h"

#include "store/Backup.h"

#include "core/Dates.h"
#include "core/Text.h"
#include "store/LedgerFormat.h"
#include "store/PeriodQuery.h"
#include "store/RecordCache.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

#include <sqlite3.h>

namespace {

const char kInsertRecord[] =
    "INSERT INTO data (user, date, type, cate, amount, notes) VALUES (?, ?, ?, ?, ?, ?)";

void insertRecord(SqlStmt& insert, const QByteArray& user, const Record& r)
{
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

SqliteLedger::SqliteLedger(const QString& path) : m_path(path), m_readOnly(!writable(path)) {}

SqliteLedger::~SqliteLedger() = default;

QString SqliteLedger::describe() const
{
    return QDir::toNativeSeparators(m_path);
}

QString SqliteLedger::readOnlyMessage() const
{
    return QStringLiteral(
               "账本 %1 只能读取，不能写入（文件或它所在的文件夹是只读的）。现在只能查看，不能记账或修改。")
        .arg(QDir::toNativeSeparators(m_path));
}

void SqliteLedger::verify()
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

SqlDb SqliteLedger::openForReading() const
{
    // On a read-only folder a WAL ledger cannot get its index file, and nobody can change the ledger
    // there anyway: it is read as it lies.
    if (m_readOnly && !QFileInfo(QFileInfo(m_path).absolutePath()).isWritable())
        return SqlDb(m_path, SqlDb::Mode::Immutable);
    return SqlDb(m_path, SqlDb::Mode::ReadOnly);
}

SqlDb SqliteLedger::open() const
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

void SqliteLedger::addUser(const QByteArray& name, const QByteArray& hash)
{
    SqlDb db = open();
    db.prepare("INSERT INTO users (name, pwd) VALUES (?, ?)").bind(1, name).bind(2, hash).run();
}

void SqliteLedger::deleteUser(const QByteArray& user)
{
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

bool SqliteLedger::userExists(const QByteArray& name)
{
    SqlDb db = open();
    return db.prepare("SELECT 1 FROM users WHERE name = ? LIMIT 1").bind(1, name).step();
}

QVector<QByteArray> SqliteLedger::passwordHashes(const QByteArray& name)
{
    SqlDb db = open();
    SqlStmt q = db.prepare("SELECT pwd FROM users WHERE name = ?");
    q.bind(1, name);
    QVector<QByteArray> hashes;
    while (q.step())
        hashes << q.bytes(0);
    return hashes;
}

void SqliteLedger::replaceUser(const QByteArray& name, const QByteArray& hash)
{
    SqlDb db = open();
    SqlTransaction tx(db);
    db.prepare("DELETE FROM users WHERE name = ?").bind(1, name).run();
    db.prepare("INSERT INTO users (name, pwd) VALUES (?, ?)").bind(1, name).bind(2, hash).run();
    tx.commit();
}

bool SqliteLedger::moveUserToTop(const QByteArray& name, const QByteArray& hash)
{
    SqlDb db = open();
    SqlTransaction tx(db);
    if (!db.prepare("SELECT 1 FROM users WHERE name = ? AND pwd = ?").bind(1, name).bind(2, hash).step())
        return false;
    db.prepare("DELETE FROM users WHERE name = ?").bind(1, name).run();
    db.prepare("INSERT INTO users (name, pwd) VALUES (?, ?)").bind(1, name).bind(2, hash).run();
    tx.commit();
    return true;
}

QVector<QByteArray> SqliteLedger::userNames()
{
    SqlDb db = open();
    SqlStmt q = db.prepare("SELECT name FROM users ORDER BY rowid DESC");
    QVector<QByteArray> names;
    while (q.step())
        names << q.bytes(0);
    return names;
}

bool SqliteLedger::hasCurrentFormat(SqlDb& db) const
{
    return db.number("PRAGMA user_version") >= kLedgerUserVersion;
}

std::optional<QString> SqliteLedger::preference(const QByteArray& user, const QString& name)
{
    SqlDb db = open();
    if (!hasCurrentFormat(db))
        return std::nullopt;
    SqlStmt q = db.prepare("SELECT value FROM prefs WHERE user = ? AND name = ?");
    q.bind(1, user).bind(2, name);
    if (!q.step())
        return std::nullopt;
    return q.text(0);
}

void SqliteLedger::setPreference(const QByteArray& user, const QString& name, const QString& value)
{
    SqlDb db = open();
    if (!hasCurrentFormat(db))
        throw AppError(
            QStringLiteral("账本 %1 的格式太旧，无法保存设置。").arg(QDir::toNativeSeparators(m_path)));
    db.prepare("INSERT INTO prefs (user, name, value) VALUES (?, ?, ?) "
               "ON CONFLICT (user, name) DO UPDATE SET value = excluded.value")
        .bind(1, user)
        .bind(2, name)
        .bind(3, value)
        .run();
}

QByteArray SqliteLedger::categories(const QByteArray& user, RecordType type)
{
    SqlDb db = open();
    SqlStmt q = db.prepare(type == RecordType::Income ? "SELECT [in] FROM cates WHERE user = ? LIMIT 1"
                                                      : "SELECT [out] FROM cates WHERE user = ? LIMIT 1");
    q.bind(1, user);
    return q.step() ? q.bytes(0) : QByteArray();
}

QByteArray SqliteLedger::saveCategories(const QByteArray& user, RecordType type,
                                        const std::function<QByteArray(const QByteArray&)>& merge)
{
    SqlDb db = open();
    // Written from the read on: nobody else saves the list in between.
    SqlTransaction tx(db);
    QByteArray out, in;
    {
        SqlStmt q = db.prepare("SELECT [out], [in] FROM cates WHERE user = ? LIMIT 1");
        q.bind(1, user);
        if (q.step()) {
            out = q.bytes(0);
            in = q.bytes(1);
        }
    }
    QByteArray& list = type == RecordType::Income ? in : out;
    list = merge(list);
    db.prepare("DELETE FROM cates WHERE user = ?").bind(1, user).run();
    db.prepare("INSERT INTO cates (user, [out], [in]) VALUES (?, ?, ?)")
        .bind(1, user)
        .bind(2, out)
        .bind(3, in)
        .run();
    tx.commit();
    return list;
}

void SqliteLedger::insertRecords(const QByteArray& encodedUser, const QVector<Record>& records,
                                 const QVector<qint64>& draftIds)
{
    SqlDb db = open();
    SqlTransaction tx(db);
    SqlStmt insert = db.prepare(kInsertRecord);
    for (const Record& r : records)
        insertRecord(insert, encodedUser, r);
    if (!draftIds.isEmpty() && hasCurrentFormat(db)) {
        SqlStmt drop = db.prepare("DELETE FROM drafts WHERE id = ? AND user = ?");
        for (const qint64 id : draftIds) {
            drop.reset();
            drop.bind(1, id).bind(2, encodedUser).run();
        }
    }
    tx.commit();
}

QVector<Record> SqliteLedger::drafts(const QByteArray& user)
{
    SqlDb db = open();
    QVector<Record> rows;
    if (!hasCurrentFormat(db))
        return rows;
    SqlStmt q =
        db.prepare("SELECT id, date, type, cate, amount, notes FROM drafts WHERE user = ? ORDER BY id");
    q.bind(1, user);
    while (q.step()) {
        const auto type = typeFromText(q.text(2));
        const QDate date = QDate::fromString(q.text(1), QStringLiteral("yyyy-MM-dd"));
        if (type && date.isValid())
            rows.append({q.integer(0), date, *type, decodeField(q.bytes(3)), Money::fromStored(q.real(4)),
                         decodeField(q.bytes(5))});
    }
    return rows;
}

QVector<qint64> SqliteLedger::addDrafts(const QByteArray& encodedUser, const QVector<Record>& records)
{
    SqlDb db = open();
    if (!hasCurrentFormat(db))
        throw AppError(
            QStringLiteral("账本 %1 的格式太旧，无法保存草稿。").arg(QDir::toNativeSeparators(m_path)));
    SqlTransaction tx(db);
    SqlStmt insert =
        db.prepare("INSERT INTO drafts (user, date, type, cate, amount, notes) VALUES (?, ?, ?, ?, ?, ?)");
    QVector<qint64> ids;
    ids.reserve(records.size());
    for (const Record& r : records) {
        insertRecord(insert, encodedUser, r);
        ids << sqlite3_last_insert_rowid(db.handle());
    }
    tx.commit();
    return ids;
}

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

// Moves the record `id` of the user into the bin; 0 when there is no such record.
qint64 moveToBin(SqlDb& db, const QByteArray& user, qint64 id, const char* reason, qint64 replacement)
{
    SqlStmt move =
        db.prepare("INSERT INTO bin (user, record, date, type, cate, amount, notes, reason, "
                   "replacement, removed) SELECT user, id, date, type, cate, amount, notes, ?1, ?2, ?3 "
                   "FROM data WHERE id = ?4 AND user = ?5");
    move.bind(1, QByteArray(reason)).bind(3, now().toUtf8()).bind(4, id).bind(5, user);
    if (replacement > 0)
        move.bind(2, replacement);
    move.run();
    if (db.changes() == 0)
        return 0;
    const qint64 binned = sqlite3_last_insert_rowid(db.handle());
    db.prepare("DELETE FROM data WHERE id = ? AND user = ?").bind(1, id).bind(2, user).run();
    return binned;
}

// Puts a bin entry back among the records under its old id when that is free; returns its id.
qint64 restoreEntry(SqlDb& db, const QByteArray& user, qint64 binId)
{
    SqlStmt entry = db.prepare("SELECT record FROM bin WHERE id = ? AND user = ?");
    entry.bind(1, binId).bind(2, user);
    if (!entry.step())
        throw AppError(QStringLiteral("回收站中已没有这条记录。"));
    const qint64 old = entry.integer(0);
    SqlStmt taken = db.prepare("SELECT count(*) FROM data WHERE id = ?");
    taken.bind(1, old);
    const bool free = taken.step() && taken.integer(0) == 0;
    SqlStmt put =
        db.prepare(free ? "INSERT INTO data (id, user, date, type, cate, amount, notes) SELECT record, "
                          "user, date, type, cate, amount, notes FROM bin WHERE id = ?"
                        : "INSERT INTO data (user, date, type, cate, amount, notes) SELECT user, date, "
                          "type, cate, amount, notes FROM bin WHERE id = ?");
    put.bind(1, binId).run();
    const qint64 id = sqlite3_last_insert_rowid(db.handle());
    db.prepare("DELETE FROM bin WHERE id = ?").bind(1, binId).run();
    return id;
}

} // namespace

qint64 SqliteLedger::deleteRecord(const QByteArray& encodedUser, qint64 id)
{
    SqlDb db = open();
    SqlTransaction tx(db);
    qint64 binned = 0;
    if (hasCurrentFormat(db))
        binned = moveToBin(db, encodedUser, id, "deleted", 0);
    else
        db.prepare("DELETE FROM data WHERE id = ? AND user = ?").bind(1, id).bind(2, encodedUser).run();
    tx.commit();
    return binned;
}

std::pair<qint64, qint64> SqliteLedger::replaceRecord(const QByteArray& encodedUser, qint64 id,
                                                      const Record& record)
{
    SqlDb db = open();
    SqlTransaction tx(db);
    SqlStmt exists = db.prepare("SELECT count(*) FROM data WHERE id = ? AND user = ?");
    exists.bind(1, id).bind(2, encodedUser);
    // A record deleted meanwhile (by another window on the same ledger) is not brought back.
    if (!exists.step() || exists.integer(0) == 0)
        throw DbError(recordChangedMessage());
    std::pair<qint64, qint64> result;
    SqlStmt insert = db.prepare(kInsertRecord);
    insertRecord(insert, encodedUser, record);
    result.first = sqlite3_last_insert_rowid(db.handle());
    if (hasCurrentFormat(db))
        result.second = moveToBin(db, encodedUser, id, "replaced", result.first);
    else
        db.prepare("DELETE FROM data WHERE id = ? AND user = ?").bind(1, id).bind(2, encodedUser).run();
    tx.commit();
    return result;
}

QVector<BinEntry> SqliteLedger::bin(const QByteArray& user)
{
    SqlDb db = open();
    QVector<BinEntry> entries;
    if (!hasCurrentFormat(db))
        return entries;
    SqlStmt q = db.prepare("SELECT id, record, date, type, cate, amount, notes, reason, replacement, removed "
                           "FROM bin WHERE user = ? ORDER BY removed DESC, id DESC");
    q.bind(1, user);
    while (q.step()) {
        const auto type = typeFromText(q.text(3));
        BinEntry e;
        e.id = q.integer(0);
        e.record = {q.integer(1),
                    QDate::fromString(q.text(2), QStringLiteral("yyyy-MM-dd")),
                    type.value_or(RecordType::Expense),
                    decodeField(q.bytes(4)),
                    Money::fromStored(q.real(5)),
                    decodeField(q.bytes(6))};
        e.reason =
            q.text(7) == QLatin1String("replaced") ? BinEntry::Reason::Replaced : BinEntry::Reason::Deleted;
        e.replacement = q.isNull(8) ? 0 : q.integer(8);
        e.removed = QDateTime::fromString(q.text(9), Qt::ISODate);
        entries.append(e);
    }
    return entries;
}

qint64 SqliteLedger::restoreFromBin(const QByteArray& user, qint64 binId)
{
    SqlDb db = open();
    SqlTransaction tx(db);
    const qint64 id = restoreEntry(db, user, binId);
    tx.commit();
    return id;
}

void SqliteLedger::undoReplacement(const QByteArray& encodedUser, qint64 binId)
{
    SqlDb db = open();
    SqlTransaction tx(db);
    SqlStmt entry =
        db.prepare("SELECT replacement FROM bin WHERE id = ? AND user = ? AND reason = 'replaced'");
    entry.bind(1, binId).bind(2, encodedUser);
    if (!entry.step())
        throw AppError(QStringLiteral("回收站中已没有这条记录。"));
    const qint64 replacement = entry.integer(0);
    db.prepare("DELETE FROM data WHERE id = ? AND user = ?").bind(1, replacement).bind(2, encodedUser).run();
    if (db.changes() == 0)
        throw AppError(recordChangedMessage());
    restoreEntry(db, encodedUser, binId);
    tx.commit();
}

void SqliteLedger::emptyBin(const QByteArray& user)
{
    SqlDb db = open();
    if (hasCurrentFormat(db))
        db.prepare("DELETE FROM bin WHERE user = ?").bind(1, user).run();
}

int SqliteLedger::purgeBin(const QByteArray& user, const QDateTime& before)
{
    SqlDb db = open();
    if (!hasCurrentFormat(db))
        return 0;
    db.prepare("DELETE FROM bin WHERE user = ? AND removed < ?")
        .bind(1, user)
        .bind(2, before.toString(Qt::ISODate))
        .run();
    return db.changes();
}

PeriodSummary SqliteLedger::queryPeriod(const QString& user, const QDate& from, const QDate& to)
{
    SqlDb db = open();
    return readPeriod(db, user, from, to);
}

QVector<Record> SqliteLedger::categoryRecords(const QString& user, const QDate& from, const QDate& to,
                                              RecordType type, const QString& category)
{
    SqlDb db = open();
    return readCategoryRecords(db, user, from, to, type, category);
}

namespace {
// A sum of whole cents as SQLite's total() gives it; a ledger of absurd amounts written by other
// means is held at a bound no sum of them can pass.
Money sumOfCents(double cents)
{
    constexpr double kBound = 4.0e18;
    if (std::isnan(cents))
        return Money();
    return Money::fromCents(qint64(std::max(-kBound, std::min(kBound, cents))));
}

// ?1 the encoded user, ?2 and ?3 the first and last date, ?4 "支出", ?5 "收入": expense and income
// in whole cents (0 without records).
const char kAccountTotals[] = "SELECT total(CASE WHEN type = ?4 THEN round(amount * 100) END),"
                              " total(CASE WHEN type = ?5 THEN round(amount * 100) END)"
                              " FROM data WHERE user = ?1 AND date >= ?2 AND date <= ?3";
} // namespace

namespace {

// The rows of a search, over one connection the cache keeps: SQLite's data_version of that
// connection moves with every commit of any other connection (this program's or another's).
class SqliteRecordRows : public RecordRows {
public:
    explicit SqliteRecordRows(SqlDb db) : m_db(std::move(db)) {}

    qint64 version() override { return m_db.number("PRAGMA data_version"); }

    qint64 read(const QByteArray& user, const Row& row) override
    {
        // One read transaction: the version read first belongs to the rows read after it.
        m_db.exec("BEGIN");
        try {
            const qint64 version = m_db.number("PRAGMA data_version");
            // The index on (user, date) gives this order without sorting.
            SqlStmt q = m_db.prepare("SELECT id, date, type, amount, cate, notes FROM data WHERE user = ?1"
                                     " ORDER BY date ASC, id ASC",
                                     QStringLiteral("查找收支记录"));
            q.bindAll({user});
            while (q.step())
                row(q.integer(0), q.raw(1), q.raw(2), q.real(3), q.raw(4), q.raw(5));
            m_db.exec("COMMIT");
            return version;
        } catch (...) {
            try {
                m_db.exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    }

private:
    SqlDb m_db;
};

} // namespace

QVector<Record> SqliteLedger::findRecords(const QString& user, const RecordFilter& filter)
{
    // The cache's connection is opened like any other, so when it closes last it leaves one file.
    if (!m_recordCache)
        m_recordCache = std::make_shared<RecordCache>(std::make_unique<SqliteRecordRows>(open()));
    return m_recordCache->find(user, filter);
}

QVector<AccountTotals> SqliteLedger::accountTotals(const QStringList& users, const QDate& from,
                                                   const QDate& to)
{
    QVector<AccountTotals> totals;
    SqlDb db = open();
    db.exec("BEGIN");
    SqlStmt q = db.prepare(kAccountTotals, QStringLiteral("查询家庭总览"));
    for (const QString& user : users) {
        q.reset();
        q.bindAll({encodeField(user), formatYmd(from).toLatin1(), formatYmd(to).toLatin1(),
                   typeText(RecordType::Expense).toUtf8(), typeText(RecordType::Income).toUtf8()});
        AccountTotals account{user, Money(), Money()};
        if (q.step()) {
            account.expense = sumOfCents(q.real(0));
            account.income = sumOfCents(q.real(1));
        }
        totals.append(account);
    }
    db.exec("COMMIT");
    return totals;
}

LedgerContent SqliteLedger::content()
{
    // A consistent copy first, made while others may write; then read as any backup is.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw FileError(QStringLiteral("无法读取账本：不能创建临时文件夹（%1）。").arg(dir.errorString()));
    const QString copy = dir.filePath(QStringLiteral("copy.zendb"));
    backupLedgerFile(m_path, copy);
    return readLedgerFile(copy);
}

void SqliteLedger::replaceContent(const LedgerContent& content)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw FileError(QStringLiteral("无法写入账本：不能创建临时文件夹（%1）。").arg(dir.errorString()));
    const QString incoming = dir.filePath(QStringLiteral("incoming.zendb"));
    writeLedgerFile(incoming, content);
    restoreLedgerFile(incoming, m_path, QString());
}

std::pair<qint64, qint64> SqliteLedger::counts()
{
    const LedgerCounts counted = countLedger(m_path);
    return {counted.users, counted.records};
}

int SqliteLedger::searchLoads() const
{
    return m_recordCache ? m_recordCache->loads() : 0;
}
