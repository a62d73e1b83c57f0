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
    setWindowTitle(rule.id == 0 ? QStringLiteral("添加周期记账") : QStringLiteral("编辑周期记账"));
    setFont(windowFont());
    auto* form = new QFormLayout;

    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("typeBox"));
    m_type->addItems({typeText(RecordType::Expense), typeText(RecordType::Income)});
    m_type->setCurrentIndex(rule.type == RecordType::Income ? 1 : 0);
    form->addRow(QStringLiteral("类型(&T)："), m_type);

    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("categoryBox"));
    m_category->setEditable(true);
    m_category->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(QStringLiteral("类别(&C)："), m_category);

    m_amount = new QLineEdit(rule.amount.cents() > 0 ? rule.amount.toString() : QString(), this);
    m_amount->setObjectName(QStringLiteral("amountEdit"));
    form->addRow(QStringLiteral("金额(&M)："), m_amount);

    m_note = new QLineEdit(rule.note, this);
    m_note->setObjectName(QStringLiteral("noteEdit"));
    form->addRow(QStringLiteral("备注(&N)："), m_note);

    const recurrence::Schedule& s = rule.schedule;
    auto* often = new QHBoxLayout;
    m_every = spin(this, QStringLiteral("everyBox"), 1, recurrence::kLongestStep, s.every);
    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("unitBox"));
    m_unit->addItems(
        {QStringLiteral("天"), QStringLiteral("周"), QStringLiteral("月"), QStringLiteral("年")});
    m_unit->setCurrentIndex(int(s.unit));
    m_day = new QComboBox(this);
    m_day->setObjectName(QStringLiteral("dayBox"));
    m_day->addItem(QStringLiteral("与开始日期同一天"), recurrence::kStartDay);
    for (int d = 1; d <= 31; ++d)
        m_day->addItem(QStringLiteral("%1 日").arg(d), d);
    m_day->addItem(QStringLiteral("最后一天"), recurrence::kLastDay);
    m_day->setCurrentIndex(std::max(0, m_day->findData(s.day)));
    often->addWidget(new QLabel(QStringLiteral("每"), this));
    often->addWidget(m_every);
    often->addWidget(m_unit);
    often->addWidget(m_day, 1);
    form->addRow(QStringLiteral("周期："), often);

    m_start = datePicker(this, QStringLiteral("startDate"), s.start);
    form->addRow(QStringLiteral("开始日期(&S)："), m_start);

    auto* end = new QVBoxLayout;
    m_never = new QRadioButton(QStringLiteral("不结束"), this);
    m_never->setObjectName(QStringLiteral("neverChoice"));
    m_onDate = new QRadioButton(QStringLiteral("结束于"), this);
    m_onDate->setObjectName(QStringLiteral("untilChoice"));
    m_afterTimes = new QRadioButton(QStringLiteral("共"), this);
    m_afterTimes->setObjectName(QStringLiteral("timesChoice"));
    m_until =
        datePicker(this, QStringLiteral("untilDate"), s.until.isValid() ? s.until : s.start.addYears(1));
    m_times = spin(this, QStringLiteral("timesBox"), 1, 100000, s.times > 0 ? s.times : 12);
    (s.end == End::OnDate ? m_onDate : s.end == End::AfterTimes ? m_afterTimes : m_never)->setChecked(true);
    auto* untilRow = new QHBoxLayout;
    untilRow->addWidget(m_onDate);
    untilRow->addWidget(m_until, 1);
    auto* timesRow = new QHBoxLayout;
    timesRow->addWidget(m_afterTimes);
    timesRow->addWidget(m_times, 1);
    timesRow->addWidget(new QLabel(QStringLiteral("次"), this));
    end->addWidget(m_never);
    end->addLayout(untilRow);
    end->addLayout(timesRow);
    form->addRow(QStringLiteral("结束："), end);

    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("modeBox"));
    m_mode->addItem(QStringLiteral("自动记账（金额固定）"));
    m_mode->addItem(QStringLiteral("放入待保存列表，确认后保存（金额会变）"));
    m_mode->setCurrentIndex(rule.mode == recurring::Mode::Confirm ? 1 : 0);
    form->addRow(QStringLiteral("方式(&O)："), m_mode);

    m_remind = spin(this, QStringLiteral("remindBox"), 0, recurring::kLongestReminder, rule.remindDays);
    m_remind->setSpecialValueText(QStringLiteral("不提醒"));
    m_remind->setSuffix(QStringLiteral(" 天前"));
    form->addRow(QStringLiteral("提前提醒(&R)："), m_remind);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &RuleDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RuleDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    loadCategories();
    m_category->setCurrentText(rule.category);
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] {
        const QString typed = m_category->currentText();
        loadCategories();
        m_category->setCurrentText(typed);
    });
    for (QRadioButton* r : {m_never, m_onDate, m_afterTimes})
        connect(r, &QRadioButton::toggled, this, &RuleDialog::updateStates);
    connect(m_unit, &QComboBox::currentIndexChanged, this, &RuleDialog::updateStates);
    updateStates();
    m_amount->setFocus();
}

void RuleDialog::loadCategories()
{
    m_category->clear();
    guarded([this] {
        const RecordType type = m_type->currentIndex() == 1 ? RecordType::Income : RecordType::Expense;
        for (const CategoryEntry& c : m_session.ledger().categoryEntries(m_session.user(), type))
            m_category->addItem(c.path());
    });
}

void RuleDialog::updateStates()
{
    m_day->setEnabled(m_unit->currentIndex() == int(Unit::Month));
    m_until->setEnabled(m_onDate->isChecked());
    m_times->setEnabled(m_afterTimes->isChecked());
}

recurring::Rule RuleDialog::rule() const
{
    recurring::Rule r = m_rule;
    r.type = m_type->currentIndex() == 1 ? RecordType::Income : RecordType::Expense;
    r.category = m_category->currentText().trimmed();
    r.amount = Money::parse(m_amount->text()).value_or(Money());
    r.note = m_note->text();
    recurrence::Schedule& s = r.schedule;
    s.every = m_every->value();
    s.unit = Unit(m_unit->currentIndex());
    s.day = s.unit == Unit::Month ? m_day->currentData().toInt() : recurrence::kStartDay;
    s.start = m_start->date();
    s.end = m_onDate->isChecked() ? End::OnDate : m_afterTimes->isChecked() ? End::AfterTimes : End::Never;
    s.until = s.end == End::OnDate ? m_until->date() : QDate();
    s.times = s.end == End::AfterTimes ? m_times->value() : 0;
    r.mode = m_mode->currentIndex() == 1 ? recurring::Mode::Confirm : recurring::Mode::Book;
    r.remindDays = m_remind->value();
    return r;
}

void RuleDialog::accept()
{
    QString wrong;
    if (!Money::parse(m_amount->text()) || Money::parse(m_amount->text())->cents() < 1)
        wrong = QStringLiteral("请输入 0.01 以上的有效金额。");
    else
        wrong = recurring::problem(rule());
    if (!wrong.isEmpty()) {
        m_session.prompts().message(this, Prompts::Icon::Warning, QStringLiteral("周期记账"), wrong);
        return;
    }
    QDialog::accept();
}
