// The main window and the login dialog on a screen of more than one pixel per point: the test runs
// under QT_SCALE_FACTOR 2 and 1.5 (see CMakeLists.txt).
#include "app/LoginDialog.h"
#include "app/MainWindow.h"
#include "browse/TransactionsPage.h"
#include "frame/FrameLayout.h"
#include "frame/WindowFrame.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/FormKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

namespace {

// A frame picture: device pixels of `logical` at the ratio, and the ratio recorded.
void checkPicture(const QLabel* label, const QSize& logical, qreal ratio)
{
    const QPixmap picture = label->pixmap();
    QCOMPARE(picture.devicePixelRatio(), ratio);
    // Device size rounds up. At ratio 1.5 the 17x13 icon needs 26x20 pixels, since 25.5 becomes 26
    // and 19.5 becomes 20.
    QCOMPARE(picture.size(), QSize(qCeil(logical.width() * ratio), qCeil(logical.height() * ratio)));
}

// Pixels that show the art's guide lines (pure green) or a blend of the keyed-out magenta.
int strayPixels(const QImage& picture)
{
    // Conversion to ARGB32 makes alpha readable. Fully transparent pixels are skipped, because
    // their colour channels never show.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int stray = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() == 0)
                continue;
            // A guide pixel is near pure green. A magenta pixel has red and blue above 150 with
            // green at least 60 below red, which also catches blends. For example, (200,120,200)
            // counts, because 120 is below 140.
            const bool guide = c.green() > 200 && c.red() < 60 && c.blue() < 60;
            const bool magenta = c.red() > 150 && c.blue() > 150 && c.green() < c.red() - 60;
            stray += guide || magenta;
        }
    }
    return stray;
}

// Every label and button whose text is wider or taller than the room it has.
QStringList cutTexts(const QWidget* window)
{
    QStringList cut;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        // Empty and hidden labels show nothing, and word-wrapped labels may use several lines, so
        // only single-line labels are measured.
        if (label->text().isEmpty() || !label->isVisibleTo(window) || label->wordWrap())
            continue;
        const QFontMetrics fm(label->font());
        // The need is one line of text: its advance by its font's height. The room is the contents
        // rect, which lies inside any frame and margins.
        const QSize need(fm.horizontalAdvance(label->text()), fm.height());
        const QSize room = label->contentsRect().size();
        if (need.width() > room.width() || need.height() > room.height())
            cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                       .arg(label->objectName(), label->text())
                       .arg(need.width())
                       .arg(need.height())
                       .arg(room.width())
                       .arg(room.height());
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(window))
            continue;
        // The text without its mnemonic mark, beside a radio button's indicator or inside a
        // push button's border.
        const QFontMetrics fm(button->font());
        QString text = button->text();
        // The mnemonic mark is not drawn as a character, so it is removed before the width is
        // measured.
        text.remove(QLatin1Char('&'));
        int need = fm.horizontalAdvance(text);
        // A radio button's text shares its width with the style's indicator and spacing. Any other
        // button gets a fixed 4 pixels for its border.
        if (qobject_cast<const QRadioButton*>(button))
            need += button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                    button->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
        else
            need += 4;
        if (need > button->width() || fm.height() > button->height())
            cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                       .arg(button->objectName(), button->text())
                       .arg(need)
                       .arg(fm.height())
                       .arg(button->width())
                       .arg(button->height());
    }
    return cut;
}

} // namespace

