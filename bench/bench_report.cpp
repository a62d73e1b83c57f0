// zendrel-cli report of a person's ten years to CSV, as a user pays for it: a whole process, against
// the floor, a plain C program stepping one statement and writing the same CSV lines (floor_report).
// Ours includes the password check (Argon2id, as it stays), measured alone as well, so the ratio
// beyond it is printed beside the whole one. Pairs in turns, medians with min and max.
// Uses the ledgers bench_period generates (run it first); each is copied and given a password.
//   bench_report [--runs N] [--sizes 10000,100000,1000000]
#include "bench/WholeProcess.h"
#include "store/Ledger.h"
#include "store/Sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// The person's name in every copied ledger. It is also passed to both programs on their command
// lines.
const QString kUser = QStringLiteral("anna");
// The password set on each copy by withPassword. It is put in the environment as ZENDREL_PASSWORD
// before any run is started.
const QString kPassword = QStringLiteral("bench-密码");

// The median, fastest and slowest of a set of measurements.
struct Figure {
    double median = 0, min = 0, max = 0;
};

// Takes the vector by value, so sorting leaves the caller's values in their order. It needs at
// least one value; runs is at least 1 after the qMax.
Figure figureOf(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    // With an even count the median is the mean of the two middle values: {4, 1, 3, 2} sorts to
    // {1, 2, 3, 4}, giving median 2.5, min 1 and max 4.
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.first(), v.last()};
}

QString msText(const Figure& f)
{
    // One decimal each, for example median 12.34, min 11.0 and max 15.678 print as "12.3
    // [11.0–15.7]".
    return QStringLiteral("%1 [%2–%3]").arg(f.median, 0, 'f', 1).arg(f.min, 0, 'f', 1).arg(f.max, 0, 'f', 1);
}

// A copy of `source` in which the person has the benchmark's password.
QString withPassword(const QString& source, const QString& dir)
{
    const QString scratch = QDir(dir).filePath(QStringLiteral("scratch.zendb"));
    const QString copy = QDir(dir).filePath(QFileInfo(source).fileName());
    // QFile::copy does not overwrite, so files left by an earlier size must be removed first.
    QFile::remove(copy);
    QFile::remove(scratch);
    // The scratch copy of the ledger template exists only to obtain a password hash produced by
    // Ledger::addUser.
    if (!QFile::copy(source, copy) || !QFile::copy(sibling("db.zendb"), scratch)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        std::exit(1);
    }
    // The copies may keep a read-only mode from their sources; owner read and write lets them be
    // changed.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(scratch, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Ledger(scratch).addUser(kUser, kPassword);
    QByteArray hash;
    {
        SqlDb db(scratch, SqlDb::Mode::ReadOnly);
        SqlStmt st = db.prepare("SELECT password_hash FROM people");
        st.step();
        hash = st.bytes(0);
    }
    SqlDb db(copy, SqlDb::Mode::ReadWrite);
    SqlStmt st = db.prepare("UPDATE people SET password_hash = ?1 WHERE name = ?2");
    // If the copy has no person with this name, no row changes. The check in passwordCheckMs then
    // fails and ends the program.
    st.bind(1, hash).bind(2, kUser.toUtf8());
    st.run();
    return copy;
}

