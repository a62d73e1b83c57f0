#pragma once
// Window fixtures: a main window opened for a prepared user, its widgets by name, and what the
// lists show.
#include "app/MainWindow.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestFiles.h"

#include <QStringList>
#include <QTest>
#include <QVector>
#include <memory>

class QAbstractItemModel;
class TransactionsPage;

namespace fixtures {
// The account `user` in `ledger`, made with password "pw" when missing: books are kept by account,
// so one is there before anything is booked for it.
void ensureUser(const QString& ledger, const QString& user);
// A main window opened without the login dialog, for `user` (created with password "pw" when missing).
struct OpenWindow {
    ScriptedPrompts prompts;
    QStringList restarts;      // parameter texts of new instances started
    bool startSucceeds = true; // false: a new instance fails to start
    std::unique_ptr<MainWindow> window;
};
std::unique_ptr<OpenWindow> openMain(const QString& ledger, const QString& user);
// The window shown and active on its transactions page, the period from `from` to `to` searched.
TransactionsPage* searchPeriod(MainWindow& window, const QDate& from, const QDate& to);

// The texts a list shows, row by row, from its first visible-or-hidden column on (column 0, the
// empty one every list has, is left out).
QVector<QStringList> shownRows(const QAbstractItemModel* model);
} // namespace fixtures

// The child of `parent` named `name`; fails the test when there is none.
template <typename T> T* child(const QObject* parent, const QString& name)
{
    T* found = parent ? parent->findChild<T*>(name) : nullptr;
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

// The typed widgets of `dialog`, which is to be a `Dialog`; fails the test when it is another one.
template <typename Dialog> const auto& widgetsOf(const QObject* dialog)
{
    const auto* typed = qobject_cast<const Dialog*>(dialog);
    if (!typed)
        qFatal("not a %s: %s", Dialog::staticMetaObject.className(),
               dialog ? qPrintable(dialog->objectName()) : "nothing");
    return typed->widgets();
}
