#include "store/PgLedger.h"

#include "store/AutoBackup.h"
#include "store/Backup.h"
#include "store/LedgerFormat.h"
#include "store/LedgerTables.h"
#include "store/LegacyContent.h"
#include "store/Postgres.h"
#include "store/RecordCache.h"
#include "store/ServerSchema.h"

#include <QUrl>

namespace {

const char kChannel[] = "zendrel_records";
// Ledgers of this format and later can be upgraded on the server; older ones never lay there.
constexpr int kOldestServerFormat = 2;

// The format of the ledger `conn` holds; 0 for an empty database. Throws unless it is a ledger we
// read (or can upgrade) or an empty database.
qint64 formatOf(PgConnection& conn)
{
    const PgResult tables = conn.exec("SELECT count(*), count(*) FILTER (WHERE c.relname = 'zendrel_ledger')"
                                      " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                                      " WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'p')");
    if (tables.integer(0, 0) == 0)
        return 0;
    if (tables.integer(0, 1) == 0)
        throw DbError(QStringLiteral("%1 不是 Zendrel 的账本：其中有别的数据表。请换一个空的数据库。")
                          .arg(conn.describe()));
    const PgResult mark = conn.exec("SELECT application_id, format FROM zendrel_ledger");
    if (mark.rows() != 1 || mark.integer(0, 0) != kLedgerApplicationId)
        throw DbError(QStringLiteral("%1 不是 Zendrel 的账本。").arg(conn.describe()));
    const qint64 format = mark.integer(0, 1);
    if (format > kLedgerUserVersion)
        throw DbError(
            QStringLiteral("%1 中的账本是更新版本的 Zendrel 建立的（格式 %2），这个版本无法使用它。")
                .arg(conn.describe())
                .arg(format));
    if (format < kOldestServerFormat)
        throw DbError(QStringLiteral("%1 中的账本格式 %2 无法识别。").arg(conn.describe()).arg(format));
    return format;
}

ServerLedgerState stateOf(PgConnection& conn)
{
    return formatOf(conn) == 0 ? ServerLedgerState::Empty : ServerLedgerState::Ledger;
}

// Brings a ledger of an older format to the current one, after a backup of it on this computer.
void upgradeIfOld(PgConnection& conn)
{
    if (formatOf(conn) >= kLedgerUserVersion)
        return;
    LegacyConversion before;
    {
        PgTransaction tx(conn, "ISOLATION LEVEL REPEATABLE READ READ ONLY");
        if (formatOf(conn) >= kLedgerUserVersion)
            return; // another computer has just done it
        before = convertLegacy(readLegacy(conn));
        tx.commit();
    }
    writeLedgerFile(autoBackupPath(QStringLiteral("upgrade")), before.content);
    upgradeServerLedger(conn);
}

// A ledger of this format from before a table was added to it gets the table, and nothing else
// changes. A role that may not make tables works on without it (order numbers stay in the notes).
void addLaterTables(PgConnection& conn)
{
    const PgResult present = conn.exec("SELECT count(*) FROM pg_catalog.pg_tables WHERE tablename = 'bill_orders'"
                                       " AND schemaname = current_schema()");
    if (present.integer(0, 0) > 0)
        return;
    try {
        PgTransaction tx(conn);
        conn.exec("SELECT pg_advisory_xact_lock(1514491460)");
        conn.execScript(kServerAddedSchema, QStringLiteral("升级账本"));
        tx.commit();
    } catch (const DbError&) {
    }
}

// The rows of a search over the ledger's connection: its version is the number of changes the
// connection has heard of, its own included, so the copy is read again after any change.
class PgRecordRows : public RecordRows {
public:
    PgRecordRows(PgLedger& ledger, PgConnection& conn) : m_ledger(ledger), m_conn(conn) {}

    qint64 version() override
    {
        // A change another computer committed a moment ago may still be on its way to us: a round
        // trip brings every notification sent before it, so the copy is never answered stale.
        m_conn.exec("SELECT 1");
        return m_ledger.changesHeard();
    }

    qint64 read(qint64 person, QHash<qint64, QString>& categories, const Row& row) override
    {
        PgTransaction tx(m_conn, "ISOLATION LEVEL REPEATABLE READ READ ONLY");
        // What was heard before the view was taken is in it; what comes after moves the version.
        const qint64 version = m_ledger.changesHeard();
        PgPort port(m_conn);
        categories = tables::categoryPaths(port, person);
        tables::readRecords(port, person, row);
        tx.commit();
        return version;
    }

private:
    PgLedger& m_ledger;
    PgConnection& m_conn;
};

} // namespace

