#pragma once
// What the pages of one run share: the ledger, the logged-in user, the prompts and the period of
// the last search with its totals. The main window makes it after the login and hands it to each
// page; the pages never see the window. On a server ledger it also listens for the changes other
// computers make to the user's records.
#include "core/Records.h"

#include <QObject>
#include <memory>

class Ledger;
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

Q_SIGNALS:
    void periodChanged();
    // Stored records changed through this session (an edit, a delete, an undo, the recycle bin).
    void recordsChanged();
    // Another computer saved, edited or deleted records of this session's user (a server ledger
    // only); what the pages show of them may be out of date.
    void recordsChangedByOthers();

public:
    // Said by whoever changed records outside the two calls above (the recycle bin).
    void noteRecordsChanged() { Q_EMIT recordsChanged(); }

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
    PeriodSummary m_period;
    QVector<UndoStep> m_undo;
    QSocketNotifier* m_changes = nullptr;
    int m_connectionsWatched = 0;
};
