// Importing bills, as a user pays for it: whole processes, timed with their peak memory.
//   bench_import [--rows N] [--runs N] [--no-hostile]
//   bench_import read <file>     one bill read and planned as zendrel-cli does it, in a child
// 1. zendrel-cli import of an app's bill of N rows (100,000 by default) into a fresh ledger, paired
//    with the floor: Python's csv module reading the same bill and executemany into a fresh SQLite
//    file in one transaction. The two run interleaved (A B A B ...); median and range are printed.
// 2. The reading side alone: zendrel-cli import --dry-run (login, read, plan, duplicate check), and
//    the bill read and planned in a process of its own (no login), beside the same floor without SQLite.
// 3. Hostile and heavy bills, each read and planned in a process of its own: time, peak memory and
//    the peak against the file's size.
// 4. zendrel-cli report of as many records of one period to CSV and to xlsx.
#include "core/Paths.h"
#include "import/ImportPlan.h"
#include "store/Ledger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The floor: the same bill read with Python's csv module, rows kept as tuples, stored with one
// executemany in one transaction (into a table of the same columns, WAL like the ledger). With
// "--no-store", reading and converting only.
const char* const kFloor = R"PY(
import csv, sqlite3, sys
bill, target = sys.argv[1], sys.argv[2]
rows = []
with open(bill, encoding="utf-8-sig", newline="") as f:
    r = csv.reader(f)
    for cells in r:
        if cells and cells[0] == "交易时间":
            break
    for c in r:
        if len(c) < 11 or "转账" in c[1] or c[4] not in ("收入", "支出"):
            continue
        rows.append(("anna", c[0][:10], c[4], c[1], float(c[5].lstrip("¥")),
                     " ".join(x for x in (c[2], c[3]) if x) + " 单号 " + c[8]))
if target != "--no-store":
    con = sqlite3.connect(target)
    con.execute("PRAGMA journal_mode=WAL")
    con.execute("CREATE TABLE data (id INTEGER PRIMARY KEY AUTOINCREMENT, user TEXT NOT NULL, date TEXT NOT NULL,"
                " type TEXT NOT NULL, cate TEXT NOT NULL, amount REAL NOT NULL, notes TEXT NOT NULL DEFAULT '')")
    con.execute("CREATE INDEX data_user_date ON data (user, date)")
    with con:
        con.executemany("INSERT INTO data (user, date, type, cate, amount, notes) VALUES (?, ?, ?, ?, ?, ?)", rows)
    con.close()
)PY";

// A payment app's bill of `rows` rows over about three years: title lines, then the table.
QByteArray billText(int rows)
{
    // A byte order mark and title lines come before the header row; the floor script skips lines
    // until it meets that header's first cell.
    QByteArray text =
        "\xEF\xBB\xBF微信支付账单明细\r\n微信昵称：[张三]\r\n"
        "----------------------微信支付账单明细列表--------------------\r\n"
        "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\r\n";
    // Row i takes kind i % 5; the third kind is the one the floor script skips, so the floor
    // stores four rows in five.
    const char* const kinds[] = {"商户消费", "扫二维码付款", "转账", "商户消费", "二维码收款"};
    // Rows are 900 seconds apart from this start: 100,000 rows reach about 1,042 days later, close
    // to three years.
    const QDateTime start(QDate(2022, 1, 1), QTime(8, 0));
    for (int i = 0; i < rows; ++i) {
        // Every fifth row (i % 5 == 4, the fifth kind) is income, the rest are expenses.
        const bool income = i % 5 == 4;
        // The goods cell holds a comma and so is quoted; the amount is (i % 9973) + 1 units and 10
        // + i % 90 hundredths, so row 0 costs 1.10 and row 100 costs 101.20; the order number
        // 4200000000 + i differs on every row.
        text += start.addSecs(qint64(i) * 900).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() +
                ',' + kinds[i % 5] + ",商户" + QByteArray::number(i % 300) + ",\"商品 " +
                QByteArray::number(i) + ", 规格\"," + (income ? "收入" : "支出") + ",¥" +
                QByteArray::number((i % 9973) + 1) + "." + QByteArray::number(10 + i % 90) +
                ",零钱,支付成功," + QByteArray::number(4200000000LL + i) + ",/,/\r\n";
    }
    return text;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write ends the benchmark just like a failed open.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A zip of four parts that lead from the workbook to one sheet; the content types part is left
// empty, and `sheet` is placed inside sheetData as given, unchecked.
void writeWorkbook(const QString& path, const QByteArray& sheet)
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QList<QPair<QString, QByteArray>> parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + main +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"" + main + "\"><sheetData>" + sheet + "</sheetData></worksheet>"},
    };
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot write %s", qPrintable(path));
    for (const auto& part : parts) {
        QuaZipFile f(&zip);
        // Each part becomes its own zip entry, named by its path.
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(part.first)))
            qFatal("cannot write %s", qPrintable(path));
        f.write(part.second);
        f.close();
    }
    zip.close();
}

