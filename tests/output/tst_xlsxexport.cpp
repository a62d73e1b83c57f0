// Excel export: the workbook read back from the file, texts that must stay as typed, templates
// the writer has to cope with, and failures that must leave the target as it was.
#include "core/Errors.h"
#include "output/Exports.h"
#include "tests/output/OutputTesting.h"
#include "tests/output/SheetReader.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestZip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// kIncome and kExpense are the category texts of the rankings rows; an income row's amount reads
// back under D and an expense row's under E, with no cell in the other column.
const QString kIncome = QStringLiteral("收入");
const QString kExpense = QStringLiteral("支出");
// Column letters handed to Sheet::texts to read a row back: six for the rankings sheet's header
// and five for the transactions sheet's.
const QStringList kCatesColumns = {"A", "B", "C", "D", "E", "F"};
const QStringList kTransColumns = {"A", "B", "C", "D", "E"};

using outputtest::installed;
using outputtest::records;

// The summary lines read back below the data come from this header, not from the rows: the
// rankings rows add up to 60.00 income and 2.00 expense, yet the sheet says 收入合计：10.00 and
// 支出合计：45.00.
ReportHeader frame()
{
    return outputtest::header();
}

// Opens without the Text flag, so the bytes land exactly as given with no newline translation; a
// failed open fails the running test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns the marker "<missing>" when the file can't be opened, so one QCOMPARE covers both a
// target that must still hold its old bytes and one that must not exist.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The shipped workbook with its sheet replaced.
void makeTemplateWithSheet(const QString& path, const QByteArray& sheetXml)
{
    // Starts from the template shipped with the program and copies every entry unchanged except
    // the first worksheet, so the workbook keeps its styles and other parts around the
    // hand-written sheet.
    QuaZip source(installed(QStringLiteral("trans.xlsx")));
    QVERIFY(source.open(QuaZip::mdUnzip));
    // Entries are gathered in the source archive's order of names and written as one new archive
    // once all of them are read.
    QList<QPair<QString, QByteArray>> parts;
    for (const QString& name : source.getFileNameList())
        parts << qMakePair(
            name, name == QLatin1String("xl/worksheets/sheet1.xml") ? sheetXml : sheet::entry(source, name));
    source.close();
    fixtures::makeZip(path, parts);
}

// The shipped workbook whose styles have only the general format.
void makeTemplateWithoutStyles(const QString& path)
{
    // Uses the same shipped template as makeTemplateWithSheet, but keeps its worksheet and edits
    // only the styles part.
    QuaZip source(installed(QStringLiteral("trans.xlsx")));
    QVERIFY(source.open(QuaZip::mdUnzip));
    QList<QPair<QString, QByteArray>> parts;
    for (const QString& name : source.getFileNameList()) {
        QByteArray bytes = sheet::entry(source, name);
        // In SpreadsheetML's built-in number formats, 1 is "0", 2 is "0.00", 10 is "0.00%" and 0
        // is General; these are the three formats the exported cells read back with. Each pattern
        // ends with the closing quote, so "numFmtId=\"1\"" can't match inside "numFmtId=\"10\"",
        // and the order of the replacements does not matter.
        if (name == QLatin1String("xl/styles.xml"))
            bytes.replace("numFmtId=\"2\"", "numFmtId=\"0\"")
                .replace("numFmtId=\"1\"", "numFmtId=\"0\"")
                .replace("numFmtId=\"10\"", "numFmtId=\"0\"");
        parts << qMakePair(name, bytes);
    }
    source.close();
    fixtures::makeZip(path, parts);
}

} // namespace

