/*
 * Edits one record in a fixed-size dialog. setRecord stores the record, and the first
 * non-spontaneous show copies it into the inputs. Save writes the inputs back and accepts only
 * when the category is not blank and the amount parses. Save's enabled state follows the Add rule
 * on category and amount. Each text edit keeps its length limit in step with its text, and Escape
 * compares the inputs with the stored record before closing.
 */
#include "booking/RecordDialog.h"

#include "booking/AddRule.h"
#include "core/Dates.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The edits' length limit in code units: 100 characters, or the text's own length when the
// program put in a longer one.
int limitFor(const QString& text)
{
    // pairs is how many more code units the text has than characterCount gives. For 100
    // characters, 3 of them two units long, 103 minus 100 gives 3 and the limit is 103. A
    // program-set text of 150 one-unit characters gets max(100, 150) = 150, so it is not cut and
    // can only shrink.
    const qsizetype pairs = text.size() - characterCount(text);
    return int(qMax<qsizetype>(RecordDialog::kMaxTyped + pairs, text.size()));
}

} // namespace

RecordDialog::RecordDialog(QWidget* parent) : QDialog(parent, kFixedDialogFlags)
{
    setObjectName(QStringLiteral("recordDialog"));
    setWindowTitle(QStringLiteral("编辑"));
    setFont(windowFont());
    setFixedSize(330, 196);

    auto label = [this](const QString& name, const QString& text, int y) {
        addLabel(this, name, text, 14, y);
    };
    auto edit = [this](const QString& name, int y) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setGeometry(60, y, 256, 21);
        e->setMaxLength(kMaxTyped);
        // Typing stops at the limit; a longer text put in by the program stays whole and can only shrink.
        // The limit counts characters, and one that would end up halved at the limit is not typed.
        connect(e, &QLineEdit::textChanged, e, [e](const QString& text) {
            // setText below emits textChanged again, so the handler reruns on the whole text and
            // sets the limit then; the return keeps it from being set twice.
            const QString whole = withoutBrokenCharacters(text);
            if (whole != text) {
                const int cursor = e->cursorPosition();
                e->setText(whole);
                e->setCursorPosition(qMin(cursor, int(whole.size())));
                return;
            }
            e->setMaxLength(limitFor(text));
        });
        return e;
    };
    label(QStringLiteral("dateLabel"), QStringLiteral("日期："), 14);
    label(QStringLiteral("categoryLabel"), QStringLiteral("项目："), 44);
    label(QStringLiteral("amountLabel"), QStringLiteral("金额："), 74);
    label(QStringLiteral("noteLabel"), QStringLiteral("备注："), 104);
    m_ui.date = new QDateEdit(this);
    m_ui.date->setObjectName(QStringLiteral("dateEdit"));
    m_ui.date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_ui.date->setCalendarPopup(true);
    m_ui.date->setGeometry(60, 10, 256, 21);
    m_ui.category = edit(QStringLiteral("categoryEdit"), 40);
    m_ui.amount = edit(QStringLiteral("amountEdit"), 70);
    m_ui.note = edit(QStringLiteral("noteEdit"), 100);
    m_ui.outsideBudget = new QCheckBox(QStringLiteral("不计入预算(&B)"), this);
    m_ui.outsideBudget->setObjectName(QStringLiteral("outsideBudgetBox"));
    m_ui.outsideBudget->setToolTip(QStringLiteral("勾选后，这条记录不算进预算的已用金额"));
    m_ui.outsideBudget->setGeometry(60, 128, 256, 21);

    // Neither button is the default: Enter in an edit closes nothing.
    m_ui.save =
        addButton(this, QStringLiteral("saveButton"), QStringLiteral("保存(&S)"), QRect(161, 162, 74, 23));
    m_ui.cancel =
        addButton(this, QStringLiteral("cancelButton"), QStringLiteral("取消(&C)"), QRect(242, 162, 74, 23));

    setTabOrder(m_ui.date, m_ui.category);
    setTabOrder(m_ui.category, m_ui.amount);
    setTabOrder(m_ui.amount, m_ui.note);
    setTabOrder(m_ui.note, m_ui.outsideBudget);
    setTabOrder(m_ui.outsideBudget, m_ui.save);
    setTabOrder(m_ui.save, m_ui.cancel);

    // The date picker is deliberately not bound: a date change alone does not enable Save.
    for (QLineEdit* e : {m_ui.category, m_ui.amount, m_ui.note})
        connect(e, &QLineEdit::textChanged, this, [this] { applySaveRule(); });
    // The box reruns the rule too. With a category and amount that pass it, toggling 不计入预算 alone
    // enables Save.
    connect(m_ui.outsideBudget, &QCheckBox::toggled, this, [this] { applySaveRule(); });
    connect(m_ui.save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_ui.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void RecordDialog::setRecord(const Record& record)
{
    // A throw leaves the record that was set before in place.
    if (!record.date.isValid())
        throw ConversionError(QStringLiteral("记录的日期无效，无法编辑。"));
    m_record = record;
}

void RecordDialog::fillInputs()
{
    m_ui.date->setDate(m_record.date);
    const auto put = [](QLineEdit* edit, const QString& text) {
        // The limit is raised before setText because QLineEdit cuts a text longer than its maximum
        // length.
        edit->setMaxLength(limitFor(text));
        edit->setText(text);
    };
    put(m_ui.category, m_record.category);
    put(m_ui.amount, m_record.amount.toString());
    put(m_ui.note, m_record.note);
    m_ui.outsideBudget->setChecked(m_record.outsideBudget);
    // The setText and setChecked calls above run applySaveRule through their signals and can
    // enable Save. Disabling it last keeps Save off until the user changes something.
    m_ui.save->setEnabled(false);
}

void RecordDialog::applySaveRule()
{
    m_ui.save->setEnabled(addRuleHolds(m_ui.category->text(), m_ui.amount->text()));
}

void RecordDialog::save()
{
    // A blank category or an amount Money::parse rejects returns here without closing the dialog
    // or touching the record.
    const auto amount = Money::parse(m_ui.amount->text());
    if (trimBlanks(m_ui.category->text()).isEmpty() || !amount)
        return;
    m_record.date = m_ui.date->date();
    m_record.category = trimBlanks(m_ui.category->text());
    m_record.amount = *amount;
    m_record.note = trimBlanks(m_ui.note->text());
    m_record.outsideBudget = m_ui.outsideBudget->isChecked();
    accept();
}

void RecordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shows from the window system, such as restoring a minimized dialog, are spontaneous and keep
    // the edits in progress.
    if (!event->spontaneous())
        fillInputs();
}

bool RecordDialog::changed() const
{
    // Texts are compared untrimmed, so a trailing blank typed after the category counts as a
    // change.
    return m_ui.date->date() != m_record.date || m_ui.category->text() != m_record.category ||
           m_ui.amount->text() != m_record.amount.toString() || m_ui.note->text() != m_record.note ||
           m_ui.outsideBudget->isChecked() != m_record.outsideBudget;
}

void RecordDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape cancels; changes made are dropped only when the user says so.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event keeps QDialog's own Escape handling, which rejects at once, from
        // running. Without prompts, a changed dialog stays open.
        event->accept();
        if (!changed() || (m_prompts && m_prompts->question(this, QStringLiteral("确认"),
                                                            QStringLiteral("放弃对这条记录的修改吗？"))))
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
