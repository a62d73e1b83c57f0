#pragma once
// Where the ledger lives and how it comes into being before the login.
#include <QString>
#include <QStringList>
#include <mutex>

struct sqlite3;

// <data location>/Zendrel/db.zendb
QString ledgerPath();
// Whether `fileName` ends in ".zendb" in any letter case (the extension from the last point on).
bool hasLedgerExtension(const QString& fileName);

// What became of a ledger file named as the first argument.
struct RestoreOutcome {
    enum class State { None, Restored, Refused };
    State state = State::None;
    QString text; // for the user: where the replaced ledger was kept, or why nothing changed
};

// Clears away what programs killed while writing left (scratch copies with their journals and
// locks): beside the local ledger, among the automatic backups and in every folder a copy was being
// written to. Every start does it first, also one that goes on to a server ledger.
void removeLeftoversOfKilledPrograms();

// Makes sure the ledger file is in place and returns its path; first clears away what an interrupted
// restore or backup left:
// 1. the path; 2. a read-only file is left read-only (opened for looking only); 3. a first argument named "*.zendb" that is a
// ledger of this program puts its content in place (the old content kept beside it); anything else
// so named (no file, a folder, a device, not a ledger) is refused with the reason and changes
// nothing; 4. the template is copied when the ledger is still missing.
QString provisionLedger(const QStringList& arguments, RestoreOutcome* outcome = nullptr);

// Whether a program that used the local ledger before this start ended without closing (killed, a
// crash, the power gone). Found by provisionLedger(), which marks this program's use until it ends.
bool uncleanExitFound();

// How the ledger looks before the login: its pages checked quickly, and every index against its
// table after an unclean exit (which reads the whole file, so only then).
struct LedgerHealth {
    // Newer: written by a newer version of the program; nothing is wrong with it.
    enum class State { Healthy, ReadOnly, Damaged, Newer };
    State state = State::Healthy;
    QString reason; // for a damaged or newer ledger: what is wrong with it, in words a user reads
    bool pagesChecked = false; // every page was read
};
// `pages` false: only what can be told without reading the whole file (ours, its format, its
// tables), so the login does not wait on the ledger's size; the pages are then left to
// inspectLedgerPages(). Pages are read anyway after an unclean exit and before an upgrade.
LedgerHealth inspectLedger(const QString& path, bool pages = true);
// Ends a check of a ledger's pages early, from another thread.
class CheckStop {
public:
    void stop();
    bool stopped();
    // For the check: the connection a stop interrupts, then none.
    void attach(sqlite3* db);
    void detach();

private:
    std::mutex m_lock;
    sqlite3* m_db = nullptr;
    bool m_stopped = false;
};

// Every page of a ledger inspectLedger() found healthy without reading them. Safe on any thread;
// a stop ends it early, as healthy.
LedgerHealth inspectLedgerPages(const QString& path, CheckStop* stop = nullptr);

// The newest automatic backup that passes the ledger check; empty when there is none.
QString newestGoodBackup();

// Brings a ledger of an older format to the current one, in one transaction, after an automatic
// backup of it. Returns the backup made, empty when the ledger was current already.
QString upgradeLedger(const QString& path);

// Keeps a damaged ledger under a new name beside it ("db-damaged-<stamp>.zendb") and puts in its
// place a fresh empty ledger, or one holding the content of `backup`. Returns the kept file.
QString replaceDamagedLedger(const QString& path, const QString& backup = QString());

// A restore that could not take effect because the new instance did not start: the next start
// applies it, unless that start is given a backup of its own.
void setPendingRestore(const QString& backup);
QString pendingRestore();
