// The ledger's part of a login: the password verified once and the account moved to the top of the
// name list with its stored hash (Ledger::logIn), beside verifying and then storing a new hash of the
// same password, as a login did before. Prints the median of 7 runs of each.
// Then the start to the login dialog as a user pays for it: `zendrel --report-start` as a whole
// process (it ends once the dialog is shown) on an empty ledger and on bench_period's ledgers where
// they exist, paired in turns with the floor, a bare Qt dialog (floor_dialog).
// Usage: bench_login [folder for the ledger, default a temporary one] [--runs N]
#include "bench/WholeProcess.h"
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

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Start to login dialog with `ledger` as the user's ledger (in a home of its own), paired with the floor.
void startToLogin(const QString& label, const QString& ledger, const QString& work, int runs)
{
    const QString home = QDir(work).filePath(QStringLiteral("home-") + label);
    const QString data = QDir(home).filePath(QStringLiteral(".local/share"));
    QDir().mkpath(QDir(data).filePath(QStringLiteral("Zendrel")));
    const QString target = QDir(data).filePath(QStringLiteral("Zendrel/db.zendb"));
    QFile::remove(target);
    if (!QFile::copy(ledger, target)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(ledger));
        std::exit(1);
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", QDir(home).filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // One start of each first: the files are in the page cache for both.
    wholeProcess(sibling("zendrel"), {QStringLiteral("--report-start")});
    wholeProcess(sibling("floor_dialog"), {});
    QVector<double> ours, floor, ratios, peak, floorPeak;
    for (int i = 0; i < runs; ++i) {
        ProcessRun a, b;
        if (i % 2 == 0) {
            a = wholeProcess(sibling("zendrel"), {QStringLiteral("--report-start")});
            b = wholeProcess(sibling("floor_dialog"), {});
        } else {
            b = wholeProcess(sibling("floor_dialog"), {});
            a = wholeProcess(sibling("zendrel"), {QStringLiteral("--report-start")});
        }
        ours << a.ms;
        floor << b.ms;
        ratios << a.ms / b.ms;
        peak << a.peakKb / 1024.0;
        floorPeak << b.peakKb / 1024.0;
    }
    std::printf("%-22s %8.1f ms %8.1f ms %6.2f  %6.1f / %5.1f MiB  (%.1f MB ledger)\n", qPrintable(label),
                median(ours), median(floor), median(ratios), median(peak), median(floorPeak),
                QFileInfo(ledger).size() / 1e6);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 7;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size()) {
        runs = qMax(1, args[at + 1].toInt());
        args.remove(at, 2);
    }
    const QString base = !args.isEmpty() ? args.first() : QDir::tempPath();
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

    std::printf("\nstart to the login dialog, whole processes, medians of %d pairs\n", runs);
    std::printf("%-22s %11s %11s %6s  %s\n", "ledger", "zendrel", "floor", "ratio", "peak memory");
    startToLogin(QStringLiteral("empty"), installedFile(QStringLiteral("db.zendb")), dir.path(), runs);
    const QString generated = QDir::temp().filePath(QStringLiteral("zendrel-bench-period"));
    for (const char* size : {"10000", "100000", "1000000", "10000000"}) {
        const QString ledger = QDir(generated).filePath(QStringLiteral("ledger-%1.zendb").arg(QLatin1String(size)));
        if (QFileInfo::exists(ledger))
            startToLogin(QStringLiteral("%1 records").arg(QLatin1String(size)), ledger, dir.path(), runs);
    }
    return 0;
}
