#pragma once
// The pending list: records typed, imported or put in by other commands and not saved yet, of both
// types. Both entry pages show it (each its own type); the import, the leave question and Save work
// on it. Every row is kept in the ledger as a draft before it is listed, so a crash loses none, and
// saving stores the rows and drops their drafts in one transaction. The session owns it.
#include "core/Records.h"

#include <QObject>
#include <QVector>

class Session;

class PendingList : public QObject {
    Q_OBJECT
public:
    explicit PendingList(Session& session);

    // In the order added; Record::id is the row's draft.
    const QVector<Record>& all() const { return m_rows; }
    QVector<Record> rows(RecordType type) const;
    int count() const { return int(m_rows.size()); }
    int count(RecordType type) const;

    // Puts one record in the list (kept as a draft first); returns it with its draft id.
    Record add(const Record& record);
    // Puts several in, in one transaction (an import): all or none.
    void addAll(const QVector<Record>& records);
    // Takes a row out and drops its draft; the row stays when the draft cannot be dropped.
    void remove(qint64 draftId);

    // Stores the rows of `type` (in their order) through the session, which announces the change.
    void save(RecordType type);
    // Stores every row, both types in one transaction.
    void saveAll();
    // Drops every row and its draft.
    void discardAll();

    // The drafts the last session left, listed again (the list is replaced by them). Says
    // restored() for each type that got rows back.
    void loadDrafts();
    // The list read again from the ledger, after another command of this window (the catch-up of
    // recurring entries) put drafts in or took them out.
    void reload();

Q_SIGNALS:
    // The rows of `type` changed.
    void changed(RecordType type);
    // loadDrafts() brought back `count` rows of `type`.
    void restored(RecordType type, int count);

private:
    // By value: `rows` may be the list itself, which storing empties.
    void store(QVector<Record> rows);
    void changedTypes(const QVector<Record>& rows);

    Session& m_session;
    QVector<Record> m_rows;
};
