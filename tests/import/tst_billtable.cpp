// Reading bill files: the encodings and separators the apps and banks write, the lines before and
// after the table, workbooks, and every kind of bad file giving a clear message.
#include "import/BillTable.h"
#include "tests/import/ImportTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Joins the problems into "line: reason" lines, one per problem, so a whole list compares in one
// QCOMPARE and prints readably when a QVERIFY2 fails.
QString lines(const BillProblems& problems)
{
    QStringList out;
    for (int i = 0; i < problems.size(); ++i)
        out << QStringLiteral("%1: %2").arg(problems.at(i).line).arg(problems.at(i).reason);
    return out.join(QLatin1Char('\n'));
}

// Asks for as many cells as the table has headers, so a row whose trailing cells are absent still
// comes back at full width; workbook_oddCellsAndRowNumbers relies on this to see "9" and "".
QStringList cellsOf(const BillTable& t, int row)
{
    return t.rows.cells(row, int(t.headers.size()));
}

// Text of one cell, with row and column both counted from zero.
QString cellOf(const BillTable& t, int row, int column)
{
    return t.rows.cell(row, column).toString();
}

// A bill workbook as spreadsheet programs save one: a title row and a blank row above the header,
// shared strings, dates as numbers with a date style, amounts as numbers.
void makeBillWorkbook(const QString& path)
{
    // Row 1 holds only the title (shared string 6) and row 2 is absent, so the header must be
    // found on row 3. Style 1 points at the custom date-and-time format 164 and style 2 at
    // built-in format 14, which makes the serial days 45356.5 and 45357 dates. Shared string 3 is
    // split into two runs that must be joined into one header. C5 is a string result "8", and D5
    // is inline text "=A1" that must stay text.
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

// A workbook of one sheet with the given rows (and shared strings; a document type before the sheet).
void makeSheetWorkbook(const QString& path, const QByteArray& rows, const QByteArray& shared = {},
                       const QByteArray& doctype = {})
{
    // There is no styles part here, unlike makeBillWorkbook, so numbers carry no date format; the
    // relationships always name sharedStrings.xml even when that part is not written.
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QList<QPair<QString, QByteArray>> parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
             "\"><sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" +
             rel +
             "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "</Relationships>"},
        {"xl/worksheets/sheet1.xml",
         doctype + "<worksheet xmlns=\"" + main + "\"><sheetData>" + rows + "</sheetData></worksheet>"},
    };
    // The shared-strings part is added only when strings are given, so a sheet built without them
    // refers to a string table that is not in the archive.
    if (!shared.isEmpty())
        parts.append({"xl/sharedStrings.xml", "<sst xmlns=\"" + main + "\">" + shared + "</sst>"});
    fixtures::makeZip(path, parts);
}

// What reading a bill comes to: its rows and problems (the first problem shown), or its error.
QString outcomeOf(const QString& path, const BillLimits& limits = {})
{
    // Reads with the given bounds and renders the result as one comparable string; the first
    // problem is appended only for 1 to 9 problems, so the 20000-problem case yields just "rows 0,
    // problems 20000".
    try {
        const BillTable t = readBillFile(path, {}, limits);
        QString text = QStringLiteral("rows %1, problems %2").arg(t.rows.size()).arg(t.problems.size());
        if (!t.problems.isEmpty() && t.problems.size() < 10)
            text += QStringLiteral(" (%1: %2)").arg(t.problems.at(0).line).arg(t.problems.at(0).reason);
        return text;
    } catch (const ImportError& e) {
        // The message names the file by its absolute path; deleting the directory plus the slash
        // leaves only the file name, e.g. "文件 nested.xlsx ...", so expected texts don't depend on
        // where QTemporaryDir put the file.
        QString message = e.message();
        message.replace(QDir::toNativeSeparators(QFileInfo(path).absolutePath()) + QLatin1Char('/'),
                        QString());
        return QStringLiteral("error: ") + message;
    }
}

