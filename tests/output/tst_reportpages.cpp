// Report pages as data: pagination, the frame on every page, row tops and column anchors, and
// what a rendered PDF shows.
#include "core/Errors.h"
#include "output/ReportPages.h"
#include "output/ReportPdf.h"

// Registers CategoryTotal with the meta-type system, so that QTest::addColumn<CategoryTotal> and
// QFETCH can carry it through the data-driven tests below.
Q_DECLARE_METATYPE(CategoryTotal)
#include "tests/support/TestEnv.h"

#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

ReportHeader header(qint64 income = 123450, qint64 expense = 20000)
{
    return {QStringLiteral("张三"), QDate(2024, 1, 1), QDate(2024, 1, 31), Money::fromCents(income),
            Money::fromCents(expense)};
}

// Lists all income lines first, then all expense lines, in the order rankings expect. The
// categories are unique ("in0", "out3") so a test can find each row's place. The fifth field is
// the share, which columns_anchors shows printed in hundredths of a percent (10000 prints as
// 100.00%).
QVector<CategoryTotal> ranking(int income, int expense)
{
    QVector<CategoryTotal> rows;
    for (int i = 0; i < income; ++i)
        rows << CategoryTotal{RecordType::Income, QStringLiteral("in%1").arg(i), 1, Money::fromCents(1000),
                              200, QString()};
    for (int i = 0; i < expense; ++i)
        rows << CategoryTotal{RecordType::Expense, QStringLiteral("out%1").arg(i), 2, Money::fromCents(2000),
                              1000, QString()};
    return rows;
}

// Makes expense records with ids from 1 and amounts of i * 100 cents, so record 0 prints 0.00.
// Categories rec<i> and notes note<i> are unique, so row order can be checked by category alone.
QVector<Record> records(int count)
{
    QVector<Record> rows;
    for (int i = 0; i < count; ++i)
        rows << Record{i + 1,
                       QDate(2024, 1, 15),
                       RecordType::Expense,
                       QStringLiteral("rec%1").arg(i),
                       Money::fromCents(i * 100),
                       QStringLiteral("note%1").arg(i)};
    return rows;
}

// Finds the page-number label by its fixed prefix and suffix. It sits in the row area's vertical
// range, so rowsOf must leave it out.
bool isPageNumber(const ReportItem& item)
{
    return item.text.startsWith(QStringLiteral("第 ")) && item.text.endsWith(QStringLiteral(" 页"));
}

// Cells of the row rowSlots of a page, by their top, in item order.
QMap<int, QList<const ReportItem*>> rowsOf(const ReportPage& page, const ReportUnits& units)
{
    // A QMap keeps its keys sorted, so iterating it walks the rows from top to bottom, whatever
    // order the items were added in.
    QMap<int, QList<const ReportItem*>> rows;
    for (const ReportItem& item : page.items) {
        // Only labels count as cells. Rules and everything above 86 units belong to the frame.
        // Keying by top groups all cells of one row, since they share a top.
        if (item.kind == ReportItem::Label && item.rect.top() >= units.scaleY(86) && !isPageNumber(item))
            rows[item.rect.top()] << &item;
    }
    return rows;
}

// Everything on a page but its rows and its number.
QStringList frameOf(const ReportPage& page, const ReportUnits& units)
{
    QStringList out;
    for (const ReportItem& item : page.items) {
        // The frame is everything starting above the first row slot, rules included. Each item
        // becomes "text@left,top,width,height", so two pages' frames compare as plain string
        // lists.
        if (item.rect.top() < units.scaleY(86))
            out << QStringLiteral("%1@%2,%3,%4,%5")
                       .arg(item.text)
                       .arg(item.rect.left())
                       .arg(item.rect.top())
                       .arg(item.rect.width())
                       .arg(item.rect.height());
    }
    return out;
}

