// The folders are layers: a file includes only files of its own folder or of a folder below it,
// and no two files include each other through any chain. Inside the folders, the libraries their
// build files make: a file includes only files of its own library and of the libraries it links, so
// a folder's logic library (no widgets) sees nothing of its screens, and only a library that links
// the widgets toolkit names its classes.
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <functional>

namespace {

// Lowest first. A folder may include from any folder before it in this list.
const QStringList kLayers = {QStringLiteral("core"),      QStringLiteral("store"),   QStringLiteral("ui"),
                             QStringLiteral("output"),    QStringLiteral("budget"),  QStringLiteral("booking"),
                             QStringLiteral("import"),    QStringLiteral("charts"),  QStringLiteral("browse"),
                             QStringLiteral("recurring"), QStringLiteral("frame"),   QStringLiteral("app"),
                             QStringLiteral("cli"),       QStringLiteral("web")};

// Every project file of the layers and the project files it includes, as paths from the source root.
QHash<QString, QStringList> includeGraph()
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    const QDir root(QStringLiteral(ZENDREL_SOURCE_DIR));
    QHash<QString, QStringList> graph;
    for (const QString& layer : kLayers) {
        QDirIterator it(root.filePath(layer), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QStringList targets;
            auto m = include.globalMatch(QString::fromUtf8(file.readAll()));
            while (m.hasNext())
                targets << m.next().captured(1);
            graph.insert(root.relativeFilePath(path), targets);
        }
    }
    return graph;
}

QString layerOf(const QString& path)
{
    return path.section(QLatin1Char('/'), 0, 0);
}

// The libraries and programs the folders' build files make: their files (paths from the source
// root) and what each links, the project's own libraries and Qt's modules.
struct Libraries {
    QHash<QString, QString> libraryOf;        // file -> library
    QHash<QString, QStringList> links;        // library -> what it links directly
    QStringList names;

    // What `library` links, itself included, through every chain.
    QSet<QString> closure(const QString& library) const
    {
        QSet<QString> seen{library};
        QStringList open{library};
        while (!open.isEmpty()) {
            for (const QString& next : links.value(open.takeLast())) {
                if (!seen.contains(next)) {
                    seen.insert(next);
                    open << next;
                }
            }
        }
        return seen;
    }
};

Libraries libraries()
{
    static const QRegularExpression comment(QStringLiteral("#[^\n]*"));
    static const QRegularExpression command(
        QStringLiteral("\\b(add_library|add_executable|target_sources|target_link_libraries)\\s*\\(([^)]*)\\)"));
    const QDir root(QStringLiteral(ZENDREL_SOURCE_DIR));
    Libraries result;
    for (const QString& layer : kLayers) {
        QFile file(root.filePath(layer + QStringLiteral("/CMakeLists.txt")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll()).remove(comment);
        auto m = command.globalMatch(text);
        while (m.hasNext()) {
            const auto match = m.next();
            QStringList words = match.captured(2).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            const QString target = words.takeFirst();
            if (match.captured(1) == QLatin1String("target_link_libraries")) {
                for (const QString& w : words)
                    if (w.startsWith(QLatin1String("zendrel")) || w.startsWith(QLatin1String("Qt6::")))
                        result.links[target] << w;
                continue;
            }
            if (!result.names.contains(target))
                result.names << target;
            for (QString w : words) {
                w.remove(QStringLiteral("${CMAKE_CURRENT_SOURCE_DIR}/"));
                if (w.endsWith(QLatin1String(".h")) || w.endsWith(QLatin1String(".cpp")))
                    result.libraryOf.insert(layer + QLatin1Char('/') + w, target);
            }
        }
    }
    return result;
}

// The class headers of Qt's widgets module, as they are included (<QDialog>).
QSet<QString> widgetHeaders()
{
    QSet<QString> names;
    for (const QString& dir : {QStringLiteral("/usr/include/x86_64-linux-gnu/qt6/QtWidgets"),
                               QStringLiteral("/usr/include/aarch64-linux-gnu/qt6/QtWidgets"),
                               QStringLiteral("/usr/include/qt6/QtWidgets")}) {
        for (const QString& name : QDir(dir).entryList(QDir::Files))
            if (name.startsWith(QLatin1Char('Q')) && !name.contains(QLatin1Char('.')))
                names.insert(name);
    }
    return names;
}

} // namespace

