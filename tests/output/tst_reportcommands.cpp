// The print and export commands of the transactions page, run through the main window with the
// dialogs answered by script: the preview and its paging, printing a page range, the exports'
// save dialog, messages and failures.
#include "browse/TransactionsPage.h"
#include "output/PrintPreview.h"
#include "tests/output/SheetReader.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/Session.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The preview's controls.
const PrintPreviewWidgets& previewOf(QDialog* d)
{
    return widgetsOf<PrintPreviewDialog>(d);
}
QLabel* statusOf(QDialog* d)
{
    // Status line of the preview, read by the tests as "第 n 页 / 共 m 页".
    return previewOf(d).status;
}
PageView* pageViewOf(QDialog* d)
{
    return previewOf(d).page;
}

// Runs an external PDF tool for up to 60 seconds. Failure or a non-zero exit returns a "<…
// failed>" marker, so later contains checks fail showing it.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

using Kind = ScriptedPrompts::Kind;

} // namespace

// Each test opens a fresh main window on the ledger made once in initTestCase. Its prompts are
// scripted and checked for unexpected calls in cleanup.
class TestReportCommands : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;
    std::unique_ptr<fixtures::OpenWindow> m_main;

    // These accessors are valid only between init and cleanup, while m_main holds a window.
    MainWindow& w() { return *m_main->window; }
    TransactionsPage& page() { return *m_main->window->transactionsPage(); }
    ScriptedPrompts& prompts() { return m_main->prompts; }

    // As a search would leave it: the period, its totals and the lists.
    void fill(int records, int income, int expense)
    {
        // Period totals stay at 10.00 and 45.00 whatever the counts, giving the −35.00 balance the
        // xlsx check reads.
        PeriodSummary period;
        period.from = QDate(2024, 1, 1);
        period.to = QDate(2024, 1, 31);
        period.income = Money::fromCents(1000);
        period.expense = Money::fromCents(4500);
        // Record i has id i+1, category rec<i> and an expense of 1.00, dated day i%28+1, so the
        // 29th record falls on January 1 again.
        for (int i = 0; i < records; ++i)
            period.records.append(Record{i + 1, QDate(2024, 1, i % 28 + 1), RecordType::Expense,
                                         QStringLiteral("rec%1").arg(i), Money::fromCents(100), QString()});
        for (int i = 0; i < income; ++i)
            period.incomeRanking << CategoryTotal{RecordType::Income, QStringLiteral("in%1").arg(i), 1,
                                                  Money::fromCents(1000), 5000, QString()};
        for (int i = 0; i < expense; ++i)
            period.expenseRanking << CategoryTotal{RecordType::Expense, QStringLiteral("out%1").arg(i), 1,
                                                   Money::fromCents(2250), 5000, QString()};
        // Installs the period as a finished search would, so the page's commands act on it.
        w().session()->setPeriod(period);
    }

    // The page's export and print commands, by the names the tables give them.
    QAction* action(const QString& command)
    {
        const TransactionsPageWidgets& ui = page().widgets();
        const QHash<QString, QAction*> commands{{QStringLiteral("rankingsXlsx"), ui.exportActions.xlsx},
                                                {QStringLiteral("rankingsHtml"), ui.exportActions.html},
                                                {QStringLiteral("rankingsCsv"), ui.exportActions.csv},
                                                {QStringLiteral("recordsXlsx"), ui.moreActions.exportXlsx},
                                                {QStringLiteral("recordsHtml"), ui.moreActions.exportHtml},
                                                {QStringLiteral("recordsCsv"), ui.moreActions.exportCsv},
                                                {QStringLiteral("recordsPrint"), ui.moreActions.print}};
        QAction* found = commands.value(command);
        // An unknown name aborts the run, so a mistyped data row cannot trigger a null action.
        if (!found)
            qFatal("no command %s", qPrintable(command));
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        // Created once; every test reopens this same ledger in init.
        m_ledger = fixtures::freshLedger(m_dir.path());
    }
    void init()
    {
        // The user "anna" is the name the exported titles are checked for.
        m_main = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        w().show();
    }
    void cleanup()
    {
        // A dialog no script answered fails the test, and so does a busy cursor left in place.
        QVERIFY2(prompts().unexpected.isEmpty(), qPrintable(prompts().unexpected.join(QLatin1Char('\n'))));
        QVERIFY(!QApplication::overrideCursor());
        // Closes the window, so the next test starts from a fresh one.
        m_main.reset();
    }

    void exports_writeFileAndSaySo_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("firstCategory");
        QTest::newRow("rankings to xlsx") << "rankingsXlsx"
                                          << "*.xlsx (*.xlsx)"
                                          << "r"
                                          << "r.xlsx"
                                          << "in0";
        QTest::newRow("records to xlsx") << "recordsXlsx"
                                         << "*.xlsx (*.xlsx)"
                                         << "t.XLSX"
                                         << "t.XLSX"
                                         << "rec0";
        QTest::newRow("rankings to html") << "rankingsHtml"
                                          << "*.html (*.html)"
                                          << "r.htm"
                                          << "r.htm.html"
                                          << "in0";
        QTest::newRow("records to html") << "recordsHtml"
                                         << "*.html (*.html)"
                                         << "t"
                                         << "t.html"
                                         << "rec0";
        QTest::newRow("rankings to csv") << "rankingsCsv"
                                         << "*.csv (*.csv)"
                                         << "r.txt"
                                         << "r.txt.csv"
                                         << "in0";
        QTest::newRow("records to csv") << "recordsCsv"
                                        << "*.csv (*.csv)"
                                        << "t.CSV"
                                        << "t.CSV"
                                        << "rec0";
    }
    void exports_writeFileAndSaySo()
    {
        QFETCH(QString, command);
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QString, firstCategory);
        fill(3, 2, 1);
        QTemporaryDir dir;
        prompts().fileAnswers << dir.filePath(typed);
        action(command)->trigger();

        // Exactly one save dialog offering the format's filter, then one information message, then
        // exactly one file.
        const auto saves = prompts().callsOf(Kind::SaveFile);
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves[0].value, filter);
        const QString file = dir.filePath(written);
        const auto messages = prompts().callsOf(Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("Zendrel"));
        QCOMPARE(messages[0].icon, Prompts::Icon::Information);
        // The message shows the path with native separators, so backslashes on Windows.
        QCOMPARE(messages[0].text, QStringLiteral("成功！\r\n\r\n") + QDir::toNativeSeparators(file));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        if (written.endsWith(QLatin1String(".html"))) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString page = QString::fromUtf8(f.readAll());
            QVERIFY(page.contains(QStringLiteral("<td>%1</td>").arg(firstCategory)));
            QVERIFY(page.contains(QStringLiteral("anna (2024-01-01 至 2024-01-31)")));
        } else if (written.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The second line is the first data row, and its second column is the category in both
            // layouts.
            const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
            QCOMPARE(lines.value(1).section(QLatin1Char(','), 1, 1), firstCategory);
            // Data rows only: no title or totals below them.
            QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("合计")));
            QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("至")));
        } else {
            const sheet::Sheet s = sheet::read(file);
            QVERIFY2(s.ok, qPrintable(s.error));
            // The second row's B cell holds the first category, and the last row's B cell holds
            // the balance label, 10.00 − 45.00.
            QCOMPARE(s.rows[2]["B"].text, firstCategory);
            QCOMPARE(s.rows[s.rows.lastKey()]["B"].text, QStringLiteral("结余合计：-35.00"));
        }
    }

    void exports_cancelDoesNothing_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* c :
             {"rankingsXlsx", "recordsXlsx", "rankingsHtml", "recordsHtml", "rankingsCsv", "recordsCsv"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void exports_cancelDoesNothing()
    {
        QFETCH(QString, command);
        fill(3, 2, 1);
        // An empty answer is a cancelled save dialog; no message or file may follow it.
        prompts().fileAnswers << QString();
        action(command)->trigger();
        QCOMPARE(prompts().calls.size(), 1); // the save dialog, nothing after it
        QCOMPARE(prompts().calls[0].kind, Kind::SaveFile);
    }

    // Uses the same six commands as the cancel test.
    void exports_unwritableFolder_reportedNoFile_data() { exports_cancelDoesNothing_data(); }
    void exports_unwritableFolder_reportedNoFile()
    {
        QFETCH(QString, command);
        fill(3, 2, 1);
        QTemporaryDir dir;
        // The folder "missing" does not exist, so every export fails on writing.
        const QString target = dir.filePath(QStringLiteral("missing/out"));
        prompts().fileAnswers << target;
        action(command)->trigger();
        const auto messages = prompts().callsOf(Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, Prompts::Icon::Error);
        QVERIFY2(messages[0].text.contains(QStringLiteral("无法写入文件")) &&
                     messages[0].text.contains(target),
                 qPrintable(messages[0].text));
        // Nothing is created, not even the folder or a file.
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    void print_opensPreviewOfTheReport_data()
    {
        QTest::addColumn<bool>("rankings");
        QTest::addColumn<int>("pages");
        // Rankings: 50 income and 10 expense lines in two pages. Records: 209 rows at 52 a page
        // need five, since 4 × 52 = 208.
        QTest::newRow("rankings") << true << 2; // 50 + 10 rows
        QTest::newRow("records") << false << 5; // 209 rows
    }
    void print_opensPreviewOfTheReport()
    {
        QFETCH(bool, rankings);
        QFETCH(int, pages);
        rankings ? fill(0, 50, 10) : fill(209, 0, 0);
        QPushButton* button = page().widgets().rankingsPrint;
        struct Seen {
            bool preview = false;
            QString title, status;
            QRect geometry;
            bool buttonEnabled = false;
            QSize pageSize;
        } seen;
        // The handler only records what the open preview shows, then closes it.
        prompts().dialogHandlers << [&](QDialog* d) {
            if (qobject_cast<PrintPreviewDialog*>(d))
                seen = {true,
                        d->windowTitle(),
                        statusOf(d)->text(),
                        d->frameGeometry(),
                        button->isEnabled(),
                        pageViewOf(d)->size()};
            return int(QDialog::Rejected);
        };
        if (rankings) {
            QVERIFY(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            action(QStringLiteral("recordsPrint"))->trigger();
        }
        QVERIFY(seen.preview);
        QCOMPARE(seen.title, QStringLiteral("打印"));
        QCOMPARE(seen.status, QStringLiteral("第 1 页 / 共 %1 页").arg(pages));
        // The preview fills the screen's available area, frame included.
        QCOMPARE(seen.geometry, w().screen()->availableGeometry()); // the frame included
        QVERIFY(seen.pageSize.width() > 700 && seen.pageSize.height() > 1000);
        if (rankings) {
            QVERIFY(button->isEnabled());
            // The print button is disabled while its preview is open, enabled again afterwards,
            // and focus returns to it.
            QVERIFY(!seen.buttonEnabled); // the ranking report's button waits for the preview
            QCOMPARE(w().focusWidget(), button);
        }
    }

    void preview_pageButtons_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QList<int>>("pages"); // after each click
        QTest::newRow("five pages: start") << 260 << QStringList{} << QList<int>{};
        QTest::newRow("next, next, previous")
            << 260 << QStringList{"next", "next", "prev"} << QList<int>{2, 3, 2};
        QTest::newRow("last, next stays") << 260 << QStringList{"last", "next"} << QList<int>{5, 5};
        QTest::newRow("previous on first stays") << 260 << QStringList{"prev"} << QList<int>{1};
        QTest::newRow("last then first") << 260 << QStringList{"last", "first"} << QList<int>{5, 1};
        QTest::newRow("keys") << 260 << QStringList{"PgDown", "PgDown", "End", "PgUp", "Home"}
                              << QList<int>{2, 3, 5, 4, 1};
        QTest::newRow("one page: every button stays")
            << 10 << QStringList{"next", "last", "prev", "first"} << QList<int>{1, 1, 1, 1};
    }
    void preview_pageButtons()
    {
        QFETCH(int, records);
        QFETCH(QStringList, clicks);
        QFETCH(QList<int>, pages);
        fill(records, 0, 0);
        // Ceiling division by 52 rows a page: 260 gives 311/52 = 5, and 10 gives 61/52 = 1.
        const int count = (records + 51) / 52;
        QStringList statuses;
        QList<int> shown;
        prompts().dialogHandlers << [&](QDialog* d) {
            auto* p = qobject_cast<PrintPreviewDialog*>(d);
            if (!p)
                return int(QDialog::Rejected);
            const QMap<QString, QToolButton*> buttons = {{"first", previewOf(d).firstPage},
                                                         {"prev", previewOf(d).previousPage},
                                                         {"next", previewOf(d).nextPage},
                                                         {"last", previewOf(d).lastPage}};
            const QMap<QString, Qt::Key> keys = {{"Home", Qt::Key_Home},
                                                 {"PgUp", Qt::Key_PageUp},
                                                 {"PgDown", Qt::Key_PageDown},
                                                 {"End", Qt::Key_End}};
            // Key clicks need the preview active; without it the handler closes the preview early
            // and the status comparison fails.
            p->activateWindow();
            if (!QTest::qWaitForWindowActive(p))
                return int(QDialog::Rejected);
            // The status before any click comes first in the expected list.
            statuses << statusOf(d)->text();
            for (const QString& c : clicks) {
                if (buttons.contains(c))
                    QTest::mouseClick(buttons[c], Qt::LeftButton);
                else
                    QTest::keyClick(p, keys[c]);
                statuses << statusOf(d)->text();
                // pageIndex counts from 0, so 1 is added to match the status numbers.
                shown << pageViewOf(d)->pageIndex() + 1;
            }
            return int(QDialog::Rejected);
        };
        action(QStringLiteral("recordsPrint"))->trigger();
        // An empty handler list shows the preview appeared and used its script.
        QVERIFY(prompts().dialogHandlers.isEmpty());
        QStringList expected{QStringLiteral("第 1 页 / 共 %1 页").arg(count)};
        for (int p : pages)
            expected << QStringLiteral("第 %1 页 / 共 %2 页").arg(p).arg(count);
        QCOMPARE(statuses, expected);
        QCOMPARE(shown, pages);
    }

    // Landscape and Letter chosen in the print dialog still print A4 portrait; only the range.
    void preview_printsChosenRangeOnA4Portrait()
    {
        fill(260, 0, 0);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
        bool fileAfterCancel = true, printEnabledAfter = false, sawPrintDialog = false;
        // Three handlers answer three dialogs in turn: the preview, the first print dialog
        // (cancelled) and the second print dialog (accepted).
        prompts().dialogHandlers << [&](QDialog* d) {
            if (!qobject_cast<PrintPreviewDialog*>(d))
                return int(QDialog::Rejected);
            QTest::mouseClick(previewOf(d).print, Qt::LeftButton); // cancelled below: prints nothing
            // The cancelled print dialog must not have produced the file.
            fileAfterCancel = QFileInfo::exists(pdf);
            QTest::mouseClick(previewOf(d).print, Qt::LeftButton);
            // After printing returns, the preview's print button is enabled again.
            printEnabledAfter = previewOf(d).print->isEnabled();
            return int(QDialog::Rejected);
        };
        prompts().dialogHandlers << [&](QDialog* d) {
            sawPrintDialog = qobject_cast<QPrintDialog*>(d) != nullptr;
            return int(QDialog::Rejected);
        };
        prompts().dialogHandlers << [&](QDialog* d) {
            auto* dialog = qobject_cast<QPrintDialog*>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            QPrinter* printer = dialog->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            printer->setPageOrientation(QPageLayout::Landscape);
            printer->setPageSize(QPageSize(QPageSize::Letter));
            // Pages 2 to 3 are selected; landscape and Letter are set to show the output stays A4
            // portrait.
            printer->setFromTo(2, 3);
            return int(QDialog::Accepted);
        };
        action(QStringLiteral("recordsPrint"))->trigger();
        QVERIFY(prompts().dialogHandlers.isEmpty());
        QVERIFY(sawPrintDialog);
        QVERIFY(!fileAfterCancel);
        QVERIFY(printEnabledAfter);

        // Spaces are removed so the page labels match however the extracted text is spaced.
        const QString text =
            run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).remove(QLatin1Char(' '));
        QVERIFY2(text.contains(QStringLiteral("第2页")) && text.contains(QStringLiteral("第3页")),
                 qPrintable(text.left(500)));
        QVERIFY(!text.contains(QStringLiteral("第1页")) && !text.contains(QStringLiteral("第4页")));
        // At 52 a page, page 1 holds rec0–rec51, page 2 rec52–rec103 and page 3 rec104–rec155. So
        // rec52 and rec155 bound the printed range, and rec51 and rec156 lie outside it.
        QVERIFY(text.contains(QStringLiteral("rec52")) && text.contains(QStringLiteral("rec155")));
        QVERIFY(!text.contains(QStringLiteral("rec51")) && !text.contains(QStringLiteral("rec156")));
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages: +2\\n"))), qPrintable(info));
        // A4 portrait is about 595 × 842 points, width first; the pattern allows 841 or 842 for
        // rounding.
        QVERIFY2(info.contains(QRegularExpression(
                     QStringLiteral("Page size: +595[.0-9]* x 84[12][.0-9]* pts \\(A4\\)"))),
                 qPrintable(info));
    }

    void preview_printToUnwritableFile_isReported()
    {
        fill(10, 0, 0);
        QTemporaryDir dir;
        // The PDF's folder does not exist, so printing cannot write the file.
        const QString pdf = dir.filePath(QStringLiteral("missing/printed.pdf"));
        bool stillOpen = false;
        prompts().dialogHandlers << [&](QDialog* d) {
            if (qobject_cast<PrintPreviewDialog*>(d)) {
                QTest::mouseClick(previewOf(d).print, Qt::LeftButton);
                // After the failure the preview must stay open with printing available again.
                stillOpen = d->isVisible() && previewOf(d).print->isEnabled();
            }
            return int(QDialog::Rejected);
        };
        prompts().dialogHandlers << [&](QDialog* d) {
            // Every dialog after the preview is accepted; only a print dialog gets its printer
            // pointed at the PDF.
            if (auto* dialog = qobject_cast<QPrintDialog*>(d)) {
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(pdf);
            }
            return int(QDialog::Accepted);
        };
        action(QStringLiteral("recordsPrint"))->trigger();
        QVERIFY(stillOpen);
        const auto messages = prompts().callsOf(Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, Prompts::Icon::Error);
        // The error message names the file that could not be written.
        QVERIFY2(messages[0].text.contains(pdf), qPrintable(messages[0].text));
    }

    void catesExport_popsUpItsMenu()
    {
        fill(0, 1, 0);
        QPushButton* exportButton = page().widgets().rankingsExport;
        QMenu* menu = page().widgets().exportMenu;
        QVERIFY(exportButton->isEnabled());
        // The rankings are shown first, then the export button is clicked like a user would.
        page().widgets().showRankings->click();
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QVERIFY(menu->isVisible());
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{"导出为Excel文件(*.xlsx)(&X)", "导出为网页文件(*.html)(&H)",
                                     "导出为CSV文件(*.csv)(&C)"}));
        // At its button, not wherever the pointer happens to be.
        QCOMPARE(menu->pos(), exportButton->mapToGlobal(QPoint(0, exportButton->height())));
        // Hiding the menu keeps it from staying open into cleanup.
        menu->hide();
    }
};

// A full application is needed, since these tests show windows and dialogs.
QTEST_MAIN(TestReportCommands)
#include "tst_reportcommands.moc"
