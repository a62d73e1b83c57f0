#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QLocale>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <memory>

namespace {
// Removed when the test program ends, with everything the tests left in it.
std::unique_ptr<QTemporaryDir> g_home;
} // namespace

void testenv::init()
{
    QLocale::setDefault(QLocale::c());
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (!g_home) {
        g_home = std::make_unique<QTemporaryDir>();
        // Tests run side by side: each process gets its own data and settings locations, and never
        // writes the real user's.
        qputenv("XDG_DATA_HOME", g_home->path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (g_home->path() + QStringLiteral("/config")).toLocal8Bit());
    }
}

QString testenv::dataHome()
{
    return g_home ? g_home->path() : QString();
}

void testenv::windowMouse(QWidget* window, bool press, Qt::MouseButton button, QPoint at)
{
    if (press)
        QTest::mousePress(window->windowHandle(), button, {}, at);
    else
        QTest::mouseRelease(window->windowHandle(), button, {}, at);
}
