// Starts Zendrel: checks that a window can be shown, then the main window with its login. With
// --copy-ledger it copies a ledger and ends, without a window; --help and --version print and end.
#include "app/LedgerLocation.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "core/Errors.h"
#include "core/Paths.h"
#include "store/LedgerCopy.h"
#include "store/Location.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"

#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void print(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// zendrel --copy-ledger FROM TO [--replace]: moves a ledger between a file and a server, without
// a window. Returns the exit code.
int copyLedgerCommand(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zendrel"));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    arguments.removeOne(QLatin1String(kCopyLedgerOption));
    const bool replace = arguments.removeAll(QStringLiteral("--replace")) > 0;
    if (arguments.size() != 2 || arguments.at(0).startsWith(QLatin1String("--")) ||
        arguments.at(1).startsWith(QLatin1String("--"))) {
        print(stderr, QStringLiteral("用法：zendrel --copy-ledger 来源 目标 [--replace]\n"
                                     "来源和目标各是一个账本文件的路径或一个 postgresql:// 地址。\n"));
        return 2;
    }
    const QString& from = arguments.at(0);
    const QString& to = arguments.at(1);
    try {
        const CopySummary copied = copyLedger(from, to, replace);
        print(stdout, QStringLiteral("已复制 %1 个用户、%2 条记录、%3 份项目列表：从 %4 到 %5。\n")
                          .arg(copied.users)
                          .arg(copied.records)
                          .arg(copied.lists)
                          .arg(shownLocation(from), shownLocation(to)));
        return 0;
    } catch (const AppError& e) {
        print(stderr, e.message() + QLatin1Char('\n'));
    } catch (const std::exception& e) {
        print(stderr, QString::fromLocal8Bit(e.what()) + QLatin1Char('\n'));
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString answer = commandLineAnswer(arguments);
    if (!answer.isEmpty()) {
        print(stdout, answer);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kCopyLedgerOption) == 0)
            return copyLedgerCommand(argc, argv);
    }
    QString why;
    if (!canOpenGraphicalSession(&why)) {
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        return 1;
    }
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zendrel"));
    QGuiApplication::setDesktopFileName(QLatin1String(kAppId));
    QApplication::setWindowIcon(programIcon());
    setFontFallbacks();
    // A file named relative to where the program was started keeps meaning that file.
    setStartFolder(QDir::currentPath());
    QDir::setCurrent(programDir());
    std::unique_ptr<StartupReport> report;
    if (StartupReport::requested(QApplication::arguments())) {
        report = std::make_unique<StartupReport>();
        app.installEventFilter(report.get());
    }

    // Message boxes, file and print dialogs speak Chinese.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QtPrompts prompts;
    setErrorPrompts(&prompts);
    std::unique_ptr<MainWindow> window;
    try {
        MainWindowSeams seams;
        seams.prompts = &prompts;
        window = std::make_unique<MainWindow>(seams);
    } catch (...) {
        reportCurrentException();
        return 1;
    }
    if (!window->loggedIn())
        return report ? report->exitCode() : 0;
    window->show();
    return QApplication::exec();
}
