/*
 * Implements Prompts with Qt's own modal dialogs. Each method first makes a NormalCursor, which
 * takes away every busy cursor while the dialog runs and puts them back when the method returns.
 * Message boxes show caption and text as plain text. File dialogs start in the home folder.
 */
#include "ui/Prompts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
// A modal box shows the ordinary pointer even while a command keeps its busy cursor.
struct NormalCursor {
    // How many override cursors were taken away, so the destructor pushes back the same number.
    int depth = 0;
    NormalCursor()
    {
        // Qt keeps override cursors as a stack, so popping until none is left shows the ordinary
        // pointer. Two nested busy commands, for example, give a depth of 2.
        while (QApplication::overrideCursor()) {
            QApplication::restoreOverrideCursor();
            ++depth;
        }
    }
    ~NormalCursor()
    {
        // Runs when the prompt method returns, after its dialog has closed. Each cursor comes back
        // as the wait cursor, whatever it was before.
        for (int i = 0; i < depth; ++i)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
};

QMessageBox::Icon boxIcon(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::Information: return QMessageBox::Information;
    case Prompts::Icon::Question: return QMessageBox::Question;
    case Prompts::Icon::Error: return QMessageBox::Critical;
    case Prompts::Icon::Warning: return QMessageBox::Warning;
    }
    // Reached only for a value outside the four enumerators.
    return QMessageBox::NoIcon;
}
} // namespace

bool QtPrompts::question(QWidget* parent, const QString& caption, const QString& text)
{
    NormalCursor normal;
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Text holding "<" or "&" is shown as written, not read as rich text.
    box.setTextFormat(Qt::PlainText);
    // Enter answers Yes.
    box.setDefaultButton(QMessageBox::Yes);
    // Any other result gives false, and that includes closing the box.
    return box.exec() == QMessageBox::Yes;
}

void QtPrompts::message(QWidget* parent, Icon icon, const QString& caption, const QString& text)
{
    NormalCursor normal;
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int QtPrompts::choose(QWidget* parent, Icon icon, const QString& caption, const QString& text,
                      const QStringList& options)
{
    NormalCursor normal;
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // Buttons are kept in the same order as `options`, so a button's index in this list is its
    // option's index.
    QList<QAbstractButton*> buttons;
    for (const QString& option : options)
        buttons << box.addButton(option, QMessageBox::AcceptRole);
    // With no options the box has no buttons, so no default is set.
    if (!buttons.isEmpty())
        box.setDefaultButton(static_cast<QPushButton*>(buttons.first()));
    // Escape takes the option that changes nothing, where there is one.
    const qsizetype cancel = options.indexOf(QStringLiteral("取消"));
    if (cancel >= 0)
        box.setEscapeButton(buttons.at(cancel));
    box.exec();
    // A button not in the list, or none at all when the box was closed, gives -1.
    return int(buttons.indexOf(box.clickedButton()));
}

std::optional<QString> QtPrompts::input(QWidget* parent, const QString& caption, const QString& prompt,
                                        const QString& value)
{
    NormalCursor normal;
    bool ok = false;
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    // `ok` tells a cancel apart from an accepted empty text.
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtPrompts::saveFileName(QWidget* parent, const QString& filter)
{
    NormalCursor normal;
    // The current directory is the program's folder; start where the user's files are.
    return QFileDialog::getSaveFileName(parent, QString(), QDir::homePath(), filter);
}

QString QtPrompts::openFileName(QWidget* parent, const QString& filter)
{
    NormalCursor normal;
    return QFileDialog::getOpenFileName(parent, QString(), QDir::homePath(), filter);
}

int QtPrompts::exec(QDialog* dialog)
{
    NormalCursor normal;
    return dialog->exec();
}