// True when no half of a surrogate pair stands alone.
bool wholeCharacters(const QString& text)
{
    // A high surrogate followed by a low one is a whole character, so the pair is skipped
    // together. Any other surrogate, a trailing high one or a low one standing first, is a broken
    // half.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

// The characters a user named 𠮷田 may put in notes: rare name characters and an emoji.
const QString kRare = QStringLiteral("𠀀 𠮷 😀");

// Returns the first label whose text matches exactly, or nullptr when none does.
const ReportItem* itemWithText(const ReportPage& page, const QString& text)
{
    for (const ReportItem& item : page.items)
        if (item.kind == ReportItem::Label && item.text == text)
            return &item;
    return nullptr;
}

// Runs an external tool for up to 60 s. On timeout or a nonzero exit it returns a marker holding
// the tool's stderr instead of the output. The contains() checks then fail and print that marker.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Checks the page model built by buildRankingsReport and buildTransactionsReport in pixels, then
// the PDFs made from it by printReport and writeReportPdf, read back with pdftotext and pdfinfo.
class TestReportPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    // Expected px is u * dpi / 96 rounded half to even. At 120 dpi, 86u gives 107.5, which rounds
    // to 108, and 122u gives 152.5, which rounds to 152. At 144 dpi, 1u gives 1.5, which rounds to
    // 2, and 3u gives 4.5, which rounds to 4.
    void lengths_convertWholeValuesRoundingHalvesToEven_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("px");
        QTest::newRow("96 dpi is one to one") << 96 << 86 << 86;
        QTest::newRow("slot 0 at 120 (107.5)") << 120 << 86 << 108;
        QTest::newRow("slot 1 at 120") << 120 << 104 << 130;
        QTest::newRow("slot 2 at 120 (152.5)") << 120 << 122 << 152;
        QTest::newRow("slot 3 at 120") << 120 << 140 << 175;
        QTest::newRow("one u at 144 (1.5)") << 144 << 1 << 2;
        QTest::newRow("three u at 144 (4.5)") << 144 << 3 << 4;
    }
    void lengths_convertWholeValuesRoundingHalvesToEven()
    {
        QFETCH(int, dpi);
        QFETCH(int, u);
        QFETCH(int, px);
        // The same dpi on both axes lets one expected value check scaleX and scaleY together.
        const ReportUnits units{dpi, dpi};
        QCOMPARE(units.scaleX(u), px);
        QCOMPARE(units.scaleY(u), px);
    }

    // At 96 dpi, A4's 210 x 297 mm comes to 794 x 1123 px. The printable band is 76 px smaller in
    // each direction.
    void paperSizes_at96dpi()
    {
        const ReportUnits units{96, 96};
        QCOMPARE(units.pageWidthPx(), 794);
        QCOMPARE(units.pageHeightPx(), 1123);
        QCOMPARE(units.bandWidthPx(), 718);
        QCOMPARE(units.bandHeightPx(), 1047);
    }

    // A page holds 52 rows. Ranking rows run as one sequence across the income/expense split, so
    // 50 income plus 10 expense fill page one with 52 and page two with 8. With no rows, there is
    // still one page carrying the frame.
    void pages_hold52RowsInOrder_data()
    {
        QTest::addColumn<bool>("rankings");
        QTest::addColumn<int>("first");  // income ranking rows, or record rows
        QTest::addColumn<int>("second"); // expense ranking rows
        QTest::addColumn<QList<int>>("rowsPerPage");
        QTest::newRow("52 records: one page") << false << 52 << 0 << QList<int>{52};
        QTest::newRow("53 records: two pages") << false << 53 << 0 << QList<int>{52, 1};
        QTest::newRow("50 income + 10 expense share pages") << true << 50 << 10 << QList<int>{52, 8};
        QTest::newRow("expense only") << true << 0 << 105 << QList<int>{52, 52, 1};
        QTest::newRow("no rows: the frame alone") << false << 0 << 0 << QList<int>{0};
    }
    void pages_hold52RowsInOrder()
    {
        QFETCH(bool, rankings);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QList<int>, rowsPerPage);
        const ReportUnits units{96, 96};
        const QVector<CategoryTotal> lines = ranking(first, second);
        // Both sources are built from `first`, but only the one matching `rankings` goes into the
        // report.
        const QVector<Record> recs = records(first);
        const ReportPages doc =
            rankings ? buildRankingsReport(header(), lines, units)
                     : buildTransactionsReport(header(), RecordTable::fromRecords(recs), units);

        QCOMPARE(doc.pages.size(), rowsPerPage.size());
        const QStringList firstFrame = frameOf(doc.pages[0], units);
        // The 9 shared frame items are the title, the period, three total captions, three total
        // values and one rule. To these come one caption per column: 6 for rankings, 5 for
        // records.
        QCOMPARE(firstFrame.size(), 9 + (rankings ? 6 : 5)); // frame, rule, column captions
        int next = 0;
        for (int p = 0; p < doc.pages.size(); ++p) {
            const ReportPage& page = doc.pages[p];
            QCOMPARE(page.number, p + 1);
            // Every page repeats the first page's frame exactly, in position and size as well as
            // text.
            QCOMPARE(frameOf(page, units), firstFrame);
            const ReportItem* number = itemWithText(page, QStringLiteral("第 %1 页").arg(p + 1));
            QVERIFY(number);
            // QRect::bottom() is top + height - 1, so the +1 places the number's lower edge on the
            // band's lower edge.
            QCOMPARE(number->rect.bottom() + 1, units.bandHeightPx());
            // The number is centred across the band width, using integer division.
            QCOMPARE(number->rect.left(), (units.bandWidthPx() - number->rect.width()) / 2);

            const auto rowSlots = rowsOf(page, units);
            QCOMPARE(int(rowSlots.size()), rowsPerPage[p]);
            int slot = 0;
            // `next` runs across pages, so the category check confirms the rows come in source
            // order with none skipped or repeated.
            for (auto it = rowSlots.begin(); it != rowSlots.end(); ++it, ++slot, ++next) {
                // Each slot's top is scaled from 86 + 18 * slot units on its own, not built up by
                // adding scaled 18u steps.
                QCOMPARE(it.key(), units.scaleY(86 + 18 * slot));
                QCOMPARE(int(it.value().size()), rankings ? 6 : 5); // every cell has a label, empty or not
                // Column 1 holds the category in both layouts.
                const QString category = it.value()[1]->text;
                QCOMPARE(category, rankings ? lines[next].category : recs[next].category);
            }
        }
        // Every source row was placed exactly once.
        QCOMPARE(next, rankings ? int(lines.size()) : int(recs.size()));
    }

    // At 120 dpi the slots 86, 104, 122 and 140u scale to 108, 130, 152 and 175. The gaps are 22,
    // 22 and 23 px, because each top is rounded on its own rather than 22.5 px steps being added
    // up.
    void rowTops_at120dpi()
    {
        const ReportUnits units{120, 120};
        const ReportPages doc =
            buildTransactionsReport(header(), RecordTable::fromRecords(records(4)), units);
        QCOMPARE(rowsOf(doc.pages[0], units).keys(), (QList<int>{108, 130, 152, 175}));
    }

    void frame_layout()
    {
        // At 96 dpi units equal pixels, so the literal numbers below are both units and pixels.
        const ReportUnits units{96, 96};
        const ReportPages doc =
            buildTransactionsReport(header(1000, 4500), RecordTable::fromRecords(records(1)), units);
        const ReportPage& page = doc.pages[0];

        const ReportItem* title = itemWithText(page, QStringLiteral("张三"));
        QVERIFY(title);
        QCOMPARE(doc.fontOf(*title).family, QStringLiteral("Tahoma"));
        QCOMPARE(doc.fontOf(*title).pointSize, 14);
        QVERIFY(doc.fontOf(*title).bold);
        QCOMPARE(title->rect.top(), 0);
        // The title is centred in the 578 px left of the totals, not across the whole band.
        QCOMPARE(title->rect.left(), (578 - title->rect.width()) / 2);

        const ReportItem* period = itemWithText(page, QStringLiteral("(2024-01-01 至 2024-01-31)"));
        QVERIFY(period);
        QCOMPARE(period->rect.top(), 36);
        QCOMPARE(doc.fontOf(*period).pointSize, 8);
        QVERIFY(!doc.fontOf(*period).bold);

        const QStringList captions = {QStringLiteral("收入合计："), QStringLiteral("支出合计："),
                                      QStringLiteral("结余合计：")};
        const QStringList values = {QStringLiteral("10.00"), QStringLiteral("45.00"),
                                    QStringLiteral("-35.00")};
        for (int i = 0; i < 3; ++i) {
            const ReportItem* caption = itemWithText(page, captions[i]);
            const ReportItem* value = itemWithText(page, values[i]);
            QVERIFY2(caption && value, qPrintable(values[i]));
            QCOMPARE(caption->rect.topLeft(), QPoint(578, 18 * i));
            QCOMPARE(value->rect.top(), 18 * i);
            QCOMPARE(value->rect.right() + 1, 718);
        }
        int rules = 0;
        for (const ReportItem& item : page.items) {
            if (item.kind == ReportItem::Rule) {
                ++rules;
                // The single rule is a 1 px line across the band at y 58, between the totals and
                // the column captions at y 68.
                QCOMPARE(item.rect, QRect(0, 58, 718, 1));
            }
        }
        QCOMPARE(rules, 1);
        for (const QString& caption :
             {QStringLiteral("日期"), QStringLiteral("项目"), QStringLiteral("备注")})
            QCOMPARE(itemWithText(page, caption)->rect.top(), 68);
    }

    void balance_zeroNeverPrintsMinus()
    {
        // Equal income and expense give a zero balance, which must print "0.00" with no sign.
        QCOMPARE(header(30, 30).balance().toString(), QStringLiteral("0.00"));
        QCOMPARE(header(1000, 4500).balance().toString(), QStringLiteral("-35.00"));
    }

    // Each anchor names which edge of a cell is fixed. L and R carry a unit value; B stands for
    // the band's right edge, 718 at 96 dpi. Income and expense amounts take separate columns, and
    // the column of the other type stays an empty label. A CR LF pair in a note becomes one space.
    void columns_anchors_data()
    {
        QTest::addColumn<bool>("rankings");
        QTest::addColumn<CategoryTotal>("line");
        QTest::addColumn<Record>("record");
        QTest::addColumn<QStringList>("cells");   // in column order
        QTest::addColumn<QStringList>("anchors"); // L<u>: left edge, R<u>: right edge, B: right of band
        const QString kIncome = typeText(RecordType::Income);
        const QString kExpense = typeText(RecordType::Expense);
        QTest::newRow("income ranking row")
            << true
            << CategoryTotal{RecordType::Income, QStringLiteral("工资"), 3, Money::fromCents(6000), 10000, QString()}
            << Record()
            << QStringList{kIncome,   QStringLiteral("工资"),   QStringLiteral("3"), QStringLiteral("60.00"),
                           QString(), QStringLiteral("100.00%")}
            << QStringList{"L0", "L78", "R418", "R510", "R602", "B"};
        QTest::newRow("expense ranking row")
            << true
            << CategoryTotal{RecordType::Expense, QStringLiteral("饭"), 2, Money::fromCents(550), 4000, QString()}
            << Record() << QStringList{kExpense,  QStringLiteral("饭"),   QStringLiteral("2"),
                                       QString(), QStringLiteral("5.50"), QStringLiteral("40.00%")}
            << QStringList{"L0", "L78", "R418", "R510", "R602", "B"};
        QTest::newRow("expense record, note with a line break")
            << false << CategoryTotal()
            << Record{7,
                      QDate(2024, 1, 2),
                      RecordType::Expense,
                      QStringLiteral("车"),
                      Money::fromCents(1200),
                      QStringLiteral("a\r\nb")}
            << QStringList{QStringLiteral("2024-01-02"), QStringLiteral("车"), QString(),
                           QStringLiteral("12.00"), QStringLiteral("a b")}
            << QStringList{"L0", "L78", "R394", "R486", "L494"};
    }
    void columns_anchors()
    {
        QFETCH(bool, rankings);
        QFETCH(CategoryTotal, line);
        QFETCH(Record, record);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, anchors);
        const ReportUnits units{96, 96};
        const ReportPages doc =
            rankings ? buildRankingsReport(header(), {line}, units)
                     : buildTransactionsReport(header(), RecordTable::fromRecords({record}), units);
        const auto rowSlots = rowsOf(doc.pages[0], units);
        QCOMPARE(int(rowSlots.size()), 1);
        const QList<const ReportItem*> items = rowSlots.first();
        QCOMPARE(int(items.size()), int(cells.size()));
        for (int c = 0; c < cells.size(); ++c) {
            QCOMPARE(items[c]->text, cells[c]);
            const QString& a = anchors[c];
            // For "B" the number parsed here is 0 and is ignored by the branch below.
            const int u = a.mid(1).toInt();
            if (a.startsWith(QLatin1Char('L')))
                QCOMPARE(items[c]->rect.left(), u);
            else
                QCOMPARE(items[c]->rect.left() + items[c]->rect.width(), a == QLatin1String("B") ? 718 : u);
        }
    }

    // rightEdgeU is the column's limit in units: 298 for a record's category, 322 for a ranking's
    // category, and -1 for notes, which run to the band's edge.
    void longCell_isShortenedWithEllipsisInsideItsColumn_data()
    {
        QTest::addColumn<bool>("rankings");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rightEdgeU"); // -1: the band's right edge
        const QString longNote =
            QStringLiteral("这是一条很长很长的备注，写满了买药的原因和药店的地址，还有别的话。").repeated(3);
        QTest::newRow("note") << false << 4 << longNote << -1;
        QTest::newRow("note of rare characters")
            << false << 4 << (kRare + QLatin1Char(' ')).repeated(40) << -1;
        QTest::newRow("record category")
            << false << 1 << QStringLiteral("医疗药品费和其他杂费").repeated(5) << 298;
        QTest::newRow("ranking category") << true << 1 << QStringLiteral("category ").repeated(12) << 322;
        QTest::newRow("ranking category of emoji") << true << 1 << QStringLiteral("😀").repeated(60) << 322;
    }
    void longCell_isShortenedWithEllipsisInsideItsColumn()
    {
        QFETCH(bool, rankings);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(int, rightEdgeU);
        // Each case runs at 96 and 120 dpi, so truncation is checked after scaling too.
        for (const ReportUnits units : {ReportUnits{96, 96}, ReportUnits{120, 120}}) {
            Record record = records(1).first();
            CategoryTotal line = ranking(0, 1).first();
            // Column 4 fills the record's note. Column 1 gives the same text to both the record's
            // and the ranking line's category.
            if (column == 4)
                record.note = text;
            else
                record.category = line.category = text;
            const ReportPages doc =
                rankings ? buildRankingsReport(header(), {line}, units)
                         : buildTransactionsReport(header(), RecordTable::fromRecords({record}), units);
            const QList<const ReportItem*> cells = rowsOf(doc.pages[0], units).first();
            const ReportItem& cell = *cells[column];
            // A shortened cell ends in an ellipsis and keeps at least one character before it.
            // What precedes the ellipsis is a prefix of the input, and no surrogate pair is split.
            QVERIFY2(cell.text.endsWith(QStringLiteral("…")), qPrintable(cell.text));
            QVERIFY(cell.text.size() > 1);
            QVERIFY(text.startsWith(cell.text.chopped(1)));
            QVERIFY2(wholeCharacters(cell.text), qPrintable(cell.text));
            const int edge = rightEdgeU < 0 ? units.bandWidthPx() : units.scaleX(rightEdgeU);
            QVERIFY2(
                cell.rect.left() + cell.rect.width() <= edge,
                qPrintable(QStringLiteral("%1 > %2").arg(cell.rect.left() + cell.rect.width()).arg(edge)));
            // and it is not cut shorter than needed: one more character would not fit
            QVERIFY(cell.rect.left() + cell.rect.width() > edge - units.scaleX(40));
            // The cell beside it keeps its place.
            if (column + 1 < cells.size())
                QVERIFY(cells[column + 1]->rect.left() >= cell.rect.left() + cell.rect.width());
        }
    }

    void shortCells_andLongTitle()
    {
        // Texts that fit stay whole; a title too long for the room left of the totals ends in "…".
        ReportHeader h = header();
        // Thirty repetitions of a name that holds a surrogate pair give a title far wider than the
        // 578 units available.
        h.userName = QStringLiteral("𠮷田").repeated(30);
        const ReportUnits units{96, 96};
        const ReportPages doc = buildTransactionsReport(h, RecordTable::fromRecords(records(1)), units);
        // This relies on the title being the first item the builder emits on a page.
        const ReportItem& title = doc.pages[0].items.first();
        QVERIFY2(title.text.endsWith(QStringLiteral("…")) && wholeCharacters(title.text),
                 qPrintable(title.text));
        QVERIFY(title.rect.left() >= 0);
        QVERIFY(title.rect.left() + title.rect.width() <= units.scaleX(578));
        // The short note and category of the same row stay whole and unshortened.
        QVERIFY(itemWithText(doc.pages[0], QStringLiteral("note0")));
        QVERIFY(itemWithText(doc.pages[0], QStringLiteral("rec0")));
    }

    // The same pages through Qt's painter onto a PDF device, and as a file of our own making.
    void pdf_showsFrameAndRows_data()
    {
        QTest::addColumn<bool>("ownFile");
        QTest::newRow("painted") << false;
        QTest::newRow("own file") << true;
    }
    void pdf_showsFrameAndRows()
    {
        QFETCH(bool, ownFile);
        // The temporary folder and the PDF in it are removed when the test ends.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("report.pdf"));
        // 53 records make two pages. The first record gets non-Latin text to check glyph output.
        QVector<Record> rows = records(53);
        rows[0].category = QStringLiteral("房租");
        rows[0].note = QStringLiteral("一月份");
        const ReportPages doc =
            buildTransactionsReport(header(1000, 4500), RecordTable::fromRecords(rows), {96, 96});
        if (ownFile) {
            writeReportPdf(file, doc);
        } else {
            QPdfWriter writer(file);
            // The page-size check at the end expects a portrait width of 595 pts, so this
            // orientation must not reach the output.
            writer.setPageOrientation(QPageLayout::Landscape); // the report is A4 portrait anyway
            printReport(writer, doc);
        }
        // pdftotext drops the narrow spaces between the page number and its characters.
        const QString text =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
                .remove(QLatin1Char(' '));
        for (const QString& expected :
             {QStringLiteral("张三"), QStringLiteral("(2024-01-01至2024-01-31)"),
              QStringLiteral("收入合计："), QStringLiteral("10.00"), QStringLiteral("45.00"),
              QStringLiteral("-35.00"), QStringLiteral("房租"), QStringLiteral("一月份"),
              QStringLiteral("rec51"), QStringLiteral("note52"), QStringLiteral("第1页"),
              QStringLiteral("第2页")})
            QVERIFY2(text.contains(expected),
                     qPrintable(expected + QStringLiteral(" missing in:\n") + text.left(1000)));
        // rec51 is the 52nd record, the last on page one. In layout order it must come before page
        // one's number, which must come before rec52 on page two.
        QVERIFY(text.indexOf(QStringLiteral("rec51")) < text.indexOf(QStringLiteral("第1页")));
        QVERIFY(text.indexOf(QStringLiteral("第1页")) < text.indexOf(QStringLiteral("rec52")));
        const QString info = run(QStringLiteral("pdfinfo"), {file});
        // Two pages, each A4 portrait: 595 pts wide and 841 or 842 pts high, depending on
        // rounding.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages: +2\\n"))), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(
                     QStringLiteral("Page size: +595[.0-9]* x 84[12][.0-9]* pts \\(A4\\)"))),
                 qPrintable(info));
    }

    void pdfFile_givesBackRareNameCharactersAndEmoji()
    {
        // GIVEN a user named 𠮷田 whose notes and categories hold 𠀀, 𠮷 and 😀
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rare.pdf"));
        ReportHeader h = header();
        h.userName = QStringLiteral("𠮷田");
        QVector<Record> rows = records(3);
        rows[0].note = QStringLiteral("买药 ") + kRare;
        rows[1].category = QStringLiteral("饭😀");
        // This long note is shortened in the report. Only the text that fits is expected back, and
        // the surrogate check covers the cut.
        rows[1].note = QStringLiteral("很长的备注𠮷😀").repeated(20);
        rows[2].note = QStringLiteral("𠮷野家的牛肉饭");
        // WHEN the report is printed to a PDF file
        writeReportPdf(file, buildTransactionsReport(h, RecordTable::fromRecords(rows), {96, 96}));
        // THEN the text taken out of the file is the text printed
        const QString text = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        // Spaces are dropped only for matching. The raw text is kept for the failure message and
        // for the surrogate check.
        const QString joined = QString(text).remove(QLatin1Char(' '));
        for (const QString& expected :
             {QStringLiteral("𠮷田"), QStringLiteral("买药𠀀𠮷😀"), QStringLiteral("饭😀"),
              QStringLiteral("𠮷野家的牛肉饭"), QStringLiteral("第1页")})
            QVERIFY2(joined.contains(expected),
                     qPrintable(expected + QStringLiteral(" missing in:\n") + text));
        // No character in the extracted text is half of a surrogate pair, so no glyph was split or
        // mapped to a broken code unit.
        QVERIFY2(wholeCharacters(text), qPrintable(text));
    }

    void pdfFile_printsTheChosenRangeAsOftenAsAsked()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("range.pdf"));
        // 208 records fill exactly four pages of 52 rows.
        const ReportPages doc =
            buildTransactionsReport(header(), RecordTable::fromRecords(records(52 * 4)), {96, 96});
        QPageRanges ranges;
        ranges.addRange(2, 3);
        // Pages 2 to 3 at two copies each give four output pages. Each page's number appears
        // twice, and pages 1 and 4 are left out.
        writeReportPdf(file, doc, ranges, 2);
        const QString text =
            run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).remove(QLatin1Char(' '));
        QCOMPARE(text.count(QStringLiteral("第2页")), 2);
        QCOMPARE(text.count(QStringLiteral("第3页")), 2);
        QVERIFY(!text.contains(QStringLiteral("第1页")) && !text.contains(QStringLiteral("第4页")));
        QVERIFY(run(QStringLiteral("pdfinfo"), {file})
                    .contains(QRegularExpression(QStringLiteral("Pages: +4\\n"))));
        QPageRanges none;
        none.addPage(9);
        // A range that selects only page 9 of a four-page report must throw AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, writeReportPdf(file, doc, none));
        // A path inside a folder that does not exist must throw FileError.
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 writeReportPdf(dir.filePath(QStringLiteral("no/such/folder/x.pdf")), doc));
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because this Q_OBJECT class is declared in
// a .cpp file.
QTEST_MAIN(TestReportPages)
#include "tst_reportpages.moc"
