/*
 * Shows an error that ended a command, in a message box through the prompts given to
 * setErrorPrompts or on stderr when none are set, and then lets the program go on.
 * reportCurrentException rethrows the exception in flight and turns it into a text.
 * Application::notify and guarded() call it from their catch blocks, while BusyGuard undoes a
 * command's busy state on any way out.
 */
#include "ui/ErrorReport.h"

#include "ui/Prompts.h"

#include <QWidget>
#include <cstdio>

namespace {
// Not owned here; whoever sets it must clear it or keep it alive while errors can still be
// reported.
Prompts* g_prompts = nullptr;
}

void setErrorPrompts(Prompts* prompts)
{
    g_prompts = prompts;
}

void reportError(const QString& text)
{
    if (g_prompts) {
        // The active window parents the box, or there is none when no window is active.
        g_prompts->message(QApplication::activeWindow(), Prompts::Icon::Error, QStringLiteral("Zendrel"),
                           text);
        return;
    }
    std::fprintf(stderr, "Zendrel: %s\n", text.toLocal8Bit().constData());
}

void reportCurrentException()
{
    try {
        // Rethrows the exception being handled, so this must only be called from inside a catch
        // block.
        throw;
    } catch (const AppError& e) {
        reportError(e.message());
    } catch (const std::bad_alloc&) {
        reportError(QStringLiteral("内存不足。"));
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportError(QStringLiteral("发生未知错误。"));
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

// Anything a handler throws during event delivery is reported here; false tells Qt that the event
// was not handled.
bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
        return false;
    }
}

BusyGuard::BusyGuard(QWidget* control) : m_control(control)
{
    if (m_control)
        m_control->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyGuard::~BusyGuard()
{
    release();
}

void BusyGuard::release()
{
    // m_active makes a second release(), such as the destructor's after an early call, do nothing,
    // so the override cursor is restored only once.
    if (!m_active)
        return;
    m_active = false;
    QApplication::restoreOverrideCursor();
    if (m_control)
        m_control->setEnabled(true);
}
