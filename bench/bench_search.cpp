// Speed of finding records by text and of drawing the charts, on a ledger of ten years in which the
// searched user has 100,000 records (other users beside) with notes that mostly differ.
//
// Search (Ledger::findRecords, all dates unless said):
//   - the first search of a session: a new ledger object, whose decoded copy is read then;
//   - the second search, and more, of the same session;
//   - a search after another program changed the ledger (the copy read again, known texts kept);
// Charts of the whole ten years: the period's query for reference, the chart description, the
// layout for the screen, painting it, the A4 pages and their PDF file.
//
//   bench_search [--runs N] [--records N] [--fresh]
#include "bench/LedgerWriter.h"
#include "charts/ChartSheet.h"
#include "core/Dates.h"
#include "output/ReportPdf.h"
#include "store/Ledger.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

const QString kUser = QStringLiteral("anna");
const QDate kFirstDay(2010, 1, 1);
const QDate kLastDay(2019, 12, 31);

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Median milliseconds of `runs` calls of `work`, each after `prepare` (not measured).
double timed(int runs, const std::function<void()>& work, const std::function<void()>& prepare = {})
{
    QVector<double> ms;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        const auto start = Clock::now();
        work();
        ms << msSince(start);
    }
    return median(ms);
}

qint64 countRecords(const QString& file)
{
    if (!QFile::exists(file))
        return -1;
    Ledger db(file);
    return db.findRecords(kUser, RecordFilter()).size();
}

// The searched user's records, day by day over ten years, and two other users with a tenth each.
// Notes are a few words of a household's vocabulary with a number, so nearly every one differs;
// now and then a rare name character or an emoji.
void generate(const QString& file, int records)
{
    QRandomGenerator rnd(20100101u);
    const QStringList outCates =
        QStringLiteral("早餐 午饭 晚饭 水果 零食 超市 菜场 地铁 公交 出租车 加油 停车 话费 网费 "
                       "电费 水费 燃气 物业 房租 衣服 鞋子 书籍 药品 医疗 理发 礼金 聚餐 "
                       "电影 旅游 日用品 Taxi Coffee")
            .split(QLatin1Char(' '));
    const QStringList inCates =
        QStringLiteral("工资 奖金 利息 报销 兼职 红包 退款 Other").split(QLatin1Char(' '));
    const QStringList words =
        QStringLiteral("家里 孩子 妈妈 爸爸 朋友 同事 公司 学校 医院 商场 小区 楼下 路上 周末 "
                       "早上 晚上 生日 节日 春节 国庆 发票 打折 团购 外卖 快递 网上 现金 "
                       "刷卡 微信 支付宝 牛奶 面包 鸡蛋 大米 蔬菜 猪肉 苹果 香蕉 咖啡 啤酒 "
                       "电池 灯泡 毛巾 雨伞 车票 机票 门票 会员 年费 维修 Costco IKEA "
                       "Amazon birthday gift 𠮷野家 😀")
            .split(QLatin1Char(' '));

    LedgerWriter ledger(file);
    struct Owner {
        qint64 person;
        int total;
        QVector<qint64> out, in; // category keys
    };
    QVector<Owner> owners;
    for (const auto& [name, total] :
         QList<std::pair<QString, int>>{{kUser, records},
                                        {QStringLiteral("bob"), records / 10},
                                        {QStringLiteral("carol"), records / 10}}) {
        const qint64 person = ledger.person(name);
        owners << Owner{person, total, ledger.categories(person, RecordType::Expense, outCates),
                        ledger.categories(person, RecordType::Income, inCates)};
    }
    const qint64 days = kFirstDay.daysTo(kLastDay) + 1;
    for (qint64 d = 0; d < days; ++d) {
        const QByteArray date = kFirstDay.addDays(d).toString(Qt::ISODate).toLatin1();
        for (const Owner& o : owners) {
            const qint64 count = (d + 1) * o.total / days - d * o.total / days;
            for (qint64 k = 0; k < count; ++k) {
                const bool isIncome = rnd.bounded(100) < 12;
                const QVector<qint64>& cates = isIncome ? o.in : o.out;
                const qint64 cate = cates[rnd.bounded(int(cates.size()))];
                const qint64 cents = isIncome ? rnd.bounded(10000, 2000000) : rnd.bounded(50, 60000);
                QString note;
                if (rnd.bounded(10) > 0) {
                    const int n = 1 + rnd.bounded(3);
                    for (int w = 0; w < n; ++w)
                        note += words[rnd.bounded(int(words.size()))] + QLatin1Char(' ');
                    note += QString::number(rnd.bounded(1000));
                }
                ledger.record(o.person, date, isIncome ? RecordType::Income : RecordType::Expense, cate,
                              cents, note.toUtf8());
            }
        }
    }
    ledger.commit();
}

