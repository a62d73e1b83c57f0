// The chart description without a screen: the slices and their angles, "其他", the bars of every
// month and day; and its layout, down to a PDF file whose text is the charts' labels.
#include "charts/ChartColours.h"
#include "charts/ChartData.h"
#include "charts/ChartSheet.h"
#include "core/Dates.h"
#include "output/ReportPdf.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

CategoryTotal line(RecordType type, const QString& category, qint64 cents)
{
    // Builds a CategoryTotal from a type, a name and an amount in cents, with 1, 0 and an empty
    // string for its other fields.
    return {type, category, 1, Money::fromCents(cents), 0, QString()};
}

// Expense 1000.00 in six categories: 饭 50 %, 车 30 %, 书 16.5 %, 茶 exactly 2 %, 水 1 %, 灯 0.5 %.
QVector<CategoryTotal> expenseFixture()
{
    const RecordType e = RecordType::Expense;
    // Each share is measured against 100000 cents, e.g. 16500 / 100000 = 16.5 %.
    return {line(e, QStringLiteral("饭"), 50000), line(e, QStringLiteral("车"), 30000),
            line(e, QStringLiteral("书"), 16500), line(e, QStringLiteral("茶"), 2000),
            line(e, QStringLiteral("水"), 1000),  line(e, QStringLiteral("灯"), 500)};
}

// 2024-01-20 .. 2024-03-05, 46 days: January and March have records, February none.
PeriodSummary periodFixture()
{
    PeriodSummary p;
    p.from = QDate(2024, 1, 20);
    p.to = QDate(2024, 3, 5);
    p.expenseRanking = expenseFixture();
    p.incomeRanking = {line(RecordType::Income, QStringLiteral("工资"), 300000),
                       line(RecordType::Income, QStringLiteral("𠮷野家红包"), 10000)};
    // The totals match the rankings: expense 1000.00, income 3000.00 + 100.00 = 3100.00.
    p.expense = Money::fromCents(100000);
    p.income = Money::fromCents(310000);
    // Only January and March have month totals; the tests expect describeCharts to add February at
    // zero.
    p.months = {{QDate(2024, 1, 1), Money::fromCents(300000), Money::fromCents(40000)},
                {QDate(2024, 3, 1), Money::fromCents(10000), Money::fromCents(60000)}};
    // Only two days have records; the other 44 of the 46 days are expected as zero bars.
    p.days = {{QDate(2024, 1, 20), Money::fromCents(300000), Money::fromCents(40000)},
              {QDate(2024, 3, 2), Money::fromCents(10000), Money::fromCents(60000)}};
    return p;
}

QStringList labelsOf(const ReportPages& doc)
{
    // Every item text of every page; the tests only check that a label is present.
    QStringList texts;
    for (const ReportPage& page : doc.pages)
        for (const ReportItem& item : page.items)
            texts << item.text;
    return texts;
}

// The filled rectangles of one colour on the page, left to right.
QVector<QRectF> barsOf(const ReportPage& page, QRgb colour)
{
    QVector<QRectF> bars;
    for (const ReportShape& s : page.shapes)
        if (s.kind == ReportShape::Fill && s.colour == colour && s.path.elementCount() == 5 &&
            s.path.boundingRect().size() != QSizeF(10, 10)) // not a legend's swatch
            bars << s.path.boundingRect();
    // Sorted by left edge, so index 0 is the leftmost bar, January's.
    std::sort(bars.begin(), bars.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    return bars;
}

} // namespace

