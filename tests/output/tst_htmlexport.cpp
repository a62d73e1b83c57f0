// HTML export: template splitting, placeholder filling, escaping, the shipped templates and bad
// templates or targets.
#include "core/Errors.h"
#include "core/Files.h"
#include "output/Exports.h"
#include "tests/output/OutputTesting.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Type texts as ranking rows carry them; line maps the income text to Income and anything else to
// Expense.
const QString kIncome = QStringLiteral("收入");
const QString kExpense = QStringLiteral("支出");
// The section marker the exports split templates on; it must match exactly, as the "marker matched
// exactly" row shows.
const QString M = QStringLiteral("<!-- - -->");

// Only the user name changes; the period and the totals 10.00 and 45.00 come from
// outputtest::header.
ReportHeader frame(const QString& user = QStringLiteral("张三"))
{
    ReportHeader h = outputtest::header();
    h.userName = user;
    return h;
}

// QVERIFY only returns from this helper, so a failed open marks the test failed while the caller
// goes on.
void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

QString readText(const QString& path)
{
    QFile f(path);
    // "<missing>" lets comparisons tell a file that was never written from an empty one.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

// What #bottom becomes for frame(): income 10.00, expense 45.00 and balance 10.00 − 45.00 =
// −35.00, separated by two non-breaking spaces.
const QString kTotals =
    QStringLiteral("收入合计：10.00&nbsp;&nbsp;支出合计：45.00&nbsp;&nbsp;结余合计：-35.00");

} // namespace

