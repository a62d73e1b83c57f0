#pragma once
// One fixed environment for every test: C locale, Fusion style, a private data location.
#include <QPoint>
#include <QString>

class QWidget;

namespace testenv {
// Call first in initTestCase(): sets the locale and style and points the user's data and settings
// locations at a fresh temporary folder of this test process.
void init();
// The private data location set by init().
QString dataHome();
// A press or release at a point of a window, delivered the way the window system delivers it, so
// the press's widget keeps the mouse until the release.
void windowMouse(QWidget* window, bool press, Qt::MouseButton button, QPoint at);
} // namespace testenv
