/*
 * Paints a frameless window's own frame and makes it move, resize, minimise and close like a
 * bordered one. The constructor checks that the window is a frameless top-level window large
 * enough for the frame, installs itself as event filter on the title bar, the edges and the
 * window, and creates the icon, caption and two button labels. relayout then places the four
 * panels and the centre, repaints the panels from the form bitmap through frame::pieces, and
 * places the buttons and caption. Every Resize event of the window calls relayout again, which
 * skips a size it has already drawn. eventFilter sends edge presses to the system resize,
 * title-bar presses to titlePressed, and button presses and releases to drawButton and then to
 * close or minimise.
 */
#include "frame/WindowFrame.h"

#include "core/Errors.h"
#include "frame/FrameLayout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QWindow>
#include <QtMath>

namespace {

// Colour keys: magenta marks the see-through pixels of the button cells, and white those of the
// window icon.
const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);
// Tooltips of the caption buttons stay while the pointer rests on them.
const int kTooltipMs = 24 * 60 * 60 * 1000;

// The frame's bitmaps come at 1x and 2x; a screen of more than one pixel per point takes the 2x ones.
int artScale(qreal ratio)
{
    // Only two art sizes exist. A ratio of 1.5 uses the 2x art scaled down, and 1.0 uses the 1x
    // art.
    return ratio > 1.0 ? 2 : 1;
}

QImage frameBitmap(const QString& name, int scale)
{
    // The 2x art is the resource of the same name with "@2x" appended, e.g. ":/RES_FORM@2x".
    const QString resource = scale == 2 ? name + QStringLiteral("@2x") : name;
    QImage image(QStringLiteral(":/") + resource);
    // A missing resource throws to the caller instead of leaving a blank frame. The constructor
    // and relayout do not catch it.
    if (image.isNull())
        throw AppError(QStringLiteral("程序资源 %1 缺失或已损坏。").arg(resource));
    return image;
}

// The picture with every pixel of `key` made see-through.
QImage withTransparent(const QImage& picture, QRgb key)
{
    // Converting to ARGB32 first gives every pixel 32 bits with alpha, so each scan line can be
    // read as an array of QRgb.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A pixel matches only when it is opaque and exactly the key colour. It then becomes
            // 0, which is fully transparent.
            if (line[x] == (key | 0xff000000u))
                line[x] = 0;
        }
    }
    return image;
}

QRect scaled(const QRect& rect, int scale)
{
    // Maps a rectangle from 1x art coordinates to the chosen art scale: (127,0,63,36) at scale 2
    // becomes (254,0,126,72).
    return QRect(rect.topLeft() * scale, rect.size() * scale);
}

// An empty picture covering `logical` pixels at the screen's pixel ratio.
QImage blankCanvas(const QSize& logical, qreal ratio)
{
    // Sizes are rounded up, so a 251-pixel-wide panel at ratio 1.25 gets ceil(313.75) = 314 device
    // pixels and loses no column.
    QImage canvas(QSize(qCeil(logical.width() * ratio), qCeil(logical.height() * ratio)),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    return canvas;
}

// The label's picture as an image to paint into, the size of the label at the screen's ratio.
QImage canvasOf(const QLabel* image)
{
    const qreal ratio = image->devicePixelRatioF();
    QImage canvas = image->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A picture that does not match the label's present size at the current ratio, including no
    // picture at all, is replaced by a blank canvas rather than painted into.
    if (canvas.size() != blankCanvas(image->size(), ratio).size())
        return blankCanvas(image->size(), ratio);
    // Setting the ratio on the image lets painting on it use logical coordinates.
    canvas.setDevicePixelRatio(ratio);
    return canvas;
}

// A painter that copies pixels as they are; art drawn at another ratio than the screen's is
// resampled smoothly instead of in blocks.
void prepare(QPainter& painter, int artScale, qreal ratio)
{
    // Source mode replaces the destination pixels, transparency included, instead of blending over
    // what is already there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Smoothing is on only when the art scale differs from the screen ratio, e.g. 2x art on a 1.5
    // screen. 1x art on a 1.0 screen is copied pixel for pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !qFuzzyCompare(qreal(artScale), ratio));
}

// A picture of `logical` size for a label, from art drawn at `artScale`.
QPixmap pictureOf(const QImage& art, int artScale, const QSize& logical, qreal ratio)
{
    QImage canvas = blankCanvas(logical, ratio);
    {
        QPainter painter(&canvas);
        prepare(painter, artScale, ratio);
        // The art fills the whole logical size, so 32 x 32 pixels of 2x art fill a 16 x 16 logical
        // label.
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(logical)), art);
    }
    return QPixmap::fromImage(canvas);
}

