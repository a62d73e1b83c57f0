#pragma once
// What the pages of one run share: the ledger, the logged-in user, the prompts, the pending list and
// the period of the last search with its totals. The main window makes it after the login and hands
// it to each page; the pages never see the window. Every change of records, category lists and the
// recycle bin goes through here (drafts through the pending list it owns), and each is announced, so
// every page that shows it follows. On a server ledger it also listens for the changes other
// computers make to the user's records.
#include "core/CategoryText.h"
#include "core/Records.h"

#include <QObject>
#include <memory>
#include <optional>

class Ledger;
class PendingList;
class Prompts;
class QSocketNotifier;

class Session : public QObject {
    Q_OBJECT
public:
    Session(std::unique_ptr<Ledger> ledger, const QString& user, Prompts& prompts, QObject* parent = nullptr);
    ~Session() override;

    Ledger& ledger() const { return *m_ledger; }
    // The user's name as stored.
    const QString& user() const { return m_user; }
    Prompts& prompts() const { return m_prompts; }
    PendingList& pending() const { return *m_pending; }

    // The start of a session: the drafts the last one left come back into the pending list, and
    // what the recycle bin kept long enough goes.
    void start();
    // The end of a session that changed the ledger: the daily backup and the rotation, once. Throws
    // AppError when the backup cannot be made.
    void backUpAtEnd();

    // The last searched period: its dates, totals and lists. Empty, with zero totals, before the
    // first search and after a failed one.
    const PeriodSummary& period() const { return m_period; }
    void setPeriod(PeriodSummary period);

    // Deleting and editing stored records: the old record goes to the recycle bin, and the change
    // can be taken back with undo() for as long as this session lasts.
    void deleteRecord(const Record& record);
    void replaceRecord(const Record& old, const Record& edited);
    bool canUndo() const { return !m_undo.isEmpty(); }
    // Takes back the last delete or edit of this session and says what it did; throws when the
    // record has changed since (then the step stays undoable no more).
    QString undo();
    // Stores new records in their order, all or none, the drafts named going in the same transaction.
    void insertRecords(const QVector<Record>& records, const QVector<qint64>& draftIds = {});
    // Records the ledger stored by a rule of the user's (recurring entries) are announced as if
    // stored here.
    void announceRecordsStored() { Q_EMIT recordsChanged(); }
    // Puts entries of the recycle bin back among the records, in this order; what was restored
    // before a failure stays restored.
    void restoreFromBin(const QVector<qint64>& binIds);
    void emptyBin();

    // The user's category list of `type` stored (see Ledger::saveCategories and
    // saveCategoryEntries); returns it as stored.
    QString saveCategories(RecordType type, const QString& text, const std::optional<QString>& loaded);
    QVector<CategoryEntry> saveCategoryEntries(RecordType type, const QVector<CategoryEntry>& entries,
                                               const QVector<CategoryEntry>& loaded);

Q_SIGNALS:
    void periodChanged();
    // Stored records changed through this session (a save, an edit, a delete, an undo, the recycle bin).
    void recordsChanged();
    // The recycle bin changed through this session.
    void binChanged();
    // A category list of the user was stored through this session; `text` is the list as stored.
    void categoriesChanged(RecordType type, const QString& text);
    // Another computer saved, edited or deleted records of this session's user (a server ledger
    // only); what the pages show of them may be out of date.
    void recordsChangedByOthers();

private:
    // Watches the ledger's change socket; after a lost connection, once the ledger works again.
    // `afterWake`: the old socket woke us, so a connection made anew means others' changes may have
    // gone unheard meanwhile (after a search or a change of ours the page is fresh anyway).
    void watchChanges() { watch(false); }
    void watch(bool afterWake);
    void followSocket(int socket);
    void takeChangesByOthers();

    struct UndoStep {
        qint64 binned = 0;
        Record old;
        bool edit = false;
    };
    std::unique_ptr<Ledger> m_ledger;
    QString m_user;
    Prompts& m_prompts;
    PendingList* m_pending = nullptr;
    PeriodSummary m_period;
    QVector<UndoStep> m_undo;
    QSocketNotifier* m_changes = nullptr;
    int m_connectionsWatched = 0;
    bool m_backedUp = false;
};
