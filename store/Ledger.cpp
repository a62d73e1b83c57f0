#include "store/Ledger.h"

#include "core/CategoryText.h"
#include "core/Text.h"
#include "store/Backup.h"
#include "store/LedgerBackend.h"
#include "store/PgLedger.h"
#include "store/Postgres.h"
#include "store/SqliteLedger.h"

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

// Only records the program itself could have booked reach the ledger.
void checkStorable(const Record& r)
{
    if (!r.date.isValid() || r.date.year() < 1 || r.date.year() > 9999)
        throw DbError(QStringLiteral("无效的日期：“%1”").arg(r.date.toString(Qt::ISODate)));
    if (r.amount.cents() < 1 || r.amount.cents() > Money::kMaxCents)
        throw DbError(QStringLiteral("无效的金额：“%1”").arg(r.amount.toString()));
}

void checkStorable(const QVector<Record>& records)
{
    for (const Record& r : records)
        checkStorable(r);
}

} // namespace

QString recordChangedMessage()
{
    return QStringLiteral("该记录已被修改或删除，请重新查看。");
}

Ledger::Ledger(const QString& location) : m_location(location), m_onServer(isServerLocation(location))
{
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

void Ledger::verify() const
{
    m_backend->verify();
}

void Ledger::requireWritable()
{
    if (m_backend->isReadOnly())
        throw AppError(m_backend->readOnlyMessage());
    m_changed = true;
}

void Ledger::addUser(const QString& name, const QString& password)
{
    requireWritable();
    m_backend->addUser(encodeField(name), hashPassword(password));
}

void Ledger::deleteUser(const QString& name)
{
    requireWritable();
    m_backend->deleteUser(encodeField(name));
}

bool Ledger::userExists(const QString& name)
{
    return m_backend->userExists(encodeField(name));
}

bool Ledger::checkPassword(const QString& name, const QString& password)
{
    for (const QByteArray& hash : m_backend->passwordHashes(encodeField(name))) {
        if (verifyPassword(hash, password))
            return true;
    }
    return false;
}

void Ledger::replaceUser(const QString& name, const QString& password)
{
    requireWritable();
    m_backend->replaceUser(encodeField(name), hashPassword(password));
}

bool Ledger::logIn(const QString& name, const QString& password)
{
    const QByteArray user = encodeField(name);
    QByteArray hash;
    for (const QByteArray& stored : m_backend->passwordHashes(user)) {
        if (verifyPassword(stored, password)) {
            hash = stored;
            break;
        }
    }
    if (hash.isEmpty())
        return false;
    if (m_backend->isReadOnly())
        return true;
    return m_backend->moveUserToTop(user, hash);
}

QStringList Ledger::userNames()
{
    QStringList names;
    for (const QByteArray& stored : m_backend->userNames()) {
        const QString name = trimBlanks(decodeField(stored));
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QString Ledger::preference(const QString& user, const QString& name, const QString& fallback)
{
    return m_backend->preference(encodeField(user), name).value_or(fallback);
}

void Ledger::setPreference(const QString& user, const QString& name, const QString& value)
{
    requireWritable();
    m_backend->setPreference(encodeField(user), name, value);
}

QString Ledger::categories(const QString& user, RecordType type)
{
    return decodeField(m_backend->categories(encodeField(user), type));
}

QString Ledger::saveCategories(const QString& user, RecordType type, const QString& text,
                               const std::optional<QString>& loaded)
{
    requireWritable();
    const QByteArray stored = m_backend->saveCategories(encodeField(user), type, [&](const QByteArray& now) {
        if (!loaded)
            return encodeField(text);
        return encodeField(mergeCategoryText(*loaded, text, decodeField(now)));
    });
    return decodeField(stored);
}

void Ledger::insertRecords(const QString& user, const QVector<Record>& records,
                           const QVector<qint64>& draftIds)
{
    if (records.isEmpty() && draftIds.isEmpty())
        return;
    checkStorable(records);
    requireWritable();
    m_backend->insertRecords(encodeField(user), records, draftIds);
}

QVector<Record> Ledger::drafts(const QString& user)
{
    return m_backend->drafts(encodeField(user));
}

qint64 Ledger::addDraft(const QString& user, const Record& record)
{
    return addDrafts(user, {record}).value(0);
}

QVector<qint64> Ledger::addDrafts(const QString& user, const QVector<Record>& records)
{
    checkStorable(records);
    requireWritable();
    return m_backend->addDrafts(encodeField(user), records);
}

void Ledger::removeDrafts(const QString& user, const QVector<qint64>& draftIds)
{
    if (draftIds.isEmpty())
        return;
    requireWritable();
    m_backend->insertRecords(encodeField(user), {}, draftIds);
}

qint64 Ledger::deleteRecord(const QString& user, qint64 id)
{
    requireWritable();
    return m_backend->deleteRecord(encodeField(user), id);
}

Ledger::Replacement Ledger::replaceRecord(const QString& user, qint64 id, const Record& record)
{
    checkStorable(record);
    requireWritable();
    const auto [newId, binned] = m_backend->replaceRecord(encodeField(user), id, record);
    return {newId, binned};
}

QVector<BinEntry> Ledger::bin(const QString& user)
{
    return m_backend->bin(encodeField(user));
}

qint64 Ledger::restoreFromBin(const QString& user, qint64 binId)
{
    requireWritable();
    return m_backend->restoreFromBin(encodeField(user), binId);
}

void Ledger::undoReplacement(const QString& user, qint64 binId)
{
    requireWritable();
    m_backend->undoReplacement(encodeField(user), binId);
}

void Ledger::emptyBin(const QString& user)
{
    requireWritable();
    m_backend->emptyBin(encodeField(user));
}

int Ledger::purgeBin(const QString& user, const QDateTime& before)
{
    // Runs at every login: a purge that found nothing is no change worth a backup.
    const bool changedBefore = m_changed;
    requireWritable();
    const int purged = m_backend->purgeBin(encodeField(user), before);
    if (purged == 0)
        m_changed = changedBefore;
    return purged;
}

PeriodSummary Ledger::queryPeriod(const QString& user, const QDate& from, const QDate& to)
{
    return m_backend->queryPeriod(user, from, to);
}

QVector<Record> Ledger::categoryRecords(const QString& user, const QDate& from, const QDate& to,
                                        RecordType type, const QString& category)
{
    return m_backend->categoryRecords(user, from, to, type, category);
}

QVector<Record> Ledger::findRecords(const QString& user, const RecordFilter& filter)
{
    return m_backend->findRecords(user, filter);
}

QVector<AccountTotals> Ledger::accountTotals(const QStringList& users, const QDate& from, const QDate& to)
{
    return m_backend->accountTotals(users, from, to);
}

int Ledger::searchLoads() const
{
    return m_backend->searchLoads();
}

void Ledger::backupTo(const QString& target)
{
    if (!m_onServer) {
        backupLedgerFile(m_location, target);
        return;
    }
    writeLedgerFile(target, m_backend->content());
}

void Ledger::restoreFrom(const QString& source, const QString& keepAs)
{
    requireWritable();
    if (!m_onServer) {
        restoreLedgerFile(source, m_location, keepAs);
        return;
    }
    const LedgerContent incoming = readLedgerFile(source);
    if (!keepAs.isEmpty())
        backupTo(keepAs);
    m_backend->replaceContent(incoming);
}

std::pair<qint64, qint64> Ledger::counts()
{
    return m_backend->counts();
}

QStringList Ledger::takeChangesByOthers()
{
    return m_backend->takeChangesByOthers();
}

int Ledger::changeSocket()
{
    return m_backend->changeSocket();
}

int Ledger::connectionsWatched() const
{
    return m_backend->connectionsWatched();
}