bool isPress(const QEvent* event)
{
    // A double click counts as a press. Without that, the second click of a quick pair would never
    // reach titlePressed or the buttons.
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
}

} // namespace

void fitImageToParent(QLabel* image)
{
    if (!image || !image->parentWidget())
        return;
    // contentsRect leaves out any margins of the panel.
    image->resize(image->parentWidget()->contentsRect().size());
    image->setPixmap(QPixmap::fromImage(blankCanvas(image->size(), image->devicePixelRatioF())));
}

WindowFrame::WindowFrame(QLabel* left, QLabel* top, QLabel* right, QLabel* bottom, QWidget* center)
    : m_startSystemMove([](QWindow* window) { return window->startSystemMove(); }),
      m_startSystemResize([](QWindow* window, Qt::Edges edges) { return window->startSystemResize(edges); })
{
    // With any widget missing, m_window stays null, so relayout and showCaption return at once and
    // no filter is installed.
    if (!left || !top || !right || !bottom || !center)
        return;
    QWidget* window = center->parentWidget();
    if (!window || !left->parentWidget() || !top->parentWidget() || !right->parentWidget() ||
        !bottom->parentWidget())
        return;
    // Only a top-level window with FramelessWindowHint is framed. A child widget, or a window with
    // its own border, is left alone.
    const bool bordered = !window->isWindow() || !(window->windowFlags() & Qt::FramelessWindowHint);
    if (bordered || !frame::fits(window->width(), window->height()))
        return;
    // The widgets are held in QPointers, which become null if the widget is deleted elsewhere, so
    // later calls can check them.
    m_window = window;
    m_top = top;
    m_left = left;
    m_right = right;
    m_bottom = bottom;
    m_center = center;

    // The centre panel fills itself with a fixed light grey instead of inheriting its background.
    center->setAutoFillBackground(true);
    QPalette palette = center->palette();
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    center->setPalette(palette);

    // The title bar has no mouse tracking, so it sees moves only while a button is held, which is
    // when a manual drag needs them.
    top->installEventFilter(this);
    // The edges and the bottom resize the window; the window's own resizes redraw the frame.
    for (QLabel* edge : {left, right, bottom}) {
        edge->installEventFilter(this);
        // Mouse tracking lets the edges set the resize cursor on hover, without a button pressed.
        edge->setMouseTracking(true);
    }
    // The window's Resize events reach eventFilter, which calls relayout.
    window->installEventFilter(this);

    QWidget* topPanel = top->parentWidget();
    const qreal ratio = window->devicePixelRatioF();
    const int scale = artScale(ratio);
    const QImage icon = frameBitmap(QStringLiteral("RES_ICON"), scale);
    m_icon = new QLabel(topPanel);
    m_icon->setObjectName(QStringLiteral("frameIcon"));
    // The logical size is the art size divided by the scale, so 1x and 2x art show at the same
    // size.
    const QSize iconSize = icon.size() / scale;
    m_icon->setPixmap(pictureOf(withTransparent(icon, kWhite), scale, iconSize, ratio));
    // The icon sits 10 pixels in and is centred in the 36-pixel bar. For example, a 16-pixel icon
    // gets y = 10.
    m_icon->setGeometry(10, (frame::kTopHeight - iconSize.height()) / 2, iconSize.width(), iconSize.height());
    m_icon->show();

    m_title = new QLabel(topPanel);
    m_title->setObjectName(QStringLiteral("frameTitle"));
    // Plain text format means a window title is never read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = window->font();
    bold.setBold(true);
    m_title->setFont(bold);
    QPalette white = m_title->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(white);
    m_title->show();

    // Both buttons start at x = 0, and relayout moves them to the right end.
    m_close = makeButton(topPanel, QStringLiteral("close"), QStringLiteral("Close"), 0);
    m_minimize = makeButton(topPanel, QStringLiteral("minimize"), QStringLiteral("Minimize"), 0);
    // Draws the frame for the present size. Later sizes come through Resize events.
    relayout();
}