// One measured run: wall time in milliseconds, peak resident memory in MiB, and whether the
// program exited with status 0.
struct Run {
    double ms = 0;
    double mb = 0;
    bool ok = false;
};

// Runs a program to its end: its wall time and the peak resident memory it reached. The programs are
// started by a small process forked before this one grew: a child's peak counts what it had before
// its exec as well, and a copy of this process would add the bills it holds.
class Launcher {
public:
    // Two pipes: the parent writes requests into one and reads answers from the other; each
    // process closes the ends it does not use, so a closed end reads as end of stream on the other
    // side.
    Launcher()
    {
        int request[2], answer[2];
        if (::pipe(request) != 0 || ::pipe(answer) != 0)
            qFatal("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(request[1]);
            ::close(answer[0]);
            // The forked copy serves until its request pipe ends, then leaves with _exit so this
            // process's exit handlers and static destructors do not run in the copy.
            serve(request[0], answer[1]);
            ::_exit(0);
        }
        ::close(request[0]);
        ::close(answer[1]);
        m_request = request[1];
        m_answer = answer[0];
    }
    // Closing the request pipe makes serve() read an empty block and return; waitpid then reaps
    // the serving process.
    ~Launcher()
    {
        ::close(m_request);
        ::close(m_answer);
        ::waitpid(m_pid, nullptr, 0);
    }

    // Each argument is encoded as a file name and ends in a NUL, the first being the program's
    // path. The reply holds the time and the peak as two doubles, one status byte, then the
    // program's standard output: with 8-byte doubles, 17 bytes come before the output.
    Run run(const QStringList& args, QByteArray* output = nullptr)
    {
        QByteArray message;
        for (const QString& a : args)
            message += QFile::encodeName(a) + '\0';
        sendBlock(m_request, message);
        Run r;
        QByteArray reply = receiveBlock(m_answer);
        // A reply shorter than that fixed head means the serving process has gone, since
        // receiveBlock then returns empty.
        if (reply.size() < qsizetype(sizeof(double) * 2 + 1))
            qFatal("launcher failed");
        std::memcpy(&r.ms, reply.constData(), sizeof(double));
        std::memcpy(&r.mb, reply.constData() + sizeof(double), sizeof(double));
        r.ok = reply.at(2 * sizeof(double)) == 1;
        if (output)
            *output = reply.mid(2 * sizeof(double) + 1);
        return r;
    }

private:
    // A block is its length as a qint64, then its bytes; the loop repeats write until every byte
    // is out, as a pipe may take fewer at once.
    static void sendBlock(int fd, const QByteArray& bytes)
    {
        const qint64 size = bytes.size();
        if (::write(fd, &size, sizeof size) != sizeof size)
            qFatal("launcher pipe");
        for (qint64 done = 0; done < size;) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(size - done));
            if (n <= 0)
                qFatal("launcher pipe");
            done += n;
        }
    }
    // Empty on end of stream or on a cut-off block; a block of length zero reads the same way.
    static QByteArray receiveBlock(int fd)
    {
        qint64 size = 0;
        if (::read(fd, &size, sizeof size) != sizeof size)
            return {};
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 done = 0; done < size;) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(size - done));
            if (n <= 0)
                return {};
            done += n;
        }
        return bytes;
    }

    // One program per request: the message is split into argv, the program's standard output goes
    // into a pipe while its standard error stays this process's, and the clock runs from before
    // the fork to after wait4. The loop ends when the request pipe closes.
    static void serve(int requests, int answers)
    {
        for (;;) {
            const QByteArray message = receiveBlock(requests);
            if (message.isEmpty())
                return;
            // Strings follow one another, each ending in the NUL that run() wrote; execv needs a
            // null pointer after the last.
            QVector<char*> argv;
            for (const char* p = message.constData(); p < message.constData() + message.size();
                 p += std::strlen(p) + 1)
                argv << const_cast<char*>(p);
            argv << nullptr;
            int out[2];
            if (::pipe(out) != 0)
                ::_exit(1);
            timespec start{}, end{};
            ::clock_gettime(CLOCK_MONOTONIC, &start);
            const pid_t pid = ::fork();
            // In the child the password variable is set to the one main gives the template's user,
            // stdout goes into the pipe, and execv runs the path as given, without a PATH search;
            // if it cannot start, status 127 makes the run not ok.
            if (pid == 0) {
                ::setenv("ZENDREL_PASSWORD", "secret", 1);
                ::close(out[0]);
                ::dup2(out[1], STDOUT_FILENO);
                ::execv(argv[0], argv.data());
                ::_exit(127);
            }
            ::close(out[1]);
            QByteArray output;
            char buffer[4096];
            // All output is read before waiting: a program writing more than the pipe holds would
            // otherwise block and never end.
            for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
                output.append(buffer, n);
            ::close(out[0]);
            int status = 0;
            rusage usage{};
            // wait4 reports the resources of that child alone; when the fork failed, pid is -1 and
            // usage stays zero.
            const bool waited = pid > 0 && ::wait4(pid, &status, 0, &usage) == pid;
            ::clock_gettime(CLOCK_MONOTONIC, &end);
            const double ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
            // ru_maxrss counts kilobytes on Linux, so 204800 gives 200.0 MiB.
            const double mb = usage.ru_maxrss / 1024.0;
            QByteArray reply(reinterpret_cast<const char*>(&ms), sizeof ms);
            reply.append(reinterpret_cast<const char*>(&mb), sizeof mb);
            // 1 only for a child that was waited for and exited normally with status 0.
            reply.append(char(waited && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0));
            reply.append(output);
            sendBlock(answers, reply);
        }
    }

    pid_t m_pid = -1;
    int m_request = -1, m_answer = -1;
};

