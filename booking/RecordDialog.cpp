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
    const qsizetype pairs = text.size() - characterCount(text);
    return int(qMax<qsizetype>(RecordDialog::kMaxTyped + pairs, text.size()));
}

} // namespace

RecordDialog::RecordDialog(QWidget* parent) : QDialog(parent, kFixedDialogFlags)
{
    setObjectName(QStringLiteral("frmEditRec"));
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
    label(QStringLiteral("lblDate"), QStringLiteral("日期："), 14);
    label(QStringLiteral("lblCate"), QStringLiteral("项目："), 44);
    label(QStringLiteral("lblAmount"), QStringLiteral("金额："), 74);
    label(QStringLiteral("lblNotes"), QStringLiteral("备注："), 104);
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("dtpDate"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_date->setGeometry(60, 10, 256, 21);
    m_category = edit(QStringLiteral("edtCate"), 40);
    m_amount = edit(QStringLiteral("edtAmount"), 70);
    m_note = edit(QStringLiteral("edtNotes"), 100);
    m_outsideBudget = new QCheckBox(QStringLiteral("不计入预算(&B)"), this);
    m_outsideBudget->setObjectName(QStringLiteral("chkOutsideBudget"));
    m_outsideBudget->setToolTip(QStringLiteral("勾选后，这条记录不算进预算的已用金额"));
    m_outsideBudget->setGeometry(60, 128, 256, 21);

    // Neither button is the default: Enter in an edit closes nothing.
    m_save = addButton(this, QStringLiteral("btnSave"), QStringLiteral("保存(&S)"), QRect(161, 162, 74, 23));
    auto* cancel =
        addButton(this, QStringLiteral("btnCancel"), QStringLiteral("取消(&C)"), QRect(242, 162, 74, 23));

    setTabOrder(m_date, m_category);
    setTabOrder(m_category, m_amount);
    setTabOrder(m_amount, m_note);
    setTabOrder(m_note, m_outsideBudget);
    setTabOrder(m_outsideBudget, m_save);
    setTabOrder(m_save, cancel);

    // The date picker is deliberately not bound: a date change alone does not enable Save.
    for (QLineEdit* e : {m_category, m_amount, m_note})
        connect(e, &QLineEdit::textChanged, this, [this] { applySaveRule(); });
    connect(m_outsideBudget, &QCheckBox::toggled, this, [this] { applySaveRule(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void RecordDialog::setRecord(const Record& record)
{
    if (!record.date.isValid())
        throw ConversionError(QStringLiteral("记录的日期无效，无法编辑。"));
    m_record = record;
}

void RecordDialog::fillInputs()
{
    m_date->setDate(m_record.date);
    const auto put = [](QLineEdit* edit, const QString& text) {
        edit->setMaxLength(limitFor(text));
        edit->setText(text);
    };
    put(m_category, m_record.category);
    put(m_amount, m_record.amount.toString());
    put(m_note, m_record.note);
    m_outsideBudget->setChecked(m_record.outsideBudget);
    m_save->setEnabled(false);
}

void RecordDialog::applySaveRule()
{
    m_save->setEnabled(addRuleHolds(m_category->text(), m_amount->text()));
}

void RecordDialog::save()
{
    const auto amount = Money::parse(m_amount->text());
    if (trimBlanks(m_category->text()).isEmpty() || !amount)
        return;
    m_record.date = m_date->date();
    m_record.category = trimBlanks(m_category->text());
    m_record.amount = *amount;
    m_record.note = trimBlanks(m_note->text());
    m_record.outsideBudget = m_outsideBudget->isChecked();
    accept();
}

void RecordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        fillInputs();
}

bool RecordDialog::changed() const
{
    return m_date->date() != m_record.date || m_category->text() != m_record.category ||
           m_amount->text() != m_record.amount.toString() || m_note->text() != m_record.note ||
           m_outsideBudget->isChecked() != m_record.outsideBudget;
}

void RecordDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape cancels; changes made are dropped only when the user says so.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (!changed() || (m_prompts && m_prompts->question(this, QStringLiteral("确认"),
                                                            QStringLiteral("放弃对这条记录的修改吗？"))))
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
