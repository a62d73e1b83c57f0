/*
 * Helpers that bring a main window to a known state for tests: the account is made sure of, the
 * window is built on scripted prompts and a fixed login, and the transactions page is driven to a
 * search. The OpenWindow that openMain returns holds the prompts and restart log that the window's
 * seams point into.
 */
#include "tests/support/Fixtures.h"

#include "browse/TransactionsPage.h"
#include "store/Ledger.h"
#include "ui/ErrorReport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>

void fixtures::ensureUser(const QString& ledger, const QString& user)
{
    Ledger db(ledger);
    if (!db.userExists(user))
        db.addUser(user, QStringLiteral("pw"));
}

std::unique_ptr<fixtures::OpenWindow> fixtures::openMain(const QString& ledger, const QString& user)
{
    ensureUser(ledger, user);
    auto m = std::make_unique<OpenWindow>();
    setErrorPrompts(&m->prompts);
    MainWindowSeams seams;
    seams.prompts = &m->prompts;
    seams.login = [ledger, user] { return LoginResult{ledger, user}; };
    // The raw pointer stays valid because the OpenWindow is heap-held and the window that captures
    // it is its own member.
    OpenWindow* raw = m.get();
    seams.startInstance = [raw](const QString& parameters) {
        raw->restarts << parameters;
        return raw->startSucceeds;
    };
    m->window = std::make_unique<MainWindow>(seams);
    return m;
}

QVector<QStringList> fixtures::shownRows(const QAbstractItemModel* model)
{
    QVector<QStringList> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        // Starts at 1 to skip column 0: with 3 columns, each row yields the texts of columns 1 and
        // 2.
        for (int c = 1; c < model->columnCount(); ++c)
            cells << model->index(r, c).data(Qt::DisplayRole).toString();
        rows << cells;
    }
    return rows;
}

TransactionsPage* fixtures::searchPeriod(MainWindow& window, const QDate& from, const QDate& to)
{
    window.show();
    QApplication::setActiveWindow(&window);
    // A window that never becomes active only warns, and the clicks below still run.
    if (!QTest::qWaitForWindowActive(&window))
        qWarning("the main window did not become active");
    window.widgets().transactionsChoice->click();
    TransactionsPage* page = window.transactionsPage();
    page->widgets().from->setDate(from);
    page->widgets().to->setDate(to);
    QTest::mouseClick(page->widgets().search, Qt::LeftButton);
    return page;
}
