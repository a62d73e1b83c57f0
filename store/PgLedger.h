#pragma once
// The ledger in a database on a PostgreSQL server, shared by the computers of a household. The
// tables are those of the ledger file, texts stored the same way, so a ledger moves between a file
// and a server unchanged. One connection serves the ledger object; it also listens for the changes
// other computers make to the records (NOTIFY from a trigger), for the lists on screen and for the
// search's copy of the records.
#include "store/LedgerBackend.h"

#include <memory>

class PgConnection;
class RecordCache;

// The server and database a URI names, in words for messages ("服务器 host 上的数据库 name"),
// without connecting.
QString describeServerLocation(const QString& uri);

enum class ServerLedgerState {
    Ledger, // a ledger of this program, of a format it reads
    Empty,  // a database without any tables: it can become a ledger
};
// Connects and looks at what the database holds. Throws DbError naming the server and the
// database when it cannot connect, when the database holds something else, or a ledger of another
// format.
ServerLedgerState inspectServerLedger(const QString& uri);
// Makes an empty database a ledger: our tables and the format mark, in one transaction.
void createServerLedger(const QString& uri);

class PgLedger : public LedgerBackend {
public:
    explicit PgLedger(const QString& uri);
    ~PgLedger() override;

    QString describe() const override;
    bool isReadOnly() const override { return false; }
    QString readOnlyMessage() const override { return QString(); }
    void verify() override;

    void addUser(const QByteArray& name, const QByteArray& hash) override;
    void deleteUser(const QByteArray& name) override;
    bool userExists(const QByteArray& name) override;
    QVector<QByteArray> passwordHashes(const QByteArray& name) override;
    void replaceUser(const QByteArray& name, const QByteArray& hash) override;
    bool moveUserToTop(const QByteArray& name, const QByteArray& hash) override;
    QVector<QByteArray> userNames() override;

    std::optional<QString> preference(const QByteArray& user, const QString& name) override;
    void setPreference(const QByteArray& user, const QString& name, const QString& value) override;

    QByteArray categories(const QByteArray& user, RecordType type) override;
    QByteArray saveCategories(const QByteArray& user, RecordType type,
                              const std::function<QByteArray(const QByteArray&)>& merge) override;

    void insertRecords(const QByteArray& user, const QVector<Record>& records,
                       const QVector<qint64>& draftIds) override;
    QVector<Record> drafts(const QByteArray& user) override;
    QVector<qint64> addDrafts(const QByteArray& user, const QVector<Record>& records) override;

    qint64 deleteRecord(const QByteArray& user, qint64 id) override;
    std::pair<qint64, qint64> replaceRecord(const QByteArray& user, qint64 id, const Record& record) override;
    QVector<BinEntry> bin(const QByteArray& user) override;
    qint64 restoreFromBin(const QByteArray& user, qint64 binId) override;
    void undoReplacement(const QByteArray& user, qint64 binId) override;
    void emptyBin(const QByteArray& user) override;
    int purgeBin(const QByteArray& user, const QDateTime& before) override;

    PeriodSummary queryPeriod(const QString& user, const QDate& from, const QDate& to) override;
    QVector<Record> categoryRecords(const QString& user, const QDate& from, const QDate& to, RecordType type,
                                    const QString& category) override;
    QVector<Record> findRecords(const QString& user, const RecordFilter& filter) override;
    QVector<AccountTotals> accountTotals(const QStringList& users, const QDate& from,
                                         const QDate& to) override;
    int searchLoads() const override;

    LedgerContent content() override;
    void replaceContent(const LedgerContent& content) override;
    std::pair<qint64, qint64> counts() override;

    QStringList takeChangesByOthers() override;
    int changeSocket() override;
    int connectionsWatched() const override { return m_connectionsWatched; }

    // How many changes to records this connection has heard of (its own included); moves with each.
    qint64 changesHeard();

private:
    // The connection, made on first use, checked to hold a ledger of our format, listening.
    PgConnection& conn();

    QString m_uri;
    std::unique_ptr<PgConnection> m_conn;
    int m_listeningPid = 0; // the server process that LISTEN ran on
    int m_connectionsWatched = 0;
    qint64 m_changesHeard = 0;
    QStringList m_changedByOthers;
    std::shared_ptr<RecordCache> m_recordCache;
};
