#include "tests/support/Fixtures.h"

#include "store/Ledger.h"
#include "ui/ErrorReport.h"

#include <QAbstractItemModel>

std::unique_ptr<fixtures::OpenWindow> fixtures::openMain(const QString& ledger, const QString& user)
{
    Ledger db(ledger);
    if (!db.userExists(user))
        db.addUser(user, QStringLiteral("pw"));
    auto m = std::make_unique<OpenWindow>();
    setErrorPrompts(&m->prompts);
    MainWindowSeams seams;
    seams.prompts = &m->prompts;
    seams.login = [ledger, user] { return LoginResult{ledger, user}; };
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
        for (int c = 1; c < model->columnCount(); ++c)
            cells << model->index(r, c).data(Qt::DisplayRole).toString();
        rows << cells;
    }
    return rows;
}
