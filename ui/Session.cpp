#include "ui/Session.h"

#include "core/Dates.h"
#include "store/AutoBackup.h"
#include "store/Ledger.h"
#include "store/LedgerBackend.h"
#include "ui/PendingList.h"

#include <QSocketNotifier>
#include <QTimer>

namespace {
// Notifications that arrive while the ledger answers a query of ours are read with the answer and
// wake no socket: they are picked up this often.
constexpr int kChangesPollMs = 3000;
// How long the recycle bin keeps what was removed.
constexpr int kBinDays = 90;
} // namespace

Session::Session(std::unique_ptr<Ledger> ledger, const QString& user, Prompts& prompts, QObject* parent)
    : QObject(parent), m_ledger(std::move(ledger)), m_user(user), m_prompts(prompts),
      m_pending(new PendingList(*this))
{
    if (!m_ledger->isOnServer())
        return;
    watchChanges();
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] {
        // The watch was lost with the connection: made again by itself, and what others changed
        // meanwhile is caught up with (the connection being new says something may have been missed).
        if (!m_changes)
            watch(true);
        takeChangesByOthers();
    });
    poll->start(kChangesPollMs);
    // A search or a change of our own went through: the connection works (again).
    connect(this, &Session::periodChanged, this, &Session::watchChanges);
    connect(this, &Session::recordsChanged, this, &Session::watchChanges);
}

Session::~Session() = default;

void Session::start()
{
    m_pending->loadDrafts();
    if (!m_ledger->isReadOnly() &&
        m_ledger->purgeBin(m_user, QDateTime::currentDateTime().addDays(-kBinDays)) > 0)
        Q_EMIT binChanged();
}

void Session::backUpAtEnd()
{
    if (!m_ledger->changed() || m_backedUp)
        return;
    // Tried once, whether it works or not: the program ends all the same.
    m_backedUp = true;
    takeDailyBackup(*m_ledger);
    pruneAutoBackups();
}

void Session::watch(bool afterWake)
{
    int socket = -1;
    try {
        socket = m_ledger->changeSocket();
    } catch (const AppError&) {
        // The server cannot be reached now; watching resumes after the next search that works.
    }
    // The connection was lost and made again while nothing of ours read the ledger: nobody told us
    // what others changed in between. (After a search or a change of ours the page is fresh.)
    const int watched = m_ledger->connectionsWatched();
    const bool missed = afterWake && watched != m_connectionsWatched;
    m_connectionsWatched = watched;
    followSocket(socket);
    if (missed)
        Q_EMIT recordsChangedByOthers();
}

void Session::followSocket(int socket)
{
    if (m_changes && m_changes->socket() == socket)
        return;
    if (m_changes) {
        // Possibly inside its own signal: disabled now, deleted once back in the event loop.
        m_changes->setEnabled(false);
        m_changes->deleteLater();
        m_changes = nullptr;
    }
    if (socket < 0)
        return;
    m_changes = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_changes, &QSocketNotifier::activated, this, [this] {
        takeChangesByOthers();
        // A socket that woke without a message may be a connection the server closed: it is made
        // again (or the watch stops), so a closed socket never keeps waking us.
        watch(true);
    });
}

void Session::takeChangesByOthers()
{
    QStringList users;
    try {
        users = m_ledger->takeChangesByOthers();
    } catch (const AppError&) {
        return;
    }
    if (users.contains(m_user))
        Q_EMIT recordsChangedByOthers();
}

void Session::setPeriod(PeriodSummary period)
{
    m_period = std::move(period);
    Q_EMIT periodChanged();
}

namespace {
QString describe(const Record& r)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(formatYmd(r.date), typeText(r.type), r.category, r.amount.toString());
}
} // namespace

void Session::deleteRecord(const Record& record)
{
    const qint64 binned = m_ledger->deleteRecord(m_user, record.id);
    if (binned > 0)
        m_undo.append({binned, record, false});
    Q_EMIT recordsChanged();
    Q_EMIT binChanged();
    // Deleted or edited elsewhere meanwhile: refused as an edit would be, the lists read anew.
    if (binned == 0)
        throw AppError(recordChangedMessage());
}

void Session::replaceRecord(const Record& old, const Record& edited)
{
    const Ledger::Replacement done = m_ledger->replaceRecord(m_user, old.id, edited);
    if (done.binned > 0)
        m_undo.append({done.binned, old, true});
    Q_EMIT recordsChanged();
    Q_EMIT binChanged();
}

QString Session::undo()
{
    if (m_undo.isEmpty())
        return QString();
    const UndoStep step = m_undo.takeLast();
    if (step.edit)
        m_ledger->undoReplacement(m_user, step.binned);
    else
        m_ledger->restoreFromBin(m_user, step.binned);
    Q_EMIT recordsChanged();
    Q_EMIT binChanged();
    return (step.edit ? QStringLiteral("已撤销修改，恢复了原来的记录：")
                      : QStringLiteral("已撤销删除，恢复了记录：")) +
           describe(step.old);
}

void Session::insertRecords(const QVector<Record>& records, const QVector<qint64>& draftIds)
{
    m_ledger->insertRecords(m_user, records, draftIds);
    Q_EMIT recordsChanged();
}

void Session::restoreFromBin(const QVector<qint64>& binIds)
{
    // Announced also when a restore fails part way: those before it are back.
    auto announce = [this] {
        Q_EMIT recordsChanged();
        Q_EMIT binChanged();
    };
    try {
        for (const qint64 id : binIds)
            m_ledger->restoreFromBin(m_user, id);
    } catch (...) {
        announce();
        throw;
    }
    announce();
}

void Session::emptyBin()
{
    m_ledger->emptyBin(m_user);
    Q_EMIT binChanged();
}

QString Session::saveCategories(RecordType type, const QString& text, const std::optional<QString>& loaded)
{
    const QString stored = m_ledger->saveCategories(m_user, type, text, loaded);
    Q_EMIT categoriesChanged(type, stored);
    return stored;
}

QVector<CategoryEntry> Session::saveCategoryEntries(RecordType type, const QVector<CategoryEntry>& entries,
                                                    const QVector<CategoryEntry>& loaded)
{
    const QVector<CategoryEntry> stored = m_ledger->saveCategoryEntries(m_user, type, entries, loaded);
    QStringList lines;
    for (const CategoryEntry& e : stored)
        lines << e.path();
    Q_EMIT categoriesChanged(type, joinCategoryText(lines));
    return stored;
}