// The password check alone, in this process: what every command pays before its work.
double passwordCheckMs(const QString& ledger, int runs)
{
    // The ledger is opened outside the timed loop, so only checkPassword is measured.
    Ledger db(ledger);
    QVector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!db.checkPassword(kUser, kPassword)) {
            std::fprintf(stderr, "the password does not open the copy\n");
            std::exit(1);
        }
        ms << t.nsecsElapsed() / 1e6;
    }
    return figureOf(ms).median;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    QStringList sizes{QStringLiteral("10000"), QStringLiteral("100000"), QStringLiteral("1000000")};
    const QStringList args = app.arguments();
    // A flag in the last position, with no value after it, is ignored, and so are unknown words. A
    // --runs value that is not a number gives 0, which qMax raises to 1.
    for (int a = 1; a + 1 < args.size(); ++a) {
        if (args[a] == QLatin1String("--runs"))
            runs = qMax(1, args[++a].toInt());
        else if (args[a] == QLatin1String("--sizes"))
            sizes = args[++a].split(QLatin1Char(','));
    }
    const QString folder = QDir::temp().filePath(QStringLiteral("zendrel-bench-period"));
    QTemporaryDir work;
    qputenv("ZENDREL_PASSWORD", kPassword.toUtf8());
    std::printf("zendrel-cli report --format csv of ten years against floor_report; ms: median [min–max] of "
                "%d runs,\nratio: median of the pairs' ratios; beyond the password check: (ours − check) / "
                "floor\n\n",
                runs);
    std::printf("%9s | %-24s %-24s %6s | %8s %9s | %7s %7s\n", "records", "zendrel-cli report", "floor", "ratio",
                "check", "beyond", "MiB", "floor");
    for (const QString& size : sizes) {
        // The size text is used as it was given: "--sizes 1e6" looks for ledger-1e6.zendb.
        const QString source = QDir(folder).filePath(QStringLiteral("ledger-%1.zendb").arg(size));
        if (!QFileInfo::exists(source)) {
            std::fprintf(stderr, "%s is missing: run bench_period --sizes %s first\n", qPrintable(source),
                         qPrintable(size));
            return 1;
        }
        const QString ledger = withPassword(source, work.path());
        // The median of three checks is subtracted from each run of ours to give the "beyond"
        // column.
        const double check = passwordCheckMs(ledger, 3);
        const QString oursOut = work.filePath(QStringLiteral("ours.csv"));
        const QString floorOut = work.filePath(QStringLiteral("floor.csv"));
        const QStringList ours{QStringLiteral("report"),   QStringLiteral("--user"),   kUser,
                               QStringLiteral("--from"),   QStringLiteral("2010-01-01"), QStringLiteral("--to"),
                               QStringLiteral("2019-12-31"), QStringLiteral("--format"), QStringLiteral("csv"),
                               QStringLiteral("--output"), oursOut,                  QStringLiteral("--ledger"),
                               ledger};
        const QStringList floor{ledger, kUser, QStringLiteral("2010-01-01"), QStringLiteral("2019-12-31"),
                                floorOut};
        QVector<double> a, b, ratios, beyond, aPeak, bPeak;
        for (int i = 0; i < runs; ++i) {
            ProcessRun x, y;
            // The order alternates so that neither program always runs first. With 5 runs, ours
            // goes first in runs 0, 2 and 4.
            if (i % 2 == 0) {
                x = wholeProcess(sibling("zendrel-cli"), ours);
                y = wholeProcess(sibling("floor_report"), floor);
            } else {
                y = wholeProcess(sibling("floor_report"), floor);
                x = wholeProcess(sibling("zendrel-cli"), ours);
            }
            a << x.ms;
            b << y.ms;
            // A ratio per pair. The printed value is the median of these ratios, not the ratio of
            // the two medians.
            ratios << x.ms / y.ms;
            // For ours 300 ms, check 120 ms and floor 60 ms: the ratio is 5.00 and beyond is 3.00.
            beyond << (x.ms - check) / y.ms;
            aPeak << x.peakKb / 1024.0;
            bPeak << y.peakKb / 1024.0;
        }
        // Only the last run's output files remain to compare. A report under half the floor's size
        // ends the program.
        if (QFileInfo(oursOut).size() < QFileInfo(floorOut).size() / 2) {
            std::fprintf(stderr, "the report is much smaller than the floor's: %lld against %lld bytes\n",
                         QFileInfo(oursOut).size(), QFileInfo(floorOut).size());
            return 1;
        }
        std::printf("%9s | %-24s %-24s %6.2f | %8.1f %9.2f | %7.1f %7.1f\n", qPrintable(size),
                    qPrintable(msText(figureOf(a))), qPrintable(msText(figureOf(b))), figureOf(ratios).median,
                    check, figureOf(beyond).median, figureOf(aPeak).median, figureOf(bPeak).median);
        // Flushing shows each size's row as soon as it is done, even when stdout is a pipe.
        std::fflush(stdout);
    }
    return 0;
}
