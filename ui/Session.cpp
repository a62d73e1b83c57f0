#include "ui/Session.h"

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