// m_dir is shared by the tests of this class; the records test reuses one target name for every
// data row, so each row's export overwrites the previous one.
class TestXlsxExport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    // The rows are built so each value can be traced: three income rows get counts 1 to 3, amounts
    // 10.00, 20.00 and 30.00, and shares 0.00% to 2.00%; two expense rows get "%1.50" for i = 0
    // and 1, that is 0.50 and 1.50, with a share of 50.00%.
    void rankings_rowsInOrderThenTitleAndTotals()
    {
        const QString target = m_dir.filePath(QStringLiteral("cates.xlsx"));
        QVector<QStringList> rows;
        for (int i = 0; i < 3; ++i)
            rows << QStringList{kIncome, QStringLiteral("in%1").arg(i), QString::number(i + 1),
                                QStringLiteral("%1.00").arg(10 * (i + 1)), QStringLiteral("%1.00%").arg(i)};
        for (int i = 0; i < 2; ++i)
            rows << QStringList{kExpense, QStringLiteral("out%1").arg(i), QStringLiteral("2"),
                                QStringLiteral("%1.50").arg(i), QStringLiteral("50.00%")};
        exportRankingsXlsx(installed(QStringLiteral("cates.xlsx")), target, frame(), outputtest::lines(rows));

        const sheet::Sheet s = sheet::read(target);
        QVERIFY2(s.ok, qPrintable(s.error));
        // One header row, five data rows on 2 to 6, then four summary rows on 7 to 10 right after
        // the data, with no gap.
        QCOMPARE(s.rows.keys(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        QCOMPARE(s.texts(1, kCatesColumns), (QStringList{"类别", "项目", "数量", "收入", "支出", "比例"}));
        QCOMPARE(s.texts(2, kCatesColumns), (QStringList{kIncome, "in0", "1", "10.00", "", "0.00%"}));
        QCOMPARE(s.texts(4, kCatesColumns), (QStringList{kIncome, "in2", "3", "30.00", "", "2.00%"}));
        QCOMPARE(s.texts(5, kCatesColumns), (QStringList{kExpense, "out0", "2", "", "0.50", "50.00%"}));
        QCOMPARE(s.texts(6, kCatesColumns), (QStringList{kExpense, "out1", "2", "", "1.50", "50.00%"}));
        // Counts, sums and shares are numbers a spreadsheet adds up; the share's value is the fraction.
        QCOMPARE(s.rows[4].keys(), (QStringList{"A", "B", "C", "D", "F"})); // no cell under 支出
        QCOMPARE(s.rows[4]["C"].format, QStringLiteral("0"));
        QCOMPARE(s.rows[4]["D"].format, QStringLiteral("0.00"));
        QCOMPARE(s.rows[4]["F"].format, QStringLiteral("0.00%"));
        // "50.00%" is stored as the fraction 0.5 and shown through the 0.00% format; "1.50" is
        // stored as 1.5.
        QCOMPARE(s.rows[5]["F"].text.toDouble(), 0.5);
        QCOMPARE(s.rows[6]["E"].text.toDouble(), 1.5);
        // D and E are left out of the loop because each data row has only one of them.
        for (int r = 2; r <= 6; ++r) {
            for (const char* column : {"A", "B"})
                QCOMPARE(s.rows[r][column].type, QStringLiteral("inlineStr"));
            for (const char* column : {"C", "F"})
                QVERIFY(s.rows[r][column].isNumber());
        }
        // Title line first, then income, expense and balance totals, in that order.
        const QStringList summary = {QStringLiteral("张三 (2024-01-01 至 2024-01-31)"),
                                     QStringLiteral("收入合计：10.00"), QStringLiteral("支出合计：45.00"),
                                     QStringLiteral("结余合计：-35.00")};
        for (int i = 0; i < 4; ++i) {
            // Each summary row has a single cell, in B, the item column of the shipped template.
            QCOMPARE(s.rows[7 + i].keys(), QStringList{"B"});
            QCOMPARE(s.rows[7 + i]["B"].text, summary[i]);
        }
        for (int r = 7; r <= 10; ++r)
            for (const sheet::Cell& c : s.rows[r])
                QCOMPARE(c.type, QStringLiteral("inlineStr"));
        // Every cell below the header holds a value, never a formula.
        for (int r = 2; r <= 10; ++r)
            for (const sheet::Cell& c : s.rows[r])
                QVERIFY(!c.formula);
        // The sheet's dimension must cover exactly the written range.
        QCOMPARE(s.dimension, QStringLiteral("A1:F10"));
        QCOMPARE(s.entries.size(), 7); // every part of the template is kept
    }

    // readBack is what the cell must read as. It equals text in every row but one: a lone high
    // surrogate can't be encoded, so it comes back as U+FFFD. The rows cover XML markup and
    // entities, a leading "=", CR and LF in every mix, control characters that XML 1.0 can't hold
    // literally, SpreadsheetML's _xHHHH_ escape form (a literal one must not be decoded on
    // reading), surrounding spaces, characters outside the Basic Multilingual Plane, and 5000
    // characters in one cell.
    void records_textsStayAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("quotes") << QStringLiteral("O'Brien's \"饭\"") << QStringLiteral("O'Brien's \"饭\"");
        QTest::newRow("formula-like") << QStringLiteral("=1+1") << QStringLiteral("=1+1");
        QTest::newRow("markup") << QStringLiteral("<b>&amp;</b> & <script>")
                                << QStringLiteral("<b>&amp;</b> & <script>");
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\nc\rd") << QStringLiteral("a\r\nb\nc\rd");
        QTest::newRow("control characters")
            << QStringLiteral("x\x01y\x1Fz\tw") << QStringLiteral("x\x01y\x1Fz\tw");
        QTest::newRow("escape look-alike")
            << QStringLiteral("_x0041_ and _x005F_") << QStringLiteral("_x0041_ and _x005F_");
        QTest::newRow("blanks around") << QStringLiteral("  x  ") << QStringLiteral("  x  ");
        QTest::newRow("emoji") << QStringLiteral("饭😀") << QStringLiteral("饭😀");
        QTest::newRow("rare name characters") << QStringLiteral("𠀀 𠮷野家") << QStringLiteral("𠀀 𠮷野家");
        QTest::newRow("half a surrogate pair")
            << QString(QChar(0xD83D)) + QStringLiteral("x")
            << QString(QChar(QChar::ReplacementCharacter)) + QStringLiteral("x");
        QTest::newRow("very long") << QString(5000, QChar(0x996D)) << QString(5000, QChar(0x996D));
    }
    // The same text is written as both item and note; the first field of each record ("17", "18")
    // appears nowhere in the five columns.
    void records_textsStayAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        const QString target = m_dir.filePath(QStringLiteral("trans.xlsx"));
        const QVector<QStringList> rows = {
            {"17", "2024-01-02", text, "", "12.00", text},
            {"18", "2024-01-03", "工资", "100.00", "", ""},
        };
        exportTransactionsXlsx(installed(QStringLiteral("trans.xlsx")), target, frame(), records(rows));

        const sheet::Sheet s = sheet::read(target);
        QVERIFY2(s.ok, qPrintable(s.error));
        QCOMPARE(s.texts(1, kTransColumns), (QStringList{"日期", "项目", "收入", "支出", "备注"}));
        QCOMPARE(s.texts(2, kTransColumns), (QStringList{"2024-01-02", readBack, "", "12.00", readBack}));
        QCOMPARE(s.texts(3, kTransColumns), (QStringList{"2024-01-03", "工资", "100.00", "", ""}));
        QVERIFY(s.rows[3].contains("E"));  // an empty note is still written, as an empty text
        QVERIFY(!s.rows[2].contains("C")); // an empty amount is no cell, not a blank
        // One header row plus two data rows end on row 3; the four summary rows take rows 4 to 7,
        // so the balance line is on row 7 and is the last row.
        QCOMPARE(s.rows[7]["B"].text, QStringLiteral("结余合计：-35.00"));
        QCOMPARE(s.rows.lastKey(), 7);
        // The date is written as text too; none of these cells is a formula, so "=1+1" stays text.
        for (const char* column : {"A", "B", "E"})
            QVERIFY(s.rows[2][column].type == QLatin1String("inlineStr") && !s.rows[2][column].formula);
        QVERIFY(s.rows[2]["D"].isNumber() && !s.rows[2]["D"].formula);
        QCOMPARE(s.rows[2]["D"].format, QStringLiteral("0.00"));
    }

    // A template saved by another program: prefixed elements, inline header texts in another
    // order, more columns and a used row below the header.
    void otherTemplate_rowsGoBelowLastUsedRowUnderNamedColumns()
    {
        // The sheet is built to defeat fixed positions. 备注 is in A. 日期 is split over two runs that
        // must be joined. 其他 is an unknown column. D has no header. " 项目 " carries spaces. 支出 is
        // only the cached value of a formula cell. Row 3 is used while row 2 is empty.
        const QString tpl = m_dir.filePath(QStringLiteral("other.xlsx"));
        makeTemplateWithSheet(
            tpl,
            R"(<?xml version="1.0" encoding="UTF-8"?>)"
            "\r\n"
            R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
            R"(<x:dimension ref="A1:G3"/><x:sheetData>)"
            R"(<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>备注</x:t></x:is></x:c>)"
            R"(<x:c r="B1" t="inlineStr"><x:is><x:r><x:t>日</x:t></x:r><x:r><x:t>期</x:t></x:r></x:is></x:c>)"
            R"(<x:c r="C1" t="inlineStr"><x:is><x:t>其他</x:t></x:is></x:c>)"
            R"(<x:c r="E1" t="inlineStr"><x:is><x:t> 项目 </x:t></x:is></x:c>)"
            R"(<x:c r="F1" t="str"><x:f>"支出"</x:f><x:v>支出</x:v></x:c>)"
            R"(<x:c r="G1" t="inlineStr"><x:is><x:t>收入</x:t></x:is></x:c></x:row>)"
            R"(<x:row r="3"><x:c r="A3" t="inlineStr"><x:is><x:t>kept</x:t></x:is></x:c></x:row>)"
            R"(</x:sheetData></x:worksheet>)");
        const QString target = m_dir.filePath(QStringLiteral("other-out.xlsx"));
        exportTransactionsXlsx(tpl, target, frame(),
                               records({{"1", "2024-02-03", "饭", "", "8.00", "午饭"}}));

        const sheet::Sheet s = sheet::read(target);
        QVERIFY2(s.ok, qPrintable(s.error));
        // The row that was already below the header is kept in place.
        QCOMPARE(s.rows[3]["A"].text, QStringLiteral("kept"));
        // The data row goes on 4, right after the last used row 3, and the four summary rows
        // follow on 5 to 8; row 2 stays empty.
        QCOMPARE(s.rows.keys(), (QList<int>{1, 3, 4, 5, 6, 7, 8}));
        // The other column C and the income column G get nothing for an expense record.
        QCOMPARE(s.texts(4, {"A", "B", "C", "E", "F", "G"}),
                 (QStringList{"午饭", "2024-02-03", "", "饭", "8.00", ""}));
        // The summary goes in the column headed 项目, here E, just as it goes in B in the shipped
        // template.
        QCOMPARE(s.rows[5].keys(), QStringList{"E"});
        QCOMPARE(s.dimension, QStringLiteral("A1:G8"));
    }

    // Each row names how the template is made, whether the target's folder exists, and a piece of
    // the FileError message the export must raise.
    void badTemplateOrTarget_leavesTargetAsItWas_data()
    {
        QTest::addColumn<QString>("templateKind");
        QTest::addColumn<bool>("targetFolderExists");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("missing template") << "missing" << true << "找不到模板文件";
        QTest::newRow("not a workbook") << "text" << true << "不是有效的 Excel 工作簿";
        QTest::newRow("column missing") << "nocolumn" << true << "没有列“备注”";
        QTest::newRow("no header row") << "noheader" << true << "没有标题行";
        QTest::newRow("broken sheet") << "broken" << true << "不是有效的 XML";
        QTest::newRow("no number styles") << "nostyles" << true << "缺少数字格式“0.00”";
        QTest::newRow("target folder missing") << "good" << false << "无法写入文件";
    }
    void badTemplateOrTarget_leavesTargetAsItWas()
    {
        QFETCH(QString, templateKind);
        QFETCH(bool, targetFolderExists);
        QFETCH(QString, messagePart);
        // A fresh folder per row, so the file listings before and after see only this row's files.
        QTemporaryDir dir;
        const QString tpl = dir.filePath(QStringLiteral("t.xlsx"));
        // Worksheet root with no XML declaration, shared by the hand-written broken sheets.
        const QByteArray head =
            R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
        // "missing" matches no branch, so no template file is made at all. "nocolumn" has every
        // header except 备注. "noheader" has an empty sheetData. "broken" leaves a row element
        // unclosed.
        if (templateKind == QLatin1String("text"))
            writeFile(tpl, "日期,项目\n");
        else if (templateKind == QLatin1String("nocolumn"))
            makeTemplateWithSheet(
                tpl,
                head +
                    R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>日期</t></is></c>)"
                    R"(<c r="B1" t="inlineStr"><is><t>项目</t></is></c><c r="C1" t="inlineStr"><is><t>收入</t></is></c>)"
                    R"(<c r="D1" t="inlineStr"><is><t>支出</t></is></c></row></sheetData></worksheet>)");
        else if (templateKind == QLatin1String("noheader"))
            makeTemplateWithSheet(tpl, head + "<sheetData/></worksheet>");
        else if (templateKind == QLatin1String("broken"))
            makeTemplateWithSheet(tpl, head + "<sheetData><row r=\"1\"></sheetData>");
        else if (templateKind == QLatin1String("nostyles"))
            makeTemplateWithoutStyles(tpl);
        else if (templateKind == QLatin1String("good"))
            QVERIFY(QFile::copy(installed(QStringLiteral("trans.xlsx")), tpl));
        // When the folder must be missing, the target goes under "gone", which is never created.
        const QString folder = targetFolderExists ? dir.path() : dir.filePath(QStringLiteral("gone"));
        const QString target = folder + QStringLiteral("/out.xlsx");
        // Old content that the failed export must leave untouched.
        if (targetFolderExists)
            writeFile(target, "an earlier export");
        // The listing is taken after the template and old target exist and includes hidden files,
        // so any temporary file left by the export shows up as a difference.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

        // Only FileError is caught; any other exception escapes and fails the test, and an export
        // that returns normally reaches QFAIL.
        try {
            exportTransactionsXlsx(tpl, target, frame(),
                                   records({{"1", "2024-01-01", "饭", "", "1.00", ""}}));
            QFAIL("no error");
        } catch (const FileError& e) {
            QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
        }
        // The target must keep its old bytes or stay absent; it must not be left half written.
        QCOMPARE(readFile(target),
                 targetFolderExists ? QByteArray("an earlier export") : QByteArray("<missing>"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before); // no temporary file left
    }

    void parts_unpackAsReadableFiles()
    {
        const QString target = m_dir.filePath(QStringLiteral("modes.xlsx"));
        exportTransactionsXlsx(installed(QStringLiteral("trans.xlsx")), target, frame(),
                               records({{"1", "2024-01-01", "饭", "", "1.00", ""}}));
        QuaZip zip(target);
        QVERIFY(zip.open(QuaZip::mdUnzip));
        // The exported workbook has seven entries, as the shipped template does.
        QCOMPARE(zip.getEntriesCount(), 7);
        for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
            QuaZipFileInfo64 info;
            QVERIFY(zip.getCurrentFileInfo(&info));
            // Made on Unix, so unzip takes the mode: a regular file, rw-r--r--.
            QCOMPARE(info.versionCreated >> 8, 3);
            // The upper 16 bits of externalAttr hold the Unix mode; the mask keeps the file type
            // and permission bits.
            QCOMPARE((info.externalAttr >> 16) & 0177777, quint32(0100644));
        }
    }

    // The second export has one row. If anything of the first export survived, its second record
    // would push the last row from 6 to 7.
    void existingTarget_isReplacedWhole()
    {
        const QString target = m_dir.filePath(QStringLiteral("again.xlsx"));
        exportTransactionsXlsx(installed(QStringLiteral("trans.xlsx")), target, frame(),
                               records({{"1", "2024-01-01", "first", "", "1.00", ""},
                                        {"2", "2024-01-01", "second", "", "1.00", ""}}));
        exportTransactionsXlsx(installed(QStringLiteral("trans.xlsx")), target, frame(),
                               records({{"3", "2024-01-05", "third", "", "1.00", ""}}));
        const sheet::Sheet s = sheet::read(target);
        QVERIFY2(s.ok, qPrintable(s.error));
        QCOMPARE(s.rows[2]["B"].text, QStringLiteral("third"));
        // One header row, one record and four summary rows end on row 6.
        QCOMPARE(s.rows.lastKey(), 6);
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestXlsxExport)
#include "tst_xlsxexport.moc"
