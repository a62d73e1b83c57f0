// Time and peak memory of importing a large bill and of zendrel-cli on a large ledger.
//   bench_import [rows]          every step (100,000 rows by default)
//   bench_import read <file>     one step in a child process, as the parent runs it
// Steps: reading, mapping and planning a bill CSV with its duplicate check (in process, peak
// VmHWM); zendrel-cli import of that bill into a fresh ledger; zendrel-cli report of as many
// records of one period to CSV and to xlsx (whole program: wall time and the child's peak RSS).
#include "bench/PeakMemory.h"
#include "core/Paths.h"
#include "import/ImportPlan.h"
#include "store/Ledger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A payment app's bill of `rows` rows over about three years: title lines, then the table.
void writeBill(const QString& path, int rows)
{
    QByteArray text =
        "\xEF\xBB\xBF微信支付账单明细\r\n微信昵称：[张三]\r\n"
        "----------------------微信支付账单明细列表--------------------\r\n"
        "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\r\n";
    const char* const kinds[] = {"商户消费", "扫二维码付款", "转账", "商户消费", "二维码收款"};
    const QDateTime start(QDate(2022, 1, 1), QTime(8, 0));
    for (int i = 0; i < rows; ++i) {
        const bool income = i % 5 == 4;
        text += start.addSecs(qint64(i) * 900).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() +
                ',' + kinds[i % 5] + ",商户" + QByteArray::number(i % 300) + ",\"商品 " +
                QByteArray::number(i) + ", 规格\"," + (income ? "收入" : "支出") + ",¥" +
                QByteArray::number((i % 9973) + 1) + "." + QByteArray::number(10 + i % 90) +
                ",零钱,支付成功," + QByteArray::number(4200000000LL + i) + ",/,/\r\n";
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
}

int readStep(const QString& bill, const QString& ledgerPath)
{
    const long baseKb = peakKb();
    QElapsedTimer timer;
    timer.start();
    const BillTable table = readBillFile(bill);
    const qint64 readMs = timer.elapsed();
    ImportPlan plan = planImport(table, BillMapping::recognise(table.headers));
    Ledger ledger(ledgerPath);
    markDuplicates(plan, storedRecordsFor(ledger, QStringLiteral("anna"), plan));
    const qint64 ms = timer.elapsed();
    const long peak = peakKb();
    std::printf(
        "%-24s %8d rows %8lld ms (read %lld ms)  peak %7.1f MB  added %7.1f MB  (%d to add, %lld KB file)\n",
        "import: read and plan", int(table.rows.size()), static_cast<long long>(ms),
        static_cast<long long>(readMs), peak / 1024.0, (peak - baseKb) / 1024.0,
        int(plan.records(false).size()), static_cast<long long>(QFileInfo(bill).size() / 1024));
    return 0;
}

// Runs a program to its end and reports its wall time and the peak resident memory it reached.
bool runMeasured(const char* label, const QStringList& args, int rows)
{
    QVector<QByteArray> bytes;
    for (const QString& a : args)
        bytes << QFile::encodeName(a);
    QVector<char*> argv;
    for (QByteArray& b : bytes)
        argv << b.data();
    argv << nullptr;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("ZENDREL_PASSWORD", "secret", 1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", label);
        return false;
    }
    std::printf("%-24s %8d rows %8lld ms  peak %7.1f MB  (whole program)\n", label, rows,
                static_cast<long long>(timer.elapsed()), usage.ru_maxrss / 1024.0);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("read"))
        return readStep(args[2], args[3]);
    const int rows = args.size() == 2 ? args[1].toInt() : 100000;
    const QString cli = QDir(programDir()).filePath(QStringLiteral("zendrel-cli"));

    QTemporaryDir dir;
    const QString bill = dir.filePath(QStringLiteral("bill.csv"));
    writeBill(bill, rows);
    const auto freshLedger = [&](const QString& name) {
        const QString path = dir.filePath(name);
        QFile::copy(installedFile(QStringLiteral("db.zendb")), path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Ledger(path).addUser(QStringLiteral("anna"), QStringLiteral("secret"));
        return path;
    };
    const QString importLedger = freshLedger(QStringLiteral("import.zendb"));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("read"), bill, importLedger});
    child.waitForFinished(-1);

    runMeasured("zendrel-cli import",
                {cli, QStringLiteral("import"), QStringLiteral("--user"), QStringLiteral("anna"),
                 QStringLiteral("--ledger"), importLedger, bill},
                rows);

    // One period of `rows` records, as a search of it lists them.
    const QString reportLedger = freshLedger(QStringLiteral("report.zendb"));
    QVector<Record> records;
    records.reserve(rows);
    for (int i = 0; i < rows; ++i)
        records << Record{0,
                          QDate(2015, 1, 1).addDays(i / 28),
                          i % 10 == 0 ? RecordType::Income : RecordType::Expense,
                          QStringLiteral("项目%1").arg(i % 40),
                          Money::fromCents((i % 997) * 137 + 50),
                          i % 3 ? QStringLiteral("备注 %1").arg(i) : QString()};
    Ledger(reportLedger).insertRecords(QStringLiteral("anna"), records);
    for (const char* format : {"csv", "xlsx"}) {
        const QString out = dir.filePath(QStringLiteral("report.") + QLatin1String(format));
        runMeasured(format == QLatin1String("csv") ? "zendrel-cli report csv" : "zendrel-cli report xlsx",
                    {cli, QStringLiteral("report"), QStringLiteral("--user"), QStringLiteral("anna"),
                     QStringLiteral("--from"), QStringLiteral("2015-01-01"), QStringLiteral("--to"),
                     QStringLiteral("2024-12-31"), QStringLiteral("--format"), QLatin1String(format),
                     QStringLiteral("--output"), out, QStringLiteral("--ledger"), reportLedger},
                    rows);
    }
    return 0;
}
