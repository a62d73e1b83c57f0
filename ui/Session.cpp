#include "ui/Session.h"

#include "core/Dates.h"
#include "store/Ledger.h"

Session::Session(std::unique_ptr<Ledger> ledger, const QString& user, Prompts& prompts, QObject* parent)
    : QObject(parent), m_ledger(std::move(ledger)), m_user(user), m_prompts(prompts)
{
}

Session::~Session() = default;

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
}

void Session::replaceRecord(const Record& old, const Record& edited)
{
    const Ledger::Replacement done = m_ledger->replaceRecord(m_user, old.id, edited);
    if (done.binned > 0)
        m_undo.append({done.binned, old, true});
    Q_EMIT recordsChanged();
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
    return (step.edit ? QStringLiteral("已撤销修改，恢复了原来的记录：")
                      : QStringLiteral("已撤销删除，恢复了记录：")) +
           describe(step.old);
}
