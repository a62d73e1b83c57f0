// Speed and memory of the period search on ledgers of ten years.
//
// For ledgers whose searched user has 10,000, 100,000 and 1,000,000 records (other users' records
// beside), it measures:
//   - Ledger::queryPeriod over the whole ten years, against the floor: one statement stepping the
//     user's rows of the range and reading their columns, the least work any program must do.
//     Each is measured cold, a whole process per run timed from its start to its end (ours:
//     bench_search_once, the store alone; the floor: floor_search, a plain C program), and warm (the
//     same process searching again); ours and the floor run in pairs, in turns, so a busy machine
//     slows both alike. Medians of the runs with min and max, the ratio as the median of the pairs'
//     ratios, and the peak memory (VmHWM) of the cold processes;
//   - one month of a neighbour who has the same 10,000 records in every ledger, cold and warm, so
//     only the size of the ledger around it changes;
//   - the first whole-range search in the window, cold: the main window opened for the user, the
//     search button clicked, until the lists are filled and painted; and the window's peak memory.
// With --server URI, the same ledgers are also copied to a PostgreSQL server (into a database
// zendrel_bench made there afresh), timing the copy as zendrel --copy-ledger makes it, and both
// searches run there and on the file in pairs, cold and warm.
// The ledgers are generated once into a temporary folder and reused by later runs.
//
//   bench_period [--runs N] [--sizes 10000,100000] [--fresh] [--no-window] [--server URI]
#include "app/MainWindow.h"
#include "bench/LedgerWriter.h"
#include "bench/PeakMemory.h"
#include "bench/WholeProcess.h"
#include "browse/TransactionsPage.h"
#include "core/Dates.h"
#include "core/Paths.h"
#include "store/Ledger.h"
#include "store/LedgerCopy.h"
#include "store/PgLedger.h"
#include "store/Postgres.h"
#include "ui/Prompts.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <sqlite3.h>

