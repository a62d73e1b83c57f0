#pragma once
// The ledger in one SQLite file. Each piece of work runs in one transaction over the connection the
// object keeps for its life (opened again when the file was moved or a piece of work failed). The
// file is kept in WAL mode, so a long search never keeps another window from saving;
// after the last connection closes it is one file again. A file that cannot be written (a read-only
// file or folder) is opened for looking only; one of an older format is brought to the current one
// on first use, after a backup (looked at in a private upgraded copy when it cannot be written).
#include "store/LedgerBackend.h"
#include "store/Sqlite.h"

#include <QTemporaryDir>
#include <memory>

class CheckStop;

class SqliteLedger : public LedgerBackend {
public:
    explicit SqliteLedger(const QString& path);
    ~SqliteLedger() override;

    QString describe() const override;
    bool isReadOnly() const override { return m_readOnly; }
    QString readOnlyMessage() const override;
    void verify(bool thorough = false) override;
    // How much of a ledger file verifyFile() reads: the header and the tables' presence only (no
    // more than a few pages, whatever the size), every page, or every index against its table too.
    enum class FileCheck { Header, Pages, Indexes };
    // verify() of a file, without a ledger object: safe on any thread. A stop ends a long check
    // early, with an AppError.
    static void verifyFile(const QString& path, FileCheck depth, CheckStop* stop = nullptr);

    void transact(Access access, const std::function<void(SqlPort&)>& work) override;
    RecordCache& recordCache() override;
    int searchLoads() const override;
    void replaceContent(const LedgerContent& content, const QString& keepAs = QString()) override;
    QString session() const override { return m_session; }
    bool sessionAlive(SqlPort& port, const QString& owner) override;

private:
    SqlDb open();
    SqlDb openForReading() const;
    // The connection kept for the object's work, opened on first use.
    SqlDb& kept();
    // Brings a file of an older format to the current one, once per object.
    void ensureCurrentFormat();

    QString m_session;
    QString m_path;
    QString m_readPath; // where reads go: the file, or the upgraded copy of a read-only old one
    bool m_readOnly = false;
    bool m_formatChecked = false;
    std::unique_ptr<QTemporaryDir> m_upgradedCopy;
    std::unique_ptr<SqlDb> m_kept;
    bool m_working = false; // inside transact()
    std::unique_ptr<RecordCache> m_recordCache; // made by the first search
};