void WindowFrame::relayout()
{
    if (!m_window || !m_top || !m_left || !m_right || !m_bottom || !m_center)
        return;
    QWidget* window = m_window;
    const int w = window->width();
    const int h = window->height();
    // m_laidOut makes repeated Resize events at the same size cost nothing. A window shrunk below
    // the minimum keeps the frame it last drew.
    if (!frame::fits(w, h) || QSize(w, h) == m_laidOut)
        return;
    m_laidOut = QSize(w, h);
    QLabel* top = m_top;
    QLabel* left = m_left;
    QLabel* right = m_right;
    QLabel* bottom = m_bottom;
    const qreal ratio = window->devicePixelRatioF();
    const int scale = artScale(ratio);
    // The form bitmap is loaded on each relayout at the scale for the present ratio.
    const QImage form = frameBitmap(QStringLiteral("RES_FORM"), scale);

    // The panels round the centre, at the sizes the frame's pieces are cut for.
    const int sides = h - frame::kTopHeight - frame::kBottomHeight;
    // At 800 x 600: the top panel is 800 x 36, the side panels are 2 x 558 at y = 36, the bottom
    // is 800 x 6 at y = 594, and the centre is 796 x 558 at (2, 36).
    top->parentWidget()->setGeometry(0, 0, w, frame::kTopHeight);
    left->parentWidget()->setGeometry(0, frame::kTopHeight, frame::kSideWidth, sides);
    right->parentWidget()->setGeometry(w - frame::kSideWidth, frame::kTopHeight, frame::kSideWidth, sides);
    bottom->parentWidget()->setGeometry(0, h - frame::kBottomHeight, w, frame::kBottomHeight);
    m_center->setGeometry(frame::kSideWidth, frame::kTopHeight, w - 2 * frame::kSideWidth, sides);
    // Each image label gets its panel's size and a blank canvas, so canvasOf below starts from a
    // fresh picture.
    for (QLabel* image : {left, top, right, bottom})
        fitImageToParent(image);

    // The order top, left, right, bottom matches the FrameImage values 0 to 3, which index the
    // painters below.
    QImage canvases[4] = {canvasOf(top), canvasOf(left), canvasOf(right), canvasOf(bottom)};
    {
        // The painters end when this block closes, before the canvases become pixmaps.
        QPainter painters[4];
        for (int i = 0; i < 4; ++i) {
            painters[i].begin(&canvases[i]);
            prepare(painters[i], scale, ratio);
        }
        for (const frame::Piece& piece : frame::pieces(w, h)) {
            // Zero-size pieces are skipped, such as the bottom middle at the smallest width, which
            // is 251 - 251 = 0 wide.
            if (piece.target.isEmpty() || piece.source.isEmpty())
                continue;
            // Each piece is cut out first, so stretching never reaches into the guide lines beside it.
            painters[static_cast<int>(piece.image)].drawImage(QRectF(piece.target),
                                                              form.copy(scaled(piece.source, scale)));
        }
    }
    top->setPixmap(QPixmap::fromImage(canvases[0]));
    left->setPixmap(QPixmap::fromImage(canvases[1]));
    right->setPixmap(QPixmap::fromImage(canvases[2]));
    bottom->setPixmap(QPixmap::fromImage(canvases[3]));

    // Close sits 10 pixels from the right end, and minimize 1 pixel to its left. At width 800,
    // close is at x = 770 and minimize at 749.
    m_close->move(w - frame::kButtonSize - 10, m_close->y());
    m_minimize->move(m_close->x() - frame::kButtonSize - 1, m_minimize->y());
    showCaption();
    // The icon, caption and buttons share the top panel with the title bar image, and are raised
    // above it after each relayout.
    for (QWidget* shown : {static_cast<QWidget*>(m_icon), static_cast<QWidget*>(m_title),
                           static_cast<QWidget*>(m_close), static_cast<QWidget*>(m_minimize)})
        shown->raise();

    // The mask is the whole window rectangle at its new size.
    window->setMask(QRegion(0, 0, w, h));
    window->update();
}

void WindowFrame::showCaption()
{
    if (!m_window || !m_title)
        return;
    const QString caption = m_window->windowTitle();
    // A long caption ends in "…" before the caption buttons instead of running under them.
    const int titleLeft = m_icon->x() + m_icon->width() + 5;
    // The room keeps the right end free for the buttons. With the icon ending at 26 and a width of
    // 800, titleLeft is 31 and room is 800 - 57 - 31 = 712 pixels.
    const int room = m_window->width() - 30 - 21 - 6 - titleLeft;
    const QFontMetrics metrics(m_title->font());
    const QString shown = metrics.horizontalAdvance(caption) > room
                              ? metrics.elidedText(caption, Qt::ElideRight, room)
                              : caption;
    m_title->setText(shown);
    // The full caption becomes the tooltip only when the shown text was shortened.
    m_title->setToolTip(shown != caption ? caption : QString());
    // The label is fitted to its text before being centred vertically in the 36-pixel bar.
    m_title->adjustSize();
    m_title->move(titleLeft, (frame::kTopHeight - m_title->height()) / 2);
}

