#pragma once
// The frame of the frameless main window: the title bar and edges painted from the frame bitmap,
// the picture and caption in the title bar, minimize and close buttons, moving the window by its
// title bar, and the window region. Everything is set up once, for the window's fixed size.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void titlePressed(const QMouseEvent& event);
    void buttonPressed(QLabel* button, Qt::MouseButton mouseButton);
    void buttonReleased(QLabel* button, Qt::MouseButton mouseButton);
    QLabel* makeButton(QWidget* bar, const QString& name, const QString& tip, int left);

    QPointer<QLabel> m_icon;
    QPointer<QLabel> m_title;
    QPointer<QLabel> m_minimize;
    QPointer<QLabel> m_close;
    std::function<bool(QWindow*)> m_startSystemMove;

    QPointer<QLabel> m_top;
    QPointer<QWidget> m_window;
    bool m_dragging = false;
    QPoint m_dragOffset; // from the window's corner to the pointer
};

// Sizes the image to its panel and gives it a picture of the same size to paint into.
void fitImageToParent(QLabel* image);
