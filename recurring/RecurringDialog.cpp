/*
 * Builds the recurring-entries window: a list of the user's rules, a list of the occurrences due
 * within the next kUpcomingDays days with their income and expense totals, and buttons to add,
 * edit, pause and delete rules. Each command writes through the store's recurring functions and
 * then calls reload(), which reads the rules again, refills both models, reselects the same rule
 * by id and recomputes the totals and button states. The date given to the constructor serves as
 * today everywhere: in the next-date column, for the upcoming window, and in the updates the
 * commands pass on. Buttons depend on the selection and on whether the ledger is read-only.
 */
#include "recurring/RecurringDialog.h"

#include "recurring/RuleDialog.h"
#include "recurring/RuleTexts.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"
#include "ui/ReportModel.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// How far ahead the upcoming list looks.
constexpr int kUpcomingDays = 30;
} // namespace

RecurringDialog::RecurringDialog(Session& session, const QDate& today, QWidget* parent)
    : QDialog(parent), m_session(session), m_today(today)
{
    setObjectName(QStringLiteral("recurringDialog"));
    setWindowTitle(QStringLiteral("周期记账"));
    setFont(windowFont());
    auto* layout = new QVBoxLayout(this);

    // The cell lambdas capture this copy of today by value, so they need nothing from the dialog
    // itself.
    const QDate day = today;
    // ruleCell receives the index into this column list, starting at 0 for the untitled zero-width
    // column, so adding or reordering columns here must be matched in ruleCell.
    m_ruleModel = new TableModel<recurring::Rule>(
        {{QString(), 0},
         {QStringLiteral("类型"), 40},
         {QStringLiteral("类别"), 90},
         {QStringLiteral("金额"), 80, Qt::AlignRight},
         {QStringLiteral("周期"), 150},
         {QStringLiteral("方式"), 60},
         {QStringLiteral("下次"), 120},
         {QStringLiteral("状态"), 50},
         {QStringLiteral("备注"), 120}},
        [day](const recurring::Rule& r, int column) { return recurring::ruleCell(r, column, day); }, this);
    m_ui.rules = new ReportView(QStringLiteral("ruleList"), m_ruleModel, this);
    m_ui.rules->setSelectionShownWithoutFocus(true);
    // With a stretch of 2 against the upcoming list's 1, the rule list gets two thirds of the
    // spare height.
    layout->addWidget(m_ui.rules, 2);

    auto* commands = new QHBoxLayout;
    // The buttons are not auto-default, so pressing Enter does not trigger whichever button has
    // focus.
    const auto button = [this, commands](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        commands->addWidget(b);
        return b;
    };
    m_ui.add = button(QStringLiteral("addRuleButton"), QStringLiteral("添加(&A)…"));
    m_ui.edit = button(QStringLiteral("editRuleButton"), QStringLiteral("编辑(&E)…"));
    m_ui.pause = button(QStringLiteral("pauseRuleButton"), QStringLiteral("暂停(&P)"));
    m_ui.deleteButton = button(QStringLiteral("deleteRuleButton"), QStringLiteral("删除(&D)"));
    commands->addStretch(1);
    // Added after the stretch, Close sits at the right end, apart from the commands.
    auto* close = button(QStringLiteral("closeButton"), QStringLiteral("关闭"));
    layout->addLayout(commands);

    auto* upcomingTitle = new QLabel(QStringLiteral("未来 %1 天").arg(kUpcomingDays), this);
    layout->addWidget(upcomingTitle);
    m_upcomingModel = new TableModel<recurring::Upcoming>(
        {{QString(), 0},
         {QStringLiteral("日期"), 90},
         {QStringLiteral("类型"), 40},
         {QStringLiteral("类别"), 120},
         {QStringLiteral("金额"), 90, Qt::AlignRight},
         {QStringLiteral("方式"), 60},
         {QStringLiteral("提醒"), 70}},
        [day](const recurring::Upcoming& u, int column) { return recurring::upcomingCell(u, column, day); },
        this);
    m_ui.upcoming = new ReportView(QStringLiteral("upcomingList"), m_upcomingModel, this);
    layout->addWidget(m_ui.upcoming, 1);
    m_ui.upcomingTotal = new QLabel(this);
    m_ui.upcomingTotal->setObjectName(QStringLiteral("upcomingTotalLabel"));
    layout->addWidget(m_ui.upcomingTotal);

    connect(m_ui.add, &QPushButton::clicked, this, guardedSlot([this] { addRule(); }));
    connect(m_ui.edit, &QPushButton::clicked, this, guardedSlot([this] { editRule(); }));
    connect(m_ui.pause, &QPushButton::clicked, this, guardedSlot([this] { togglePaused(); }));
    connect(m_ui.deleteButton, &QPushButton::clicked, this, guardedSlot([this] { deleteRule(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // A new selection changes which commands apply and the pause button's text.
    connect(m_ui.rules, &ReportView::rowSelectionChanged, this, &RecurringDialog::updateStates);
    connect(m_ui.rules, &QAbstractItemView::doubleClicked, this, guardedSlot([this] { editRule(); }));
    resize(820, 480);
    guarded([this] { reload(); });
}

const QVector<recurring::Rule>& RecurringDialog::rules() const
{
    // setRows() replaces these rows, so a pointer from selectedRule() is only good until the next
    // reload(); each command uses its pointer before calling reload().
    return m_ruleModel->rows();
}

const recurring::Rule* RecurringDialog::selectedRule() const
{
    const int row = m_ui.rules->selectedRow();
    // Gives null when nothing is selected (a negative row) or the row is out of range.
    return row >= 0 && row < rules().size() ? &rules()[row] : nullptr;
}

void RecurringDialog::reload()
{
    // The id is read before setRows() replaces the rows; 0 stands for no selection, and an id that
    // no longer exists selects nothing.
    const qint64 selected = selectedRule() ? selectedRule()->id : 0;
    const QVector<recurring::Rule> all = recurring::rules(m_session.ledger(), m_session.user());
    m_ruleModel->setRows(all);
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].id == selected)
            m_ui.rules->selectRow(i);
    }
    const QVector<recurring::Upcoming> next =
        recurring::upcoming(all, m_today, m_today.addDays(kUpcomingDays));
    m_upcomingModel->setRows(next);
    // Each occurrence adds its rule's amount once, so a weekly 50.00 rule due 4 times in the
    // window adds 200.00; every type other than Income counts as expense.
    Money income, expense;
    for (const recurring::Upcoming& u : next)
        (u.rule.type == RecordType::Income ? income : expense) += u.rule.amount;
    m_ui.upcomingTotal->setText(
        QStringLiteral("合计：收入 %1，支出 %2").arg(income.toString(), expense.toString()));
    // Called here as well, so the buttons are right even when no row ends up selected.
    updateStates();
}

void RecurringDialog::updateStates()
{
    const recurring::Rule* rule = selectedRule();
    // A read-only ledger disables every command, Add included.
    const bool writable = !m_session.ledger().isReadOnly();
    m_ui.add->setEnabled(writable);
    m_ui.edit->setEnabled(writable && rule);
    m_ui.pause->setEnabled(writable && rule);
    m_ui.deleteButton->setEnabled(writable && rule);
    // The text follows the selected rule's paused state and keeps the &P mnemonic either way.
    m_ui.pause->setText(rule && rule->paused ? QStringLiteral("继续(&P)") : QStringLiteral("暂停(&P)"));
}

void RecurringDialog::addRule()
{
    recurring::Rule fresh;
    // A new rule starts today unless the user changes it.
    fresh.schedule.start = m_today;
    RuleDialog editor(m_session, fresh, this);
    if (m_session.prompts().exec(&editor) != QDialog::Accepted)
        return;
    recurring::Rule rule = editor.rule();
    // Occurrences due up to yesterday; answering No sets madeFrom to today, so only occurrences
    // from today on are made.
    const int past = recurring::pastOccurrences(rule, m_today.addDays(-1));
    if (past > 0 && !m_session.prompts().question(
                        this, QStringLiteral("确认"),
                        QStringLiteral("开始日期在今天之前，在这之前已到期 %1 次。要把过去的这些也记入吗？\n"
                                       "选“否”则只从今天起记。")
                            .arg(past)))
        rule.madeFrom = m_today;
    recurring::addRule(m_session.ledger(), m_session.user(), rule);
    reload();
}

void RecurringDialog::editRule()
{
    const recurring::Rule* selected = selectedRule();
    if (!selected)
        return;
    RuleDialog editor(m_session, *selected, this);
    if (m_session.prompts().exec(&editor) != QDialog::Accepted)
        return;
    recurring::updateRule(m_session.ledger(), m_session.user(), editor.rule(), m_today);
    reload();
}

void RecurringDialog::togglePaused()
{
    const recurring::Rule* selected = selectedRule();
    if (!selected)
        return;
    // Flips the stored paused state of the selected rule.
    recurring::setPaused(m_session.ledger(), m_session.user(), selected->id, !selected->paused, m_today);
    reload();
}

void RecurringDialog::deleteRule()
{
    const recurring::Rule* selected = selectedRule();
    if (!selected)
        return;
    // Nothing is deleted unless the user confirms.
    if (!m_session.prompts().question(this, QStringLiteral("确认"),
                                      QStringLiteral("删除周期记账“%1 %2”吗？已记入的记录会保留。")
                                          .arg(selected->category, selected->amount.toString())))
        return;
    recurring::deleteRule(m_session.ledger(), m_session.user(), selected->id);
    reload();
}
