// Reading bill files: the encodings and separators the apps and banks write, the lines before and
// after the table, workbooks, and every kind of bad file giving a clear message.
#include "import/BillTable.h"
#include "tests/import/ImportTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestZip.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>

namespace {

QString lines(const QVector<BillProblem>& problems)
{
    QStringList out;
    for (const BillProblem& p : problems)
        out << QStringLiteral("%1: %2").arg(p.line).arg(p.reason);
    return out.join(QLatin1Char('\n'));
}

// A bill workbook as spreadsheet programs save one: a title row and a blank row above the header,
// shared strings, dates as numbers with a date style, amounts as numbers.
void makeBillWorkbook(const QString& path)
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    fixtures::makeZip(
        path,
        {{"[Content_Types].xml", "<Types/>"},
         {"xl/workbook.xml", "<workbook xmlns=\"" + main +
                                 "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                 "relationships\"><sheets><sheet name=\"账单\" sheetId=\"1\" r:id=\"rId1\"/>"
                                 "</sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "sharedStrings\" Target=\"sharedStrings.xml\"/>"
          "<Relationship Id=\"rId3\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "styles\" Target=\"styles.xml\"/></Relationships>"},
         {"xl/sharedStrings.xml",
          "<sst xmlns=\"" + main +
              "\"><si><t>交易时间</t></si><si><t>收/支</t></si><si><t>金额(元)</t></si>"
              "<si><r><t>商</t></r><r><t>品</t></r></si><si><t>支出</t></si>"
              "<si><t>牛肉面</t></si><si><t>微信支付账单</t></si></sst>"},
         {"xl/styles.xml",
          "<styleSheet xmlns=\"" + main +
              "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy/m/d "
              "h:mm\"/></numFmts><cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>"
              "<xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
         {"xl/worksheets/sheet1.xml",
          "<worksheet xmlns=\"" + main +
              "\"><sheetData>"
              "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>6</v></c></row>"
              "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c><c r=\"B3\" t=\"s\"><v>1</v></c>"
              "<c r=\"C3\" t=\"s\"><v>2</v></c><c r=\"D3\" t=\"s\"><v>3</v></c></row>"
              "<row r=\"4\"><c r=\"A4\" s=\"1\"><v>45356.5</v></c><c r=\"B4\" t=\"s\"><v>4</v></c>"
              "<c r=\"C4\"><v>12.5</v></c><c r=\"D4\" t=\"s\"><v>5</v></c></row>"
              "<row r=\"5\"><c r=\"A5\" s=\"2\"><v>45357</v></c><c r=\"B5\" "
              "t=\"inlineStr\"><is><t>收入</t></is></c>"
              "<c r=\"C5\" t=\"str\"><v>8</v></c><c r=\"D5\" t=\"inlineStr\"><is><t>=A1</t></is></c></row>"
              "</sheetData></worksheet>"}});
}

} // namespace

