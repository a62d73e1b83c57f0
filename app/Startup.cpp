#include "app/Startup.h"

#include <QFileInfo>
#include <QRegularExpression>

bool canOpenGraphicalSession(QString* why)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool wantsDisplay =
        platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    if (!wantsDisplay)
        return true;
    const QByteArray display = qgetenv("DISPLAY");
    if (!qgetenv("WAYLAND_DISPLAY").isEmpty())
        return true;
    if (display.isEmpty()) {
        if (why)
            *why = QStringLiteral("无法打开图形界面：没有可用的显示（DISPLAY 未设置）。\n"
                                  "Zendrel must be started in a graphical session.");
        return false;
    }
    // A local display ":N" must have its socket; remote ones are left to the toolkit.
    static const QRegularExpression local(
        QRegularExpression::anchoredPattern(QStringLiteral("(unix)?:([0-9]+)(\\.[0-9]+)?")));
    const auto m = local.match(QString::fromLocal8Bit(display));
    if (m.hasMatch()) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X") + m.captured(2);
        if (!QFileInfo::exists(socket)) {
            if (why)
                *why = QStringLiteral("无法打开图形界面：显示 %1 不存在。\n"
                                      "Zendrel must be started in a graphical session.")
                           .arg(QString::fromLocal8Bit(display));
            return false;
        }
    }
    return true;
}