class TestChartData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void pie_slicesTakeTheirShareOfTheCircle_smallOnesGatheredIntoOther()
    {
        const PieChart pie = describePie(RecordType::Expense, expenseFixture());
        QCOMPARE(pie.total, Money::fromCents(100000));
        QStringList names;
        for (const PieSlice& s : pie.slices)
            names << s.category;
        // 茶 at exactly 2 % keeps its slice; 水 and 灯 go into 其他, last.
        QCOMPARE(names, (QStringList{"饭", "车", "书", "茶", "其他"}));
        // Angles of 1000.00: 饭 500 gives 180°, 车 300 gives 108°, 书 165 gives 59.4°, 茶 20 gives
        // 7.2° and 其他 15 gives 5.4°; each slice starts where the one before ended.
        const double starts[] = {0, 180, 288, 347.4, 354.6};
        const double spans[] = {180, 108, 59.4, 7.2, 5.4};
        // Shares in hundredths of a percent: 5000 is 50.00 % and 150 is 1.50 %.
        const qint64 shares[] = {5000, 3000, 1650, 200, 150};
        for (int i = 0; i < 5; ++i) {
            // The angles are doubles, so they are compared with a tolerance; the names label a
            // failing slice.
            QVERIFY2(qAbs(pie.slices[i].startDegrees - starts[i]) < 1e-9, qPrintable(names[i]));
            QVERIFY2(qAbs(pie.slices[i].spanDegrees - spans[i]) < 1e-9, qPrintable(names[i]));
            QCOMPARE(pie.slices[i].shareHundredths, shares[i]);
        }
        // The last slice ends exactly at 360, so the circle closes.
        QCOMPARE(pie.slices.last().startDegrees + pie.slices.last().spanDegrees, 360.0);
        // 其他 sums 水 10.00 and 灯 5.00, 15.00 from two categories.
        QCOMPARE(pie.slices.last().sum, Money::fromCents(1500));
        QCOMPARE(pie.slices.last().gathered, 2);
        QCOMPARE(pie.slices.last().colour, gatheredColour());
    }

    void pie_aCategoryCalledOtherJoinsTheGatheredSlice()
    {
        QVector<CategoryTotal> ranking = expenseFixture();
        // 车's 300.00 under the name 其他 joins the gathered 15.00: 315.00 from three categories,
        // leaving the four slices 饭, 书, 茶 and 其他.
        ranking[1].category = QStringLiteral("其他"); // 300.00 of its own
        const PieChart pie = describePie(RecordType::Expense, ranking);
        QCOMPARE(pie.slices.size(), 4);
        QCOMPARE(pie.slices.last().category, QStringLiteral("其他"));
        QCOMPARE(pie.slices.last().sum, Money::fromCents(31500));
        QCOMPARE(pie.slices.last().gathered, 3);
    }

    void pie_withoutRecordsHasNoSlices() { QVERIFY(describePie(RecordType::Income, {}).slices.isEmpty()); }

    void colours_followTheCategoryNotItsRank()
    {
        // GIVEN the same categories ranked the other way round, and a pie with one more category
        const PieChart first = describePie(RecordType::Expense, expenseFixture());
        // The first four categories in reversed order, given 100.00 to 400.00; the first pie also
        // has 其他, so the two pies differ in input order and in slices.
        QVector<CategoryTotal> reversed = expenseFixture().mid(0, 4);
        std::reverse(reversed.begin(), reversed.end());
        for (int i = 0; i < reversed.size(); ++i)
            reversed[i].sum = Money::fromCents(10000 * (i + 1));
        const PieChart second = describePie(RecordType::Expense, reversed);
        // THEN each category keeps its colour
        QHash<QString, QRgb> colourOf;
        for (const PieSlice& s : first.slices)
            colourOf.insert(s.category, s.colour);
        for (const PieSlice& s : second.slices)
            QCOMPARE(s.colour, colourOf.value(s.category));
        // AND no two categories of a pie share a colour while there are colours enough
        QStringList many;
        // kSliceColours different names need that many different colours, none of them the colour
        // of 其他.
        for (int i = 0; i < kSliceColours; ++i)
            many << QStringLiteral("项目%1").arg(i);
        const QVector<QRgb> colours = categoryColours(many);
        QCOMPARE(QSet<QRgb>(colours.cbegin(), colours.cend()).size(), kSliceColours);
        QVERIFY(!QSet<QRgb>(colours.cbegin(), colours.cend()).contains(gatheredColour()));
    }

    void bars_everyMonthOfThePeriod_emptyMonthsAtZero()
    {
        const ChartSet set = describeCharts(periodFixture());
        // January, February and March 2024; February has no records and is filled with empty
        // Money.
        QCOMPARE(set.months.size(), 3);
        QCOMPARE(set.months[0],
                 (DateTotal{QDate(2024, 1, 1), Money::fromCents(300000), Money::fromCents(40000)}));
        QCOMPARE(set.months[1], (DateTotal{QDate(2024, 2, 1), Money(), Money()}));
        QCOMPARE(set.months[2],
                 (DateTotal{QDate(2024, 3, 1), Money::fromCents(10000), Money::fromCents(60000)}));
        // 46 days from 2024-01-20 to 2024-03-05, both ends included: 12 in January, 29 in February
        // of the leap year and 5 in March.
        QCOMPARE(set.days.size(), 46);
        // January 21 has no records, so its bar is zero.
        QCOMPARE(set.days[1], (DateTotal{QDate(2024, 1, 21), Money(), Money()}));
    }

    void bars_ofDaysOnlyForAtMost62Days_data()
    {
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("days");
        // From March 1: to March 1 is 1 day; to May 1 is 31 + 30 + 1 = 62 days; May 2 makes 63,
        // which gives no day bars at all.
        QTest::newRow("one day") << QDate(2024, 3, 1) << 1;
        QTest::newRow("62 days") << QDate(2024, 5, 1) << 62;
        QTest::newRow("63 days") << QDate(2024, 5, 2) << 0;
    }
    void bars_ofDaysOnlyForAtMost62Days()
    {
        QFETCH(QDate, to);
        QFETCH(int, days);
        PeriodSummary p;
        p.from = QDate(2024, 3, 1);
        p.to = to;
        // The one expense, 12.34 on March 2, is index 1 whenever day bars exist.
        p.days = {{QDate(2024, 3, 2), Money(), Money::fromCents(1234)}};
        const ChartSet set = describeCharts(p);
        QCOMPARE(set.days.size(), days);
        // With more than one day, index 1 is March 2 with its 12.34, and the last bar is the
        // period's end.
        if (days > 1) {
            QCOMPARE(set.days[1].expense, Money::fromCents(1234));
            QCOMPARE(set.days.last().date, to);
        }
    }

    void sheet_labelsCarryCategoryAmountAndShare()
    {
        const ChartSheet sheet =
            chartSheet(describeCharts(periodFixture()), QStringLiteral("张三"), {96, 96}, 700);
        const QStringList labels = labelsOf(sheet.doc);
        // Expected labels: 饭 at 500.00 and 50.00%, 其他 of two categories at 15.00 and 1.50%, the
        // empty month 2024-02, both chart titles and the income heading with its 3100.00.
        for (const QString& expected :
             {QStringLiteral("饭"), QStringLiteral("500.00"), QStringLiteral("50.00%"),
              QStringLiteral("其他（2 项）"), QStringLiteral("15.00"), QStringLiteral("1.50%"),
              QStringLiteral("每月收支"), QStringLiteral("2024-02"), QStringLiteral("每日支出"),
              QStringLiteral("收入构成（合计 3100.00）")})
            QVERIFY2(labels.contains(expected), qPrintable(expected));
    }

    void sheet_monthBarsStandInProportion()
    {
        ChartSet set = describeCharts(periodFixture());
        // With the days cleared no daily chart is drawn, so the only bars in these colours are the
        // month bars.
        set.days.clear();
        const ChartSheet sheet = chartSheet(set, QStringLiteral("张三"), {96, 96}, 700);
        QVERIFY(!labelsOf(sheet.doc).contains(QStringLiteral("每日支出")));
        // January's expense 400.00 and March's 600.00 stand as 2 : 3, income 3000.00 and 100.00 as
        // 30 : 1; February has no bars.
        const QVector<QRectF> expense = barsOf(sheet.doc.pages[0], expenseColour());
        const QVector<QRectF> income = barsOf(sheet.doc.pages[0], incomeColour());
        QCOMPARE(expense.size(), 2);
        QCOMPARE(income.size(), 2);
        // 400 × 3 = 600 × 2, so the heights stand as 2 : 3.
        QVERIFY(qAbs(expense[0].height() * 3 - expense[1].height() * 2) < 0.01);
        // 3000.00 against 100.00 makes January's income bar 30 times March's.
        QVERIFY(qAbs(income[0].height() - income[1].height() * 30) < 0.01);
        // Income and expense bars stand on the same baseline.
        QCOMPARE(expense[0].bottom(), income[0].bottom());
        // Within a month the income bar stands left of the expense bar, and January's pair lies
        // left of March's.
        QVERIFY(income[0].left() < expense[0].left() && expense[0].right() < income[1].left());
    }

    void pdf_holdsTheLabelsAsText()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("charts.pdf"));
        const ReportPages pages =
            chartPages(describeCharts(periodFixture()), QStringLiteral("张三"), {96, 96});
        writeReportPdf(file, pages);
        // pdftotext writes the PDF's text to standard output when given "-"; spaces are removed
        // before matching, so the expected texts carry none.
        const QString text = fixtures::programOutput(QStringLiteral("pdftotext"), {file, QStringLiteral("-")})
                                 .remove(QLatin1Char(' '));
        // 3.23% is 100.00 of 3100.00 income: 10000 / 310000 = 3.2258 %, shown to two places.
        for (const QString& expected :
             {QStringLiteral("张三收支图表"), QStringLiteral("支出构成（合计1000.00）"), QStringLiteral("饭"),
              QStringLiteral("500.00"), QStringLiteral("50.00%"), QStringLiteral("其他（2项）"),
              QStringLiteral("𠮷野家红包"), QStringLiteral("3.23%"), QStringLiteral("每月收支"),
              QStringLiteral("2024-01"), QStringLiteral("结余"), QStringLiteral("每日支出"),
              QStringLiteral("第1页")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + text));
    }
};

QTEST_MAIN(TestChartData)
#include "tst_chartdata.moc"