class TestBillTable : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        fixtures::writeBytes(path, bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void fixtures_encodingSeparatorAndHeaderFound_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("headerLine");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstHeader");
        QTest::newRow("UTF-8 with BOM, lines before the table") << "wechat-utf8-bom.csv"
                                                                << "UTF-8"
                                                                << "," << 8 << 7 << "交易时间";
        QTest::newRow("GB18030, lines before and after") << "alipay-gb18030.csv"
                                                         << "GB18030"
                                                         << "," << 5 << 6 << "交易时间";
        QTest::newRow("semicolons, no BOM") << "bank-semicolon.csv"
                                            << "UTF-8"
                                            << ";" << 1 << 4 << "交易日期";
    }
    void fixtures_encodingSeparatorAndHeaderFound()
    {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QString, separator);
        QFETCH(int, headerLine);
        QFETCH(int, rows);
        QFETCH(QString, firstHeader);
        const BillTable t = readBillFile(importtest::fixture(name));
        QCOMPARE(t.format, format);
        QCOMPARE(QString(t.separator), separator);
        QCOMPARE(t.headerLine, headerLine);
        QCOMPARE(t.rows.size(), rows);
        QCOMPARE(t.headers.value(0), firstHeader);
    }

    void quotedFields_keepCommasQuotesAndLineBreaks()
    {
        const BillTable t = readBillFile(importtest::fixture(QStringLiteral("wechat-utf8-bom.csv")));
        QCOMPARE(t.rows[0].cells.value(2), QStringLiteral("饭馆, 老王"));
        QCOMPARE(t.rows[0].cells.value(3), QStringLiteral("午饭 \"套餐\""));
        QCOMPARE(t.rows[1].cells.value(3), QStringLiteral("=1+2")); // a text, nothing is evaluated
        QCOMPARE(t.rows[6].cells.value(3), QStringLiteral("日用品\r\n牙刷"));
        QCOMPARE(t.rows[6].line, 15);
        QVERIFY2(t.problems.isEmpty(), qPrintable(lines(t.problems)));
    }

    void gb18030_keepsCharactersOutsideGbk()
    {
        const BillTable t = readBillFile(importtest::fixture(QStringLiteral("alipay-gb18030.csv")));
        QCOMPARE(t.rows[0].cells.value(2), QString::fromUtf8("\xF0\xA0\xAE\xB7野家"));
        QCOMPARE(t.headers.size(), 11); // the trailing comma of the header is no column
        // The ragged row is listed by its line; the counts and sums after the table are not rows.
        QCOMPARE(lines(t.problems), QStringLiteral("12: 有 8 列，与表头的 11 列不符"));
        QCOMPARE(t.rows.last().line, 11);
    }

    void tabs_andHeaderOnlyAfterTitleLines()
    {
        const QString path =
            file(QStringLiteral("tabs.txt"), "Bank export\n\n日期\t金额\t备注\n2024-01-02\t-5.00\ta, b\n");
        const BillTable t = readBillFile(path);
        QCOMPARE(QString(t.separator), QStringLiteral("\t"));
        QCOMPARE(t.headerLine, 3);
        QCOMPARE(t.rows.size(), 1);
        QCOMPARE(t.rows[0].cells, (QStringList{"2024-01-02", "-5.00", "a, b"}));
    }

    void raggedRowsAndOpenQuote_listedByLine_goodRowsKept()
    {
        const QString path = file(QStringLiteral("ragged.csv"), "日期,金额,备注\n"
                                                                "2024-01-01,1.00,a\n"
                                                                "2024-01-02,2.00\n"
                                                                "2024-01-03,3.00,c,extra\n"
                                                                "2024-01-04,4.00,d,\n"
                                                                "2024-01-05,5.00,\"never closed\n"
                                                                "2024-01-06,6.00,f\n");
        const BillTable t = readBillFile(path);
        QCOMPARE(lines(t.problems), QStringLiteral("3: 有 2 列，与表头的 3 列不符\n"
                                                   "4: 有 4 列，与表头的 3 列不符\n"
                                                   "6: 引号没有结束"));
        QVector<int> good;
        for (const BillRow& r : t.rows)
            good << r.line;
        QCOMPARE(good, (QVector<int>{2, 5, 7}));
    }

    void workbook_firstSheetDatesAsTextHeaderBelowTitle()
    {
        const QString path = m_dir.filePath(QStringLiteral("bill.xlsx"));
        makeBillWorkbook(path);
        const BillTable t = readBillFile(path);
        QCOMPARE(t.format, QStringLiteral("xlsx"));
        QCOMPARE(t.headerLine, 3);
        QCOMPARE(t.headers, (QStringList{"交易时间", "收/支", "金额(元)", "商品"}));
        QCOMPARE(t.rows.size(), 2);
        QCOMPARE(t.rows[0].line, 4);
        QCOMPARE(t.rows[0].cells, (QStringList{"2024-03-05 12:00:00", "支出", "12.5", "牛肉面"}));
        QCOMPARE(t.rows[1].cells, (QStringList{"2024-03-06 00:00:00", "收入", "8", "=A1"}));
    }

    void badFiles_clearMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "empty.csv" << QByteArray() << "是空的";
        QTest::newRow("blanks only") << "blank.csv" << QByteArray("\r\n \r\n") << "是空的";
        QTest::newRow("binary") << "photo.csv" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0", 16)
                                << "不是账单";
        QTest::newRow("binary without NUL")
            << "noise.csv" << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f abc,def\n") << "不是账单";
        QTest::newRow("neither UTF-8 nor GB18030")
            << "odd.csv" << QByteArray("日期,金额\n\x81\x20,1\n") << "无法识别文件的编码";
        QTest::newRow("xlsx that is text")
            << "bill.xlsx" << QByteArray("日期,金额\n2024-01-01,1\n") << "不是有效的 Excel 工作簿";
        QTest::newRow("zip that is no workbook") << "zip.xlsx" << QByteArray() << "缺少 xl/workbook.xml";
        QTest::newRow("old Excel") << "old.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10)
                                   << "旧版 Excel";
        QTest::newRow("no table") << "words.csv" << QByteArray("just one line\nand another\n")
                                  << "找不到表格";
        QTest::newRow("missing") << "" << QByteArray() << "找不到文件";
    }
    void badFiles_clearMessage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QString path = m_dir.filePath(QStringLiteral("missing.csv"));
        if (name == QLatin1String("zip.xlsx")) {
            path = m_dir.filePath(name);
            fixtures::makeZip(path, {{"hello.txt", "hello"}});
        } else if (!name.isEmpty()) {
            path = file(name, bytes);
        }
        try {
            readBillFile(path);
            QFAIL("no error");
        } catch (const ImportError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            if (!name.isEmpty())
                QVERIFY2(e.message().contains(name), qPrintable(e.message()));
        }
    }

    // 100 MB on disk without writing 100 MB: the size alone refuses it, before anything is read.
    void hugeFile_refusedBeforeReading()
    {
        const QString path = m_dir.filePath(QStringLiteral("huge.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("日期,金额\n");
        QVERIFY(f.resize(100LL * 1024 * 1024));
        f.close();
        try {
            readBillFile(path);
            QFAIL("no error");
        } catch (const ImportError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("太大（100.0 MB）")), qPrintable(e.message()));
        }
        QFile::remove(path);
    }
};

QTEST_GUILESS_MAIN(TestBillTable)
#include "tst_billtable.moc"
