/*
 * Holds the command-line work done before any window opens: the help and version answers, making
 * relative file arguments absolute against a remembered start folder, checking that a display can
 * be reached, and building the program icon. StartupReport serves --report-start. On construction
 * it prints the files folder and each installed file. As an event filter, it prints each dialog
 * that shows and rejects it; the first login dialog also triggers the ledger line. m_allFound
 * falls to false as soon as any reported file is missing.
 */
#include "app/Startup.h"

#include "core/Paths.h"
#include "core/Version.h"
#include "store/Location.h"
#include "store/Provision.h"

#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextStream>

namespace {

const char* const kHelp = R"(用法：zendrel [选项] [备份文件.zendb]

Zendrel 家庭记账本：记录家庭的支出和收入，按任意时间段查看、打印和导出。
程序需要图形界面；在脚本中使用账本请用 zendrel-cli（zendrel-cli --help）。

  备份文件.zendb                 先用这个备份的内容替换本地账本（原账本另存一份），再登录
  --ledger 账本                  使用服务器上的账本（postgresql://用户@服务器/数据库），
                                 也可用环境变量 ZENDREL_LEDGER 指定
  --copy-ledger 来源 目标 [--replace]
                                 把账本复制到另一个账本文件或服务器后结束，不打开窗口；
                                 目标已有记录时需要 --replace
  --report-start                 检查安装：显示找到的文件和账本，登录窗口出现后即结束
  -h, --help                     显示这段说明
  --version                      显示版本和许可证

账本默认是 ~/.local/share/Zendrel/db.zendb；自动备份在 ~/.local/share/Zendrel/backups/。
)";

} // namespace

namespace {
// A function-local static, empty until setStartFolder is called.
QString& startFolderValue()
{
    static QString folder;
    return folder;
}
} // namespace

QStringList withAbsoluteFiles(const QStringList& arguments, const QString& folder)
{
    QStringList absolute;
    absolute.reserve(arguments.size());
    // optionValue marks the argument after "--ledger" so it stays as given. For example, with
    // folder "/w", the arguments "--ledger", "x", "b.zendb" become "--ledger", "x", "/w/b.zendb".
    // Options, empty strings, server locations and absolute paths are never changed.
    bool optionValue = false;
    for (const QString& argument : arguments) {
        const bool file = !optionValue && !argument.isEmpty() && !argument.startsWith(QLatin1Char('-')) &&
                          !isServerLocation(argument) && QDir::isRelativePath(argument);
        absolute << (file ? QDir::cleanPath(QDir(folder).absoluteFilePath(argument)) : argument);
        // "--ledger URI": the value is an address, not a file.
        optionValue = argument == QLatin1String("--ledger");
    }
    return absolute;
}

void setStartFolder(const QString& folder)
{
    startFolderValue() = folder;
}

QString startFolder()
{
    // An empty start folder means the current directory at the time of the call.
    return startFolderValue().isEmpty() ? QDir::currentPath() : startFolderValue();
}

QString commandLineAnswer(const QStringList& arguments)
{
    // Whichever of help or version comes first wins. An empty result means start normally.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return QString::fromUtf8(kHelp);
        if (argument == QLatin1String("--version"))
            return versionLines(QStringLiteral("zendrel"));
    }
    return QString();
}

bool canOpenGraphicalSession(QString* why)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Only xcb, wayland or an unset platform need a display; any other platform passes.
    const bool wantsDisplay =
        platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    if (!wantsDisplay)
        return true;
    const QByteArray display = qgetenv("DISPLAY");
    // A set WAYLAND_DISPLAY is enough, whatever DISPLAY says.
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

QIcon programIcon()
{
    QIcon icon;
    // Each size is added as its own file, so the toolkit can pick the closest one.
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/zendrel-%1.png").arg(size), QSize(size, size));
    return icon;
}

bool StartupReport::requested(const QStringList& arguments)
{
    // mid(1) skips the program name.
    return arguments.mid(1).contains(QLatin1String(kOption));
}

bool StartupReport::eventFilter(QObject* watched, QEvent* event)
{
    auto* dialog = qobject_cast<QDialog*>(watched);
    // Only Show events of top-level dialogs are handled; everything else passes straight through.
    if (event->type() != QEvent::Show || !dialog || !dialog->isWindow())
        return QObject::eventFilter(watched, event);
    // Only the first login dialog produces the report. A later login dialog, or any other dialog,
    // is printed as a "dialog:" line and sets m_otherDialog.
    if (dialog->objectName() == QLatin1String("loginDialog") && !m_shown) {
        m_shown = true;
        report(dialog);
    } else {
        // A message on the way (a missing ledger, say) is part of the report; nobody answers it.
        QTextStream out(stdout);
        const auto* box = qobject_cast<QMessageBox*>(dialog);
        out << "dialog: " << dialog->windowTitle() << ": " << (box ? box->text() : QString()) << '\n';
        m_otherDialog = true;
    }
    // The reject is queued, so every reported dialog closes after its show has finished and no one
    // has to answer it.
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

StartupReport::StartupReport()
{
    QTextStream out(stdout);
    const QString dir = filesDir();
    out << "files folder: " << (dir.isEmpty() ? QStringLiteral("(none of this build)") : dir) << '\n';
    // Without a files folder the result is already false, and reportFile ANDs in each file found.
    m_allFound = !dir.isEmpty();
    for (const QString& name : installedFileNames())
        reportFile(out, name, installedFile(name));
}

void StartupReport::reportFile(QTextStream& out, const QString& what, const QString& path)
{
    const bool found = QFileInfo(path).isFile();
    m_allFound = m_allFound && found;
    out << what << ": " << path << (found ? " (found)" : " (missing)") << '\n';
}

void StartupReport::report(QWidget* dialog)
{
    QTextStream out(stdout);
    // The ledger path is checked when the login dialog shows, and it counts toward m_allFound like
    // the installed files.
    reportFile(out, QStringLiteral("ledger"), ledgerPath());
    out << "login dialog: " << dialog->windowTitle() << '\n';
}