namespace {

using Clock = std::chrono::steady_clock;

const QString kUser = QStringLiteral("anna");
const QString kProbe = QStringLiteral("probe");
const QString kFirstDay = QStringLiteral("2010-01-01");
const QString kLastDay = QStringLiteral("2019-12-31");
const QString kMonthFrom = QStringLiteral("2015-06-01");
const QString kMonthTo = QStringLiteral("2015-06-30");
constexpr int kProbeRecords = 10000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

qint64 countRecords(const QString& file, const QString& user)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* st = nullptr;
    qint64 n = -1;
    const QByteArray u = user.toUtf8();
    if (sqlite3_prepare_v2(
            db, "SELECT count(*) FROM records WHERE person = (SELECT id FROM people WHERE name = ?)", -1, &st,
            nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// A ledger of ten years: the searched user with `records` records, two other users with a tenth each,
// and the neighbour with kProbeRecords; booked day by day, as a household would.
void generate(const QString& file, int records)
{
    QRandomGenerator rnd(20100101u + quint32(records));
    const QStringList outCates = QStringLiteral("早餐 午饭 晚饭 水果 零食 超市 菜场 地铁 公交 出租车 加油 "
                                                "停车 话费 网费 电费 水费 燃气 物业 房租 "
                                                "衣服 鞋子 书籍 药品 医疗 理发 礼金 聚餐 电影 旅游 日用品")
                                     .split(QLatin1Char(' '));
    const QStringList inCates =
        QStringLiteral("工资 奖金 利息 报销 兼职 红包 退款 Other").split(QLatin1Char(' '));
    QVector<QByteArray> notes;
    for (int i = 0; i < 300; ++i)
        notes << QStringLiteral("常用备注%1 家里").arg(i).toUtf8();

    LedgerWriter ledger(file);
    struct Owner {
        qint64 person;
        qint64 total;
        QVector<qint64> out, in; // category keys
    };
    QVector<Owner> owners;
    const QList<std::pair<QString, qint64>> people{{kUser, records},
                                                   {QStringLiteral("bob"), records / 10},
                                                   {QStringLiteral("carol"), records / 10},
                                                   {kProbe, kProbeRecords}};
    for (const auto& [name, total] : people) {
        const qint64 person = ledger.person(name);
        owners << Owner{person, total, ledger.categories(person, RecordType::Expense, outCates),
                        ledger.categories(person, RecordType::Income, inCates)};
    }
    const QDate first = QDate::fromString(kFirstDay, Qt::ISODate);
    const qint64 days = first.daysTo(QDate::fromString(kLastDay, Qt::ISODate)) + 1;
    qint64 unique = 0;
    for (qint64 d = 0; d < days; ++d) {
        const QByteArray date = first.addDays(d).toString(Qt::ISODate).toLatin1();
        for (const Owner& o : owners) {
            const qint64 count = (d + 1) * o.total / days - d * o.total / days;
            for (qint64 k = 0; k < count; ++k) {
                const bool isIncome = rnd.bounded(100) < 12;
                const QVector<qint64>& cates = isIncome ? o.in : o.out;
                const qint64 cate = cates[rnd.bounded(int(cates.size()))];
                const qint64 cents = isIncome ? rnd.bounded(10000, 2000000) : rnd.bounded(50, 60000);
                QByteArray note;
                const int kind = rnd.bounded(10);
                if (kind >= 3 && kind < 7)
                    note = notes[rnd.bounded(int(notes.size()))];
                else if (kind >= 7)
                    note = QStringLiteral("第%1笔，记于%2").arg(++unique).arg(QLatin1String(date)).toUtf8();
                ledger.record(o.person, date, isIncome ? RecordType::Income : RecordType::Expense, cate,
                              cents, note);
            }
        }
    }
    ledger.commit();
}

// One measured run: milliseconds and, for a fresh process, its peak memory (and for the window, the
// peak before the search).
struct Run {
    double ms = 0;
    long peakKb = 0;
    long baseKb = 0;
};

// Our search, from opening the ledger to the result in hand; the result is freed outside the measured
// time, as the caller keeps it in its lists.
Run oursRun(const QString& file, const QString& user, const QString& from, const QString& to)
{
    const auto start = Clock::now();
    Ledger db(file);
    const PeriodSummary result = db.queryPeriod(user, parseYmd(from), parseYmd(to));
    const double ms = msSince(start);
    if (result.records.isEmpty())
        std::fprintf(stderr, "no records found\n");
    return {ms, 0};
}

// The floor: one statement stepping the user's rows of the range and reading each column (the
// category by its key), nothing made text, summed or kept; from opening the file to closing it.
Run floorRun(const QString& file, const QString& user, const QString& from, const QString& to)
{
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    const QByteArray u = user.toUtf8();
    const QByteArray f = from.toUtf8();
    const QByteArray t = to.toUtf8();
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(
              db,
              "SELECT id, date, type, category, amount, note FROM records"
              " WHERE person = (SELECT id FROM people WHERE name = ?1) AND date >= ?2 AND date <= ?3",
              -1, &st, nullptr),
          db, "prepare");
    sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, f.constData(), int(f.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 3, t.constData(), int(t.size()), SQLITE_STATIC);
    qint64 touched = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        touched += sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 3) + sqlite3_column_int64(st, 4);
        for (const int c : {1, 2, 5}) {
            const unsigned char* text = sqlite3_column_text(st, c);
            touched += sqlite3_column_bytes(st, c) + (text ? text[0] : 0);
        }
    }
    check(rc, db, "step");
    sqlite3_finalize(st);
    sqlite3_close(db);
    const double ms = msSince(start);
    if (touched == 0)
        std::fprintf(stderr, "no rows stepped\n");
    return {ms, 0};
}

// The first whole-range search in a freshly opened window: from the click on the search button to the
// lists filled and painted.
Run windowRun(const QString& file, int expected)
{
    QtPrompts prompts;
    MainWindowSeams seams;
    seams.prompts = &prompts;
    seams.login = [file] { return LoginResult{file, kUser}; };
    seams.startInstance = [](const QString&) { return true; };
    MainWindow window(seams);
    window.show();
    window.chooseTransactionsPage();
    TransactionsPage* page = window.transactionsPage();
    page->setPeriod(parseYmd(kFirstDay), parseYmd(kLastDay));
    QApplication::processEvents();
    const long baseKb = peakKb();
    const auto start = Clock::now();
    page->search();
    QApplication::processEvents();
    window.repaint();
    const double ms = msSince(start);
    const int listed = page->recordList()->model()->rowCount();
    if (listed != expected)
        std::fprintf(stderr, "unexpected: %d records listed\n", listed);
    return {ms, peakKb(), baseKb};
}

// One cold run, a whole process timed from its start to its end by this one: our search
// (bench_search_once, the store alone) or the floor (floor_search, a plain C program).
Run coldRun(const QStringList& arguments)
{
    const bool ours = arguments.value(0) == QLatin1String("ours");
    const ProcessRun run = wholeProcess(sibling(ours ? "bench_search_once" : "floor_search"), arguments.mid(1));
    return {run.ms, run.peakKb, 0};
}

