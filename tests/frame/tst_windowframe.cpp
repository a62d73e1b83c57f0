// The painted window frame: what it sets up on a frameless window, what it leaves alone, its caption
// buttons and moving by the title bar.
#include "frame/FrameLayout.h"
#include "frame/WindowFrame.h"
#include "tests/support/TestEnv.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <memory>

namespace {

// A window laid out like the main window's frame: four panels with one image each, and a centre.
struct FrameWindow {
    // Owns the top-level widget; every panel and label below is a descendant and is deleted with
    // it.
    std::unique_ptr<QWidget> window;
    // Panels that the frame repositions; these are raw pointers, owned through the widget tree.
    QFrame* topPanel;
    QFrame* leftPanel;
    QFrame* rightPanel;
    QFrame* bottomPanel;
    QFrame* centerPanel;
    // One image label per border panel; the frame gives each a painted pixmap.
    QLabel* topImage;
    QLabel* leftImage;
    QLabel* rightImage;
    QLabel* bottomImage;

    // With frameless false the window keeps its system border, which is the case where the frame
    // must do nothing.
    FrameWindow(QSize size, bool frameless, const QString& caption = QStringLiteral("Test window"))
    {
        window.reset(new QWidget(nullptr, frameless ? Qt::Window | Qt::FramelessWindowHint : Qt::Window));
        window->resize(size);
        window->setWindowTitle(caption);
        // Deliberately not the frame's sizes yet: the frame sets them.
        auto panel = [this](const QRect& r) {
            // Parenting each panel to the window makes the window own it.
            auto* p = new QFrame(window.get());
            p->setGeometry(r);
            return p;
        };
        auto image = [](QFrame* p) {
            auto* l = new QLabel(p);
            // Labels start 5x5 with no pixmap; the left-alone test checks that both stay that way.
            l->setGeometry(0, 0, 5, 5);
            return l;
        };
        topPanel = panel(QRect(0, 0, 50, 20));
        leftPanel = panel(QRect(0, 20, 10, 50));
        rightPanel = panel(QRect(60, 20, 10, 50));
        bottomPanel = panel(QRect(0, 70, 50, 10));
        centerPanel = panel(QRect(10, 20, 50, 50));
        topImage = image(topPanel);
        leftImage = image(leftPanel);
        rightImage = image(rightPanel);
        bottomImage = image(bottomPanel);
    }

    std::unique_ptr<WindowFrame> skin()
    {
        // The constructor takes the edge images in left, top, right, bottom order, then the centre
        // panel. Tests check its effects right after this call, with no further setup.
        return std::make_unique<WindowFrame>(leftImage, topImage, rightImage, bottomImage, centerPanel);
    }

    // Maps a piece's image back to the label that shows it; returns nullptr only for a value
    // outside the four cases.
    QLabel* image(frame::FrameImage which) const
    {
        switch (which) {
        case frame::FrameImage::Top: return topImage;
        case frame::FrameImage::Left: return leftImage;
        case frame::FrameImage::Right: return rightImage;
        case frame::FrameImage::Bottom: return bottomImage;
        }
        return nullptr;
    }
};

// Builds the expected look of a caption button: the named cell of the title bitmap, with each pure
// magenta pixel replaced by 0, which is fully transparent.
QImage cellImage(const QString& name, const QString& state)
{
    QImage cell = QImage(QStringLiteral(":/RES_TITLE")).copy(frame::buttonCell(name, state));
    // Converting to ARGB32 gives the image an alpha channel, so setPixel with 0 means transparent.
    // It also matches the format that shown() returns.
    cell = cell.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (cell.pixel(x, y) == qRgb(255, 0, 255))
                cell.setPixel(x, y, 0);
    return cell;
}

// Reads back what a label shows in the same ARGB32 format as the expected images, so QImage
// comparisons between them check pixels.
QImage shown(const QLabel* label)
{
    return label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}


} // namespace

class TestWindowFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // After testenv::init, checks that the three resource bitmaps load at the sizes the layout
        // numbers assume.
        testenv::init();
        for (const char* name : {"RES_FORM", "RES_TITLE", "RES_ICON"}) {
            const QImage bitmap(QStringLiteral(":/") + QLatin1String(name));
            QVERIFY2(!bitmap.isNull(), name);
            QCOMPARE(bitmap.depth(), 32); // read back from 24-bit files as RGB32
        }
        // 443x56 covers the frame bitmap's columns 0..442 and rows 0..55 that the piece sources
        // use.
        QCOMPARE(QImage(QStringLiteral(":/RES_FORM")).size(), QSize(443, 56));
        // A 120x20 bitmap holds six 20x20 cells in one row; buttonCell uses the ones at x 0, 20,
        // 60 and 80.
        QCOMPARE(QImage(QStringLiteral(":/RES_TITLE")).size(), QSize(120, 20));
        // The same size as the icon label the frame places in the bar.
        QCOMPARE(QImage(QStringLiteral(":/RES_ICON")).size(), QSize(17, 13));
    }

    void framelessWindowIsSkinned_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest") << QSize(251, 189);
        QTest::newRow("narrow stretch") << QSize(300, 200);
        QTest::newRow("main window size") << QSize(700, 525);
        QTest::newRow("large") << QSize(1024, 768);
    }

    // Skins a frameless window at each size, then checks the panel geometry, every painted pixel,
    // and the icon, caption and button controls.
    void framelessWindowIsSkinned()
    {
        QFETCH(QSize, size);
        const int w = size.width();
        const int h = size.height();
        FrameWindow f(size, true);
        auto skin = f.skin();

        // The bar is 36 high, the edges are 2 wide and h - 42 high, and the bottom is 6 high. At
        // 700x525 the edges are 483 high and the centre is 696x483.
        QCOMPARE(f.topPanel->geometry(), QRect(0, 0, w, 36));
        QCOMPARE(f.leftPanel->geometry(), QRect(0, 36, 2, h - 42));
        QCOMPARE(f.rightPanel->geometry(), QRect(w - 2, 36, 2, h - 42));
        QCOMPARE(f.bottomPanel->geometry(), QRect(0, h - 6, w, 6));
        QCOMPARE(f.centerPanel->geometry(), QRect(2, 36, w - 4, h - 42));
        for (QLabel* image : {f.topImage, f.leftImage, f.rightImage, f.bottomImage}) {
            QCOMPARE(image->size(), image->parentWidget()->size());
            QCOMPARE(image->pixmap().size(), image->size());
        }
        // The centre panel paints its own light grey background.
        QVERIFY(f.centerPanel->autoFillBackground());
        QCOMPARE(f.centerPanel->palette().color(QPalette::Window), QColor(240, 240, 240));
        // The mask is the full window rectangle.
        QCOMPARE(f.window->mask(), QRegion(0, 0, w, h));

        // Every piece is the frame bitmap's rectangle, copied pixel for pixel or stretched without
        // smoothing; nothing of the guide lines between the pieces shows.
        const QImage form = QImage(QStringLiteral(":/RES_FORM")).convertToFormat(QImage::Format_ARGB32);
        // Pixel (9, 0) lies in guide column 9, so its colour is one that no painted pixel may
        // have.
        const QRgb guide = form.pixel(9, 0);
        for (const frame::Piece& p : frame::pieces(w, h)) {
            // Zero-sized targets, such as the bottom stretch at width 251, have nothing to
            // compare.
            if (p.target.isEmpty())
                continue;
            const QImage painted = shown(f.image(p.image)).copy(p.target);
            // FastTransformation scales nearest-neighbour, matching a stretch without smoothing.
            // For plain pieces the sizes already match, so the scaled copy equals the source.
            const QImage expected =
                form.copy(p.source).scaled(p.target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            QVERIFY2(painted == expected, qPrintable(QStringLiteral("piece at %1,%2 of image %3")
                                                         .arg(p.target.x())
                                                         .arg(p.target.y())
                                                         .arg(int(p.image))));
        }
        // Every painted pixel must be opaque, so OR-ing in a full alpha leaves it unchanged, and
        // must differ from the guide colour. Together this shows no area is left unpainted and no
        // guide line shows through.
        for (QLabel* image : {f.topImage, f.leftImage, f.rightImage, f.bottomImage}) {
            const QImage painted = shown(image);
            for (int y = 0; y < painted.height(); ++y)
                for (int x = 0; x < painted.width(); ++x)
                    QVERIFY2(painted.pixel(x, y) == (painted.pixel(x, y) | 0xff000000u) &&
                                 painted.pixel(x, y) != guide,
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }

        // A skinned window gets all four caption controls.
        QVERIFY(skin->icon() && skin->title() && skin->minimizeButton() && skin->closeButton());
        // y 11 is (36 - 13) / 2 rounded down, which centres the 13-row icon in the bar.
        QCOMPARE(skin->icon()->geometry(), QRect(10, 11, 17, 13));
        QCOMPARE(skin->icon()->parentWidget(), f.topPanel);
        // The picture's white background is see-through, the rest shows as it is.
        const QImage icon = shown(skin->icon());
        const QImage iconBitmap(QStringLiteral(":/RES_ICON"));
        // Counts the white source pixels. Each must show as 0, transparent, and every other pixel
        // must show unchanged.
        int clear = 0;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 17; ++x) {
                const bool white = iconBitmap.pixel(x, y) == qRgb(255, 255, 255);
                clear += white;
                QCOMPARE(icon.pixel(x, y), white ? 0u : iconBitmap.pixel(x, y));
            }
        // Some pixels must be keyed out, but fewer than half of the 221, which is 110 by integer
        // division; a blank or mostly cleared icon fails.
        QVERIFY(clear > 0 && clear < 17 * 13 / 2);
        // Close ends 10 pixels from the right edge (w - 30 + 20). Minimize ends at w - 31, one
        // pixel to its left. y 8 is (36 - 20) / 2.
        QCOMPARE(skin->closeButton()->geometry(), QRect(w - 30, 8, 20, 20));
        QCOMPARE(skin->minimizeButton()->geometry(), QRect(w - 51, 8, 20, 20));
        QCOMPARE(skin->closeButton()->toolTip(), QStringLiteral("Close"));
        QCOMPARE(skin->minimizeButton()->toolTip(), QStringLiteral("Minimize"));
        // Both buttons start in their up cell, with magenta keyed out.
        QCOMPARE(shown(skin->closeButton()), cellImage(QStringLiteral("close"), QStringLiteral("up")));
        QCOMPARE(shown(skin->minimizeButton()), cellImage(QStringLiteral("minimize"), QStringLiteral("up")));
        // The buttons and the caption lie above the bar image.
        const QObjectList order = f.topPanel->children();
        QVERIFY(order.indexOf(f.topImage) < order.indexOf(skin->icon()));
        QVERIFY(order.indexOf(skin->title()) < order.indexOf(skin->closeButton()));
        QCOMPARE(order.last(), skin->minimizeButton());
    }

    void borderedOrSmallWindowIsLeftAlone_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("frameless");
        QTest::newRow("with a border") << QSize(700, 525) << false;
        QTest::newRow("one too narrow") << QSize(250, 525) << true;
        QTest::newRow("one too low") << QSize(700, 188) << true;
    }

    // Covers a bordered window and frameless windows one pixel too small in each direction. The
    // frame must change nothing and must not react to the mouse.
    void borderedOrSmallWindowIsLeftAlone()
    {
        QFETCH(QSize, size);
        QFETCH(bool, frameless);
        FrameWindow f(size, frameless);
        const QList<QWidget*> panels = {f.topPanel, f.leftPanel, f.rightPanel, f.bottomPanel, f.centerPanel};
        QList<QRect> before;
        for (QWidget* p : panels)
            before << p->geometry();
        // The bar panel's child count before the frame is built, used to show that no controls are
        // added and none are left behind.
        const int children = f.topPanel->children().size();
        int moves = 0;
        {
            auto skin = f.skin();
            // Replaces the system move with a counter; the comma expression increments moves and
            // then returns true.
            skin->setSystemMove([&moves](QWindow*) { return ++moves, true; });
            QVERIFY(!skin->icon() && !skin->title() && !skin->minimizeButton() && !skin->closeButton());
            f.window->show();
            // The window must be shown and exposed before synthesized mouse events reach it.
            QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
            // A press and release at 2,2, where a skinned window's bar would be, must not start a
            // move.
            testenv::windowMouse(f.window.get(), true, Qt::LeftButton, QPoint(2, 2));
            testenv::windowMouse(f.window.get(), false, Qt::LeftButton, QPoint(2, 2));
            QCOMPARE(moves, 0);
            for (int i = 0; i < panels.size(); ++i)
                QCOMPARE(panels[i]->geometry(), before[i]);
            for (QLabel* image : {f.topImage, f.leftImage, f.rightImage, f.bottomImage}) {
                QCOMPARE(image->size(), QSize(5, 5));
                QVERIFY(image->pixmap().isNull());
            }
            QCOMPARE(f.topPanel->children().size(), children);
            QVERIFY(!f.centerPanel->autoFillBackground());
            // No mask is set.
            QVERIFY(f.window->mask().isEmpty());
        }
        // Once the frame is destroyed, the bar has the same children as before and the window is
        // still visible.
        QCOMPARE(f.topPanel->children().size(), children);
        QVERIFY(f.window->isVisible());
    }

    // A left press shows the pressed cell; the release, wherever the pointer then is, shows the normal
    // cell and runs the command. The right button does nothing at all.
    void captionButtons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("releaseAt"); // relative to the button
        QTest::newRow("close, released on it") << "close" << Qt::LeftButton << QPoint(10, 10);
        QTest::newRow("close, released outside") << "close" << Qt::LeftButton << QPoint(-300, 200);
        QTest::newRow("close, right button") << "close" << Qt::RightButton << QPoint(10, 10);
        QTest::newRow("minimize, released on it") << "minimize" << Qt::LeftButton << QPoint(10, 10);
        QTest::newRow("minimize, released outside") << "minimize" << Qt::LeftButton << QPoint(15, 150);
        QTest::newRow("minimize, right button") << "minimize" << Qt::RightButton << QPoint(10, 10);
    }

    // Uses a 400x300 skinned window. origin is the button's top-left corner in window coordinates,
    // so the press and release points are taken relative to the button.
    void captionButtons()
    {
        QFETCH(QString, name);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, releaseAt);
        FrameWindow f(QSize(400, 300), true);
        auto skin = f.skin();
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QLabel* target = name == QLatin1String("close") ? skin->closeButton() : skin->minimizeButton();
        const QPoint origin = target->mapTo(f.window.get(), QPoint(0, 0));
        const bool left = button == Qt::LeftButton;

        testenv::windowMouse(f.window.get(), true, button, origin + QPoint(10, 10));
        // A left press shows the down cell; a right press keeps the up cell.
        QCOMPARE(shown(target), cellImage(name, left ? QStringLiteral("down") : QStringLiteral("up")));
        // Neither command runs on the press itself.
        QVERIFY(f.window->isVisible());
        QVERIFY(!f.window->isMinimized());

        testenv::windowMouse(f.window.get(), false, button, origin + releaseAt);
        // The release restores the up cell whatever the button or the pointer position.
        QCOMPARE(shown(target), cellImage(name, QStringLiteral("up")));
        // Close hides the window only on a left release, even one far outside the button. Minimize
        // likewise acts only on a left release.
        if (name == QLatin1String("close")) {
            QCOMPARE(f.window->isVisible(), !left);
            QVERIFY(!f.window->isMinimized());
        } else {
            QCOMPARE(f.window->isMinimized(), left);
            QVERIFY(f.window->isVisible());
        }
    }

    void titleBarMovesTheWindow_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("y");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("moves");
        QTest::newRow("top row") << "bar" << 0 << Qt::LeftButton << 1;
        QTest::newRow("last row that moves") << "bar" << 31 << Qt::LeftButton << 1;
        QTest::newRow("first row that does not") << "bar" << 32 << Qt::LeftButton << 0;
        QTest::newRow("bottom row") << "bar" << 35 << Qt::LeftButton << 0;
        QTest::newRow("right button") << "bar" << 10 << Qt::RightButton << 0;
        QTest::newRow("on the picture") << "icon" << 17 << Qt::LeftButton << 0;
        QTest::newRow("on the caption") << "title" << 18 << Qt::LeftButton << 0;
        QTest::newRow("on the close button") << "close" << 18 << Qt::LeftButton << 0;
    }

    // Presses the bar at several rows, and on each control, and counts the move requests.
    void titleBarMovesTheWindow()
    {
        QFETCH(QString, where);
        QFETCH(int, y);
        QFETCH(Qt::MouseButton, button);
        FrameWindow f(QSize(400, 300), true);
        auto skin = f.skin();
        int moves = 0;
        // Counts only the calls made for this window's handle; returning true reports that the
        // move started.
        skin->setSystemMove([&moves, &f](QWindow* w) {
            if (w == f.window->windowHandle())
                ++moves;
            return true;
        });
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // x 200 is the middle of the 400-wide bar, away from the icon, caption and buttons. The
        // other rows move the pointer onto the centre of a control.
        int x = 200;
        if (where == QLatin1String("icon"))
            x = skin->icon()->geometry().center().x();
        else if (where == QLatin1String("title"))
            x = skin->title()->geometry().center().x();
        else if (where == QLatin1String("close"))
            x = skin->closeButton()->geometry().center().x();
        testenv::windowMouse(f.window.get(), true, button, QPoint(x, y));
        // Only a left press on rows 0..31 of the bar's background starts a move. Row 32 and below,
        // the right button, and presses on the icon, caption or close button do not.
        QTEST(moves, "moves");
        // Releases the button so no press stays open at the end of the row.
        testenv::windowMouse(f.window.get(), false, button, QPoint(x, y));
    }

    // Where the system cannot move the window, the window follows the pointer while the left button
    // that pressed the bar is held.
    void titleBarDragWithoutSystemMove_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("moved");
        QTest::newRow("left button on the bar") << 10 << Qt::LeftButton << QPoint(40, 25);
        QTest::newRow("below the rows that move") << 33 << Qt::LeftButton << QPoint(0, 0);
        QTest::newRow("right button") << 10 << Qt::RightButton << QPoint(0, 0);
    }

    // When the system move reports false, the frame must drag the window itself.
    void titleBarDragWithoutSystemMove()
    {
        QFETCH(int, y);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, moved);
        FrameWindow f(QSize(400, 300), true);
        auto skin = f.skin();
        // Returning false makes every system move fail, which forces the fallback drag.
        skin->setSystemMove([](QWindow*) { return false; });
        // A fixed start position makes the expected movement a plain offset from it.
        f.window->move(100, 100);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        const QPoint start = f.window->pos();
        QWindow* handle = f.window->windowHandle();
        QTest::mousePress(handle, button, {}, QPoint(200, y));
        // The pointer moves 40 right and 25 down from the press, so a drag moves the window by
        // exactly (40, 25).
        QTest::mouseMove(handle, QPoint(240, y + 25));
        QCOMPARE(f.window->pos(), start + moved);
        QTest::mouseRelease(handle, button, {}, QPoint(240, y + 25));
        // Released: the pointer no longer carries the window.
        const QPoint after = f.window->pos();
        // After the release, a pointer move elsewhere must leave the position alone.
        QTest::mouseMove(handle, QPoint(100, 100));
        QCOMPARE(f.window->pos(), after);
    }

    void captionLabel_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("fits");
        QTest::newRow("plain") << "Zendrel - 用户名称：anna" << true;
        QTest::newRow("markup shown as typed") << "<b>x</b> &amp; 名" << true;
        QTest::newRow("too long for the bar") << QString(80, QLatin1Char('W')) << false;
    }

    // The label takes the window title when the frame is built; a later title change must not
    // alter it.
    void captionLabel()
    {
        QFETCH(QString, caption);
        QFETCH(bool, fits);
        FrameWindow f(QSize(400, 300), true, caption);
        auto skin = f.skin();
        f.window->setWindowTitle(QStringLiteral("changed later"));
        QLabel* title = skin->title();
        // Plain text, so markup such as <b> and &amp; shows exactly as typed.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QVERIFY(title->font().bold());
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::white));
        // 32 is the icon's x of 10, plus its width of 17, plus a 5-pixel gap.
        QCOMPARE(title->x(), 10 + 17 + 5);
        // Centred vertically in the 36-pixel bar, rounding down.
        QCOMPARE(title->y(), (36 - title->height()) / 2);
        QVERIFY(title->height() >= title->fontMetrics().height());
        // The label must end left of the minimize button.
        QVERIFY(title->geometry().right() < skin->minimizeButton()->x());
        if (fits) {
            QCOMPARE(title->text(), caption);
            QVERIFY(title->toolTip().isEmpty());
        } else {
            // When the caption is too long, the label shows a prefix of it that ends in an
            // ellipsis character, and the full caption moves to the tooltip.
            QVERIFY(title->text().endsWith(QChar(0x2026)));
            QVERIFY(caption.startsWith(title->text().chopped(1)));
            QCOMPARE(title->toolTip(), caption);
        }
    }

    // The frame must delete the four controls it added to the bar, and nothing else.
    void destroyingFreesWhatItMade()
    {
        FrameWindow f(QSize(400, 300), true);
        const int children = f.topPanel->children().size();
        auto skin = f.skin();
        // Four controls are added: the icon, the caption, minimize and close.
        QCOMPARE(f.topPanel->children().size(), children + 4);
        // A QPointer turns null when its object is deleted, so these detect the deletion without
        // touching freed memory.
        const QPointer<QLabel> made[] = {skin->icon(), skin->title(), skin->minimizeButton(),
                                         skin->closeButton()};
        skin.reset();
        for (const QPointer<QLabel>& control : made)
            QVERIFY(control.isNull());
        QCOMPARE(f.topPanel->children().size(), children);
        // The painted frame stays: it belongs to the window's images.
        QVERIFY(!f.topImage->pixmap().isNull());
    }
};

// QTEST_MAIN creates a full GUI application, which the widgets and windows need.
QTEST_MAIN(TestWindowFrame)
#include "tst_windowframe.moc"
