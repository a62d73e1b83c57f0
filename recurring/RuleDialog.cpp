/*
 * Edits one recurring rule: the constructor fills the form from a rule, rule() reads the form back
 * onto a copy of that rule, and accept() closes the dialog only when the amount and
 * recurring::problem() find nothing wrong. Each combo index maps to a value in both directions, so
 * the constructor and rule() must stay in step. The category list holds the ledger's categories
 * for the chosen type and is reloaded when the type changes, keeping what was typed.
 * updateStates() enables the day box only for monthly schedules and the end date or count only for
 * the matching end choice.
 */
#include "recurring/RuleDialog.h"

#include "core/CategoryText.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

using recurrence::End;
using recurrence::Unit;

namespace {

QDateEdit* datePicker(QWidget* parent, const QString& name, const QDate& date)
{
    auto* picker = new QDateEdit(date, parent);
    picker->setObjectName(name);
    // Dates show as year-month-day with a calendar popup.
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setCalendarPopup(true);
    return picker;
}

QSpinBox* spin(QWidget* parent, const QString& name, int least, int most, int value)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(least, most);
    box->setValue(value);
    return box;
}

} // namespace

RuleDialog::RuleDialog(Session& session, const recurring::Rule& rule, QWidget* parent)
    : QDialog(parent), m_session(session), m_rule(rule)
{
    setObjectName(QStringLiteral("recurringRuleDialog"));
    // A rule with id 0 is a new one.
    setWindowTitle(rule.id == 0 ? QStringLiteral("添加周期记账") : QStringLiteral("编辑周期记账"));
    setFont(windowFont());
    auto* form = new QFormLayout;

    m_ui.type = new QComboBox(this);
    m_ui.type->setObjectName(QStringLiteral("typeBox"));
    m_ui.type->addItems({typeText(RecordType::Expense), typeText(RecordType::Income)});
    // Index 0 is expense and 1 income, the same mapping rule() and loadCategories() read back.
    m_ui.type->setCurrentIndex(rule.type == RecordType::Income ? 1 : 0);
    form->addRow(QStringLiteral("类型(&T)："), m_ui.type);

    m_ui.category = new QComboBox(this);
    m_ui.category->setObjectName(QStringLiteral("categoryBox"));
    m_ui.category->setEditable(true);
    // The box is editable, so a category outside the list can be typed; NoInsert keeps typed text
    // out of the items, and rule() reads currentText().
    m_ui.category->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(QStringLiteral("类别(&C)："), m_ui.category);

    // An amount of 0 or less starts as an empty field instead of "0.00".
    m_ui.amount = new QLineEdit(rule.amount.cents() > 0 ? rule.amount.toString() : QString(), this);
    m_ui.amount->setObjectName(QStringLiteral("amountEdit"));
    form->addRow(QStringLiteral("金额(&M)："), m_ui.amount);

    m_ui.note = new QLineEdit(rule.note, this);
    m_ui.note->setObjectName(QStringLiteral("noteEdit"));
    form->addRow(QStringLiteral("备注(&N)："), m_ui.note);

    const recurrence::Schedule& s = rule.schedule;
    auto* often = new QHBoxLayout;
    m_ui.every = spin(this, QStringLiteral("everyBox"), 1, recurrence::kLongestStep, s.every);
    m_ui.unit = new QComboBox(this);
    m_ui.unit->setObjectName(QStringLiteral("unitBox"));
    m_ui.unit->addItems(
        {QStringLiteral("天"), QStringLiteral("周"), QStringLiteral("月"), QStringLiteral("年")});
    // The items follow the order of Unit's values, because the index is cast to and from Unit here
    // and in rule().
    m_ui.unit->setCurrentIndex(int(s.unit));
    m_ui.day = new QComboBox(this);
    m_ui.day->setObjectName(QStringLiteral("dayBox"));
    // The data are kStartDay, the days 1 to 31, then kLastDay; a stored day found nowhere leaves
    // findData() at -1, which max() turns into the first item.
    m_ui.day->addItem(QStringLiteral("与开始日期同一天"), recurrence::kStartDay);
    for (int d = 1; d <= 31; ++d)
        m_ui.day->addItem(QStringLiteral("%1 日").arg(d), d);
    m_ui.day->addItem(QStringLiteral("最后一天"), recurrence::kLastDay);
    m_ui.day->setCurrentIndex(std::max(0, m_ui.day->findData(s.day)));
    often->addWidget(new QLabel(QStringLiteral("每"), this));
    often->addWidget(m_ui.every);
    often->addWidget(m_ui.unit);
    often->addWidget(m_ui.day, 1);
    form->addRow(QStringLiteral("周期："), often);

    m_ui.start = datePicker(this, QStringLiteral("startDate"), s.start);
    form->addRow(QStringLiteral("开始日期(&S)："), m_ui.start);

    auto* end = new QVBoxLayout;
    m_ui.endNever = new QRadioButton(QStringLiteral("不结束"), this);
    m_ui.endNever->setObjectName(QStringLiteral("neverChoice"));
    m_ui.endOnDate = new QRadioButton(QStringLiteral("结束于"), this);
    m_ui.endOnDate->setObjectName(QStringLiteral("untilChoice"));
    m_ui.endAfterTimes = new QRadioButton(QStringLiteral("共"), this);
    m_ui.endAfterTimes->setObjectName(QStringLiteral("timesChoice"));
    m_ui.until =
        datePicker(this, QStringLiteral("untilDate"), s.until.isValid() ? s.until : s.start.addYears(1));
    // Without a stored count the box offers 12.
    m_ui.times = spin(this, QStringLiteral("timesBox"), 1, 100000, s.times > 0 ? s.times : 12);
    (s.end == End::OnDate       ? m_ui.endOnDate
     : s.end == End::AfterTimes ? m_ui.endAfterTimes
                                : m_ui.endNever)
        ->setChecked(true);
    auto* untilRow = new QHBoxLayout;
    untilRow->addWidget(m_ui.endOnDate);
    untilRow->addWidget(m_ui.until, 1);
    auto* timesRow = new QHBoxLayout;
    timesRow->addWidget(m_ui.endAfterTimes);
    timesRow->addWidget(m_ui.times, 1);
    timesRow->addWidget(new QLabel(QStringLiteral("次"), this));
    end->addWidget(m_ui.endNever);
    end->addLayout(untilRow);
    end->addLayout(timesRow);
    form->addRow(QStringLiteral("结束："), end);

    m_ui.mode = new QComboBox(this);
    m_ui.mode->setObjectName(QStringLiteral("modeBox"));
    m_ui.mode->addItem(QStringLiteral("自动记账（金额固定）"));
    m_ui.mode->addItem(QStringLiteral("放入待保存列表，确认后保存（金额会变）"));
    m_ui.mode->setCurrentIndex(rule.mode == recurring::Mode::Confirm ? 1 : 0);
    form->addRow(QStringLiteral("方式(&O)："), m_ui.mode);

    // 0 shows as 不提醒 through the special value text; the suffix applies to the other values.
    m_ui.remind = spin(this, QStringLiteral("remindBox"), 0, recurring::kLongestReminder, rule.remindDays);
    m_ui.remind->setSpecialValueText(QStringLiteral("不提醒"));
    m_ui.remind->setSuffix(QStringLiteral(" 天前"));
    form->addRow(QStringLiteral("提前提醒(&R)："), m_ui.remind);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ui.ok = buttons->button(QDialogButtonBox::Ok);
    m_ui.ok->setObjectName(QStringLiteral("okButton"));
    m_ui.ok->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // OK goes through RuleDialog::accept(), which validates before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &RuleDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RuleDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Categories are loaded before the rule's category is set, so it can match an item or stand as
    // typed text.
    loadCategories();
    m_ui.category->setCurrentText(rule.category);
    // clear() in loadCategories() would drop the typed category, so it is saved and restored
    // around the reload.
    connect(m_ui.type, &QComboBox::currentIndexChanged, this, [this] {
        const QString typed = m_ui.category->currentText();
        loadCategories();
        m_ui.category->setCurrentText(typed);
    });
    for (QRadioButton* r : {m_ui.endNever, m_ui.endOnDate, m_ui.endAfterTimes})
        connect(r, &QRadioButton::toggled, this, &RuleDialog::updateStates);
    connect(m_ui.unit, &QComboBox::currentIndexChanged, this, &RuleDialog::updateStates);
    updateStates();
    m_ui.amount->setFocus();
}

