// Saving a pending list of 1,000 records through Ledger::insertRecords (one transaction), into a
// ledger already in use: in WAL mode, as the program leaves a ledger after its first operation, and
// holding earlier saves. Prints each run and the median.
// Usage: bench_save [folder for the ledger, default a temporary one]
// The syncs of a save can be counted with: strace -f -c -e trace=fsync,fdatasync build/bin/bench_save
#include "core/Paths.h"
#include "store/Ledger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = 1000;
    const int runs = 15;
    const QString user = QStringLiteral("bench");

    QVector<Record> pending;
    const QStringList categories{QStringLiteral("医疗药品费"), QStringLiteral("饭"), QStringLiteral("Rent"),
                                 QStringLiteral("交通"), QStringLiteral("书")};
    for (int i = 0; i < records; ++i)
        pending << Record{0,
                          QDate(2024, 1, 1).addDays(i % 366),
                          RecordType::Expense,
                          categories[i % categories.size()],
                          Money::fromCents(100 + i * 37),
                          i % 3 ? QStringLiteral("家庭常用药 %1").arg(i) : QString()};

    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir dir(QDir(base).filePath(QStringLiteral("bench-XXXXXX")));
    const QString ledger = QDir(dir.path()).filePath(QStringLiteral("save.zendb"));
    if (!QFile::copy(installedFile(QStringLiteral("db.zendb")), ledger)) {
        std::fprintf(stderr, "no ledger template beside the program\n");
        return 1;
    }
    QFile::setPermissions(ledger, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Ledger db(ledger);
    db.addUser(user, QStringLiteral("pw")); // the first operation turns the fresh template to WAL mode
    db.insertRecords(user, pending);
    QVector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        db.insertRecords(user, pending);
        times << timer.nsecsElapsed() / 1e6;
        std::printf("run %d: %.1f ms\n", run + 1, times.last());
    }
    std::sort(times.begin(), times.end());
    std::printf("saving %d pending records (one transaction): median %.1f ms of %d runs\n", records,
                times[runs / 2], runs);
    return 0;
}