class TestHtmlExport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Writes the template, then runs the rankings or records export on it.
    QString exportWith(bool rankings, const QString& templateText, const QVector<QStringList>& rows,
                       const ReportHeader& f = frame())
    {
        const QString tpl = m_dir.filePath(QStringLiteral("t.html"));
        const QString target = m_dir.filePath(QStringLiteral("out.html"));
        writeFile(tpl, templateText);
        // Removing the previous output makes a failed export read as "<missing>" instead of an
        // earlier test's page.
        QFile::remove(target);
        if (rankings)
            exportRankingsHtml(tpl, target, f, outputtest::lines(rows));
        else
            exportTransactionsHtml(tpl, target, f, outputtest::records(rows));
        return readText(target);
    }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void splitTemplate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("blanks around sections") << "  A1 \r\n" + M + "\n\t B \n" + M + "  C\r\n\r\n"
                                                << QStringList{"A1", "B", "C"};
        QTest::newRow("leading marker drops its empty piece") << M + "B" + M + "C" << QStringList{"B", "C"};
        QTest::newRow("blanks before a leading marker are trimmed first")
            << " \n" + M + "B" << QStringList{"B"};
        QTest::newRow("adjacent markers") << "A" + M + M + "C" << QStringList{"A", "C"};
        QTest::newRow("blank piece between markers counts")
            << "A" + M + " \r\n " + M + "C" << QStringList{"A", "", "C"};
        QTest::newRow("trailing marker") << "A" + M + "B" + M + "  " << QStringList{"A", "B"};
        QTest::newRow("no marker") << "  whole  " << QStringList{"whole"};
        QTest::newRow("nothing but blanks") << " \r\n\t " << QStringList{};
        QTest::newRow("four sections")
            << "A" + M + "B" + M + "C" + M + "D" << QStringList{"A", "B", "C", "D"};
        // Extra spaces or "-- >" do not make a marker, so the text stays one section.
        QTest::newRow("marker matched exactly")
            << "A<!--  - -->B<!-- - -- >C" << QStringList{"A<!--  - -->B<!-- - -- >C"};
    }
    void splitTemplate()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sections);
        // The slot shares the free function's name, hence the global qualifier.
        QCOMPARE(::splitTemplate(text, M), sections);
    }

    void rankings_sectionsJoined_placeholdersInAnyCase_valuesUntouched()
    {
        const QString page = exportWith(
            true,
            "\r\n  <h1>#TOP</h1> #Top \n" + M + "\n  [#Type|#CATEGORY|#category|#Qty|#iN|#OUT|#ratio]\r\n" +
                M + "\n <p>#Bottom</p>\n",
            {{kIncome, "工资", "3", "60.00", "100.00%"}, {kExpense, "饭 #qty #In", "2", "5.50", "40.00%"}});
        QCOMPARE(page,
                 QStringLiteral("<h1>张三 (2024-01-01 至 2024-01-31)</h1> 张三 (2024-01-01 至 2024-01-31)"
                                "[收入|工资|工资|3|60.00|&nbsp;|100.00%]"
                                "[支出|饭 #qty #In|饭 #qty #In|2|&nbsp;|5.50|40.00%]"
                                "<p>") +
                     kTotals + QStringLiteral("</p>"));
    }

    void records_valuesEscapedAndInsertedAsTheyStand_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("markup and quotes")
            << QStringList{"1", "2024-01-02", "<script>alert('x')</script> & \"q\"", "", "1.00", "a<b"}
            << "[2024-01-02|&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; "
               "&quot;q&quot;|&nbsp;|1.00|a&lt;b]";
        QTest::newRow("placeholder text inside values")
            << QStringList{"1", "2024-01-02", "#notes #qty #IN", "", "1.00", "#category #date"}
            << "[2024-01-02|#notes #qty #IN|&nbsp;|1.00|#category #date]";
        QTest::newRow("no note") << QStringList{"1", "2024-01-02", "饭", "", "1.00", ""}
                                 << "[2024-01-02|饭|&nbsp;|1.00|&nbsp;]";
        QTest::newRow("blank note") << QStringList{"1", "2024-01-02", "饭", "", "1.00", " \t "}
                                    << "[2024-01-02|饭|&nbsp;|1.00|&nbsp;]";
        QTest::newRow("spaces around a note stay")
            << QStringList{"1", "2024-01-02", "饭", "", "1.00", " x "} << "[2024-01-02|饭|&nbsp;|1.00| x ]";
        QTest::newRow("control characters") << QStringList{"1",
                                                           "2024-01-02",
                                                           "a\x01"
                                                           "b\x7F",
                                                           "",
                                                           "1.00",
                                                           "x\ty\r\nz"}
                                            << "[2024-01-02|a b |&nbsp;|1.00|x\ty\r\nz]";
        QTest::newRow("income record")
            << QStringList{"1", "2024-01-02", "工资", "9.00", "", "x"} << "[2024-01-02|工资|9.00|&nbsp;|x]";
        // Characters outside the basic plane, held as surrogate pairs, must come through whole.
        QTest::newRow("rare name characters and emoji")
            << QStringList{"1", "2024-01-02", "饭😀", "", "1.00", "𠀀 𠮷野家 😀"}
            << "[2024-01-02|饭😀|&nbsp;|1.00|𠀀 𠮷野家 😀]";
    }
    void records_valuesEscapedAndInsertedAsTheyStand()
    {
        QFETCH(QStringList, row);
        QFETCH(QString, expected);
        // No id column is emitted, and the header and footer sections appear once around the rows.
        const QString page =
            exportWith(false, "H" + M + "[#date|#category|#in|#out|#notes]" + M + "F", {row});
        QCOMPARE(page, "H" + expected + "F");
    }

    void title_userNameOutsideTheBasicPlaneKept()
    {
        // With no records the row section contributes nothing, so the page is just the title and
        // the totals.
        const QString page =
            exportWith(false, "#top" + M + "r" + M + "#bottom", {}, frame(QStringLiteral("𠮷田")));
        QCOMPARE(page, QStringLiteral("𠮷田 (2024-01-01 至 2024-01-31)") + kTotals);
    }

    void title_userNameEscaped()
    {
        const QString page =
            exportWith(false, "#top" + M + "r" + M + "#bottom", {}, frame(QStringLiteral("<b>A&B</b>")));
        QCOMPARE(page, QStringLiteral("&lt;b&gt;A&amp;B&lt;/b&gt; (2024-01-01 至 2024-01-31)") + kTotals);
    }

    // For each shipped template, the placeholders its row section must hold exactly once.
    void installedTemplates_placeholdersOnlyWhereMeant_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("rowPlaceholders");
        QTest::newRow("cates.html") << "cates.html"
                                    << QStringList{"#type", "#category", "#qty", "#in", "#out", "#ratio"};
        QTest::newRow("trans.html") << "trans.html"
                                    << QStringList{"#date", "#category", "#in", "#out", "#notes"};
    }
    void installedTemplates_placeholdersOnlyWhereMeant()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, rowPlaceholders);
        const QString text = QString::fromUtf8(::readFile(outputtest::installed(name)));
        // The template must declare UTF-8, since the export writes UTF-8 text.
        QVERIFY(text.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        const QStringList sections = ::splitTemplate(text, M);
        QCOMPARE(sections.size(), 3);
        const QStringList all = {"#top", "#type",  "#category", "#qty",   "#in",
                                 "#out", "#ratio", "#date",     "#notes", "#bottom"};
        for (const QString& p : all) {
            // Counts are case-insensitive substrings: #top twice in the header section, the row
            // placeholders once in the row section, #bottom once in the footer, and nothing
            // anywhere else.
            const int expected[3] = {p == QLatin1String("#top") ? 2 : 0, rowPlaceholders.contains(p) ? 1 : 0,
                                     p == QLatin1String("#bottom") ? 1 : 0};
            for (int s = 0; s < 3; ++s)
                QVERIFY2(sections[s].count(p, Qt::CaseInsensitive) == expected[s],
                         qPrintable(QStringLiteral("%1 in section %2").arg(p).arg(s)));
        }
    }

    void installedTemplate_page()
    {
        const QString target = m_dir.filePath(QStringLiteral("page.html"));
        exportRankingsHtml(outputtest::installed(QStringLiteral("cates.html")), target, frame(),
                           outputtest::lines({{kIncome, "工资 & 奖金", "3", "60.00", "100.00%"},
                                              {kExpense, "饭", "2", "5.50", "100.00%"}}));
        const QString page = readText(target);
        // One header row from the top section plus one per ranking line.
        QCOMPARE(page.count(QStringLiteral("<tr>")), 3); // header and two rows
        QVERIFY(page.contains(QStringLiteral("<td>工资 &amp; 奖金</td>")));
        QVERIFY(
            page.contains(QStringLiteral("<title>收支项目排行 - 张三 (2024-01-01 至 2024-01-31)</title>")));
        QVERIFY(page.contains(kTotals));
        // No '#' left shows that every placeholder was replaced.
        QVERIFY(!page.contains(QLatin1Char('#')));
    }

    void badTemplateOrTarget_noFile_data()
    {
        // The five template cases fail before anything is written. The leading-marker row shows
        // that a dropped empty piece still leaves too few sections.
        QTest::addColumn<QString>("templateText"); // "<none>": no template file
        QTest::addColumn<bool>("targetFolderExists");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("missing") << "<none>" << true << "无法读取文件";
        QTest::newRow("empty") << "" << true << "只有 0 个";
        QTest::newRow("blanks only") << " \r\n " << true << "只有 0 个";
        QTest::newRow("two sections") << "A" + M + "B" << true << "只有 2 个";
        QTest::newRow("leading marker, two markers") << M + "B" + M + "C" << true << "只有 2 个";
        QTest::newRow("target folder missing") << "A" + M + "B" + M + "C" << false << "无法写入文件";
    }
    void badTemplateOrTarget_noFile()
    {
        QFETCH(QString, templateText);
        QFETCH(bool, targetFolderExists);
        QFETCH(QString, messagePart);
        QTemporaryDir dir;
        const QString tpl = dir.filePath(QStringLiteral("t.html"));
        if (templateText != QLatin1String("<none>"))
            writeFile(tpl, templateText);
        // Either the test folder or a "gone" subfolder that is never created.
        const QString target = (targetFolderExists ? dir.path() : dir.filePath(QStringLiteral("gone"))) +
                               QStringLiteral("/out.html");
        if (targetFolderExists)
            writeFile(target, QStringLiteral("an earlier export"));
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        try {
            exportTransactionsHtml(tpl, target, frame(),
                                   outputtest::records({{"1", "2024-01-01", "饭", "", "1.00", ""}}));
            QFAIL("no error");
        } catch (const FileError& e) {
            QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
            // A template fault names the template path; a write fault names the target.
            QVERIFY2(e.message().contains(targetFolderExists ? tpl : target), qPrintable(e.message()));
        }
        QCOMPARE(readText(target),
                 targetFolderExists ? QStringLiteral("an earlier export") : QStringLiteral("<missing>"));
        // Hidden files are listed too, so no temporary or partial file may be left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }

    void extension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("result");
        QTest::newRow("page.HTML kept") << "/d/page.HTML"
                                        << ".html"
                                        << "/d/page.HTML";
        QTest::newRow("page.htm completed") << "/d/page.htm"
                                            << ".html"
                                            << "/d/page.htm.html";
        QTest::newRow("page completed") << "/d/page"
                                        << ".html"
                                        << "/d/page.html";
        QTest::newRow("Report.XLSX kept") << "/d/Report.XLSX"
                                          << ".xlsx"
                                          << "/d/Report.XLSX";
        QTest::newRow("report.xls completed") << "/d/report.xls"
                                              << ".xlsx"
                                              << "/d/report.xls.xlsx";
        QTest::newRow("dotted folder") << "/d.html/report"
                                       << ".html"
                                       << "/d.html/report.html";
    }
    void extension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, extension);
        QFETCH(QString, result);
        QCOMPARE(withExtension(chosen, extension), result);
    }
};

// The exports need no widgets, so a GUI-less application runs these tests.
QTEST_GUILESS_MAIN(TestHtmlExport)
#include "tst_htmlexport.moc"