// The floor's own time from opening the ledger to closing it, in a fresh process: what the window's
// search (its process long started) is set against.
double floorInProcess(const QString& file, const QString& user, const QString& from, const QString& to)
{
    QTemporaryFile out;
    out.open();
    wholeProcess(sibling("floor_search"), {file, user, from, to}, out.fileName());
    return out.readAll().trimmed().split(' ').value(2).toDouble();
}

// The window in a process of its own; it measures its search itself and prints "ms peakKb baseKb".
Run windowChild(const QStringList& arguments)
{
    QTemporaryFile out;
    out.open();
    wholeProcess(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments,
                 out.fileName());
    const QList<QByteArray> printed = out.readAll().trimmed().split(' ');
    return {printed.value(0).toDouble(), printed.value(1).toLong(), printed.value(2).toLong()};
}

// What a child run prints for its parent.
int runChild(const QStringList& args)
{
    const QString kind = args.value(0);
    const QString file = args.value(1);
    if (kind != QLatin1String("window"))
        return 2;
    Run run = windowRun(file, args.value(2).toInt());
    run.peakKb = peakKb();
    std::printf("%.3f %ld %ld\n", run.ms, run.peakKb, run.baseKb);
    return 0;
}

// Median, min and max of a series.
struct Figure {
    double median = 0, min = 0, max = 0;
};

Figure figureOf(QVector<double> v)
{
    if (v.isEmpty())
        return {};
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.first(), v.last()};
}

QString msText(const Figure& f)
{
    const int digits = f.median < 100 ? 2 : 1;
    return QStringLiteral("%1 [%2–%3]")
        .arg(f.median, 0, 'f', digits)
        .arg(f.min, 0, 'f', digits)
        .arg(f.max, 0, 'f', digits);
}

QString mibText(const Figure& kb)
{
    return QStringLiteral("%1").arg(kb.median / 1024.0, 0, 'f', 1);
}

// Ours and the floor in pairs, each pair in the other order than the one before.
struct Paired {
    QVector<double> ours, floor, ratios, oursPeak, floorPeak;
};

Paired runPairs(int runs, const std::function<Run()>& ours, const std::function<Run()>& floor)
{
    Paired p;
    for (int i = 0; i < runs; ++i) {
        Run a, b;
        if (i % 2 == 0) {
            a = ours();
            b = floor();
        } else {
            b = floor();
            a = ours();
        }
        p.ours << a.ms;
        p.floor << b.ms;
        p.ratios << a.ms / b.ms;
        p.oursPeak << a.peakKb;
        p.floorPeak << b.peakKb;
    }
    return p;
}

// One search in a ledger object kept open between searches, as the window keeps its own.
Run keptRun(Ledger& ledger, const QString& user, const QString& from, const QString& to)
{
    const auto start = Clock::now();
    const PeriodSummary result = ledger.queryPeriod(user, parseYmd(from), parseYmd(to));
    const double ms = msSince(start);
    if (result.records.isEmpty())
        std::fprintf(stderr, "no records found\n");
    return {ms, 0};
}

// The server side: the copy of the ledger file and the searches there ("ours" of the pairs) against
// the same searches in the file ("floor" of the pairs).
struct OnServer {
    CopySummary copied;
    double intoEmptyMs = 0;
    QVector<double> replacingMs;
    // zendrel --copy-ledger --replace against floor_copy (one COPY in one transaction), whole processes.
    Paired copy;
    Paired cold, warm, probeCold, probeWarm;
};

// A database on the server named by `server`, made afresh; its URI.
QString freshBenchDatabase(const QString& server)
{
    PgConnection admin(server);
    admin.exec("DROP DATABASE IF EXISTS zendrel_bench WITH (FORCE)");
    admin.exec("CREATE DATABASE zendrel_bench");
    QUrl url(server);
    url.setPath(QStringLiteral("/zendrel_bench"));
    return url.toString();
}

// What the server does for durability, which the copy's time depends on.
QString serverSettings(const QString& uri)
{
    PgConnection conn(uri);
    QStringList shown;
    for (const char* name : {"server_version", "fsync", "synchronous_commit"}) {
        const QByteArray sql = QByteArray("SELECT current_setting('") + name + "')";
        shown << QStringLiteral("%1 %2").arg(QLatin1String(name), conn.exec(sql.constData()).text(0, 0));
    }
    return shown.join(QStringLiteral(", "));
}