class TestLayers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void includesRunDownward()
    {
        const auto graph = includeGraph();
        QVERIFY(graph.size() > 50);
        QStringList wrong;
        for (auto it = graph.begin(); it != graph.end(); ++it) {
            const int from = int(kLayers.indexOf(layerOf(it.key())));
            for (const QString& target : it.value()) {
                const int to = int(kLayers.indexOf(layerOf(target)));
                if (to < 0 || to > from)
                    wrong << it.key() + QStringLiteral(" -> ") + target;
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void filesIncludeOnlyWhatTheirLibraryLinks()
    {
        const Libraries libs = libraries();
        QVERIFY(libs.names.contains(QStringLiteral("zendrel_booking")));
        QVERIFY(libs.names.contains(QStringLiteral("zendrel_booking_ui")));
        const auto graph = includeGraph();
        QStringList wrong;
        for (auto it = graph.begin(); it != graph.end(); ++it) {
            const QString library = libs.libraryOf.value(it.key());
            if (library.isEmpty()) {
                wrong << it.key() + QStringLiteral(": in no library of its folder's build file");
                continue;
            }
            const QSet<QString> seen = libs.closure(library);
            for (const QString& target : it.value()) {
                const QString owner = libs.libraryOf.value(target);
                if (!owner.isEmpty() && !seen.contains(owner))
                    wrong << QStringLiteral("%1 (%2) -> %3 (%4)").arg(it.key(), library, target, owner);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // The logic libraries of the folders with screens carry no widgets: their rules are usable, and
    // testable, without a window.
    void logicLibrariesNameNoWidget()
    {
        const QSet<QString> widgets = widgetHeaders();
        if (widgets.isEmpty())
            QSKIP("the widgets module's headers are not where Debian puts them");
        static const QRegularExpression qtInclude(QStringLiteral("^\\s*#\\s*include\\s+<(?:QtWidgets/)?(Q\\w+)>"),
                                                  QRegularExpression::MultilineOption);
        const Libraries libs = libraries();
        const QDir root(QStringLiteral(ZENDREL_SOURCE_DIR));
        QStringList wrong;
        int logicFiles = 0;
        for (auto it = libs.libraryOf.begin(); it != libs.libraryOf.end(); ++it) {
            if (libs.closure(it.value()).contains(QStringLiteral("Qt6::Widgets")))
                continue;
            ++logicFiles;
            QFile file(root.filePath(it.key()));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            auto m = qtInclude.globalMatch(QString::fromUtf8(file.readAll()));
            while (m.hasNext()) {
                const QString header = m.next().captured(1);
                if (widgets.contains(header))
                    wrong << QStringLiteral("%1 (%2) includes <%3>").arg(it.key(), it.value(), header);
            }
        }
        QVERIFY(logicFiles > 30);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // The pages' models and the session they work on link no widgets, whatever they link, so their
    // rules are tested without a window.
    void modelsLinkNoWidgets_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("page");
        QTest::newRow("session") << "zendrel_session" << QString();
        QTest::newRow("entry page") << "zendrel_booking_model"
                                    << "zendrel_booking_ui";
        QTest::newRow("transactions page") << "zendrel_browse_model"
                                           << "zendrel_browse_ui";
    }
    void modelsLinkNoWidgets()
    {
        QFETCH(QString, library);
        QFETCH(QString, page);
        const Libraries libs = libraries();
        QVERIFY2(libs.names.contains(library), qPrintable(library));
        QVERIFY(libs.closure(library).contains(QStringLiteral("Qt6::Core")));
        QVERIFY2(!libs.closure(library).contains(QStringLiteral("Qt6::Widgets")),
                 qPrintable(library + QStringLiteral(" links the widgets")));
        // The page is built on its model.
        if (!page.isEmpty())
            QVERIFY(libs.closure(page).contains(library));
    }

    // The server's connection classes stay inside the store: the screens and the command line know a
    // location through the store's location header and the ledger, whatever the back-end.
    void serverClassesStayInTheStore()
    {
        static const QStringList inner = {QStringLiteral("store/Postgres.h"), QStringLiteral("store/PgLedger.h"),
                                          QStringLiteral("store/LibPq.h"), QStringLiteral("store/PgMessages.h"),
                                          QStringLiteral("store/ServerSchema.h")};
        const auto graph = includeGraph();
        QStringList wrong;
        for (auto it = graph.begin(); it != graph.end(); ++it) {
            if (it.key().startsWith(QLatin1String("store/")))
                continue;
            for (const QString& target : it.value())
                if (inner.contains(target))
                    wrong << it.key() + QStringLiteral(" -> ") + target;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void noIncludeCycle()
    {
        const auto graph = includeGraph();
        enum Mark { Fresh, OnPath, Done };
        QHash<QString, Mark> marks;
        QStringList path;
        QString cycle;
        std::function<void(const QString&)> visit = [&](const QString& file) {
            if (!cycle.isEmpty())
                return;
            marks[file] = OnPath;
            path << file;
            for (const QString& next : graph.value(file)) {
                const Mark m = marks.value(next, Fresh);
                if (m == OnPath) {
                    cycle = (path.mid(path.indexOf(next)) << next).join(QStringLiteral(" -> "));
                    return;
                }
                if (m == Fresh && graph.contains(next))
                    visit(next);
            }
            path.removeLast();
            marks[file] = Done;
        };
        for (auto it = graph.begin(); it != graph.end(); ++it)
            if (marks.value(it.key(), Fresh) == Fresh)
                visit(it.key());
        QVERIFY2(cycle.isEmpty(), qPrintable(cycle));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
