/*
 * Holds the session user's unsaved records in a list that mirrors drafts kept in the ledger. A row
 * is added only after its draft exists, and it carries the draft id. store() writes rows and drops
 * their drafts in one step through the session, and remove() drops a draft before its row. Each
 * change emits changed() for every record type it touched; loadDrafts() also emits restored() with
 * the counts.
 */
#include "ui/PendingList.h"

#include "store/Ledger.h"
#include "ui/Session.h"

// Parented to the session, so it is deleted with it and m_session outlives it.
PendingList::PendingList(Session& session) : QObject(&session), m_session(session) {}

QVector<Record> PendingList::rows(RecordType type) const
{
    QVector<Record> mine;
    for (const Record& r : m_rows) {
        if (r.type == type)
            mine << r;
    }
    return mine;
}

int PendingList::count(RecordType type) const
{
    return int(
        std::count_if(m_rows.cbegin(), m_rows.cend(), [type](const Record& r) { return r.type == type; }));
}

Record PendingList::add(const Record& record)
{
    Record kept = record;
    // Kept in the ledger before it is listed: a row on screen is never one a crash could lose.
    kept.id = m_session.ledger().addDraft(m_session.user(), record);
    m_rows << kept;
    Q_EMIT changed(kept.type);
    return kept;
}

void PendingList::addAll(const QVector<Record>& records)
{
    if (records.isEmpty())
        return;
    // The ids come back in the order of the records; value(i) yields 0 for an index past the
    // returned ids.
    const QVector<qint64> drafts = m_session.ledger().addDrafts(m_session.user(), records);
    QVector<Record> kept = records;
    for (int i = 0; i < kept.size(); ++i)
        kept[i].id = drafts.value(i);
    m_rows << kept;
    changedTypes(kept);
}

void PendingList::remove(qint64 draftId)
{
    const auto it =
        std::find_if(m_rows.begin(), m_rows.end(), [draftId](const Record& r) { return r.id == draftId; });
    if (it == m_rows.end())
        return;
    // The draft goes first: if the ledger throws, the row stays listed.
    m_session.ledger().removeDrafts(m_session.user(), {draftId});
    const RecordType type = it->type;
    m_rows.erase(it);
    Q_EMIT changed(type);
}

void PendingList::store(QVector<Record> rows)
{
    if (rows.isEmpty())
        return;
    QVector<qint64> drafts;
    for (const Record& r : rows)
        drafts << r.id;
    // One transaction: the rows are stored and their drafts dropped, or nothing changes and the
    // rows stay listed.
    m_session.insertRecords(rows, drafts);
    // Rows leave the list only once insertRecords() has returned, so a throw leaves the list
    // untouched.
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [&drafts](const Record& r) { return drafts.contains(r.id); }),
                 m_rows.end());
    changedTypes(rows);
}

void PendingList::save(RecordType type)
{
    store(rows(type));
}

void PendingList::saveAll()
{
    store(m_rows);
}

void PendingList::discardAll()
{
    QVector<qint64> drafts;
    for (const Record& r : m_rows)
        drafts << r.id;
    if (!drafts.isEmpty())
        m_session.ledger().removeDrafts(m_session.user(), drafts);
    // The list is emptied while the old rows are kept, to tell which types changed.
    const QVector<Record> gone = std::exchange(m_rows, {});
    changedTypes(gone);
}

void PendingList::loadDrafts()
{
    m_rows = m_session.ledger().drafts(m_session.user());
    for (RecordType type : {RecordType::Expense, RecordType::Income}) {
        Q_EMIT changed(type);
        // Emitted for both types, with the count of drafts that came back, zero included.
        Q_EMIT restored(type, count(type));
    }
}

void PendingList::reload()
{
    // As loadDrafts(), but without restored().
    m_rows = m_session.ledger().drafts(m_session.user());
    for (RecordType type : {RecordType::Expense, RecordType::Income})
        Q_EMIT changed(type);
}

void PendingList::changedTypes(const QVector<Record>& rows)
{
    for (RecordType type : {RecordType::Expense, RecordType::Income}) {
        // Only the types present among the rows are signalled; empty rows emit nothing.
        if (std::any_of(rows.cbegin(), rows.cend(), [type](const Record& r) { return r.type == type; }))
            Q_EMIT changed(type);
    }
}