OnServer measureOnServer(const QString& server, const QString& file, int runs, int monthRuns)
{
    OnServer r;
    const QString uri = freshBenchDatabase(server);
    auto start = Clock::now();
    r.copied = copyLedger(file, uri, false);
    r.intoEmptyMs = msSince(start);
    for (int i = 0; i < runs; ++i) {
        start = Clock::now();
        copyLedger(file, uri, true);
        r.replacingMs << msSince(start);
    }
    const auto process = [](const char* program, const QStringList& arguments) {
        return [=] {
            const ProcessRun run = wholeProcess(sibling(program), arguments);
            return Run{run.ms, run.peakKb};
        };
    };
    r.copy = runPairs(runs, process("zendrel", {QStringLiteral("--copy-ledger"), file, uri, QStringLiteral("--replace")}),
                      process("floor_copy", {file, uri}));
    const auto cold = [](const QString& ledger, const QString& user, const QString& from, const QString& to) {
        return [=] { return coldRun({QStringLiteral("ours"), ledger, user, from, to}); };
    };
    r.cold = runPairs(runs, cold(uri, kUser, kFirstDay, kLastDay), cold(file, kUser, kFirstDay, kLastDay));
    r.probeCold = runPairs(monthRuns, cold(uri, kProbe, kMonthFrom, kMonthTo),
                           cold(file, kProbe, kMonthFrom, kMonthTo));
    // Warm: each ledger object kept open, after one search of each to warm it up.
    Ledger onServer(uri);
    Ledger inFile(file);
    const auto kept = [](Ledger& ledger, const QString& user, const QString& from, const QString& to) {
        return [=, &ledger] { return keptRun(ledger, user, from, to); };
    };
    runPairs(1, kept(onServer, kUser, kFirstDay, kLastDay), kept(inFile, kUser, kFirstDay, kLastDay));
    r.warm =
        runPairs(runs, kept(onServer, kUser, kFirstDay, kLastDay), kept(inFile, kUser, kFirstDay, kLastDay));
    r.probeWarm = runPairs(monthRuns, kept(onServer, kProbe, kMonthFrom, kMonthTo),
                           kept(inFile, kProbe, kMonthFrom, kMonthTo));
    return r;
}

struct Sizes {
    int records = 0;
    Paired cold, warm;
    Paired probeCold, probeWarm;
    QVector<double> window, windowPeak, windowBase, windowFloor, windowRatios;
    std::optional<OnServer> server;
};

