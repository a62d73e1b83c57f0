// The ledger's part of a login: the password verified once and the account moved to the top of the
// name list with its stored hash (Ledger::logIn), beside verifying and then storing a new hash of the
// same password, as a login did before. Prints the median of 7 runs of each.
// Usage: bench_login [folder for the ledger, default a temporary one]
#include "core/Paths.h"
#include "store/Ledger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double medianMs(const std::function<void()>& login)
{
    QVector<double> ms;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        login();
        ms << timer.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir dir(QDir(base).filePath(QStringLiteral("bench-XXXXXX")));
    const QString file = QDir(dir.path()).filePath(QStringLiteral("login.zendb"));
    if (!QFile::copy(installedFile(QStringLiteral("db.zendb")), file)) {
        std::fprintf(stderr, "no ledger template beside the program\n");
        return 1;
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString name = QStringLiteral("张三");
    const QString password = QStringLiteral("1234");
    Ledger ledger(file);
    ledger.addUser(QStringLiteral("other"), QStringLiteral("x"));
    ledger.addUser(name, password);
    const double once = medianMs([&] {
        if (!ledger.logIn(name, password))
            std::exit(1);
    });
    const double twice = medianMs([&] {
        if (!ledger.checkPassword(name, password))
            std::exit(1);
        ledger.replaceUser(name, password);
    });
    std::printf("login, ledger part: verified once, stored hash carried over  %7.1f ms\n", once);
    std::printf("                    verified, then hashed again and stored    %7.1f ms\n", twice);
    return 0;
}