QLabel* WindowFrame::makeButton(QWidget* bar, const QString& name, const QString& tip, int left)
{
    auto* button = new QLabel(bar);
    // Only "close" is told apart; any other name gets the minimize object name.
    button->setObjectName(name == QLatin1String("close") ? QStringLiteral("frameCloseButton")
                                                         : QStringLiteral("frameMinimizeButton"));
    button->setToolTip(tip);
    button->setToolTipDuration(kTooltipMs);
    button->setGeometry(left, (frame::kTopHeight - frame::kButtonSize) / 2, frame::kButtonSize,
                        frame::kButtonSize);
    // The filter sends the button's presses and releases to buttonPressed and buttonReleased.
    button->installEventFilter(this);
    button->show();
    button->raise();
    drawButton(button, name, QStringLiteral("up"));
    return button;
}

WindowFrame::~WindowFrame()
{
    if (m_top)
        m_top->removeEventFilter(this);
    // data() is null for a label already deleted elsewhere, or for a window that was never framed,
    // and deleting null does nothing.
    delete m_icon.data();
    delete m_title.data();
    delete m_minimize.data();
    delete m_close.data();
}

void WindowFrame::drawButton(QLabel* button, const QString& name, const QString& state)
{
    if (!button)
        return;
    const qreal ratio = button->devicePixelRatioF();
    const int scale = artScale(ratio);
    // canvasOf gives the button's present picture, or a blank one of its size, and Source mode
    // lets the new cell replace it.
    QImage canvas = canvasOf(button);
    // An unknown name or state gives an empty cell. Nothing is then painted, and the button keeps
    // the picture canvasOf returned.
    const QRect cell = frame::buttonCell(name, state);
    if (!cell.isEmpty()) {
        // Keyed before it is scaled, so no magenta blends into the edges.
        const QImage cells = frameBitmap(QStringLiteral("RES_TITLE"), scale);
        QPainter painter(&canvas);
        prepare(painter, scale, ratio);
        // The cell is drawn into 20 x 20 logical pixels whatever the art scale. For example, close
        // down is cut from (160, 0, 40, 40) of the 2x art.
        painter.drawImage(QRectF(0, 0, cell.width(), cell.height()),
                          withTransparent(cells.copy(scaled(cell, scale)), kMagenta));
    }
    button->setPixmap(QPixmap::fromImage(canvas));
}

