#pragma once
// The ledger in one SQLite file. Each operation opens the file, does its work (in one transaction
// where it writes several rows) and closes it. The file is kept in WAL mode, so a long search never
// keeps another window from saving; after the last connection closes it is one file again. A file
// that cannot be written (a read-only file or folder) is opened for looking only.
#include "store/LedgerBackend.h"
#include "store/Sqlite.h"

#include <memory>

class RecordCache;

class SqliteLedger : public LedgerBackend {
public:
    explicit SqliteLedger(const QString& path);
    ~SqliteLedger() override;

    QString describe() const override;
    bool isReadOnly() const override { return m_readOnly; }
    QString readOnlyMessage() const override;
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

private:
    SqlDb open() const;
    SqlDb openForReading() const;
    // Whether the file has the tables of the current format (an old ledger that could not be
    // upgraded, a read-only one, has not).
    bool hasCurrentFormat(SqlDb& db) const;
    QString m_path;
    bool m_readOnly = false;
    std::shared_ptr<RecordCache> m_recordCache; // made by the first search
};