class TestHiDpi : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;
    // The ratio starts at 1 and is read from the application in initTestCase. Every test uses it
    // as the screen's pixels per point.
    qreal m_ratio = 1;

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        setFontFallbacks();
        m_ratio = qApp->devicePixelRatio();
        // At ratio 1 nothing here would test scaled drawing, so the whole test case fails at once.
        QVERIFY2(m_ratio > 1, "run with QT_SCALE_FACTOR above 1");
    }
    // QTest runs init before each test function, so each test starts on a fresh ledger.
    void init() { m_ledger = fixtures::freshLedger(m_dir.path()); }

    void frame_picturesAreDrawnAtTheScreensRatio()
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("𠮷田"));
        MainWindow& w = *m->window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        WindowFrame* frame = w.frame();
        QVERIFY(frame && frame->closeButton());
        const MainWindowWidgets& ui = w.widgets();
        // These are logical sizes of the frame pictures. Top and bottom span the 700-point width.
        // The sides are 483 points tall, which is 525 minus the 36-point title bar and the 6-point
        // bottom.
        const struct {
            const char* name;
            const QLabel* label;
            QSize size;
        } images[] = {{"top", ui.topImage, {700, 36}},
                      {"left", ui.leftImage, {2, 483}},
                      {"right", ui.rightImage, {2, 483}},
                      {"bottom", ui.bottomImage, {700, 6}}};
        for (const auto& image : images) {
            const auto* label = image.label;
            checkPicture(label, image.size, m_ratio);
            QVERIFY2(strayPixels(label->pixmap().toImage()) == 0, image.name);
        }
        checkPicture(frame->closeButton(), {20, 20}, m_ratio);
        checkPicture(frame->minimizeButton(), {20, 20}, m_ratio);
        checkPicture(frame->icon(), {17, 13}, m_ratio);
        for (const QLabel* button : {frame->closeButton(), frame->minimizeButton()})
            QCOMPARE(strayPixels(button->pixmap().toImage()), 0);
    }

    void frame_plainPiecesAreTheTwiceSizedArtPixelForPixel()
    {
        // Only at ratio 2 does each point of the @2x art map to exactly 2x2 device pixels. At 1.5
        // the pixels would be resampled.
        if (!qFuzzyCompare(m_ratio, 2.0))
            QSKIP("pixel for pixel only at twice the size");
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        MainWindow& w = *m->window;
        const QImage art = QImage(QStringLiteral(":/RES_FORM@2x")).convertToFormat(QImage::Format_RGB32);
        // The art's size is checked first, so a changed resource fails here rather than as
        // mismatched pieces.
        QCOMPARE(art.size(), QSize(886, 112));
        const MainWindowWidgets& ui = w.widgets();
        const QLabel* const images[] = {ui.topImage, ui.leftImage, ui.rightImage, ui.bottomImage};
        // Each piece from the 700x525 layout names its picture, which indexes the array in top,
        // left, right, bottom order. Only Plain pieces are compared, and the canvas is converted
        // for every piece before that check.
        for (const frame::Piece& piece : frame::pieces(700, 525)) {
            const QImage canvas =
                images[int(piece.image)]->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
            if (piece.copy != frame::Copy::Plain)
                continue;
            // Points are doubled into device pixels. For example, a piece at (10,0) of size 5x36
            // becomes (20,0) of size 10x72.
            const QRect target(piece.target.topLeft() * 2, piece.target.size() * 2);
            const QRect source(piece.source.topLeft() * 2, piece.source.size() * 2);
            QCOMPARE(canvas.copy(target), art.copy(source));
        }
        // The caption button cells too: the close button at rest is the cell at 60, twice the size.
        const QImage cells = QImage(QStringLiteral(":/RES_TITLE@2x")).convertToFormat(QImage::Format_ARGB32);
        const QImage close =
            w.frame()->closeButton()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        // The close pixmap is 40x40 device pixels, so (20,20) is its centre. In the cell strip the
        // close cell starts at 60 points, which is 120 pixels.
        QCOMPARE(close.pixel(20, 20), cells.pixel(120 + 20, 20)); // the cross's centre
    }

    void frame_placesAndMaskStayInPoints()
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        MainWindow& w = *m->window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        WindowFrame* frame = w.frame();
        // Geometries stay in points whatever the ratio. The close button sits at 700 minus 30, and
        // the minimize button 21 points to its left.
        QCOMPARE(frame->icon()->geometry(), QRect(10, 11, 17, 13));
        QCOMPARE(frame->title()->x(), 32);
        QCOMPARE(frame->closeButton()->geometry(), QRect(670, 8, 20, 20));
        QCOMPARE(frame->minimizeButton()->geometry(), QRect(649, 8, 20, 20));
        // The mask is the whole window in logical coordinates, not scaled to device pixels.
        QCOMPARE(w.mask(), QRegion(0, 0, 700, 525));
        QCOMPARE(frame->closeButton()->toolTip(), QStringLiteral("Close"));
        QCOMPARE(frame->minimizeButton()->toolTip(), QStringLiteral("Minimize"));
        // A press and release on the close button, where the window system puts them, closes.
        testenv::windowMouse(&w, true, Qt::LeftButton, QPoint(680, 18));
        testenv::windowMouse(&w, false, Qt::LeftButton, QPoint(680, 18));
        QTRY_VERIFY(!w.isVisible());
    }

    void texts_fitTheirPlacesOnEveryPage()
    {
        auto m = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        MainWindow& w = *m->window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (QRadioButton* page :
             {w.widgets().expenseChoice, w.widgets().incomeChoice, w.widgets().transactionsChoice}) {
            // cutTexts skips hidden widgets, so each page is shown before it is measured.
            QTest::mouseClick(page, Qt::LeftButton);
            const QStringList cut = cutTexts(&w);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        }
        // The rankings appear only after this click on the transactions page, so they are measured
        // last.
        QTest::mouseClick(w.transactionsPage()->widgets().showRankings, Qt::LeftButton);
        const QStringList cut = cutTexts(&w);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    void texts_fitTheLoginDialog()
    {
        ScriptedPrompts prompts;
        LoginDialog dialog(prompts, {});
        // The dialog is a separate top-level window, so it is shown and measured on its own.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QStringList cut = cutTexts(&dialog);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestHiDpi)
#include "tst_hidpi.moc"
