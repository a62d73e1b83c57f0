#include "booking/CategoryEditor.h"

#include "booking/CategoryList.h"
#include "ui/FormKit.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

CategoryEditor::CategoryEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditCate"));
    setWindowTitle(QStringLiteral("编辑"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    if (parent)
        setFont(parent->font());
    setFixedSize(330, 380);

    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("memText"));
    m_edit->setGeometry(8, 8, 314, 333);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the memo, as in any other input of the program.
    m_edit->setTabChangesFocus(true);

    m_save = addButton(this, QStringLiteral("btnSave"), QStringLiteral("保存(&S)"), QRect(168, 349, 74, 23));
    auto* cancel =
        addButton(this, QStringLiteral("btnCancel"), QStringLiteral("取消(&C)"), QRect(248, 349, 74, 23));
    setTabOrder(m_edit, m_save);
    setTabOrder(m_save, cancel);

    // Any change, even one typed and taken back, makes the list worth saving.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] { m_save->setEnabled(true); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    makeButtonsFlat(this);
}

void CategoryEditor::setText(const QString& text)
{
    m_text = text;
}

void CategoryEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        fillEditor();
}

void CategoryEditor::fillEditor()
{
    QString text = m_text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_edit->setPlainText(text);
    m_save->setEnabled(false);
    m_edit->setFocus();
}

void CategoryEditor::save()
{
    m_text = editorCategoryText(m_edit->toPlainText());
    accept();
}
