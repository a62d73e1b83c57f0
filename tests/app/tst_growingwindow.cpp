// The main window grows: its painted frame at the smallest size and at a large one, on screens of
// 1, 1.25, 1.5 and 2 pixels per point (the test runs under each QT_SCALE_FACTOR, see
// CMakeLists.txt); the lists take the room; size and place come back in the next session.
#include "app/MainWindow.h"
#include "booking/EntryPage.h"
#include "browse/TransactionsPage.h"
#include "frame/WindowFrame.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/FormKit.h"
#include "ui/ReportView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

namespace {

const QSize kSmallest(700, 525);
const QSize kLarge(1180, 861);

// The device pixels that lie wholly inside the logical rectangle, one pixel in from each side:
// where pictures of two sizes must agree even at a fractional ratio.
QRect inner(const QRect& logical, qreal ratio)
{
    const int left = qCeil(logical.left() * ratio) + 1;
    const int top = qCeil(logical.top() * ratio) + 1;
    const int right = qFloor((logical.right() + 1) * ratio) - 2;
    const int bottom = qFloor((logical.bottom() + 1) * ratio) - 2;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Pixels of the art's guide lines (pure green) or of the keyed-out magenta.
int strayPixels(const QImage& image, const QRect& area)
{
    int stray = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            const bool guide = c.green() > 200 && c.red() < 60 && c.blue() < 60;
            const bool magenta = c.red() > 150 && c.blue() > 150 && c.green() < c.red() - 60;
            stray += guide || magenta;
        }
    }
    return stray;
}

// Whether every pixel of the device rectangle has the same colour.
bool uniform(const QImage& image, const QRect& area)
{
    const QRgb first = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

// A list's frame: on each of its four sides, a line within its outer point (the device pixels one
// point covers) is drawn in a colour that is neither the window's background nor the list's white.
QString missingBorders(QWidget* list)
{
    const QImage image = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int depth = qCeil(list->devicePixelRatioF());
    const QRgb background = qRgb(240, 240, 240);
    const QRgb white = qRgb(255, 255, 255);
    QStringList missing;
    const int w = image.width();
    const int h = image.height();
    // Along the middle half of a side, `inward` device pixels in from its outer line.
    auto drawn = [&](int x0, int y0, int dx, int dy, int n) {
        for (int i = n / 4; i < n - n / 4; ++i) {
            const QRgb p = image.pixel(x0 + dx * i, y0 + dy * i);
            if (p == background || p == white)
                return false;
        }
        return true;
    };
    auto side = [&](const char* name, auto lineAt) {
        for (int inward = 0; inward < depth + 1; ++inward) {
            if (lineAt(inward))
                return;
        }
        missing << QString::fromLatin1(name);
    };
    side("top", [&](int in) { return drawn(0, in, 1, 0, w); });
    side("bottom", [&](int in) { return drawn(0, h - 1 - in, 1, 0, w); });
    side("left", [&](int in) { return drawn(in, 0, 0, 1, h); });
    side("right", [&](int in) { return drawn(w - 1 - in, 0, 0, 1, h); });
    return missing.join(QLatin1Char(' '));
}

// The widths of the columns a list shows.
QList<int> columnWidths(const ReportView* list)
{
    QList<int> widths;
    for (int c = 0; c < list->model()->columnCount(); ++c) {
        if (!list->isColumnHidden(c))
            widths << list->columnWidth(c);
    }
    return widths;
}

} // namespace

class TestGrowingWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;
    QImage m_smallest; // the window at the smallest size, for the regions that must not change

    std::unique_ptr<fixtures::OpenWindow> open(const QSize& size)
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        m->window->show();
        m->window->resize(size);
        return m;
    }

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        setFontFallbacks();
        m_ledger = fixtures::freshLedger(m_dir.path());
    }
    void init() { QSettings(QStringLiteral("Zendrel"), QStringLiteral("Zendrel")).remove(QStringLiteral("window")); }

    void frameAndLists_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest") << kSmallest;
        QTest::newRow("large") << kLarge;
    }
    void frameAndLists()
    {
        QFETCH(QSize, size);
        auto m = open(size);
        MainWindow& w = *m->window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), size);
        QCOMPARE(w.minimumSize(), kSmallest);
        QVERIFY(w.maximumSize().width() > kLarge.width());
        const qreal ratio = w.devicePixelRatioF();
        QCOMPARE(ratio, qApp->devicePixelRatio());
        const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), QSize(qRound(size.width() * ratio), qRound(size.height() * ratio)));
        const int width = size.width();
        const int height = size.height();

        // The frame round the whole window, whatever its size: no guide line or key colour shows.
        const QRect frameAreas[] = {{0, 0, width, 36}, {0, 36, 2, height - 42},
                                    {width - 2, 36, 2, height - 42}, {0, height - 6, width, 6}};
        for (const QRect& area : frameAreas) {
            const QRect device(qFloor(area.x() * ratio), qFloor(area.y() * ratio),
                               qMin(qCeil(area.width() * ratio), shot.width() - qFloor(area.x() * ratio)),
                               qMin(qCeil(area.height() * ratio), shot.height() - qFloor(area.y() * ratio)));
            QCOMPARE(strayPixels(shot, device), 0);
        }
        // The left edge is one line from top to bottom.
        QVERIFY(uniform(shot, QRect(0, qCeil(40 * ratio), 1, qFloor((height - 50) * ratio))));
        // The caption buttons stay at the right end, the menu button at the right of the page bar.
        QCOMPARE(w.frame()->closeButton()->geometry(), QRect(width - 30, 8, 20, 20));
        QCOMPARE(w.widgets().menuButton->mapTo(&w, QPoint(0, 0)), QPoint(width - 2 - 52, 36 + 12));

        // The fixed pieces look the same at both sizes: the title bar's left and right ends and
        // the bottom corners.
        if (size == kSmallest) {
            m_smallest = shot;
        } else {
            QVERIFY(!m_smallest.isNull());
            struct Region {
                QRect atSmallest;
                QRect atLarge;
            };
            const int dx = width - kSmallest.width();
            const int dy = height - kSmallest.height();
            const Region regions[] = {
                {{0, 0, 125, 36}, {0, 0, 125, 36}},
                {{576, 0, 124, 36}, {576 + dx, 0, 124, 36}},
                {{0, 519, 126, 6}, {0, 519 + dy, 126, 6}},
                {{575, 519, 125, 6}, {575 + dx, 519 + dy, 125, 6}},
            };
            for (const Region& r : regions) {
                const QRect a = inner(r.atSmallest, ratio);
                const QRect b = inner(r.atLarge, ratio);
                QCOMPARE(b.size(), a.size());
                // The title text is drawn over the left end; leave it out of the comparison.
                const QImage left = m_smallest.copy(a);
                const QImage right = shot.copy(b);
                if (r.atSmallest.x() == 0 && r.atSmallest.y() == 0)
                    QCOMPARE(left.copy(0, 0, qFloor(8 * ratio), left.height()),
                             right.copy(0, 0, qFloor(8 * ratio), right.height()));
                else
                    QVERIFY2(left == right, qPrintable(QStringLiteral("region at %1,%2")
                                                           .arg(r.atSmallest.x())
                                                           .arg(r.atSmallest.y())));
            }
        }

        // The lists take the room, with their frames whole.
        auto* entryList = w.expensePage()->widgets().list;
        QCOMPARE(entryList->size(), QSize(672 + width - 700, 267 + height - 525));
        const QString entryBorders = missingBorders(entryList);
        QVERIFY2(entryBorders.isEmpty(), qPrintable(entryBorders));
        // Its notes take the extra width; the other columns keep theirs.
        const int dx = width - kSmallest.width();
        QCOMPARE(columnWidths(entryList), (QList<int>{80, 80, 180, 80, 220 + dx}));
        auto* amount = w.expensePage()->widgets().amount;
        QCOMPARE(amount->width(), 311 + width - 700);
        auto* save = w.expensePage()->widgets().save;
        QCOMPARE(save->mapTo(&w, QPoint(0, 0)), QPoint(2 + 610 + width - 700, 36 + 38 + 410 + height - 525));
        QTest::mouseClick(w.widgets().transactionsChoice, Qt::LeftButton);
        auto* records = w.transactionsPage()->recordList();
        QCOMPARE(records->mapTo(&w, QPoint(records->width(), 0)).x(), 2 + 12 + 672 + width - 700);
        const QString recordBorders = missingBorders(records);
        QVERIFY2(recordBorders.isEmpty(), qPrintable(recordBorders));
        QCOMPARE(columnWidths(records), (QList<int>{80, 180, 80, 80, 220 + dx}));
        // The totals spread out; of the rankings the category names grow.
        const QList<int> totals = columnWidths(w.transactionsPage()->widgets().days);
        QCOMPARE(totals.size(), 3);
        QCOMPARE(totals[0] + totals[1] + totals[2], 640 + dx);
        QVERIFY(totals[0] >= 220 + dx / 3 && totals[1] >= 210 + dx / 3 && totals[2] >= 210 + dx / 3);
        auto* more = w.transactionsPage()->widgets().more;
        QCOMPARE(more->mapTo(&w, QPoint(0, 0)), QPoint(2 + 610 + width - 700, 36 + 38 + 40 + 370 + height - 525));
        QTest::mouseClick(w.transactionsPage()->widgets().showRankings, Qt::LeftButton);
        for (ReportView* ranking :
             {w.transactionsPage()->widgets().incomeRanking, w.transactionsPage()->widgets().expenseRanking})
            QCOMPARE(columnWidths(ranking), (QList<int>{80, 320 + dx, 80, 80, 80}));
    }

    void sizeAndPlace_comeBack()
    {
        {
            auto m = open(QSize(900, 640));
            m->window->move(40, 30);
            m->window->close();
            QVERIFY(!m->window->isVisible());
        }
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        QCOMPARE(m->window->size(), QSize(900, 640));
        QCOMPARE(m->window->pos(), QPoint(40, 30));
        // Maximised stays maximised.
        m->window->show();
        m->window->showMaximized();
        QTRY_VERIFY(m->window->isMaximized());
        m->window->close();
        auto next = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        next->window->show();
        QTRY_VERIFY(next->window->isMaximized());
    }

    void titleBarDoubleClick_maximisesAndBack()
    {
        auto m = open(kSmallest);
        MainWindow& w = *m->window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseDClick(w.widgets().topImage, Qt::LeftButton, {}, QPoint(300, 10));
        QTRY_VERIFY(w.isMaximized());
        QTRY_COMPARE(w.frame()->closeButton()->x(), w.width() - 30);
        QTest::mouseDClick(w.widgets().topImage, Qt::LeftButton, {}, QPoint(300, 10));
        QTRY_VERIFY(!w.isMaximized());
    }
};

QTEST_MAIN(TestGrowingWindow)
#include "tst_growingwindow.moc"
