/*
 * Fronts a ledger kept either in a local SQLite file or on a PostgreSQL server. It picks the
 * backend from the location and runs each operation as one read or write transaction. Accounts are
 * looked up by name through a cache of person keys that is checked again inside each transaction,
 * and write() refuses read-only ledgers and marks the ledger changed. Passwords are hashed and
 * verified with libsodium. Drafts are tied to the backend session, so that a save lost with its
 * connection can be told apart from one never made.
 */
#include "store/Ledger.h"

#include "core/CategoryText.h"
#include "core/Text.h"
#include "store/Backup.h"
#include "store/LedgerBackend.h"
#include "store/LedgerFormat.h"
#include "store/Sqlite.h"
#include "store/LedgerTables.h"
#include "store/PeriodCollector.h"
#include "store/PgLedger.h"
#include "store/Postgres.h"
#include "store/RecordCache.h"
#include "store/SqliteLedger.h"

#include <QFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <sodium.h>
#include <tuple>

namespace {

void ensureSodium()
{
    // The function-local static runs sodium_init once per process; a failure is remembered and
    // reported on every later call.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError(QStringLiteral("密码库无法初始化"));
}

QByteArray hashPassword(const QString& password)
{
    ensureSodium();
    const QByteArray plain = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // libsodium's string form carries its own salt and limits, so verifyPassword needs only the
    // stored string; a non-zero result is reported as a lack of memory.
    if (crypto_pwhash_str(out, plain.constData(), quint64(plain.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw AppError(QStringLiteral("内存不足，无法保存密码"));
    // out holds a NUL-terminated string, so the QByteArray stops at its end.
    return QByteArray(out);
}

bool verifyPassword(const QByteArray& stored, const QString& password)
{
    ensureSodium();
    const QByteArray plain = password.toUtf8();
    // Zero means the password matches the stored hash.
    return crypto_pwhash_str_verify(stored.constData(), plain.constData(), quint64(plain.size())) == 0;
}

// Only records the program itself could have booked reach the ledger.
void checkStorable(const Record& r)
{
    // Accepts years 1 to 9999 and amounts from 1 cent up to Money::kMaxCents; zero and negative
    // amounts throw DbError.
    if (!r.date.isValid() || r.date.year() < 1 || r.date.year() > 9999)
        throw DbError(QStringLiteral("无效的日期：“%1”").arg(r.date.toString(Qt::ISODate)));
    if (r.amount.cents() < 1 || r.amount.cents() > Money::kMaxCents)
        throw DbError(QStringLiteral("无效的金额：“%1”").arg(r.amount.toString()));
}

void checkStorable(const QVector<Record>& records)
{
    // These checks run before any write, and the first bad record throws, so nothing of the batch
    // is written.
    for (const Record& r : records)
        checkStorable(r);
}

} // namespace

QString draftsTakenMessage()
{
    return QStringLiteral("这些未保存的记录已由另一个窗口接管，这里没有保存任何内容。");
}

QString recordChangedMessage()
{
    return QStringLiteral("该记录已被修改或删除，请重新查看。");
}

LedgerContent LedgerBackend::content()
{
    LedgerContent content;
    // Reads the whole content in a single read transaction.
    transact(Access::Read, [&](SqlPort& port) { content = readContent(port); });
    return content;
}

Ledger::Ledger(const QString& location) : m_location(location), m_onServer(isServerLocation(location))
{
    // The backend is fixed at construction, and every later call goes to it.
    if (m_onServer)
        m_backend = std::make_unique<PgLedger>(location);
    else
        m_backend = std::make_unique<SqliteLedger>(location);
}

Ledger::~Ledger() = default;

QString Ledger::describe() const
{
    return m_backend->describe();
}

bool Ledger::isReadOnly() const
{
    return m_backend->isReadOnly();
}

QString Ledger::readOnlyMessage() const
{
    return m_backend->readOnlyMessage();
}

void Ledger::verify(bool thorough) const
{
    m_backend->verify(thorough);
}

void Ledger::requireWritable()
{
    if (m_backend->isReadOnly())
        throw AppError(m_backend->readOnlyMessage());
    // The flag is set only after the read-only check passes; purgeBin may put it back.
    m_changed = true;
}

void Ledger::read(const std::function<void(SqlPort&)>& work)
{
    m_backend->transact(LedgerBackend::Access::Read, work);
}

void Ledger::write(const std::function<void(SqlPort&)>& work)
{
    // A read-only ledger fails here, before any transaction is opened.
    requireWritable();
    m_backend->transact(LedgerBackend::Access::Write, work);
}

std::optional<qint64> Ledger::findPerson(SqlPort& port, const QString& user)
{
    // Names are cached with their person key. A miss asks the people table and caches a hit, while
    // an unknown name caches nothing.
    const auto known = m_people.constFind(user);
    if (known != m_people.constEnd()) {
        // The key must still name this account: a restore elsewhere may have given it to another.
        if (tables::personName(port, known.value()) != user)
            return std::nullopt;
        return known.value();
    }
    const auto id = tables::personId(port, user);
    if (id)
        m_people.insert(user, *id);
    return id;
}

qint64 Ledger::requirePerson(SqlPort& port, const QString& user)
{
    const auto id = findPerson(port, user);
    // A name that no longer resolves and a cached key whose person row is gone both refuse the
    // write, so nothing is saved for a deleted account.
    if (!id || !tables::personExists(port, *id))
        throw AppError(QStringLiteral("账户“%1”已不存在（可能已在别处被删除），没有保存任何内容。").arg(user));
    return *id;
}

void Ledger::readBook(const QString& user, const std::function<void(SqlPort&, qint64)>& work)
{
    read([&](SqlPort& port) {
        // An unknown user runs no work, which leaves the caller's results as they were.
        if (const auto person = findPerson(port, user))
            work(port, *person);
    });
}

void Ledger::writeBook(const QString& user, const std::function<void(SqlPort&, qint64)>& work)
{
    // Unlike readBook, an unknown user throws here before the work runs.
    write([&](SqlPort& port) { work(port, requirePerson(port, user)); });
}

void Ledger::addUser(const QString& name, const QString& password)
{
    if (name.isEmpty() || characterCount(name) > kLongestUserName)
        throw AppError(QStringLiteral("账户名称不能为空，也不能超过 %1 个字。").arg(kLongestUserName));
    // Hashed before the transaction opens, so the deliberately slow hash does not hold the
    // transaction open.
    const QByteArray hash = hashPassword(password);
    write([&](SqlPort& port) {
        try {
            m_people.insert(name, tables::addPerson(port, name, hash));
        } catch (const DbError& e) {
            // A duplicate name arrives as the database's unique violation and is turned into a
            // readable message; other errors pass on unchanged.
            if (e.isUniqueViolation())
                throw AppError(QStringLiteral("已经有名为“%1”的账户。").arg(name));
            throw;
        }
    });
}

void Ledger::deleteUser(const QString& name)
{
    write([&](SqlPort& port) {
        if (const auto id = findPerson(port, name))
            tables::deletePerson(port, *id);
    });
    // The cache entry is removed even when no person was found.
    m_people.remove(name);
}

bool Ledger::userExists(const QString& name)
{
    bool exists = false;
    read([&](SqlPort& port) { exists = tables::personId(port, name).has_value(); });
    return exists;
}

bool Ledger::checkPassword(const QString& name, const QString& password)
{
    std::optional<QByteArray> hash;
    read([&](SqlPort& port) {
        // Only a stored hash counts, so an unknown name gives false, just like a wrong password; a
        // found key is cached.
        if (const auto id = tables::personId(port, name)) {
            hash = tables::passwordHash(port, *id);
            m_people.insert(name, *id);
        }
    });
    return hash && verifyPassword(*hash, password);
}

void Ledger::replaceUser(const QString& name, const QString& password)
{
    const QByteArray hash = hashPassword(password);
    write([&](SqlPort& port) { tables::setPassword(port, requirePerson(port, name), hash); });
}

bool Ledger::logIn(const QString& name, const QString& password)
{
    std::optional<qint64> id;
    std::optional<QByteArray> hash;
    read([&](SqlPort& port) {
        id = tables::personId(port, name);
        if (id)
            hash = tables::passwordHash(port, *id);
    });
    // An unknown name, a missing hash and a wrong password all give the same false.
    if (!id || !hash || !verifyPassword(*hash, password))
        return false;
    m_people.insert(name, *id);
    // A read-only ledger cannot reorder accounts, so a verified login succeeds without doing so.
    if (m_backend->isReadOnly())
        return true;
    bool moved = false;
    // The hash read above, not a new one: the password is verified once.
    m_backend->transact(LedgerBackend::Access::Write,
                        [&](SqlPort& port) { moved = tables::moveToTop(port, *id, *hash); });
    // This runs through the backend directly rather than through write(), so m_changed is not set;
    // the answer is moveToTop's result.
    return moved;
}

QStringList Ledger::userNames()
{
    QStringList names;
    read([&](SqlPort& port) {
        for (const QString& stored : tables::personNames(port)) {
            // Stored names are trimmed, and names that are blank after trimming are left out.
            const QString name = trimBlanks(stored);
            if (!name.isEmpty())
                names << name;
        }
    });
    return names;
}

QString Ledger::preference(const QString& user, const QString& name, const QString& fallback)
{
    std::optional<QString> value;
    read([&](SqlPort& port) {
        if (const auto id = findPerson(port, user))
            value = tables::setting(port, *id, name);
    });
    // The fallback covers both an unknown user and a missing setting.
    return value.value_or(fallback);
}

void Ledger::readAs(const QString& user, const std::function<void(SqlPort&, qint64)>& work)
{
    read([&](SqlPort& port) {
        if (const auto id = findPerson(port, user))
            work(port, *id);
    });
}

void Ledger::writeAs(const QString& user, const std::function<void(SqlPort&, qint64)>& work)
{
    write([&](SqlPort& port) { work(port, requirePerson(port, user)); });
}

void Ledger::setPreference(const QString& user, const QString& name, const QString& value)
{
    // requirePerson makes an unknown user an error here.
    write([&](SqlPort& port) { tables::setSetting(port, requirePerson(port, user), name, value); });
}

namespace {

// The categories joined by CR LF as they are named: blanks around the first or the last are theirs.
QString listText(const QVector<CategoryEntry>& entries)
{
    QStringList lines;
    for (const CategoryEntry& e : entries) {
        // Entries that are not offered are left out of the text.
        if (e.offered)
            lines << e.path();
    }
    return lines.join(QStringLiteral("\r\n"));
}

// The entries a list text names, with the keys of those that exist: level-1 ones in the text's
// order, each followed by its level-2 ones.
QVector<CategoryEntry> entriesOf(const QString& text, const QVector<CategoryEntry>& stored)
{
    QVector<CategoryEntry> tops;
    QHash<QString, QVector<CategoryEntry>> children; // by parent name
    QSet<QString> seen;
    const QStringList lines = splitCategoryText(text);
    // Level-1 names the text itself lists, wherever they stand.
    QSet<QString> listed;
    // Collected before the main loop, so that a new level-2 line can find a parent that is listed
    // after it.
    for (const QString& line : lines)
        listed.insert(line);
    for (const QString& line : lines) {
        // Blank lines are skipped, and repeated lines count only once.
        if (line.isEmpty() || seen.contains(line))
            continue;
        seen.insert(line);
        const auto found = std::find_if(stored.cbegin(), stored.cend(),
                                        [&line](const CategoryEntry& e) { return e.path() == line; });
        // A line matching a stored entry's path keeps that entry's key and level.
        if (found != stored.cend()) {
            if (found->isLevel2())
                children[found->parentName].append(*found);
            else
                tops.append(*found);
            continue;
        }
        CategoryEntry made;
        made.name = line;
        // A new line with the separator after at least one character becomes a level-2 entry only
        // when the part before it names a stored level-1 entry or another line of the text;
        // otherwise the whole line is a new level-1 name.
        const qsizetype cut = line.indexOf(categoryPathSeparator());
        if (cut > 0) {
            const QString parent = line.left(cut);
            const bool parentIsTop = std::any_of(stored.cbegin(), stored.cend(), [&parent](const CategoryEntry& e) {
                return !e.isLevel2() && e.name == parent;
            }) || listed.contains(parent);
            if (parentIsTop) {
                made.name = line.mid(cut + categoryPathSeparator().size());
                made.parentName = parent;
                children[parent].append(made);
                continue;
            }
        }
        tops.append(made);
    }
    QVector<CategoryEntry> entries;
    for (const CategoryEntry& top : std::as_const(tops)) {
        entries.append(top);
        // take removes the children placed here, so what is left in children has no listed parent.
        entries.append(children.take(top.name));
    }
    // Level-2 ones whose parent the text leaves out keep their parent in the list.
    for (auto it = children.cbegin(); it != children.cend(); ++it) {
        // Such a parent is taken from the stored entries when one matches by name, and is
        // otherwise made new with only its name; these groups follow the listed ones in the hash's
        // iteration order.
        CategoryEntry parent;
        parent.name = it.key();
        const auto found = std::find_if(stored.cbegin(), stored.cend(), [&](const CategoryEntry& e) {
            return !e.isLevel2() && e.name == it.key();
        });
        if (found != stored.cend())
            parent = *found;
        entries.append(parent);
        entries.append(it.value());
    }
    return entries;
}

} // namespace

QString Ledger::categories(const QString& user, RecordType type)
{
    return listText(categoryEntries(user, type));
}

QString Ledger::saveCategories(const QString& user, RecordType type, const QString& text,
                               const std::optional<QString>& loaded)
{
    QString stored;
    write([&](SqlPort& port) {
        const qint64 person = requirePerson(port, user);
        // One saver of a person's lists at a time, from the read to the commit.
        port.lock("zendrel-categories:" + QByteArray::number(person));
        const QVector<CategoryEntry> now = tables::categories(port, person, type);
        // When the loaded text is given, it is passed with the edited text and the current list to
        // mergeCategoryText; without it, the edited text is used as it is.
        const QString wanted = loaded ? mergeCategoryText(*loaded, text, listText(now)) : text;
        // The saved entries are turned back into text, so the caller gets what was stored.
        stored = listText(tables::saveCategories(port, person, type, entriesOf(wanted, now)));
    });
    return stored;
}

QVector<CategoryEntry> Ledger::categoryEntries(const QString& user, RecordType type, bool all,
                                               bool withRecordCounts)
{
    QVector<CategoryEntry> entries;
    read([&](SqlPort& port) {
        if (const auto id = findPerson(port, user)) {
            for (const CategoryEntry& e : tables::categories(port, *id, type, withRecordCounts)) {
                if (all || e.offered)
                    entries.append(e);
            }
        }
    });
    return entries;
}

QVector<CategoryEntry> Ledger::saveCategoryEntries(const QString& user, RecordType type,
                                                   const QVector<CategoryEntry>& entries,
                                                   const std::optional<QVector<CategoryEntry>>& loaded)
{
    QVector<CategoryEntry> stored;
    write([&](SqlPort& port) {
        const qint64 person = requirePerson(port, user);
        // Uses the same per-person lock as saveCategories, so the two kinds of save exclude each
        // other.
        port.lock("zendrel-categories:" + QByteArray::number(person));
        QVector<CategoryEntry> wanted = entries;
        if (loaded) {
            QVector<CategoryEntry> now;
            // Only offered entries make up the current list given to the merge, matching what
            // listText produces.
            for (const CategoryEntry& e : tables::categories(port, person, type)) {
                if (e.offered)
                    now.append(e);
            }
            wanted = mergeCategoryEntries(*loaded, entries, now);
        }
        stored = tables::saveCategories(port, person, type, wanted);
    });
    return stored;
}

void Ledger::insertRecords(const QString& user, const QVector<Record>& records,
                           const QVector<qint64>& draftIds)
{
    // With no records to store and no drafts to clear, no transaction is needed.
    if (records.isEmpty() && draftIds.isEmpty())
        return;
    checkStorable(records);
    // The session name marks which drafts belong to this window.
    const QString me = m_backend->session();
    try {
        write([&](SqlPort& port) {
            const qint64 person = requirePerson(port, user);
            if (!draftIds.isEmpty()) {
                // The drafts are the save's key: gone, they were stored by an earlier try whose answer
                // never came back (or taken and stored by the window that took them over).
                int present = 0;
                // Each draft still present must be owned by this session; a draft owned by another
                // aborts the whole save.
                for (const qint64 id : draftIds) {
                    const auto owner = port.text("SELECT owner FROM drafts WHERE id = ?1 AND person = ?2", {id, person});
                    if (!owner)
                        continue;
                    ++present;
                    if (QString::fromUtf8(*owner) != me)
                        throw AppError(draftsTakenMessage());
                }
                // If every draft is gone, the records were already stored, so nothing is inserted
                // twice.
                if (present == 0)
                    return;
            }
            tables::insertRecords(port, person, records);
            // Records and draft removal happen in the same write transaction.
            tables::removeDrafts(port, person, draftIds, me);
        });
    } catch (const DbError& e) {
        // The connection went while the commit was on its way: whether it was stored is told by the
        // drafts, read over a new connection.
        if (draftIds.isEmpty() || !e.isConnectionLost())
            throw;
        bool stored = false;
        try {
            read([&](SqlPort& port) {
                const auto person = findPerson(port, user);
                if (!person)
                    return;
                // The save counts as stored when the person exists and none of the drafts remains;
                // otherwise the original error is rethrown.
                stored = true;
                for (const qint64 id : draftIds) {
                    if (port.integer("SELECT id FROM drafts WHERE id = ?1 AND person = ?2", {id, *person}))
                        stored = false;
                }
            });
        } catch (const AppError&) {
            // If the check itself fails, the caller gets the original connection error.
            throw e;
        }
        if (!stored)
            throw;
    }
}

QSet<QString> Ledger::billOrders(const QString& user, const QDate& from, const QDate& to)
{
    QSet<QString> orders;
    read([&](SqlPort& port) {
        if (const auto id = findPerson(port, user))
            orders = tables::billOrders(port, *id, from, to);
    });
    return orders;
}

QStringList billOrdersInNote(const QString& note)
{
    static const QString mark = QStringLiteral("单号 ");
    QStringList orders;
    // Collects the token after each mark, up to the next whitespace: "单号 A1 x 单号 B2" gives A1 and
    // B2, while a mark followed directly by whitespace adds nothing.
    qsizetype at = note.indexOf(mark);
    while (at >= 0) {
        const qsizetype begin = at + mark.size();
        qsizetype end = begin;
        while (end < note.size() && !note[end].isSpace())
            ++end;
        if (end > begin)
            orders << note.mid(begin, end - begin);
        // The search resumes after the token, so a mark inside it is not counted.
        at = note.indexOf(mark, end);
    }
    return orders;
}

QVector<Record> Ledger::drafts(const QString& user)
{
    const QString me = m_backend->session();
    QVector<tables::Draft> mine;
    QVector<tables::Draft> left; // of sessions that have ended: taken over below
    std::optional<qint64> person;
    read([&](SqlPort& port) {
        person = findPerson(port, user);
        if (!person)
            return;
        // Caches each owner's liveness, so each owner's session is asked about at most once per
        // call.
        QHash<QString, bool> alive;
        for (const tables::Draft& d : tables::drafts(port, *person)) {
            if (d.owner == me) {
                mine.append(d);
                continue;
            }
            // Drafts with no owner, or whose owner's session has ended, fall through to be taken
            // over.
            if (!d.owner.isEmpty()) {
                auto known = alive.constFind(d.owner);
                if (known == alive.constEnd())
                    known = alive.insert(d.owner, m_backend->sessionAlive(port, d.owner));
                if (known.value())
                    continue; // another window's, open now
            }
            left.append(d);
        }
    });
    if (!left.isEmpty() && !m_backend->isReadOnly()) {
        // Not a change of the books: no backup is owed for it.
        m_backend->transact(LedgerBackend::Access::Write, [&](SqlPort& port) {
            for (const tables::Draft& d : std::as_const(left)) {
                // claimDraft gets the owner read above, and only the drafts it confirms become
                // this session's.
                if (tables::claimDraft(port, d.record.id, d.owner, me))
                    mine.append(d);
            }
        });
    } else {
        // A read-only ledger, or one with nothing left over, shows the left drafts without
        // claiming them.
        mine.append(left);
    }
    // Sorted by draft key, which merges own and taken-over drafts into one order.
    std::sort(mine.begin(), mine.end(),
              [](const tables::Draft& a, const tables::Draft& b) { return a.record.id < b.record.id; });
    QVector<Record> rows;
    rows.reserve(mine.size());
    for (const tables::Draft& d : std::as_const(mine))
        rows.append(d.record);
    return rows;
}

qint64 Ledger::addDraft(const QString& user, const Record& record)
{
    // value(0) gives 0 when no key came back.
    return addDrafts(user, {record}).value(0);
}

QVector<qint64> Ledger::addDrafts(const QString& user, const QVector<Record>& records)
{
    checkStorable(records);
    QVector<qint64> ids;
    write([&](SqlPort& port) {
        // The drafts are stamped with this session as their owner.
        ids = tables::addDrafts(port, requirePerson(port, user), records, m_backend->session());
    });
    return ids;
}

void Ledger::removeDrafts(const QString& user, const QVector<qint64>& draftIds)
{
    if (draftIds.isEmpty())
        return;
    write([&](SqlPort& port) {
        // An unknown user removes nothing; removeDrafts is given this session.
        if (const auto id = findPerson(port, user))
            tables::removeDrafts(port, *id, draftIds, m_backend->session());
    });
}

qint64 Ledger::deleteRecord(const QString& user, qint64 id)
{
    qint64 binned = 0;
    write([&](SqlPort& port) {
        if (const auto person = findPerson(port, user))
            binned = tables::deleteRecord(port, *person, id);
    });
    return binned;
}

Ledger::Replacement Ledger::replaceRecord(const QString& user, qint64 id, const Record& record)
{
    checkStorable(record);
    Replacement result;
    write([&](SqlPort& port) {
        const qint64 person = requirePerson(port, user);
        // Called with the old record's key and the new note before replaceRecord runs.
        tables::keepBillOrdersOf(port, person, id, record.note);
        const auto [newId, binned] = tables::replaceRecord(port, person, id, record);
        result = {newId, binned};
    });
    return result;
}

QVector<BinEntry> Ledger::bin(const QString& user)
{
    QVector<BinEntry> entries;
    read([&](SqlPort& port) {
        if (const auto id = findPerson(port, user))
            entries = tables::bin(port, *id);
    });
    return entries;
}

qint64 Ledger::restoreFromBin(const QString& user, qint64 binId)
{
    qint64 id = 0;
    write([&](SqlPort& port) { id = tables::restoreFromBin(port, requirePerson(port, user), binId); });
    return id;
}

void Ledger::undoReplacement(const QString& user, qint64 binId)
{
    write([&](SqlPort& port) { tables::undoReplacement(port, requirePerson(port, user), binId); });
}

void Ledger::emptyBin(const QString& user)
{
    write([&](SqlPort& port) {
        if (const auto id = findPerson(port, user))
            tables::emptyBin(port, *id);
    });
}

int Ledger::purgeBin(const QString& user, const QDateTime& before)
{
    // Runs at every login: a purge that found nothing is no change worth a backup.
    const bool changedBefore = m_changed;
    int purged = 0;
    write([&](SqlPort& port) {
        if (const auto id = findPerson(port, user))
            purged = tables::purgeBin(port, *id, before);
    });
    // write() set m_changed; with nothing purged, the flag is put back to its earlier value.
    if (purged == 0)
        m_changed = changedBefore;
    return purged;
}

PeriodSummary Ledger::queryPeriod(const QString& user, const QDate& from, const QDate& to)
{
    // The collector gathers the records read, and finish builds the summary; an unknown user gives
    // the summary of no records.
    PeriodCollector collector(from, to);
    read([&](SqlPort& port) {
        if (const auto id = findPerson(port, user))
            tables::readPeriod(port, *id, from, to, collector);
    });
    return collector.finish();
}

QVector<Record> Ledger::categoryRecords(const QString& user, const QDate& from, const QDate& to,
                                        RecordType type, const QString& category, bool withChildren)
{
    QVector<Record> records;
    read([&](SqlPort& port) {
        if (const auto id = findPerson(port, user))
            records = tables::categoryRecords(port, *id, from, to, type, category, withChildren);
    });
    return records;
}

QVector<Record> Ledger::findRecords(const QString& user, const RecordFilter& filter)
{
    std::optional<qint64> person;
    read([&](SqlPort& port) { person = findPerson(port, user); });
    if (!person)
        return {};
    // The search runs on the backend's record cache, outside the transaction, once the person key
    // is resolved.
    return m_backend->recordCache().find(*person, filter);
}

QVector<AccountTotals> Ledger::accountTotals(const QStringList& users, const QDate& from, const QDate& to)
{
    QVector<AccountTotals> totals;
    read([&](SqlPort& port) {
        for (const QString& user : users) {
            // Every requested name gets a row, with zero totals when it is unknown, so the output
            // follows the input order.
            AccountTotals account{user, Money(), Money()};
            if (const auto id = findPerson(port, user))
                std::tie(account.income, account.expense) = tables::totals(port, *id, from, to);
            totals.append(account);
        }
    });
    return totals;
}

int Ledger::searchLoads() const
{
    return m_backend->searchLoads();
}

void Ledger::backupTo(const QString& target)
{
    if (!m_onServer) {
        // Another program's file is no ledger to back up: refused as opening it is. Read from the
        // file's header, so that nothing (no index or WAL file) is made beside it for the look.
        QFile file(m_location);
        // A file that cannot be opened skips this check and goes straight to the copy.
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray header = file.read(100);
            // A SQLite file begins with the text "SQLite format 3" and a NUL, and holds the
            // application id big-endian at offset 68; anything else, or a file shorter than 100
            // bytes, goes to verify(false).
            const bool ours = header.size() == 100 && header.startsWith(QByteArrayLiteral("SQLite format 3\0")) &&
                              qFromBigEndian<qint32>(header.constData() + 68) == kLedgerApplicationId;
            file.close();
            if (!ours)
                m_backend->verify(false);
        }
        backupLedgerFile(m_location, target);
        return;
    }
    // A server ledger is written out as a ledger file built from its whole content.
    writeLedgerFile(target, m_backend->content());
}

void Ledger::restoreFrom(const QString& source, const QString& keepAs)
{
    requireWritable();
    // Cached person keys are dropped, because the restored people may have other keys.
    m_people.clear();
    if (!m_onServer) {
        restoreLedgerFile(source, m_location, keepAs);
        return;
    }
    const LedgerContent incoming = readLedgerFile(source);
    m_backend->replaceContent(incoming, keepAs);
}

std::pair<qint64, qint64> Ledger::counts()
{
    std::pair<qint64, qint64> result;
    read([&](SqlPort& port) { result = tables::counts(port); });
    return result;
}

QVector<std::pair<QString, qint64>> Ledger::recordsPerUser()
{
    QVector<std::pair<QString, qint64>> result;
    read([&](SqlPort& port) {
        // Counts each person's records within one query, ordered by position and then key, highest
        // first.
        port.query("SELECT name, (SELECT count(*) FROM records WHERE records.person = people.id)"
                   " FROM people ORDER BY position DESC, id DESC",
                   {}, [&](const SqlRow& row) { result.append({trimBlanks(row.text(0)), row.integer(1)}); });
    });
    return result;
}

QStringList Ledger::takeChangesByOthers()
{
    // The backend reports person keys, and those whose person no longer exists are left out of the
    // names.
    const QVector<qint64> people = m_backend->takeChangesByOthers();
    QStringList names;
    if (people.isEmpty())
        return names;
    read([&](SqlPort& port) {
        for (const qint64 person : people) {
            if (const auto name = tables::personName(port, person))
                names << *name;
        }
    });
    return names;
}

int Ledger::changeSocket()
{
    return m_backend->changeSocket();
}

int Ledger::connectionsWatched() const
{
    return m_backend->connectionsWatched();
}
