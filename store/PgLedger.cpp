#include "store/PgLedger.h"

#include "store/AutoBackup.h"
#include "store/Backup.h"
#include "store/LedgerFormat.h"
#include "store/LedgerTables.h"
#include "store/LegacyContent.h"
#include "store/Postgres.h"
#include "store/RecordCache.h"
#include "store/ServerSchema.h"

#include <QRandomGenerator>
#include <QUrl>

#include <iterator>
#include <limits>

namespace {

const char kChannel[] = "zendrel_records";
// The class of the advisory locks that sessions hold (the second key is the session's).
constexpr qint64 kSessionLocks = 1514491461;
// Every transaction holds this lock shared from its first statement on; a restore holds it alone.
// Taken before any table, it makes a restore wait for the work under way and the work after it
// wait for the restore, without a deadlock between the restore's table locks and theirs.
const char kShareLedger[] = "SELECT pg_advisory_xact_lock_shared(1514491462)";
const char kTakeLedger[] = "SELECT pg_advisory_xact_lock(1514491462)";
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

// A ledger of this format from before a table or column was added to it gets it, and nothing else
// changes. A role that may not make tables works on without it (order numbers stay in the notes).
void addLaterTables(PgConnection& conn)
{
    QByteArray names;
    for (const char* table : kLaterTables)
        names += QByteArray(names.isEmpty() ? "'" : ", '") + table + "'";
    QByteArray columns;
    for (const LaterColumn& c : kLaterColumns)
        columns += QByteArray(columns.isEmpty() ? "" : " OR ") + "(table_name = '" + c.table + "' AND column_name = '" +
                   c.column + "')";
    const QByteArray sql = "SELECT (SELECT count(*) FROM pg_catalog.pg_tables WHERE tablename IN (" + names +
                           ") AND schemaname = current_schema()), (SELECT count(*) FROM information_schema.columns"
                           " WHERE table_schema = current_schema() AND (" + columns + "))";
    const PgResult present = conn.exec(sql.constData());
    if (present.integer(0, 0) == qint64(std::size(kLaterTables)) &&
        present.integer(0, 1) == qint64(std::size(kLaterColumns)))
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
        m_conn.exec(kShareLedger);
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
        // What the query says wins over the URI's parts, as libpq reads it.
        if (part.startsWith(QLatin1String("host=")))
            server = part.mid(5);
        if (part.startsWith(QLatin1String("dbname=")))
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
    conn.execScript(kServerAddedSchema, QStringLiteral("建立账本"));
    conn.exec("INSERT INTO zendrel_ledger (application_id, format) VALUES ($1, $2)",
              {QByteArray::number(kLedgerApplicationId), QByteArray::number(kLedgerUserVersion)});
    tx.commit();
}

PgLedger::PgLedger(const QString& uri)
    : m_uri(uri), m_sessionKey(qint32(QRandomGenerator::system()->bounded(1, std::numeric_limits<qint32>::max())))
{
}

QString PgLedger::readOnlyMessage() const
{
    return QStringLiteral("%1 的数据库用户只能读取，不能写入。现在只能查看，不能记账或修改。").arg(describe());
}

QString PgLedger::session() const
{
    return QStringLiteral("server:%1").arg(m_sessionKey);
}

bool PgLedger::sessionAlive(SqlPort& port, const QString& owner)
{
    if (owner == session())
        return true;
    if (!owner.startsWith(QLatin1String("server:")))
        return false; // a session of a file this ledger was copied from
    bool ok = false;
    const qint32 key = owner.mid(7).toInt(&ok);
    if (!ok)
        return false;
    // The lock is free only when no connection of that session is left.
    const bool free = port.number("SELECT CASE WHEN pg_try_advisory_lock(?1::integer, ?2::integer) THEN 1 ELSE 0 END",
                                  {kSessionLocks, qint64(key)}) == 1;
    if (free)
        port.number("SELECT CASE WHEN pg_advisory_unlock(?1::integer, ?2::integer) THEN 1 ELSE 0 END",
                    {kSessionLocks, qint64(key)});
    return !free;
}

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
        m_readOnly = made->number("SELECT CASE WHEN has_table_privilege('records', 'INSERT')"
                                  " AND has_table_privilege('drafts', 'INSERT') THEN 0 ELSE 1 END") == 1;
        m_conn = std::move(made);
    }
    m_conn->reconnectIfLost();
    if (m_conn->backendPid() != m_listeningPid) {
        m_conn->exec("LISTEN zendrel_records");
        m_listeningPid = m_conn->backendPid();
        m_sessionLocked = false;
        ++m_connectionsWatched;
        // What happened while no connection listened is unknown: anything may have changed.
        ++m_changesHeard;
    }
    if (!m_sessionLocked) {
        // A connection of this session that was cut may hold it a moment longer: tried again later.
        m_sessionLocked = m_conn->number("SELECT CASE WHEN pg_try_advisory_lock($1::integer, $2::integer) THEN 1 ELSE 0 END",
                                         {QByteArray::number(kSessionLocks), QByteArray::number(m_sessionKey)}) == 1;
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

void PgLedger::verify(bool)
{
    PgConnection checked(m_uri);
    if (stateOf(checked) == ServerLedgerState::Empty)
        throw DbError(QStringLiteral("%1 中还没有账本。").arg(checked.describe()));
}

void PgLedger::transact(Access access, const std::function<void(SqlPort&)>& work)
{
    PgConnection& c = conn();
    PgTransaction tx(c, access == Access::Read ? "ISOLATION LEVEL REPEATABLE READ READ ONLY" : nullptr);
    c.exec(kShareLedger);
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

namespace {

// The ledger's references between its tables, as statements that drop them and add them again; none
// when this role does not own every table (then the rows are checked one by one as they come).
std::pair<QVector<QByteArray>, QVector<QByteArray>> referencesToSetAside(PgConnection& c)
{
    const QByteArray tables = QByteArray("{") + QByteArray(kServerTables).replace(' ', "") + "}";
    const PgResult r = c.exec(
        "SELECT format('ALTER TABLE %I DROP CONSTRAINT %I', t.relname, k.conname),"
        "       format('ALTER TABLE %I ADD CONSTRAINT %I %s', t.relname, k.conname, pg_get_constraintdef(k.oid)),"
        "       (SELECT bool_and(pg_has_role(o.relowner, 'USAGE')) FROM pg_class o"
        "         WHERE o.relnamespace = t.relnamespace AND o.relname = ANY($1::text[]))"
        "  FROM pg_constraint k JOIN pg_class t ON t.oid = k.conrelid"
        " WHERE k.contype = 'f' AND t.relnamespace = current_schema()::regnamespace AND t.relname = ANY($1::text[])"
        " ORDER BY t.relname, k.conname",
        {tables});
    std::pair<QVector<QByteArray>, QVector<QByteArray>> statements;
    for (int i = 0; i < r.rows(); ++i) {
        if (r.text(i, 2) != QLatin1String("t"))
            return {};
        statements.first << r.text(i, 0).toUtf8();
        statements.second << r.text(i, 1).toUtf8();
    }
    return statements;
}

} // namespace

void PgLedger::replaceContent(const LedgerContent& content, const QString& keepAs)
{
    PgConnection& c = conn();
    PgTransaction tx(c);
    c.exec(kTakeLedger);
    // Nobody reads a half-replaced ledger, nobody writes into it meanwhile: every writer's first
    // change waits for this lock, and the copy kept below holds every save committed before it.
    c.exec((QByteArray("LOCK TABLE ") + kServerTables + " IN ACCESS EXCLUSIVE MODE").constData());
    PgPort port(c);
    if (!keepAs.isEmpty())
        writeLedgerFile(keepAs, readContent(port));
    clearContent(port);
    // Checked row by row, the references cost more than the copy itself; checked once after it, a
    // fraction. In the same transaction: nobody sees the ledger without them.
    const auto references = referencesToSetAside(c);
    for (const QByteArray& drop : references.first)
        c.exec(drop.constData());
    // Whose records changed was announced for everybody above; the trigger would only gather every
    // new row again to say it once more.
    const bool quiet = !references.first.isEmpty();
    if (quiet)
        c.exec("ALTER TABLE records DISABLE TRIGGER records_inserted");
    writeContent(port, content);
    if (quiet)
        c.exec("ALTER TABLE records ENABLE TRIGGER records_inserted");
    for (const QByteArray& add : references.second)
        c.exec(add.constData(), {}, QStringLiteral("写入账本"));
    tx.commit();
    // The planner's figures describe the old rows until the next autovacuum; searches right after a
    // copy or a restore should not pay for that.
    c.exec((QByteArray("ANALYZE ") + kServerTables).constData());
}