// The server's figures beside the file's.
void printServer(const QVector<Sizes>& results, const QString& server, int runs, int monthRuns)
{
    std::printf("\nOn the server: %s (%s)\n", qPrintable(describeServerLocation(server)),
                qPrintable(serverSettings(server)));
    std::printf(
        "\nCopying the ledger file to the server, as zendrel --copy-ledger does; s, replacing: median "
        "[min–max] of %d runs\n\n",
        runs);
    std::printf("%9s | %7s %9s %6s | %-14s | %-24s\n", "records", "users", "copied", "lists", "into empty db",
                "replacing the copy");
    for (const Sizes& r : results) {
        const OnServer& s = *r.server;
        Figure replacing = figureOf(s.replacingMs);
        replacing = {replacing.median / 1000, replacing.min / 1000, replacing.max / 1000};
        std::printf("%9d | %7lld %9lld %6lld | %-14.2f | %-24s\n", r.records, s.copied.users,
                    s.copied.records, s.copied.lists, s.intoEmptyMs / 1000, qPrintable(msText(replacing)));
    }
    std::printf("\nThe same copy as a whole process (zendrel --copy-ledger --replace) against floor_copy, a plain C "
                "program\nsending the records with one COPY in one transaction; ms: median [min–max] of %d "
                "pairs\n\n",
                runs);
    std::printf("%9s | %-24s %-24s %6s | %7s %7s\n", "records", "zendrel --copy-ledger", "floor_copy", "ratio",
                "MiB", "floor");
    for (const Sizes& r : results) {
        const OnServer& s = *r.server;
        std::printf("%9d | %-24s %-24s %6.2f | %7s %7s\n", r.records, qPrintable(msText(figureOf(s.copy.ours))),
                    qPrintable(msText(figureOf(s.copy.floor))), figureOf(s.copy.ratios).median,
                    qPrintable(mibText(figureOf(s.copy.oursPeak))), qPrintable(mibText(figureOf(s.copy.floorPeak))));
    }
    std::printf("\nSearches on the server against the same in the file, ms: median [min–max] of %d runs (the "
                "month: %d);\nratio: server / file, the median of the pairs' ratios; peak: VmHWM of the cold "
                "processes, MiB\n\n",
                runs, monthRuns);
    std::printf("%9s %-10s | %-22s %-22s %6s | %-22s %-22s %6s | %6s %6s\n", "records", "search",
                "server cold", "file cold", "ratio", "server warm", "file warm", "ratio", "server", "file");
    for (const Sizes& r : results) {
        const OnServer& s = *r.server;
        const auto line = [&r](const char* what, const Paired& cold, const Paired& warm) {
            std::printf("%9d %-10s | %-22s %-22s %6.2f | %-22s %-22s %6.2f | %6s %6s\n", r.records, what,
                        qPrintable(msText(figureOf(cold.ours))), qPrintable(msText(figureOf(cold.floor))),
                        figureOf(cold.ratios).median, qPrintable(msText(figureOf(warm.ours))),
                        qPrintable(msText(figureOf(warm.floor))), figureOf(warm.ratios).median,
                        qPrintable(mibText(figureOf(cold.oursPeak))),
                        qPrintable(mibText(figureOf(cold.floorPeak))));
        };
        line("ten years", s.cold, s.warm);
        line("one month", s.probeCold, s.probeWarm);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 2 && QByteArray(argv[1]) == "--child") {
        QApplication app(argc, argv);
        return runChild(app.arguments().mid(2));
    }
    QApplication app(argc, argv);
    int runs = 5;
    bool fresh = false;
    bool window = true;
    QVector<int> sizes{10000, 100000, 1000000};
    QString server;
    const QStringList args = app.arguments();
    for (int a = 1; a < args.size(); ++a) {
        if (args[a] == QLatin1String("--runs") && a + 1 < args.size())
            runs = qMax(1, args[++a].toInt());
        else if (args[a] == QLatin1String("--fresh"))
            fresh = true;
        else if (args[a] == QLatin1String("--no-window"))
            window = false;
        else if (args[a] == QLatin1String("--server") && a + 1 < args.size())
            server = args[++a];
        else if (args[a] == QLatin1String("--sizes") && a + 1 < args.size()) {
            sizes.clear();
            for (const QString& s : args[++a].split(QLatin1Char(',')))
                sizes << s.toInt();
        }
    }
    // A month takes about a millisecond, where a busy machine shows most: it gets more runs.
    const int monthRuns = 5 * runs;
    const QString folder = QDir::temp().filePath(QStringLiteral("zendrel-bench-period"));
    QDir().mkpath(folder);
    std::printf("Ledgers in %s; %d paired runs each\n", qPrintable(QDir::toNativeSeparators(folder)), runs);
    std::fflush(stdout);

    QVector<Sizes> results;
    for (const int size : sizes) {
        const QString file = QDir(folder).filePath(QStringLiteral("ledger-%1.zendb").arg(size));
        if (fresh || countRecords(file, kUser) != size || countRecords(file, kProbe) != kProbeRecords) {
            std::printf("generating %d records ...\n", size);
            std::fflush(stdout);
            generate(file, size);
        }
        // Once in WAL mode, as the program leaves a ledger after its first operation.
        Ledger(file).userNames();
        std::printf("measuring %d records ...\n", size);
        std::fflush(stdout);
        Sizes r;
        r.records = size;
        const auto cold = [&file](const char* kind, const QString& user, const QString& from,
                                  const QString& to) {
            return [=] { return coldRun({QLatin1String(kind), file, user, from, to}); };
        };
        r.cold = runPairs(runs, cold("ours", kUser, kFirstDay, kLastDay),
                          cold("floor", kUser, kFirstDay, kLastDay));
        r.probeCold = runPairs(monthRuns, cold("ours", kProbe, kMonthFrom, kMonthTo),
                               cold("floor", kProbe, kMonthFrom, kMonthTo));
        // Warm: the same process again, after one search of each to warm it up.
        const auto warm = [&file](bool ours, const QString& user, const QString& from, const QString& to) {
            return [=] { return ours ? oursRun(file, user, from, to) : floorRun(file, user, from, to); };
        };
        runPairs(1, warm(true, kUser, kFirstDay, kLastDay), warm(false, kUser, kFirstDay, kLastDay));
        r.warm =
            runPairs(runs, warm(true, kUser, kFirstDay, kLastDay), warm(false, kUser, kFirstDay, kLastDay));
        r.probeWarm = runPairs(monthRuns, warm(true, kProbe, kMonthFrom, kMonthTo),
                               warm(false, kProbe, kMonthFrom, kMonthTo));
        if (window && size >= 100000) {
            for (int i = 0; i < runs; ++i) {
                const Run w = windowChild({QStringLiteral("window"), file, QString::number(size)});
                const double floorMs = floorInProcess(file, kUser, kFirstDay, kLastDay);
                r.window << w.ms;
                r.windowFloor << floorMs;
                r.windowRatios << w.ms / floorMs;
                r.windowPeak << w.peakKb;
                r.windowBase << w.baseKb;
            }
        }
        if (!server.isEmpty()) {
            std::printf("measuring %d records on the server ...\n", size);
            std::fflush(stdout);
            try {
                r.server = measureOnServer(server, file, runs, monthRuns);
            } catch (const AppError& e) {
                std::fprintf(stderr, "%s\n", qPrintable(e.message()));
                return 1;
            }
        }
        results << r;
    }

    std::printf(
        "\nWhole range (ten years), ms: median [min–max] of %d runs; ratio: median of the pairs' ratios;"
        "\npeak: VmHWM of the cold processes, MiB (the floor's process beside)\n\n",
        runs);
    std::printf("%9s | %-26s %-26s %6s | %-26s %-26s %6s | %6s %6s\n", "records", "ours cold", "floor cold",
                "ratio", "ours warm", "floor warm", "ratio", "peak", "floor");
    for (const Sizes& r : results) {
        std::printf("%9d | %-26s %-26s %6.2f | %-26s %-26s %6.2f | %6s %6s\n", r.records,
                    qPrintable(msText(figureOf(r.cold.ours))), qPrintable(msText(figureOf(r.cold.floor))),
                    figureOf(r.cold.ratios).median, qPrintable(msText(figureOf(r.warm.ours))),
                    qPrintable(msText(figureOf(r.warm.floor))), figureOf(r.warm.ratios).median,
                    qPrintable(mibText(figureOf(r.cold.oursPeak))),
                    qPrintable(mibText(figureOf(r.cold.floorPeak))));
    }

    std::printf("\nOne month of the neighbour (the same %d records in every ledger), ms: median [min–max] of "
                "%d runs\n\n",
                kProbeRecords, monthRuns);
    std::printf("%9s | %-22s %-22s %6s | %-22s %-22s %6s\n", "records", "ours cold", "floor cold", "ratio",
                "ours warm", "floor warm", "ratio");
    for (const Sizes& r : results) {
        std::printf("%9d | %-22s %-22s %6.2f | %-22s %-22s %6.2f\n", r.records,
                    qPrintable(msText(figureOf(r.probeCold.ours))),
                    qPrintable(msText(figureOf(r.probeCold.floor))), figureOf(r.probeCold.ratios).median,
                    qPrintable(msText(figureOf(r.probeWarm.ours))),
                    qPrintable(msText(figureOf(r.probeWarm.floor))), figureOf(r.probeWarm.ratios).median);
    }
    if (results.size() > 1) {
        const Sizes& small = results.first();
        for (const Sizes& r : results.mid(1)) {
            std::printf("neighbour's month, %d-record ledger / %d-record ledger: cold %.2f, warm %.2f\n",
                        r.records, small.records,
                        figureOf(r.probeCold.ours).median / figureOf(small.probeCold.ours).median,
                        figureOf(r.probeWarm.ours).median / figureOf(small.probeWarm.ours).median);
        }
    }

    if (window) {
        std::printf(
            "\nFirst whole-range search in a freshly opened window, from the click to the lists filled,"
            "\nagainst the floor's statement from opening the ledger to closing it (a fresh process),"
            "\nms: median [min–max] of %d runs; peak: the window's VmHWM after it (before it), MiB\n\n",
            runs);
        for (const Sizes& r : results) {
            if (!r.window.isEmpty())
                std::printf("%9d | %-26s %-26s %6.2f | peak %s (%s)\n", r.records,
                            qPrintable(msText(figureOf(r.window))), qPrintable(msText(figureOf(r.windowFloor))),
                            figureOf(r.windowRatios).median, qPrintable(mibText(figureOf(r.windowPeak))),
                            qPrintable(mibText(figureOf(r.windowBase))));
        }
    }
    if (!server.isEmpty())
        printServer(results, server, runs, monthRuns);
    return 0;
}
