// The chart window from the transactions page: opened from the ranking view and the More menu for
// the searched period, printed through the preview, saved as PNG and PDF.
#include "browse/TransactionsPage.h"
#include "charts/ChartWindow.h"
#include "core/Dates.h"
#include "output/PrintPreview.h"
#include "store/Ledger.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The one user every test signs in as; fillLedger stores all its records under this name.
const QString anna = QStringLiteral("anna");

// Builds a ledger record from a yyyy-mm-dd literal, with id 0 and an empty note; amounts are whole
// cents, so 12000 becomes 120.00.
Record booked(const char* date, RecordType type, const QString& category, qint64 cents)
{
    return {0, parseYmd(QLatin1String(date)), type, category, Money::fromCents(cents), QString()};
}

// Five records across January to March 2024: four expenses totalling 3209.79 (120.00 + 3000.00 +
// 88.80 + 0.99) and one income of 8000.00. The 0.99 expense is 0.99 / 3209.79, about 0.03 % of
// spending, the slice the window test expects to be gathered. The single income category makes its
// share 100.00%.
void fillLedger(const QString& file)
{
    const RecordType out = RecordType::Expense;
    fixtures::ensureUser(file, anna);
    Ledger(file).insertRecords(anna,
                               {booked("2024-01-05", out, QStringLiteral("菜场"), 12000),
                                booked("2024-01-09", RecordType::Income, QStringLiteral("工资"), 800000),
                                booked("2024-02-01", out, QStringLiteral("房租"), 300000),
                                booked("2024-02-11", out, QStringLiteral("𠮷野家"), 8880),
                                booked("2024-03-01", out, QStringLiteral("书"), 99)});
}

// Collects the text of every item on the chart sheet's first page; value(0) yields an empty
// default page when the document has none, so the result is then an empty list.
QStringList labelsOf(const ChartView* view)
{
    QStringList texts;
    for (const ReportItem& item : view->sheet().doc.pages.value(0).items)
        texts << item.text;
    return texts;
}
} // namespace

class TestChartWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;
    // Set by openAndSearch or by the first test, and released in cleanup after its checks; null
    // when a test never opened the main window.
    std::unique_ptr<fixtures::OpenWindow> m;
    TransactionsPage* m_page = nullptr;

    // Opens the main window on the test ledger and searches the first quarter of 2024, three
    // months and 31 + 29 + 31 = 91 days, then switches to the ranking view, whose button opens the
    // charts.
    void openAndSearch()
    {
        m = fixtures::openMain(m_ledger, anna);
        m_page = fixtures::searchPeriod(*m->window, QDate(2024, 1, 1), QDate(2024, 3, 31));
        m_page->widgets().showRankings->click();
    }

    // Opens the charts with the ranking view's button and hands the window to `use`.
    void withCharts(const std::function<void(ChartWindow*)>& use)
    {
        // The handler is queued before the click because the scripted prompts answer the next
        // dialog from this list. It returns Rejected so the window closes and the click returns;
        // capturing use by reference holds because the dialog runs inside the click.
        m->prompts.dialogHandlers << [&use](QDialog* d) {
            use(qobject_cast<ChartWindow*>(d));
            return int(QDialog::Rejected);
        };
        QTest::mouseClick(m_page->widgets().rankingsCharts, Qt::LeftButton);
        // The first dialog the prompts recorded must be the chart window, so the button opened it
        // and no other dialog.
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Dialog).value(0).value,
                 QStringLiteral("chartWindow"));
    }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        m_ledger = fixtures::freshLedger(m_dir.path());
        fillLedger(m_ledger);
    }
    void cleanup()
    {
        // Tests that never opened the main window have nothing to check.
        if (!m)
            return;
        QVERIFY2(m->prompts.unexpected.isEmpty(), qPrintable(m->prompts.unexpected.join(QLatin1Char('\n'))));
        // A busy cursor left set by the chart, print or save code would fail here.
        QVERIFY(!QApplication::overrideCursor());
        m.reset();
    }

    void chartButton_besidePrint_enabledOnceThereIsSomethingToChart()
    {
        m = fixtures::openMain(m_ledger, anna);
        // Where the user sees them: in the shown window, on the ranking view.
        m->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m->window.get()));
        m->window->widgets().transactionsChoice->click();
        const TransactionsPageWidgets& page = m->window->transactionsPage()->widgets();
        page.showRankings->click();
        QPushButton* charts = page.rankingsCharts;
        QPushButton* print = page.rankingsPrint;
        // Before any search there is nothing to chart, so the button starts disabled.
        QVERIFY(!charts->isEnabled());
        // QTRY_VERIFY waits for the layout to place the button; until then its y is 0.
        QTRY_VERIFY(charts->isVisible() && charts->y() > 0);
        QCOMPARE(charts->y(), print->y());
        // The charts button sits on the print button's row, to its left, with a gap of at most 8
        // pixels.
        QVERIFY(charts->geometry().right() < print->x() && print->x() - charts->geometry().right() <= 8);
        // The totals keep their room left of the four buttons.
        QVERIFY(page.rankingsTotal->geometry().right() < page.details->x());
        // A fresh window on which a search has found records must enable the button.
        m.reset();
        openAndSearch();
        QVERIFY(m_page->widgets().rankingsCharts->isEnabled());
    }

    void window_showsTheChartsOfTheSearchedPeriod()
    {
        openAndSearch();
        QStringList labels;
        withCharts([&](ChartWindow* w) {
            QVERIFY(w->isVisible());
            labels = labelsOf(w->view());
            // One entry per calendar month of the period: 2024-01, 2024-02 and 2024-03.
            QCOMPARE(w->charts().months.size(), 3);
            QCOMPARE(w->charts().expense.slices.size(), 4); // 书 at 0.03 % is gathered
        });
        // "3000.00" is the largest expense, "100.00%" the single income category's share and
        // "2024-03" the last month's label.
        for (const QString& expected :
             {QStringLiteral("房租"), QStringLiteral("3000.00"), QStringLiteral("其他"),
              QStringLiteral("工资"), QStringLiteral("100.00%"), QStringLiteral("每月收支"),
              QStringLiteral("2024-03")})
            QVERIFY2(labels.contains(expected), qPrintable(expected));
        QVERIFY(!labels.contains(QStringLiteral("每日支出"))); // 91 days
    }

    void moreMenu_opensTheCharts()
    {
        openAndSearch();
        // The same check as withCharts, through the More menu's action instead of the button; the
        // handler only closes the window.
        m->prompts.dialogHandlers << [](QDialog*) { return int(QDialog::Rejected); };
        m_page->widgets().moreActions.charts->trigger();
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Dialog).value(0).value,
                 QStringLiteral("chartWindow"));
    }

    void savePdf_writesTheLabelsAsText()
    {
        openAndSearch();
        // Queued before the click so the save dialog receives this path.
        m->prompts.fileAnswers << m_dir.filePath(QStringLiteral("charts")); // the extension is added
        withCharts([](ChartWindow* w) { QTest::mouseClick(w->widgets().pdf, Qt::LeftButton); });
        const QString file = m_dir.filePath(QStringLiteral("charts.pdf"));
        QVERIFY(QFile::exists(file));
        // The first message shown names the saved file.
        QVERIFY(m->prompts.messages().value(0).contains(QStringLiteral("charts.pdf")));
        // pdftotext writes the text to standard output ("-"); spaces are dropped before searching,
        // so labels match however the extraction spaces them.
        const QString text = fixtures::programOutput(QStringLiteral("pdftotext"), {file, QStringLiteral("-")})
                                 .remove(QLatin1Char(' '));
        for (const QString& expected :
             {QStringLiteral("anna收支图表"), QStringLiteral("房租"), QStringLiteral("𠮷野家"),
              QStringLiteral("3000.00"), QStringLiteral("每月收支"), QStringLiteral("2024-02")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + text));
    }

    void savePicture_writesAPng()
    {
        openAndSearch();
        m->prompts.fileAnswers << m_dir.filePath(QStringLiteral("charts.png"));
        withCharts([](ChartWindow* w) { QTest::mouseClick(w->widgets().picture, Qt::LeftButton); });
        QImage picture(m_dir.filePath(QStringLiteral("charts.png")));
        QVERIFY(!picture.isNull());
        // A4's 8.27-inch width at 192 dots per inch gives about 1587 pixels.
        QVERIFY(picture.width() > 1400); // the A4 band at 192 dots per inch
        // The charts are painted: the picture has strongly coloured pixels.
        bool coloured = false;
        // Samples every fourth pixel in both directions and stops at the first whose HSV
        // saturation exceeds 100 of 255; grey, black and white pixels stay far below that.
        for (int y = 0; y < picture.height() && !coloured; y += 4)
            for (int x = 0; x < picture.width() && !coloured; x += 4)
                coloured = QColor(picture.pixel(x, y)).hsvSaturation() > 100;
        QVERIFY(coloured);
    }

    void print_goesThroughThePreview()
    {
        openAndSearch();
        int pages = 0;
        withCharts([&](ChartWindow* w) {
            // Queued from inside the chart window's handler, so it answers the next dialog: the
            // preview opened by the print button.
            m->prompts.dialogHandlers << [&pages](QDialog* d) {
                pages = qobject_cast<PrintPreviewDialog*>(d)->pageCount();
                return int(QDialog::Rejected);
            };
            QTest::mouseClick(w->widgets().print, Qt::LeftButton);
        });
        // The preview is the second recorded dialog, after the chart window.
        QCOMPARE(m->prompts.callsOf(ScriptedPrompts::Kind::Dialog).value(1).value,
                 QStringLiteral("printPreview"));
        QVERIFY(pages >= 1);
    }
};

QTEST_MAIN(TestChartWindow)
#include "tst_chartwindow.moc"