RecordFilter text(const QString& t)
{
    RecordFilter f;
    f.text = t;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int runs = 5;
    int records = 100000;
    bool fresh = false;
    const QStringList args = app.arguments();
    for (int a = 1; a < args.size(); ++a) {
        if (args[a] == QLatin1String("--runs") && a + 1 < args.size())
            runs = qMax(1, args[++a].toInt());
        else if (args[a] == QLatin1String("--records") && a + 1 < args.size())
            records = qMax(1000, args[++a].toInt());
        else if (args[a] == QLatin1String("--fresh"))
            fresh = true;
    }
    const QString folder = QDir::temp().filePath(QStringLiteral("zendrel-bench-search"));
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("ledger-%1.zendb").arg(records));
    if (fresh || countRecords(file) != records) {
        std::printf("generating %d records ...\n", records);
        std::fflush(stdout);
        generate(file, records);
    }
    std::printf("Ledger %s: %d records of the searched user, ten years; median of %d runs\n\n",
                qPrintable(QDir::toNativeSeparators(file)), records, runs);

    // Search.
    qint64 found = 0;
    // Each run a new session; the one before is closed outside the measured time.
    std::unique_ptr<Ledger> session1;
    const double first = timed(
        runs, [&] { found = session1->findRecords(kUser, text(QStringLiteral("超市"))).size(); },
        [&] {
            session1.reset();
            session1 = std::make_unique<Ledger>(file);
        });
    session1.reset();
    Ledger session(file);
    session.findRecords(kUser, text(QStringLiteral("超市")));
    qint64 second = 0, amounts = 0, month = 0, rare = 0;
    const double again =
        timed(runs, [&] { second = session.findRecords(kUser, text(QStringLiteral("发票"))).size(); });
    const double folded = timed(runs, [&] { session.findRecords(kUser, text(QStringLiteral("coffee"))); });
    const double rareMs =
        timed(runs, [&] { rare = session.findRecords(kUser, text(QStringLiteral("𠮷野"))).size(); });
    RecordFilter range;
    range.least = Money::fromCents(10000);
    range.most = Money::fromCents(20000);
    const double amountMs = timed(runs, [&] { amounts = session.findRecords(kUser, range).size(); });
    RecordFilter june = text(QStringLiteral("孩子"));
    june.from = QDate(2015, 6, 1);
    june.to = QDate(2015, 6, 30);
    const double monthMs = timed(runs, [&] { month = session.findRecords(kUser, june).size(); });
    // Another program books one record: the next search reads the ledger again.
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("changed.zendb"));
    QFile::copy(file, copy);
    Ledger changedSession(copy);
    changedSession.findRecords(kUser, text(QStringLiteral("超市")));
    const Record booked{0,
                        QDate(2019, 12, 31),
                        RecordType::Expense,
                        QStringLiteral("超市"),
                        Money::fromCents(100),
                        QStringLiteral("bench")};
    const double afterChange = timed(
        runs, [&] { changedSession.findRecords(kUser, text(QStringLiteral("发票"))); },
        [&] { Ledger(copy).insertRecords(kUser, {booked}); });

    std::printf("Search by text over all dates\n");
    std::printf("  first search of a session  %8.1f ms   (\"超市\", %lld found; the decoded copy is read)\n",
                first, found);
    std::printf("  second search              %8.1f ms   (\"发票\", %lld found)\n", again, second);
    std::printf("  letter case folded         %8.1f ms   (\"coffee\")\n", folded);
    std::printf("  outside the BMP            %8.1f ms   (\"𠮷野\", %lld found)\n", rareMs, rare);
    std::printf("  amount range only          %8.1f ms   (100.00 to 200.00, %lld found)\n", amountMs,
                amounts);
    std::printf("  text in one month          %8.1f ms   (%lld found)\n", monthMs, month);
    std::printf("  after another program      %8.1f ms   (one record booked elsewhere, then a search)\n\n",
                afterChange);

    // Charts of the whole ten years.
    PeriodSummary period;
    const double queryMs = timed(runs, [&] { period = session.queryPeriod(kUser, kFirstDay, kLastDay); });
    ChartSet set;
    const double describeMs = timed(runs, [&] { set = describeCharts(period); });
    const ReportUnits screen{96, 96};
    ChartSheet sheet;
    const double layoutMs = timed(runs, [&] { sheet = chartSheet(set, kUser, screen, 760); });
    QImage image(sheet.size, QImage::Format_RGB32);
    const double paintMs = timed(runs, [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        paintReportPage(painter, sheet.doc, 0);
    });
    ReportPages pages;
    const double pagesMs = timed(runs, [&] { pages = chartPages(set, kUser, screen); });
    const QString pdf = scratch.filePath(QStringLiteral("charts.pdf"));
    const double pdfMs = timed(runs, [&] { writeReportPdf(pdf, pages); });
    std::printf("Charts of ten years (%lld records, %lld months, %lld + %lld slices)\n",
                qint64(period.records.size()), qint64(set.months.size()), qint64(set.expense.slices.size()),
                qint64(set.income.slices.size()));
    std::printf("  the period's query         %8.1f ms   (for reference: the search of the page)\n", queryMs);
    std::printf("  chart description          %8.2f ms\n", describeMs);
    std::printf("  layout for the screen      %8.2f ms   (760 px wide, %d labels, %d shapes)\n", layoutMs,
                int(sheet.doc.pages[0].items.size()), int(sheet.doc.pages[0].shapes.size()));
    std::printf("  painting it                %8.2f ms   (%d x %d)\n", paintMs, sheet.size.width(),
                sheet.size.height());
    std::printf("  drawn on screen, in all    %8.2f ms   (description, layout, painting)\n",
                describeMs + layoutMs + paintMs);
    std::printf("  A4 pages                   %8.2f ms   (%d pages)\n", pagesMs, int(pages.pages.size()));
    std::printf("  their PDF file             %8.2f ms\n", pdfMs);
    return 0;
}
