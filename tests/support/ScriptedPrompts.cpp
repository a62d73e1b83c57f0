/*
 * Each Prompts call first appends a Call to calls, then takes the next answer from the queue of
 * its kind. A call whose queue is empty is added to unexpected and gets a refusal: false, -1, no
 * value, an empty name or Rejected. Tests therefore queue answers in the order the code under test
 * asks, and check calls or unexpected afterwards.
 */
#include "tests/support/ScriptedPrompts.h"

bool ScriptedPrompts::question(QWidget*, const QString& caption, const QString& text)
{
    calls.append({Kind::Question, Icon::Question, caption, text, {}});
    if (questionAnswers.isEmpty()) {
        unexpected << QStringLiteral("question: ") + text;
        return false;
    }
    return questionAnswers.dequeue();
}

void ScriptedPrompts::message(QWidget*, Icon icon, const QString& caption, const QString& text)
{
    // Messages take no answer, so they are never counted as unexpected.
    calls.append({Kind::Message, icon, caption, text, {}});
}

int ScriptedPrompts::choose(QWidget*, Icon icon, const QString& caption, const QString& text,
                            const QStringList& options)
{
    calls.append({Kind::Choice, icon, caption, text, {}, options});
    if (choiceAnswers.isEmpty()) {
        unexpected << QStringLiteral("choice: ") + text;
        return -1;
    }
    return choiceAnswers.dequeue();
}

std::optional<QString> ScriptedPrompts::input(QWidget*, const QString& caption, const QString& prompt,
                                              const QString& value)
{
    // The box's starting value is kept in the Call's value field.
    calls.append({Kind::Input, Icon::Question, caption, prompt, value});
    if (inputAnswers.isEmpty()) {
        unexpected << QStringLiteral("input: ") + prompt;
        return std::nullopt;
    }
    return inputAnswers.dequeue();
}

QString ScriptedPrompts::saveFileName(QWidget*, const QString& filter)
{
    // Save and open dialogs share fileAnswers, so their answers are queued in the order both kinds
    // are asked.
    calls.append({Kind::SaveFile, Icon::Question, {}, {}, filter});
    if (fileAnswers.isEmpty()) {
        unexpected << QStringLiteral("save file: ") + filter;
        return {};
    }
    return fileAnswers.dequeue();
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& filter)
{
    calls.append({Kind::OpenFile, Icon::Question, {}, {}, filter});
    if (fileAnswers.isEmpty()) {
        unexpected << QStringLiteral("open file: ") + filter;
        return {};
    }
    return fileAnswers.dequeue();
}

int ScriptedPrompts::exec(QDialog* dialog)
{
    // The dialog's title goes in caption and its object name in value.
    calls.append({Kind::Dialog, Icon::Information, dialog->windowTitle(), {}, dialog->objectName()});
    if (dialogHandlers.isEmpty()) {
        unexpected << QStringLiteral("dialog: ") + dialog->objectName();
        return QDialog::Rejected;
    }
    // The dialog is shown only while its handler runs, so the handler can reach and work its
    // widgets, and it is hidden again before the result is returned.
    dialog->show();
    const int result = dialogHandlers.dequeue()(dialog);
    dialog->hide();
    return result;
}

QList<ScriptedPrompts::Call> ScriptedPrompts::callsOf(Kind kind) const
{
    QList<Call> result;
    for (const Call& c : calls)
        if (c.kind == kind)
            result << c;
    return result;
}

QStringList ScriptedPrompts::messages() const
{
    QStringList result;
    for (const Call& c : calls)
        if (c.kind == Kind::Message)
            result << c.text;
    return result;
}
