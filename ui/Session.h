#pragma once
// What the pages of one run share: the ledger, the logged-in user, the prompts and the period of
// the last search with its totals. The main window makes it after the login and hands it to each
// page; the pages never see the window.
#include "core/Records.h"

#include <QObject>
#include <memory>

class Ledger;
class Prompts;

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

Q_SIGNALS:
    void periodChanged();

private:
    std::unique_ptr<Ledger> m_ledger;
    QString m_user;
    Prompts& m_prompts;
    PeriodSummary m_period;
};