// outcomeOf() in a child process that may take `megabytes` more memory than it has: a reader that
// needs more fails there (out of memory, or a crash) instead of taking the machine's.
QString readWithLittleMemory(const QString& path, int megabytes)
{
    // The child writes its answer into fds[1] and the parent reads it from fds[0].
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("no pipe");
    const pid_t pid = ::fork();
    // In the child, the address-space cap is its current virtual size plus the allowance: with
    // VmSize at 200000 kB and 128 MB, the cap is 204800000 + 134217728 bytes, so only the child's
    // allocations can fail.
    if (pid == 0) {
        ::close(fds[0]);
        // The status file reports VmSize in kilobytes, as "VmSize:  200000 kB"; the first word
        // after the label is taken, and if the line is missing sizeKb stays 0 and the cap is the
        // allowance alone.
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        qint64 sizeKb = 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                sizeKb = line.mid(7).trimmed().split(' ').value(0).toLongLong();
        const rlimit limit{rlim_t((sizeKb << 10) + (qint64(megabytes) << 20)),
                           rlim_t((sizeKb << 10) + (qint64(megabytes) << 20))};
        ::setrlimit(RLIMIT_AS, &limit);
        // A bad_alloc escaping the reader becomes the answer "out of memory"; a crash is seen by
        // the parent through waitpid instead.
        QByteArray answer;
        try {
            answer = outcomeOf(path).toUtf8();
        } catch (const std::bad_alloc&) {
            answer = "out of memory";
        }
        // _exit ends the child without returning into the test runner or running destructors, so
        // it neither goes on with the remaining tests nor removes the shared temporary directory;
        // the exit code only records whether the whole answer was written.
        const ssize_t written = ::write(fds[1], answer.constData(), size_t(answer.size()));
        ::_exit(written == answer.size() ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent has closed its own write end, so read returns 0 once the child exits and the loop
    // ends; the answer arrives in chunks of up to 4096 bytes.
    QByteArray answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal is reported with the signal number; that text matches no expected
    // outcome, so the test fails and prints it.
    if (!WIFEXITED(status))
        return QStringLiteral("crashed (signal %1)").arg(WTERMSIG(status));
    return QString::fromUtf8(answer);
}

} // namespace

// Every test writes its inputs into m_dir, one temporary directory shared by all tests and removed
// with the test object; names such as bound.csv and bounds.xlsx are written again for each data
// row.
class TestBillTable : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Writes the bytes under that name in the temporary directory and returns the full path for
    // readBillFile.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        fixtures::writeBytes(path, bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    // Each row names a fixture and what detection must find in it: the encoding, the separator,
    // the header's line counted from 1, the number of data rows and the first header.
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
        // Row 0 has a quoted merchant holding a comma and a quoted note with doubled quotes; row 6
        // has a field over two lines whose CRLF must survive inside the cell.
        const BillTable t = readBillFile(importtest::fixture(QStringLiteral("wechat-utf8-bom.csv")));
        QCOMPARE(cellOf(t, 0, 2), QStringLiteral("饭馆, 老王"));
        QCOMPARE(cellOf(t, 0, 3), QStringLiteral("午饭 \"套餐\""));
        QCOMPARE(cellOf(t, 1, 3), QStringLiteral("=1+2")); // a text, nothing is evaluated
        QCOMPARE(cellOf(t, 6, 3), QStringLiteral("日用品\r\n牙刷"));
        QCOMPARE(t.rows.line(6), 15);
        QVERIFY2(t.problems.isEmpty(), qPrintable(lines(t.problems)));
    }

    void gb18030_keepsCharactersOutsideGbk()
    {
        // The first merchant begins with a character GBK cannot encode, written here by its UTF-8
        // bytes; it must come through the GB18030 decoding whole.
        const BillTable t = readBillFile(importtest::fixture(QStringLiteral("alipay-gb18030.csv")));
        QCOMPARE(cellOf(t, 0, 2), QString::fromUtf8("\xF0\xA0\xAE\xB7野家"));
        QCOMPARE(t.headers.size(), 11); // the trailing comma of the header is no column
        // The ragged row is listed by its line; the counts and sums after the table are not rows.
        QCOMPARE(lines(t.problems), QStringLiteral("12: 有 8 列，与表头的 11 列不符"));
        QCOMPARE(t.rows.line(t.rows.size() - 1), 11);
    }

    void tabs_andHeaderOnlyAfterTitleLines()
    {
        const QString path =
            file(QStringLiteral("tabs.txt"), "Bank export\n\n日期\t金额\t备注\n2024-01-02\t-5.00\ta, b\n");
        const BillTable t = readBillFile(path);
        QCOMPARE(QString(t.separator), QStringLiteral("\t"));
        QCOMPARE(t.headerLine, 3);
        QCOMPARE(t.rows.size(), 1);
        QCOMPARE(cellsOf(t, 0), (QStringList{"2024-01-02", "-5.00", "a, b"}));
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
        // Collects the source line of every kept row, so the check is on which rows survived, not
        // only on how many.
        QVector<int> good;
        for (int r = 0; r < t.rows.size(); ++r)
            good << t.rows.line(r);
        QCOMPARE(good, (QVector<int>{2, 5, 7}));
    }

    void workbook_firstSheetDatesAsTextHeaderBelowTitle()
    {
        // The workbook's only sheet is read; with row 1 a title and row 2 absent, the header is
        // row 3 and data starts on row 4.
        const QString path = m_dir.filePath(QStringLiteral("bill.xlsx"));
        makeBillWorkbook(path);
        const BillTable t = readBillFile(path);
        QCOMPARE(t.format, QStringLiteral("xlsx"));
        QCOMPARE(t.headerLine, 3);
        QCOMPARE(t.headers, (QStringList{"交易时间", "收/支", "金额(元)", "商品"}));
        QCOMPARE(t.rows.size(), 2);
        QCOMPARE(t.rows.line(0), 4);
        // Serial day 45356.5 is noon of its day and 45357 is midnight of the next, both rendered
        // as text; 12.5 and the string 8 stay as written.
        QCOMPARE(cellsOf(t, 0), (QStringList{"2024-03-05 12:00:00", "支出", "12.5", "牛肉面"}));
        QCOMPARE(cellsOf(t, 1), (QStringList{"2024-03-06 00:00:00", "收入", "8", "=A1"}));
    }

    // Each row gives a file name, its bytes and a fragment the error must contain; the test also
    // wants the file name in the message, except for the missing file.
    void badFiles_clearMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "empty.csv" << QByteArray() << "是空的";
        QTest::newRow("blanks only") << "blank.csv" << QByteArray("\r\n \r\n") << "是空的";
        QTest::newRow("binary") << "photo.csv" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0", 16)
                                << "不是账单";
        // Control bytes with no NUL among them must still be taken as binary, so detection cannot
        // rest on NUL alone.
        QTest::newRow("binary without NUL")
            << "noise.csv" << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f abc,def\n") << "不是账单";
        // Both data lines carry the same two bytes, which the test expects to be valid in neither
        // encoding, so no encoding can be chosen.
        QTest::newRow("neither UTF-8 nor GB18030")
            << "odd.csv" << QByteArray("日期,金额\n\x81\x20,1\n\x81\x20,2\n") << "无法识别文件的编码";
        // CSV text under an .xlsx name must be refused as a workbook rather than read as CSV.
        QTest::newRow("xlsx that is text")
            << "bill.xlsx" << QByteArray("日期,金额\n2024-01-01,1\n") << "不是有效的 Excel 工作簿";
        // The bytes are unused for this row: badFiles_clearMessage builds a real zip holding only
        // hello.txt instead.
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
        // Only the missing-file row keeps this path, and nothing is ever written there.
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
            // The missing-file row is exempt, as its empty name cannot appear in the message.
            if (!name.isEmpty())
                QVERIFY2(e.message().contains(name), qPrintable(e.message()));
        }
    }

    // Over the bound on disk without writing it: the size alone refuses it, before anything is read.
    void hugeFile_refusedBeforeReading()
    {
        const QString path = m_dir.filePath(QStringLiteral("huge.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("日期,金额\n");
        // One byte over 1 GiB; the expected message shows 1024.0 MB against a bound of 1024 MB, so
        // the default bound is passed by that single byte.
        QVERIFY(f.resize((1LL << 30) + 1));
        f.close();
        try {
            readBillFile(path);
            QFAIL("no error");
        } catch (const ImportError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("太大（1024.0 MB）：账单文件最大 1024 MB")),
                     qPrintable(e.message()));
        }
        // Removed at once so later tests don't share the directory with a 1 GiB file.
        QFile::remove(path);
    }

    // A bill larger than the 64 MB that used to be refused is read row by row.
    void billOver64MB_read()
    {
        const QString path = m_dir.filePath(QStringLiteral("large.csv"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("日期,金额,备注\n");
            // One block is 10000 rows; blocks are written until the file reaches at least 70 MB.
            const QByteArray block =
                ("2024-01-01,1.00," + QByteArray("一二三四五六七八九十").repeated(3) + "\n").repeated(10000);
            while (f.size() < (70LL << 20))
                f.write(block);
        }
        // The header is 21 bytes and each row 107 (16 for date, amount and commas, 90 for thirty
        // three-byte characters, 1 for the newline), so size = 21 + 107·n and (size − 20) / 107 =
        // n by integer division.
        const qint64 expected = (QFileInfo(path).size() - 20) / 107;
        // BillReader gives rows one at a time through next() instead of a whole table; the test
        // asks for the headers before the first next().
        BillReader reader(path);
        QCOMPARE(reader.headers(), (QStringList{"日期", "金额", "备注"}));
        BillRow row;
        qint64 rows = 0;
        // next() fills row and returns false at the end; every row of this file must come without
        // a problem.
        while (reader.next(row)) {
            QVERIFY(row.problem.isEmpty());
            ++rows;
        }
        QCOMPARE(rows, expected);
        QFile::remove(path);
    }

    // An invalid byte loses its own row (the whole record, over all its lines), not the bill.
    void invalidByte_oneBadRow_data()
    {
        // Each row gives the file bytes, the encoding that must be detected, the problems expected
        // and the lines of the rows that must be kept.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("problems");
        QTest::addColumn<QVector<int>>("rows");
        QTest::newRow("UTF-8") << QByteArray(
                                      "日期,金额,备注\n2024-01-01,1.00,早饭\n2024-01-02,2.00,午\xFF饭\n"
                                      "2024-01-03,3.00,晚饭\n")
                               << "UTF-8"
                               << "3: 含有不是 UTF-8 编码的字节" << QVector<int>{2, 4};
        QTest::newRow("UTF-8 in a field of three lines")
            << QByteArray("\xEF\xBB\xBF日期,金额,备注\n2024-01-01,1.00,\"a\nb\xC3\nc\"\n2024-01-03,3.00,d\n")
            << "UTF-8"
            << "2: 含有不是 UTF-8 编码的字节" << QVector<int>{5};
        QStringEncoder gb("GB18030");
        const QByteArray gbText =
            gb.encode(QStringLiteral("日期,金额,备注\n2024-01-01,1.00,早饭\n2024-01-02,2.00,"));
        QTest::newRow("GB18030") << gbText + "\x81\x20,x\n" +
                                        gb.encode(QStringLiteral("2024-01-03,3.00,晚饭\n"))
                                 << "GB18030"
                                 << "3: 含有不是 GB18030 编码的字节" << QVector<int>{2, 4};
    }
    void invalidByte_oneBadRow()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);
        QFETCH(QString, problems);
        QFETCH(QVector<int>, rows);
        const BillTable t = readBillFile(file(QStringLiteral("bad-byte.csv"), bytes));
        QCOMPARE(t.format, format);
        QCOMPARE(lines(t.problems), problems);
        QVector<int> good;
        for (int r = 0; r < t.rows.size(); ++r)
            good << t.rows.line(r);
        QCOMPARE(good, rows);
    }

    // Cell references name their column in either letter case, as the workbook writer reads them:
    // a cell left out keeps the cells after it in their columns.
    void workbook_cellReferencesInEitherCase_data()
    {
        // first and third are the references for columns A and C of row 2; B2 is left out.
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("third");
        QTest::newRow("upper case") << QByteArray("A2") << QByteArray("C2");
        QTest::newRow("lower case") << QByteArray("a2") << QByteArray("c2");
        QTest::newRow("mixed") << QByteArray("A2") << QByteArray("c2");
    }

    void workbook_cellReferencesInEitherCase()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, third);
        const QString path = m_dir.filePath(QStringLiteral("case.xlsx"));
        const QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>日期</t></is></c>"
                                "<c r=\"B1\" t=\"inlineStr\"><is><t>项目</t></is></c>"
                                "<c r=\"C1\" t=\"inlineStr\"><is><t>金额</t></is></c></row>"
                                "<row r=\"2\"><c r=\"" +
                                first + "\"><v>1</v></c><c r=\"" + third + "\"><v>3</v></c></row>";
        makeSheetWorkbook(path, rows);
        const BillTable t = readBillFile(path);
        QCOMPARE(t.rows.size(), 1);
        // Column B must appear empty between them whatever the letter case, so "c2" still lands in
        // the third column.
        QCOMPARE(cellsOf(t, 0), (QStringList{"1", "", "3"}));
        QVERIFY(t.problems.isEmpty());
    }

    // Workbook rows as spreadsheet programs never write them (cells past the last column, row numbers
    // past the last row, cells out of order and twice), and a row whose empty cells are left out.
    void workbook_oddCellsAndRowNumbers()
    {
        // Row r=2147483647 and the row with no r both take the line after the row before, 2 and 3;
        // row 7 names a column past the 16384-column limit; row 8 names B8 twice out of order and
        // the later z replaces x; row 9 reaches XFD, column 16384, against a 2-column header.
        const QString path = m_dir.filePath(QStringLiteral("odd.xlsx"));
        makeSheetWorkbook(path, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>日期</t></is></c>"
                                "<c r=\"B1\" t=\"inlineStr\"><is><t>金额</t></is></c></row>"
                                "<row r=\"2147483647\"><c><v>1</v></c><c><v>2</v></c></row>"
                                "<row><c><v>3</v></c><c><v>4</v></c></row>"
                                "<row r=\"7\"><c r=\"A7\"><v>5</v></c><c r=\"ZZZZZZZZ7\"><v>6</v></c></row>"
                                "<row r=\"8\"><c r=\"B8\"><v>x</v></c><c r=\"A8\"><v>y</v></c>"
                                "<c r=\"B8\"><v>z</v></c></row>"
                                "<row r=\"9\"><c r=\"A9\"><v>7</v></c><c r=\"B9\" t=\"s\"><v>99</v></c>"
                                "<c r=\"XFD9\"><v>8</v></c></row>"
                                "<row r=\"10\"><c r=\"A10\"><v>9</v></c></row>");
        const BillTable t = readBillFile(path);
        QCOMPARE(t.headers, (QStringList{"日期", "金额"}));
        QCOMPARE(t.rows.size(), 4);
        QCOMPARE(t.rows.line(0), 2); // past the sheet's last row: the row after the one before
        QCOMPARE(cellsOf(t, 0), (QStringList{"1", "2"}));
        QCOMPARE(t.rows.line(1), 3);
        QCOMPARE(cellsOf(t, 2), (QStringList{"y", "z"}));
        // A sheet leaves out empty cells at the end of a row: the row still fits the header.
        QCOMPARE(t.rows.line(3), 10);
        QCOMPARE(cellsOf(t, 3), (QStringList{"9", ""}));
        QCOMPARE(lines(t.problems), QStringLiteral("7: 有单元格超出了工作表的范围（最多 16384 列）\n"
                                                   "9: 有 16384 列，与表头的 2 列不符"));
    }

    // Hostile bills are read in a process of their own with little memory to spare: each ends with
    // rows or a clear refusal, never a crash or running out of memory.
    void hostileBills_boundedMemory_data()
    {
        // outcome is a prefix that the child's answer must start with.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("xlsx rows with a cell at column XFD") << "xfd"
                                                             << "rows 0, problems 20000";
        QTest::newRow("xlsx with 100,000 nested elements in a cell")
            << "nested"
            << "error: 文件 nested.xlsx 不是有效的 Excel 工作簿：xl/worksheets/sheet1.xml 的元素嵌套超过 64 "
               "层。";
        QTest::newRow("xlsx reusing a long shared string")
            << "shared"
            << "error: 文件 shared.xlsx 无法作为账单导入：工作表的单元格反复引用同样的长文字";
        QTest::newRow("CSV of a million narrow rows") << "narrow"
                                                      << "rows 1000000, problems 0";
        QTest::newRow("CSV of line breaks, 16 MB") << "breaks"
                                                   << "rows 0, problems 0";
        QTest::newRow("CSV line of 16 MB") << "line"
                                           << "rows 0, problems 1 (2: 这一行超过 262144 个字符)";
    }
    void hostileBills_boundedMemory()
    {
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        QString path;
        // Filled out to column XFD, the 20000 rows would come to over 327 million cells, yet the
        // expected result is 20000 problems inside the memory allowance.
        if (kind == QLatin1String("xfd")) {
            QByteArray sheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>日期</t></is></c>"
                               "<c r=\"B1\" t=\"inlineStr\"><is><t>金额</t></is></c></row>";
            for (int r = 2; r <= 20001; ++r)
                sheet += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) +
                         "\"><v>1</v></c></row>";
            path = m_dir.filePath(QStringLiteral("xfd.xlsx"));
            makeSheetWorkbook(path, sheet);
        } else if (kind == QLatin1String("nested")) {
            // A cell nesting 100000 elements must be refused once it passes 64 levels.
            path = m_dir.filePath(QStringLiteral("nested.xlsx"));
            makeSheetWorkbook(path, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                        QByteArray("<x>").repeated(100000) +
                                        QByteArray("</x>").repeated(100000) + "</t></is></c></row>");
        } else if (kind == QLatin1String("shared")) {
            // 20000 rows each refer to one shared string of 100000 characters, two billion
            // characters if each reference were copied out; the bill must be refused.
            QByteArray sheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>日期</t></is></c>"
                               "<c r=\"B1\" t=\"inlineStr\"><is><t>备注</t></is></c></row>";
            for (int r = 2; r <= 20001; ++r)
                sheet += "<row><c><v>1</v></c><c t=\"s\"><v>0</v></c></row>";
            path = m_dir.filePath(QStringLiteral("shared.xlsx"));
            makeSheetWorkbook(path, sheet, "<si><t>" + QByteArray(100000, 'x') + "</t></si>");
        } else if (kind == QLatin1String("narrow")) {
            // 999999 rows ending in a newline plus a last one without gives exactly one million
            // rows.
            path = file(QStringLiteral("narrow.csv"),
                        "日期,金额\n" + QByteArray("a,b\n").repeated(999999) + "a,b");
        } else if (kind == QLatin1String("breaks")) {
            // 16 MB of blank lines after the header must yield no rows and no problems.
            path = file(QStringLiteral("breaks.csv"), "日期,金额\n" + QByteArray(16 << 20, '\n'));
        } else {
            path = file(QStringLiteral("line.csv"), "日期,金额\n" + QByteArray(16 << 20, 'x'));
        }
        // Each file is read in a child allowed 128 MB beyond its current size.
        const QString got = readWithLittleMemory(path, 128);
        QVERIFY2(got.startsWith(outcome), qPrintable(got));
    }

    // At a bound the bill is refused, or the row is a bad row, with a message that names the bound.
    void bounds_clearMessage_data()
    {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("outcome");
        const QByteArray bill = "日期,金额,备注\n2024-01-01,1.00,a\n2024-01-02,2.00,b\n2024-01-03,3.00,c\n";
        // The bill is 75 bytes (a 21-byte header plus three 18-byte rows), over a 50-byte bound,
        // and the message shows it as 0.0 MB.
        QTest::newRow("file size") << "fileBytes" << 50 << bill << "error: 太大（0.0 MB）";
        // A bound of 3 rows refuses this three-row bill while 4 reads it, pinning exactly where
        // the bound falls.
        QTest::newRow("rows") << "rows" << 3 << bill
                              << "error: 超过 3 行：账单最多 3 行，请把它分成几个文件再导入。";
        QTest::newRow("rows, the bound itself") << "rows" << 4 << bill << "rows 3, problems 0";
        QTest::newRow("cells of a row")
            << "columns" << 4 << bill + "2024-01-04,4.00,d,,,,\n2024-01-05,5.00,e\n"
            << "rows 4, problems 1 (5: 有 7 列，超过了 4 列)";
        QTest::newRow("characters of a row")
            << "rowChars" << 64 << bill + "2024-01-04,4.00," + QByteArray(80, 'x') + "\n2024-01-05,5.00,e\n"
            << "rows 4, problems 1 (5: 这一行超过 64 个字符)";
        QTest::newRow("characters of a quoted field")
            << "rowChars" << 64
            << bill + "2024-01-04,4.00,\"" + QByteArray(80, 'x') + "\"\n2024-01-05,5.00,e\n"
            << "rows 4, problems 1 (5: 这一行超过 64 个字符)";
    }
    void bounds_clearMessage()
    {
        QFETCH(QString, bound);
        QFETCH(int, value);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outcome);
        // Only the named bound changes; the others keep their BillLimits defaults.
        BillLimits limits;
        if (bound == QLatin1String("fileBytes"))
            limits.fileBytes = value;
        else if (bound == QLatin1String("rows"))
            limits.rows = value;
        else if (bound == QLatin1String("columns"))
            limits.columns = value;
        else
            limits.rowChars = value;
        const QString got = outcomeOf(file(QStringLiteral("bound.csv"), bytes), limits);
        // An expected error may sit deeper in the message: mid(7) drops the 7-character "error: "
        // prefix, so "太大（0.0 MB）" is found after the file name.
        QVERIFY2(got.startsWith(outcome) ||
                     (got.startsWith(QLatin1String("error: ")) && got.contains(outcome.mid(7))),
                 qPrintable(got));
    }

    void workbookBounds_clearMessage_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QString>("message");
        QTest::newRow("sheet too large")
            << QByteArray("<row>" + QByteArray(2 << 20, ' ') + "</row>")
            << "太大：xl/worksheets/sheet1.xml 解压后超过 1 MB，无法作为账单导入。";
        QTest::newRow("entity expanding too far")
            << QByteArray("<row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row>")
            << "xl/worksheets/sheet1.xml 中的实体展开后太长（第 1 行";
        QTest::newRow("cut short") << QByteArray("<row><c><v>1</v></c>")
                                   << "xl/worksheets/sheet1.xml 不是格式正确的 XML";
    }
    void workbookBounds_clearMessage()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(QStringLiteral("bounds.xlsx"));
        // The document type defines a as 100 characters and b as sixty references to a, 6000
        // characters; it precedes every sheet, but only the entity row uses &b;.
        const QByteArray doctype = "<!DOCTYPE worksheet [<!ENTITY a \"" + QByteArray(100, 'a') +
                                   "\"><!ENTITY b \"" + QByteArray("&a;").repeated(60) + "\">]>";
        makeSheetWorkbook(path, sheet, {}, doctype);
        BillLimits limits;
        // With a 1 MB sheet bound, the first row's 2 MB of spaces is over it once unzipped.
        limits.sheetBytes = 1 << 20;
        const QString got = outcomeOf(path, limits);
        // A sentence of ours first; the parser's own words only as the detail.
        QVERIFY2(got.startsWith(QStringLiteral("error: 文件 ")) && got.contains(message), qPrintable(got));
        // The parser's own English text, where it mentions Entity, may appear only inside the
        // detail in parentheses.
        QVERIFY2(!got.contains(QLatin1String("Entity")) || got.contains(QStringLiteral("（详情：Entity")),
                 qPrintable(got));
    }
};

// Creates a QCoreApplication with no GUI and runs each private slot of TestBillTable as a test.
QTEST_GUILESS_MAIN(TestBillTable)
#include "tst_billtable.moc"
