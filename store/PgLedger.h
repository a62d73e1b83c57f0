#pragma once
// The ledger in a database on a PostgreSQL server, shared by the computers of a household. Its tables
// are those of the ledger file, so a ledger moves between a file and a server unchanged. One
// connection serves the ledger object; it also listens for the changes other computers make to the
// records (NOTIFY from a trigger), for the lists on screen and for the search's copy of the records.
#include "store/LedgerBackend.h"
#include "store/Location.h"

#include <memory>

class PgConnection;


class PgLedger : public LedgerBackend {
public:
    explicit PgLedger(const QString& uri);
    ~PgLedger() override;

    QString describe() const override;
    // Known once connected: a role that may read the tables but not write them looks only.
    bool isReadOnly() const override { return m_readOnly; }
    QString readOnlyMessage() const override;
    void verify(bool thorough = false) override;

    void transact(Access access, const std::function<void(SqlPort&)>& work) override;
    RecordCache& recordCache() override;
    int searchLoads() const override;
    void replaceContent(const LedgerContent& content, const QString& keepAs = QString()) override;
    QString session() const override;
    bool sessionAlive(SqlPort& port, const QString& owner) override;

    QVector<qint64> takeChangesByOthers() override;
    int changeSocket() override;
    int connectionsWatched() const override { return m_connectionsWatched; }

    // How many changes to records this connection has heard of (its own included); moves with each.
    qint64 changesHeard();

private:
    // The connection, made on first use, checked to hold a ledger of our format, listening.
    PgConnection& conn();

    QString m_uri;
    // The session's key: its connection holds the advisory lock of that key as long as it lives.
    qint32 m_sessionKey = 0;
    bool m_sessionLocked = false;
    bool m_readOnly = false;
    std::unique_ptr<PgConnection> m_conn;
    int m_listeningPid = 0; // the server process that LISTEN ran on
    int m_connectionsWatched = 0;
    qint64 m_changesHeard = 0;
    QVector<qint64> m_changedByOthers;
    std::unique_ptr<RecordCache> m_recordCache;
};
