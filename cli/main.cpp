// zendrel-cli: the ledger's reports, import, backup and check for scripts, without a display.
#include "cli/Commands.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
// The toolkit's notes (a missing runtime folder, font fallbacks) are not for a script's stderr,
// which carries only the command's own errors.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("ZENDREL_DEBUG"))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}
} // namespace

int main(int argc, char** argv)
{
    // Report pages are measured and PDF files painted with fonts, never on a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zendrel"));
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);
    return runCli(QCoreApplication::arguments().mid(1));
}
