#pragma once
// The frame of the frameless main window: the title bar and edges painted from the frame bitmap,
// the picture and caption in the title bar, minimize and close buttons, moving the window by its
// title bar (a double click maximises it or brings it back), resizing it by its edges, and the
// window region. The frame is drawn again whenever the window changes size.
#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>

class QMouseEvent;
class QWidget;
class QWindow;

class WindowFrame : public QObject {
    Q_OBJECT
public:
    // The window to frame is the centre panel's parent. A window with a border, or too small for
    // the frame, is left exactly as it is.
    WindowFrame(QLabel* left, QLabel* top, QLabel* right, QLabel* bottom, QWidget* center);
    ~WindowFrame() override;

    // Paints the cell of `name` ("minimize", "close") in `state` ("up", "down") into the button.
    static void drawButton(QLabel* button, const QString& name, const QString& state);

    // Made only when the window was framed.
    QLabel* icon() const { return m_icon; }
    QLabel* title() const { return m_title; }
    QLabel* minimizeButton() const { return m_minimize; }
    QLabel* closeButton() const { return m_close; }

    // Starts the system's own move of the window; tests count the calls instead. Where the system
    // cannot move it (false), the window follows the pointer until the button is released.
    void setSystemMove(std::function<bool(QWindow*)> startMove) { m_startSystemMove = std::move(startMove); }
    // The same for the system's resize by an edge; where it cannot (false), the edge does nothing.
    void setSystemResize(std::function<bool(QWindow*, Qt::Edges)> startResize)
    {
        m_startSystemResize = std::move(startResize);
    }
    // Draws the frame for the window's present size (done by itself when the window is resized).
    void relayout();
    // The edges a press at `pos` of the frame image `edge` resizes.
    Qt::Edges edgesAt(const QLabel* edge, const QPoint& pos) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void titlePressed(const QMouseEvent& event);
    void buttonPressed(QLabel* button, Qt::MouseButton mouseButton);
    void buttonReleased(QLabel* button, Qt::MouseButton mouseButton);
    QLabel* makeButton(QWidget* bar, const QString& name, const QString& tip, int left);
    void showCaption();

    QPointer<QLabel> m_icon;
    QPointer<QLabel> m_title;
    QPointer<QLabel> m_minimize;
    QPointer<QLabel> m_close;
    std::function<bool(QWindow*)> m_startSystemMove;
    std::function<bool(QWindow*, Qt::Edges)> m_startSystemResize;

    QPointer<QLabel> m_top;
    QPointer<QLabel> m_left;
    QPointer<QLabel> m_right;
    QPointer<QLabel> m_bottom;
    QPointer<QWidget> m_center;
    QPointer<QWidget> m_window;
    QSize m_laidOut; // the window size the frame was last drawn for
    bool m_dragging = false;
    QPoint m_dragOffset; // from the window's corner to the pointer
    ulong m_lastTitlePress = 0; // when the title bar was last pressed, for a double click
    bool m_pressToggled = false; // the last press was a second one and maximised or restored
};

// Sizes the image to its panel and gives it a picture of the same size to paint into.
void fitImageToParent(QLabel* image);