// Null in the child started with `read`, which only reads a bill and measures nothing.
Launcher* launcher = nullptr;

Run runMeasured(const QStringList& args, QByteArray* output = nullptr)
{
    return launcher->run(args, output);
}

// Takes a copy to sort: {3, 1, 4, 2} sorts to 1 2 3 4 and gives (2 + 3) / 2 = 2.5; an empty list
// gives 0.
double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

struct Series {
    QVector<double> ms, mb;
    void add(const Run& r)
    {
        ms << r.ms;
        mb << r.mb;
    }
    // Median with the range in brackets, time to whole milliseconds and memory to one decimal.
    QString text() const
    {
        return QStringLiteral("%1 ms (%2-%3)  %4 MiB (%5-%6)")
            .arg(median(ms), 7, 'f', 0)
            .arg(*std::min_element(ms.begin(), ms.end()), 0, 'f', 0)
            .arg(*std::max_element(ms.begin(), ms.end()), 0, 'f', 0)
            .arg(median(mb), 6, 'f', 1)
            .arg(*std::min_element(mb.begin(), mb.end()), 0, 'f', 1)
            .arg(*std::max_element(mb.begin(), mb.end()), 0, 'f', 1);
    }
};

void printPair(const char* ours, const Series& a, const char* floor, const Series& b)
{
    std::printf("  %-34s %s\n", ours, qPrintable(a.text()));
    std::printf("  %-34s %s\n", floor, qPrintable(b.text()));
    // Above 1 means zendrel-cli needed more than the floor: a time ratio of 1.50 is half as long
    // again.
    std::printf("  %-34s time %.2f  memory %.2f\n", "ratio (medians)", median(a.ms) / median(b.ms),
                median(a.mb) / median(b.mb));
}

