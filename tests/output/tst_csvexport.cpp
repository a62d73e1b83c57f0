// CSV export: the file read back with a parser of its own, the header and data rows only, texts
// that must come back as typed, texts a spreadsheet would take for formulas, and a target left as it
// was when writing fails.
#include "core/Errors.h"
#include "output/Exports.h"
#include "tests/output/OutputTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// RFC 4180 as a spreadsheet reads it: quoted fields may hold commas, quotes ("") and line breaks.
QVector<QStringList> parseCsv(const QString& text, bool* wellFormed)
{
    // quoted: inside a quoted field. fieldStarted: the field already has content or opened a
    // quote, so a quote now cannot open one.
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, fieldStarted = false;
    *wellFormed = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside quotes is one literal quote, so "a""b" reads as a"b.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            fieldStarted = false;
            ++i;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            *wellFormed = false; // a quote inside an unquoted field, or a bare line break
            field += c;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Empty text gives no rows and still counts as well formed.
    if (quoted || !field.isEmpty() || !row.isEmpty())
        *wellFormed = false; // every line ends with CR LF
    return rows;
}

QVector<QStringList> readBack(const QString& file)
{
    const QByteArray bytes = fixtures::bytesOf(file);
    // The writer must lead with the UTF-8 byte order mark. Its absence becomes a one-cell row, so
    // the failed comparison shows why.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return {{QStringLiteral("<no byte order mark>")}};
    bool ok = false;
    // The three mark bytes are skipped before decoding.
    const QVector<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)), &ok);
    // A malformed file returns a marker row instead of partial rows, so QCOMPARE names the cause.
    return ok ? rows : QVector<QStringList>{{QStringLiteral("<not well formed>")}};
}

} // namespace

// m_dir lives for the whole run, so each data row of a test rewrites the same file.
class TestCsvExport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void rankings_sameColumnsAndRowsAsTheWorkbook_dataOnly()
    {
        const QString target = m_dir.filePath(QStringLiteral("cates.csv"));
        // line turns "100.00%" into a share of 10000. The sum goes under income or expense by
        // type, and the other column stays empty.
        exportRankingsCsv(target, outputtest::lines({{"收入", "工资", "1", "10.00", "100.00%"},
                                                     {"支出", "房租", "12", "1234567.89", "87.50%"},
                                                     {"支出", "饭", "3", "0.05", "12.50%"}}));
        const QVector<QStringList> rows = readBack(target);
        // The header and the lines; the title and totals stay in the workbook, the page and the print.
        QCOMPARE(rows,
                 (QVector<QStringList>{{"类别", "项目", "数量", "收入", "支出", "比例"},
                                       {"收入", "工资", "1", "10.00", "", "100.00%"},
                                       {"支出", "房租", "12", "", "1234567.89", "87.50%"}, // no grouping
                                       {"支出", "饭", "3", "", "0.05", "12.50%"}}));
    }

    void records_textsComeBackAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("plain") << QStringLiteral("午饭") << QStringLiteral("午饭");
        QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("a,b");
        QTest::newRow("quotes") << QStringLiteral("O'Brien's \"饭\"") << QStringLiteral("O'Brien's \"饭\"");
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\nc") << QStringLiteral("a\r\nb\nc");
        QTest::newRow("blanks around") << QStringLiteral("  x  ") << QStringLiteral("  x  ");
        QTest::newRow("emoji") << QStringLiteral("饭😀") << QStringLiteral("饭😀");
        // A spreadsheet would run these; they are kept as text behind an apostrophe.
        QTest::newRow("formula") << QStringLiteral("=1+2") << QStringLiteral("'=1+2");
        QTest::newRow("plus") << QStringLiteral("+86 138") << QStringLiteral("'+86 138");
        QTest::newRow("minus") << QStringLiteral("-5元优惠") << QStringLiteral("'-5元优惠");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
        QTest::newRow("tab") << QStringLiteral("\t=1") << QStringLiteral("'\t=1");
        QTest::newRow("carriage return") << QStringLiteral("\r=1") << QStringLiteral("'\r=1");
        QTest::newRow("hyperlink with quotes") << QStringLiteral("=HYPERLINK(\"http://x\",\"y\")")
                                               << QStringLiteral("'=HYPERLINK(\"http://x\",\"y\")");
        QTest::newRow("equals later") << QStringLiteral("a=1") << QStringLiteral("a=1");
    }
    void records_textsComeBackAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        const QString target = m_dir.filePath(QStringLiteral("trans.csv"));
        // The ids are not exported. The second record checks an income amount and an empty note.
        exportTransactionsCsv(target, outputtest::records({{"17", "2024-01-02", text, "", "12.00", text},
                                                           {"18", "2024-01-03", "工资", "100.00", "", ""}}));
        // QFETCH declared a local named readBack, so the helper needs the global qualifier.
        const QVector<QStringList> rows = ::readBack(target);
        QCOMPARE(rows, (QVector<QStringList>{{"日期", "项目", "收入", "支出", "备注"},
                                             {"2024-01-02", readBack, "", "12.00", readBack},
                                             {"2024-01-03", "工资", "100.00", "", ""}}));
    }

    void noRecords_headerRowOnly()
    {
        const QString target = m_dir.filePath(QStringLiteral("empty.csv"));
        // With no records the file still holds the header line.
        exportTransactionsCsv(target, {});
        QCOMPARE(readBack(target), (QVector<QStringList>{{"日期", "项目", "收入", "支出", "备注"}}));
    }

    void unwritableTarget_errorAndNothingWritten()
    {
        // The folder "gone" never exists, so opening the target for writing fails.
        const QString target = m_dir.filePath(QStringLiteral("gone/trans.csv"));
        try {
            exportTransactionsCsv(target, {});
            QFAIL("no error");
        } catch (const FileError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("无法写入文件")), qPrintable(e.message()));
        }
        // A failed export must not leave even an empty file at the target.
        QVERIFY(!QFile::exists(target));
    }
};

// Exporting needs no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