void RuleDialog::loadCategories()
{
    // The list is cleared outside guarded(), so a failed read leaves it empty.
    m_ui.category->clear();
    guarded([this] {
        const RecordType type = m_ui.type->currentIndex() == 1 ? RecordType::Income : RecordType::Expense;
        for (const CategoryEntry& c : m_session.ledger().categoryEntries(m_session.user(), type))
            m_ui.category->addItem(c.path());
    });
}

void RuleDialog::updateStates()
{
    // The day of the month applies to monthly schedules only.
    m_ui.day->setEnabled(m_ui.unit->currentIndex() == int(Unit::Month));
    m_ui.until->setEnabled(m_ui.endOnDate->isChecked());
    m_ui.times->setEnabled(m_ui.endAfterTimes->isChecked());
}

recurring::Rule RuleDialog::rule() const
{
    // Starting from the given rule keeps the fields the form does not show, such as the id and the
    // paused state.
    recurring::Rule r = m_rule;
    r.type = m_ui.type->currentIndex() == 1 ? RecordType::Income : RecordType::Expense;
    r.category = m_ui.category->currentText().trimmed();
    // Unparsable text becomes an empty Money here; accept() rejects such an amount before the rule
    // is used.
    r.amount = Money::parse(m_ui.amount->text()).value_or(Money());
    r.note = m_ui.note->text();
    recurrence::Schedule& s = r.schedule;
    s.every = m_ui.every->value();
    s.unit = Unit(m_ui.unit->currentIndex());
    // Units other than months always store kStartDay, whatever the day box shows.
    s.day = s.unit == Unit::Month ? m_ui.day->currentData().toInt() : recurrence::kStartDay;
    s.start = m_ui.start->date();
    s.end = m_ui.endOnDate->isChecked()       ? End::OnDate
            : m_ui.endAfterTimes->isChecked() ? End::AfterTimes
                                              : End::Never;
    // The end date and count are cleared unless their end is chosen, so values left in the hidden
    // fields are not stored.
    s.until = s.end == End::OnDate ? m_ui.until->date() : QDate();
    s.times = s.end == End::AfterTimes ? m_ui.times->value() : 0;
    r.mode = m_ui.mode->currentIndex() == 1 ? recurring::Mode::Confirm : recurring::Mode::Book;
    r.remindDays = m_ui.remind->value();
    return r;
}

void RuleDialog::accept()
{
    QString wrong;
    // The amount must parse and be at least one cent: "0.00" is refused, "0.01" passes.
    if (!Money::parse(m_ui.amount->text()) || Money::parse(m_ui.amount->text())->cents() < 1)
        wrong = QStringLiteral("请输入 0.01 以上的有效金额。");
    else
        wrong = recurring::problem(rule());
    if (!wrong.isEmpty()) {
        m_session.prompts().message(this, Prompts::Icon::Warning, QStringLiteral("周期记账"), wrong);
        // Returning without QDialog::accept() keeps the dialog open for a correction.
        return;
    }
    QDialog::accept();
}
