// The folders are layers: a file includes only files of its own folder or of a folder below it,
// and no two files include each other through any chain.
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
                             QStringLiteral("budget"),    QStringLiteral("booking"), QStringLiteral("output"),
                             QStringLiteral("import"),    QStringLiteral("charts"),  QStringLiteral("browse"),
                             QStringLiteral("recurring"), QStringLiteral("frame"),   QStringLiteral("app"),
                             QStringLiteral("cli")};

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