QString describeServerLocation(const QString& uri)
{
    const QUrl url(uri);
    QString server = url.host();
    QString database = url.path().mid(1);
    for (const QString& part : url.query(QUrl::FullyDecoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        if (server.isEmpty() && part.startsWith(QLatin1String("host=")))
            server = part.mid(5);
        if (database.isEmpty() && part.startsWith(QLatin1String("dbname=")))
            database = part.mid(7);
    }
    if (server.isEmpty() || server.startsWith(QLatin1Char('/')))
        server = server.isEmpty() ? QStringLiteral("localhost") : QStringLiteral("本机（%1）").arg(server);
    if (database.isEmpty())
        database = url.userName().isEmpty() ? QStringLiteral("（默认）") : url.userName();
    return QStringLiteral("服务器 %1 上的数据库 %2").arg(server, database);
}

ServerLedgerState inspectServerLedger(const QString& uri)
{
    PgConnection conn(uri);
    return stateOf(conn);
}

void createServerLedger(const QString& uri)
{
    PgConnection conn(uri);
    PgTransaction tx(conn);
    // Two computers making the ledger at once: the second finds it made.
    conn.exec("SELECT pg_advisory_xact_lock(1514491460)");
    if (stateOf(conn) == ServerLedgerState::Ledger)
        return;
    conn.execScript(kServerSchema, QStringLiteral("建立账本"));
    conn.exec("INSERT INTO zendrel_ledger (application_id, format) VALUES ($1, $2)",
              {QByteArray::number(kLedgerApplicationId), QByteArray::number(kLedgerUserVersion)});
    tx.commit();
}

PgLedger::PgLedger(const QString& uri) : m_uri(uri) {}

PgLedger::~PgLedger() = default;

QString PgLedger::describe() const
{
    return describeServerLocation(m_uri);
}

PgConnection& PgLedger::conn()
{
    if (!m_conn) {
        auto made = std::make_unique<PgConnection>(m_uri);
        if (stateOf(*made) == ServerLedgerState::Empty)
            throw DbError(QStringLiteral("%1 中还没有账本。").arg(made->describe()));
        upgradeIfOld(*made);
        addLaterTables(*made);
        m_conn = std::move(made);
    }
    m_conn->reconnectIfLost();
    if (m_conn->backendPid() != m_listeningPid) {
        m_conn->exec("LISTEN zendrel_records");
        m_listeningPid = m_conn->backendPid();
        ++m_connectionsWatched;
        // What happened while no connection listened is unknown: anything may have changed.
        ++m_changesHeard;
    }
    return *m_conn;
}

qint64 PgLedger::changesHeard()
{
    if (m_conn) {
        const int self = m_conn->backendPid();
        for (const PgNotification& n : m_conn->takeNotifications()) {
            if (n.channel != kChannel)
                continue;
            ++m_changesHeard;
            const qint64 person = n.payload.toLongLong();
            if (n.senderPid != self && !m_changedByOthers.contains(person))
                m_changedByOthers << person;
        }
    }
    return m_changesHeard;
}

QVector<qint64> PgLedger::takeChangesByOthers()
{
    changesHeard();
    QVector<qint64> people;
    people.swap(m_changedByOthers);
    return people;
}

int PgLedger::changeSocket()
{
    return conn().socket();
}

void PgLedger::verify()
{
    PgConnection checked(m_uri);
    if (stateOf(checked) == ServerLedgerState::Empty)
        throw DbError(QStringLiteral("%1 中还没有账本。").arg(checked.describe()));
}

void PgLedger::transact(Access access, const std::function<void(SqlPort&)>& work)
{
    PgConnection& c = conn();
    PgTransaction tx(c, access == Access::Read ? "ISOLATION LEVEL REPEATABLE READ READ ONLY" : nullptr);
    PgPort port(c);
    work(port);
    tx.commit();
}

RecordCache& PgLedger::recordCache()
{
    PgConnection& c = conn();
    if (!m_recordCache)
        m_recordCache = std::make_unique<RecordCache>(std::make_unique<PgRecordRows>(*this, c));
    return *m_recordCache;
}

int PgLedger::searchLoads() const
{
    return m_recordCache ? m_recordCache->loads() : 0;
}

void PgLedger::replaceContent(const LedgerContent& content)
{
    PgConnection& c = conn();
    PgTransaction tx(c);
    // Nobody reads a half-replaced ledger, nobody writes into it meanwhile.
    c.exec((QByteArray("LOCK TABLE ") + kServerTables + " IN ACCESS EXCLUSIVE MODE").constData());
    PgPort port(c);
    clearContent(port);
    writeContent(port, content);
    tx.commit();
}