// The child's part: one bill read and planned as zendrel-cli import does it.
int readStep(const QString& bill)
{
    // Times only the reading and planning inside this process, apart from the start-up that the
    // launcher's figures include.
    QElapsedTimer timer;
    timer.start();
    try {
        BillReader reader(bill);
        // The mapping comes from the bill's own headers, as for an import; nothing is written to a
        // ledger.
        const ImportPlan plan = planImport(reader, BillMapping::recognise(reader.headers()));
        std::printf("%d rows, %d to add, %d bad", int(plan.rows.size()), plan.count(ImportRow::Status::New),
                    plan.count(ImportRow::Status::Bad));
    } catch (const AppError& e) {
        // A refused bill still ends with status 0, so the run counts as ok and the first 60
        // characters of the reason are shown.
        std::printf("refused: %s", qPrintable(e.message().left(60)));
    }
    std::printf(" (%lld ms in the reader)\n", static_cast<long long>(timer.elapsed()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The child is recognised from raw argv before anything else; a parent forks its launcher
    // here, before QCoreApplication and the bills exist, so the serving copy stays small.
    const bool child = argc == 3 && std::strcmp(argv[1], "read") == 0;
    std::unique_ptr<Launcher> spawner;
    if (!child) {
        spawner = std::make_unique<Launcher>();
        launcher = spawner.get();
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("read"))
        return readStep(args[2]);
    // --rows takes the next argument as given, an unreadable number giving 0; --runs is at least
    // 1; other arguments are ignored.
    int rows = 100000, runs = 5;
    bool hostile = true;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--no-hostile"))
            hostile = false;
    }
    // zendrel-cli is looked for beside the program and python3 through PATH; an empty python path
    // turns the floor off.
    const QString cli = QDir(programDir()).filePath(QStringLiteral("zendrel-cli"));
    const QString self = QCoreApplication::applicationFilePath();
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));

    QTemporaryDir dir;
    const QString bill = dir.filePath(QStringLiteral("bill.csv"));
    writeFile(bill, billText(rows));
    // One template holds the user anna once, so every fresh copy already has her and no timed run
    // pays for adding her.
    const QString template_ = dir.filePath(QStringLiteral("template.zendb"));
    QFile::copy(installedFile(QStringLiteral("db.zendb")), template_);
    QFile::setPermissions(template_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Ledger(template_).addUser(QStringLiteral("anna"), QStringLiteral("secret"));
    // Removes the ledger and its WAL and shared-memory files from the previous run before copying,
    // since QFile::copy does not overwrite and nothing of the old ledger should stay beside the
    // new copy.
    const auto fresh = [&](const QString& name) {
        const QString path = dir.filePath(name);
        for (const QString& leftover : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
            QFile::remove(leftover);
        QFile::copy(template_, path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    };

    std::printf("Import of a bill of %d rows (%.1f MB), %d interleaved runs each, median (range):\n", rows,
                QFileInfo(bill).size() / 1048576.0, runs);
    Series ours, floor, dryRun, reading, floorReading;
    // Each pass runs every series once, so a change in the machine's load spreads across all of
    // them rather than falling on one.
    for (int run = 0; run < runs; ++run) {
        const Run a =
            runMeasured({cli, QStringLiteral("import"), QStringLiteral("--user"), QStringLiteral("anna"),
                         QStringLiteral("--ledger"), fresh(QStringLiteral("ours.zendb")), bill});
        // A failed import ends the benchmark: its figures would be of a failure.
        if (!a.ok)
            qFatal("zendrel-cli import failed");
        ours.add(a);
        if (!python.isEmpty()) {
            const QString target = dir.filePath(QStringLiteral("floor.sqlite"));
            // The floor's target and its WAL files are removed every run so its CREATE TABLE
            // starts on nothing.
            for (const QString& leftover :
                 {target, target + QStringLiteral("-wal"), target + QStringLiteral("-shm")})
                QFile::remove(leftover);
            floor.add(runMeasured({python, QStringLiteral("-c"), QString::fromUtf8(kFloor), bill, target}));
        }
        dryRun.add(runMeasured({cli, QStringLiteral("import"), QStringLiteral("--dry-run"),
                                QStringLiteral("--user"), QStringLiteral("anna"), QStringLiteral("--ledger"),
                                fresh(QStringLiteral("dry.zendb")), bill}));
        // This same program in read mode: reading and planning without login or ledger.
        reading.add(runMeasured({self, QStringLiteral("read"), bill}));
        if (!python.isEmpty())
            floorReading.add(runMeasured({python, QStringLiteral("-c"), QString::fromUtf8(kFloor), bill,
                                          QStringLiteral("--no-store")}));
    }
    // Without python3 only the import's figures are printed; the dry-run and reading series are
    // measured but not shown.
    if (python.isEmpty()) {
        std::printf("  (no python3: the floor is not measured)\n");
        std::printf("  %-34s %s\n", "zendrel-cli import", qPrintable(ours.text()));
    } else {
        printPair("zendrel-cli import", ours, "floor: Python csv + executemany", floor);
        std::printf("The reading side alone:\n");
        std::printf("  %-34s %s\n", "zendrel-cli import --dry-run", qPrintable(dryRun.text()));
        printPair("read and plan (no login)", reading, "floor: Python csv, no SQLite", floorReading);
    }

    if (hostile) {
        std::printf("Hostile and heavy bills, read and planned in a process of their own:\n");
        struct Case {
            const char* name;
            QString file;
        };
        QVector<Case> cases;
        const QString big = dir.filePath(QStringLiteral("big.csv"));
        writeFile(big, billText(420000)); // about 48 MB
        cases.append({"48 MB bill", big});
        const QString huge = dir.filePath(QStringLiteral("huge.csv"));
        writeFile(huge, billText(700000)); // over the old 64 MB bound
        cases.append({"80 MB bill", huge});
        const QString breaks = dir.filePath(QStringLiteral("breaks.csv"));
        // 50 << 20 is 52,428,800 line breaks after a two-column header.
        writeFile(breaks, "日期,金额\n" + QByteArray(50 << 20, '\n'));
        cases.append({"50 MB of line breaks", breaks});
        QByteArray damaged = billText(rows);
        // 0xFF never occurs in UTF-8, so this one middle byte makes the otherwise valid bill
        // invalid.
        damaged[damaged.size() / 2] = char(0xFF);
        const QString invalid = dir.filePath(QStringLiteral("invalid.csv"));
        writeFile(invalid, damaged);
        cases.append({"bill with one invalid byte", invalid});
        QByteArray quotes = "日期,金额,备注\n";
        // Each line opens a quote that is never closed, so from the first one the rest of the file
        // reads as one quoted cell.
        for (int i = 0; i < 200000; ++i)
            quotes += "2024-01-01,1.00,\"\n";
        const QString open = dir.filePath(QStringLiteral("quotes.csv"));
        writeFile(open, quotes);
        cases.append({"200k open quotes", open});
        QByteArray xfd = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>日期</t></is></c>"
                         "<c r=\"B1\" t=\"inlineStr\"><is><t>金额</t></is></c></row>";
        // Rows 2 to 200001 each hold a single cell in XFD, the last column a sheet allows.
        for (int r = 2; r <= 200001; ++r)
            xfd += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) +
                   "\"><v>1</v></c></row>";
        const QString wide = dir.filePath(QStringLiteral("xfd.xlsx"));
        writeWorkbook(wide, xfd);
        cases.append({"xlsx, 200k rows with a cell at XFD", wide});
        const QString nested = dir.filePath(QStringLiteral("nested.xlsx"));
        // One inline string with 100,000 elements opened inside one another, then all closed.
        writeWorkbook(nested, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                  QByteArray("<x>").repeated(100000) + QByteArray("</x>").repeated(100000) +
                                  "</t></is></c></row>");
        cases.append({"xlsx, 100,000 nested elements", nested});
        for (const Case& c : cases) {
            QByteArray out;
            // The child's printed line follows the figures; an empty one prints as no answer.
            const Run r = runMeasured({self, QStringLiteral("read"), c.file}, &out);
            const double fileMb = QFileInfo(c.file).size() / 1048576.0;
            // The last figure is the peak against the file's size: 96 MiB for a 48 MB file prints
            // 2.0x.
            std::printf("  %-34s %8.1f MB file %7.0f ms  peak %7.1f MiB (%5.1fx the file)  %s", c.name,
                        fileMb, r.ms, r.mb, r.mb / fileMb, out.isEmpty() ? "no answer\n" : out.constData());
        }
    }

    // One period of `rows` records, as a search of it lists them.
    const QString reportLedger = fresh(QStringLiteral("report.zendb"));
    // Day i / 28 puts 28 records on each day, so 100,000 records run 3,572 days from 2015-01-01
    // into October 2024, inside the report's period; with a much larger --rows, later records fall
    // past its end.
    QVector<Record> records;
    records.reserve(rows);
    // Every tenth record is income, categories cycle over 40 names, the amount is (i % 997) * 137
    // + 50 cents (record 1: 187 cents), and two records in three carry a note.
    for (int i = 0; i < rows; ++i)
        records << Record{0,
                          QDate(2015, 1, 1).addDays(i / 28),
                          i % 10 == 0 ? RecordType::Income : RecordType::Expense,
                          QStringLiteral("项目%1").arg(i % 40),
                          Money::fromCents((i % 997) * 137 + 50),
                          i % 3 ? QStringLiteral("备注 %1").arg(i) : QString()};
    // All are written for anna in one call before the report runs, so only the export is timed.
    Ledger(reportLedger).insertRecords(QStringLiteral("anna"), records);
    std::printf("zendrel-cli report of %d records of one period:\n", rows);
    for (const char* format : {"csv", "xlsx"}) {
        const QString out = dir.filePath(QStringLiteral("report.") + QLatin1String(format));
        const Run r =
            runMeasured({cli, QStringLiteral("report"), QStringLiteral("--user"), QStringLiteral("anna"),
                         QStringLiteral("--from"), QStringLiteral("2015-01-01"), QStringLiteral("--to"),
                         QStringLiteral("2024-12-31"), QStringLiteral("--format"), QLatin1String(format),
                         QStringLiteral("--output"), out, QStringLiteral("--ledger"), reportLedger});
        // A failed report is marked rather than ending the benchmark.
        std::printf("  %-34s %7.0f ms  peak %6.1f MiB%s\n", format, r.ms, r.mb, r.ok ? "" : "  (failed)");
    }
    return 0;
}
