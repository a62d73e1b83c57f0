// Starts Zendrel: checks that a window can be shown, then the main window with its login.
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "core/Paths.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"

#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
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