Qt::Edges WindowFrame::edgesAt(const QLabel* edge, const QPoint& pos) const
{
    // The last 16 pixels of the bottom edge at either end take the corner.
    constexpr int corner = 16;
    // The left and right edges resize sideways only, wherever they are pressed.
    if (edge == m_left)
        return Qt::LeftEdge;
    if (edge == m_right)
        return Qt::RightEdge;
    if (edge != m_bottom)
        return {};
    // On an 800-wide bottom edge, x 0 to 15 is the bottom-left corner, 784 to 799 the
    // bottom-right, and the rest the bottom alone.
    if (pos.x() < corner)
        return Qt::BottomEdge | Qt::LeftEdge;
    if (pos.x() >= edge->width() - corner)
        return Qt::BottomEdge | Qt::RightEdge;
    return Qt::BottomEdge;
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The window's events are only watched, never consumed.
    if (watched == m_window) {
        if (event->type() == QEvent::Resize)
            relayout();
        return QObject::eventFilter(watched, event);
    }
    if (watched == m_left || watched == m_right || watched == m_bottom) {
        auto* edge = static_cast<QLabel*>(watched);
        // A maximised, full-screen or fixed-size window is not resized. Its edges show an arrow,
        // and presses on them are swallowed.
        const bool fixed = !m_window || m_window->isMaximized() || m_window->isFullScreen() ||
                           m_window->minimumSize() == m_window->maximumSize();
        if (event->type() == QEvent::MouseMove) {
            const Qt::Edges edges = fixed ? Qt::Edges() : edgesAt(edge, static_cast<QMouseEvent*>(event)->pos());
            // The last test catches LeftEdge or RightEdge alone.
            edge->setCursor(edges == (Qt::BottomEdge | Qt::LeftEdge)    ? Qt::SizeBDiagCursor
                            : edges == (Qt::BottomEdge | Qt::RightEdge) ? Qt::SizeFDiagCursor
                            : edges == Qt::BottomEdge                   ? Qt::SizeVerCursor
                            : edges                                     ? Qt::SizeHorCursor
                                                                        : Qt::ArrowCursor);
        } else if (event->type() == QEvent::MouseButtonPress && !fixed) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && m_window->windowHandle())
                m_startSystemResize(m_window->windowHandle(), edgesAt(edge, mouse->pos()));
            // The press is consumed even when it is not the left button or the window has no
            // native handle.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    // Title-bar moves arrive only while a button is held, and this path runs only after the system
    // move was refused.
    if (event->type() == QEvent::MouseMove && watched == m_top && m_dragging && m_window) {
        // The offset keeps the grabbed point under the pointer. A window at (100,100) pressed at
        // (150,110) has offset (50,10), so a pointer at (400,300) puts the window at (350,290).
        m_window->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
        return true;
    }
    const bool press = isPress(event);
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release)
        return QObject::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // All presses and releases on the title bar are consumed, and a left release ends a manual
    // drag.
    if (watched == m_top) {
        if (press)
            titlePressed(*mouse);
        else if (m_dragging && mouse->button() == Qt::LeftButton)
            m_dragging = false;
        return true;
    }
    // Button presses and releases are consumed whichever mouse button made them.
    if (watched == m_minimize || watched == m_close) {
        auto* button = static_cast<QLabel*>(watched);
        if (press)
            buttonPressed(button, mouse->button());
        else
            buttonReleased(button, mouse->button());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void WindowFrame::titlePressed(const QMouseEvent& event)
{
    // Only left presses within the top 32 rows move or toggle, so the bar's last 4 rows do
    // nothing.
    if (event.button() != Qt::LeftButton || event.position().y() >= frame::kDragRows || !m_window)
        return;
    // A double click maximises a window that can grow, or brings a maximised one back. The system's
    // move takes the first click's release, so a second press soon after counts as well.
    // Qt may also report the second press as a double click: one of the two toggles.
    bool second = false;
    if (event.type() == QEvent::MouseButtonDblClick) {
        // A DblClick right after a press that already toggled is swallowed. m_pressToggled records
        // that the previous press did the toggle.
        second = !m_pressToggled;
        m_pressToggled = false;
    } else {
        // A press is second when an earlier press was recorded and this one falls within the
        // double-click interval. With a 400 ms interval, presses at 1000 and 1300 ms toggle, but
        // 1000 and 1500 ms do not. A timestamp earlier than the last press never counts.
        second = m_lastTitlePress != 0 && event.timestamp() >= m_lastTitlePress &&
                 event.timestamp() - m_lastTitlePress <=
                     ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        // After a toggle the time is cleared, so a third quick press starts a new pair instead of
        // toggling back.
        m_lastTitlePress = second ? 0 : event.timestamp();
        m_pressToggled = second;
    }
    if (event.type() == QEvent::MouseButtonDblClick && !second)
        return;
    if (second) {
        if (m_window->isMaximized())
            m_window->showNormal();
        else if (m_window->minimumSize() != m_window->maximumSize())
            m_window->showMaximized();
        return;
    }
    QWindow* handle = m_window->windowHandle();
    if (!handle)
        return;
    // When the system move is refused, the window follows the pointer through title-bar moves
    // until the left button is released.
    if (!m_startSystemMove(handle)) {
        m_dragging = true;
        m_dragOffset = event.globalPosition().toPoint() - m_window->pos();
    }
}

void WindowFrame::buttonPressed(QLabel* button, Qt::MouseButton mouseButton)
{
    // The button shows its down cell while held. Nothing acts until the release.
    if (mouseButton == Qt::LeftButton)
        drawButton(button, button == m_close ? QStringLiteral("close") : QStringLiteral("minimize"),
                   QStringLiteral("down"));
}

void WindowFrame::buttonReleased(QLabel* button, Qt::MouseButton mouseButton)
{
    if (mouseButton != Qt::LeftButton)
        return;
    const bool close = button == m_close;
    drawButton(button, close ? QStringLiteral("close") : QStringLiteral("minimize"), QStringLiteral("up"));
    // The release does the action: close closes the button's top-level window, and minimize
    // minimises it, after the up cell is redrawn.
    if (QWidget* window = button->window()) {
        if (close)
            window->close();
        else
            window->showMinimized();
    }
}
