/*
 * Shows, for a period picked with two dates, the income, expense and balance of each account
 * household::totals returns, and their household::sum. The constructor builds the pickers, list,
 * total line and note, wires Search to the date check, and reads the opening period once.
 * showTotals reads again on each Search, under a busy guard on the button. It picks the note from
 * whether any account takes part and whether the user's does.
 */
#include "browse/HouseholdDialog.h"

#include "store/Household.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString accountCell(const AccountTotals& a, int column)
{
    switch (column) {
    case 1: return a.name;
    case 2: return a.income.toString();
    case 3: return a.expense.toString();
    // The balance comes from AccountTotals itself, not from this column's neighbours.
    case 4: return a.balance().toString();
    default: return QString();
    }
}

QDateEdit* datePicker(QWidget* parent, const QString& name, const QDate& date)
{
    auto* picker = new QDateEdit(date, parent);
    picker->setObjectName(name);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setCalendarPopup(true);
    return picker;
}

} // namespace

HouseholdDialog::HouseholdDialog(Session& session, const QDate& today, QWidget* parent)
    : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("householdDialog"));
    setWindowTitle(QStringLiteral("家庭总览"));
    setFont(windowFont());

    const PeriodSummary& searched = session.period();
    // The searched period is used only when both its ends are valid. Otherwise the dialog opens on
    // the 1st of today's month through today.
    const bool hasPeriod = searched.from.isValid() && searched.to.isValid();
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_ui.from = datePicker(this, QStringLiteral("fromDate"),
                           hasPeriod ? searched.from : QDate(today.year(), today.month(), 1));
    m_ui.to = datePicker(this, QStringLiteral("toDate"), hasPeriod ? searched.to : today);
    m_ui.search = new QPushButton(QStringLiteral("查看(&S)"), this);
    m_ui.search->setObjectName(QStringLiteral("searchButton"));
    // Search is the default button, so Enter in a date picker rereads the totals.
    m_ui.search->setDefault(true);
    top->addWidget(m_ui.from);
    top->addWidget(new QLabel(QStringLiteral("-"), this));
    top->addWidget(m_ui.to);
    top->addWidget(m_ui.search);
    top->addStretch(1);
    layout->addLayout(top);

    m_model = new TableModel<AccountTotals>({{QString(), 0},
                                             {QStringLiteral("账户"), 200},
                                             {QStringLiteral("收入"), 120, Qt::AlignRight},
                                             {QStringLiteral("支出"), 120, Qt::AlignRight},
                                             {QStringLiteral("结余"), 120, Qt::AlignRight}},
                                            accountCell, this);
    m_ui.list = new ReportView(QStringLiteral("householdList"), m_model, this);
    layout->addWidget(m_ui.list, 1);
    m_ui.total = new QLabel(this);
    m_ui.total->setObjectName(QStringLiteral("totalLabel"));
    makeTotalLabel(m_ui.total);
    layout->addWidget(m_ui.total);
    m_ui.note = new QLabel(this);
    m_ui.note->setObjectName(QStringLiteral("noteLabel"));
    m_ui.note->setTextFormat(Qt::PlainText);
    m_ui.note->setWordWrap(true);
    layout->addWidget(m_ui.note);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = m_ui.close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    // Close never becomes the default when focused, so Enter still runs Search.
    close->setAutoDefault(false);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(620, 360);

    // A from date after the to date disables Search. showTotals returns early on a disabled
    // Search, so no totals are read for a reversed period.
    const auto checkDates = [this] { m_ui.search->setEnabled(m_ui.from->date() <= m_ui.to->date()); };
    connect(m_ui.from, &QDateEdit::dateChanged, this, checkDates);
    connect(m_ui.to, &QDateEdit::dateChanged, this, checkDates);
    connect(m_ui.search, &QPushButton::clicked, this, guardedSlot([this] { showTotals(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The opening period is read once here, before the dialog is shown.
    showTotals();
}

void HouseholdDialog::showTotals()
{
    if (!m_ui.search->isEnabled())
        return;
    BusyGuard busy(m_ui.search);
    // The list and total are cleared before the read, so if the read fails no figures from the
    // earlier period remain.
    m_model->clear();
    m_ui.total->clear();
    Ledger& ledger = m_session.ledger();
    const QVector<AccountTotals> accounts = household::totals(ledger, m_ui.from->date(), m_ui.to->date());
    m_model->setRows(accounts);
    const AccountTotals all = household::sum(accounts);
    m_ui.total->setText(QStringLiteral("家庭合计    收入：%1    支出：%2    结余：%3")
                            .arg(all.income.toString(), all.expense.toString(), all.balance().toString()));
    // The empty case is checked first, so with no account taking part the user's own status is not
    // asked. The note is cleared only when accounts exist and the user takes part.
    if (accounts.isEmpty())
        m_ui.note->setText(
            QStringLiteral("还没有账户参加家庭总览。账户的主人可以在菜单中选中“参加家庭总览”。"));
    else if (!household::takesPart(ledger, m_session.user()))
        m_ui.note->setText(QStringLiteral("您的账户没有参加家庭总览：它的合计不在其中。"));
    else
        m_ui.note->clear();
}
