// The Debian package as a user gets it: made with CPack from this build, unpacked into a temporary
// root, its program started from there without a screen.
#include "core/Paths.h"
#include "store/Sqlite.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reverse-DNS id that names the desktop entry, the metainfo, the icons and the file-type
// definition.
const QString kAppId = QStringLiteral("org.zendrel.Zendrel");

// exitCode stays -1 when the process did not finish or did not exit normally, so no check for 0
// can pass on a crash or a hang.
struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

// An empty environment leaves QProcess with the parent's environment. The 240-second default
// leaves room for cpack and lintian. A program that can't be started also ends up in the "did not
// finish" branch with exitCode -1.
Ran run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {},
        int timeoutMs = 240000)
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    Ran ran;
    if (!p.waitForFinished(timeoutMs)) {
        // The process is killed and reaped before returning, so the QProcess is never destroyed
        // while its child still runs; its output is dropped.
        p.kill();
        p.waitForFinished();
        ran.err = QStringLiteral("%1 did not finish").arg(program);
        return ran;
    }
    // A crash counts as -1 rather than whatever exitCode() reports.
    ran.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    ran.out = QString::fromUtf8(p.readAllStandardOutput());
    ran.err = QString::fromUtf8(p.readAllStandardError());
    return ran;
}

} // namespace

// initTestCase builds and unpacks the package once; every other test reads m_deb, the package
// file, or m_root, the unpacked tree, and relies on it having run first.
class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_deb;
    QString m_root;

    // Maps a path inside the package, such as "usr/bin/zendrel", onto the unpacked root.
    QString installed(const QString& path) const { return QDir(m_root).filePath(path); }

    // The installed program started offscreen with its own data location and share folders.
    Ran startInstalled(const QString& home, const QString& dataDirs) const
    {
        // offscreen lets the program run with no display. XDG_DATA_HOME is where it creates its
        // new ledger (Zendrel/db.zendb below it), and XDG_DATA_DIRS lists the share folders it may
        // search. --report-start makes it print the "files folder", "(found)" and "login dialog"
        // lines the tests look for. The timeout is 60 seconds.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_DIRS"), dataDirs);
        return run(installed(QStringLiteral("usr/bin/zendrel")), {QStringLiteral("--report-start")}, env,
                   60000);
    }

private Q_SLOTS:
    // cpack runs on this build's CPackConfig.cmake and writes to "out". Exactly one zendrel_*.deb
    // must come out, so m_deb is unambiguous. dpkg-deb -x only extracts the file tree into m_root:
    // no maintainer scripts run and no root rights are needed.
    void initTestCase()
    {
        testenv::init();
        QVERIFY(m_work.isValid());
        const Ran made =
            run(QStringLiteral("cpack"),
                {QStringLiteral("--config"), QStringLiteral(ZENDREL_BUILD_DIR "/CPackConfig.cmake"),
                 QStringLiteral("-B"), m_work.filePath(QStringLiteral("out"))});
        QVERIFY2(made.exitCode == 0, qPrintable(made.out + made.err));
        const QStringList debs =
            QDir(m_work.filePath(QStringLiteral("out"))).entryList({QStringLiteral("zendrel_*.deb")});
        QCOMPARE(debs.size(), 1);
        m_deb = m_work.filePath(QStringLiteral("out/") + debs.first());
        m_root = m_work.filePath(QStringLiteral("root"));
        const Ran unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
        QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.err));
    }

    // Besides the fixed paths there is one row per name from installedFileNames(), expected under
    // usr/share/zendrel, and one per icon size, the same six sizes the icon test loads.
    void package_holdsProgramFilesEntryAndIcons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("program") << QStringLiteral("usr/bin/zendrel");
        QTest::newRow("command line") << QStringLiteral("usr/bin/zendrel-cli");
        QTest::newRow("phone page") << QStringLiteral("usr/bin/zendrel-web");
        QTest::newRow("phone page, user unit") << QStringLiteral("usr/lib/systemd/user/zendrel-web.service");
        QTest::newRow("phone page, system unit") << QStringLiteral("usr/lib/systemd/system/zendrel-web@.service");
        for (const QString& name : installedFileNames())
            QTest::newRow(qPrintable(name)) << QStringLiteral("usr/share/zendrel/") + name;
        QTest::newRow("stamp") << QStringLiteral("usr/share/zendrel/zendrel-files.id");
        QTest::newRow("desktop") << QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId);
        QTest::newRow("metainfo") << QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppId);
        for (int size : {16, 32, 48, 64, 128, 256})
            QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(size)))
                << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId);
        QTest::newRow("svg") << QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId);
        QTest::newRow("file type") << QStringLiteral("usr/share/mime/packages/%1.xml").arg(kAppId);
        QTest::newRow("manual") << QStringLiteral("usr/share/man/man1/zendrel.1.gz");
        QTest::newRow("manual of the command line") << QStringLiteral("usr/share/man/man1/zendrel-cli.1.gz");
        QTest::newRow("manual of the phone page") << QStringLiteral("usr/share/man/man1/zendrel-web.1.gz");
        QTest::newRow("copyright") << QStringLiteral("usr/share/doc/zendrel/copyright");
        QTest::newRow("changelog") << QStringLiteral("usr/share/doc/zendrel/changelog.gz");
    }

    void package_holdsProgramFilesEntryAndIcons()
    {
        QFETCH(QString, path);
        // A directory or a missing path fails alike, and the path is the failure message.
        QVERIFY2(QFileInfo(installed(path)).isFile(), qPrintable(path));
    }

    void package_holdsNothingElse()
    {
        // No tests, benchmarks or build tools: only what a user runs and the desktop reads.
        QDirIterator it(installed(QStringLiteral("usr")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Every regular file under usr must be one of the three programs or lie below
            // usr/lib/systemd/ or usr/share/; files outside usr are not looked at.
            const QString path = QDir(m_root).relativeFilePath(it.next());
            QVERIFY2(path == QLatin1String("usr/bin/zendrel") ||
                         path == QLatin1String("usr/bin/zendrel-cli") ||
                         path == QLatin1String("usr/bin/zendrel-web") ||
                         path.startsWith(QLatin1String("usr/lib/systemd/")) ||
                         path.startsWith(QLatin1String("usr/share/")),
                     qPrintable(path));
        }
    }

    void icons_haveTheSizeTheirFolderNames()
    {
        for (int size : {16, 32, 48, 64, 128, 256}) {
            // A missing or unreadable PNG loads as a null image of size 0×0, so it fails the size
            // check too.
            const QImage icon(
                installed(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId)));
            QCOMPARE(icon.size(), QSize(size, size));
            QVERIFY(icon.hasAlphaChannel());
        }
    }

    void package_dependsOnLibrariesFontsAndPlugins()
    {
        // dpkg-deb -f prints both fields. The checks only look for names in that text, so version
        // limits and whether a name sits in Depends or in Recommends are not told apart.
        const Ran fields =
            run(QStringLiteral("dpkg-deb"),
                {QStringLiteral("-f"), m_deb, QStringLiteral("Depends"), QStringLiteral("Recommends")});
        QCOMPARE(fields.exitCode, 0);
        // Found by dpkg-shlibdeps from the program's links.
        for (const char* lib : {"libqt6widgets6", "libqt6gui6", "libqt6printsupport6", "libsqlite3-0",
                                "libsodium23", "libquazip1-qt6"})
            QVERIFY2(fields.out.contains(QLatin1String(lib)), lib);
        // Loaded at run time, named by hand.
        for (const char* piece : {"fonts-wqy-microhei", "fonts-hanazono", "fonts-noto-color-emoji",
                                  "fonts-symbola", "qt6-translations-l10n"})
            QVERIFY2(fields.out.contains(QLatin1String(piece)), piece);
    }

    void desktopFiles_passTheirValidators_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        // desktop-file-validate takes the file alone; appstreamcli's --no-net keeps validation
        // offline.
        QTest::newRow("desktop entry") << QStringLiteral("desktop-file-validate") << QStringList()
                                       << QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId);
        QTest::newRow("metainfo") << QStringLiteral("appstreamcli")
                                  << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                 QStringLiteral("--strict")}
                                  << QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppId);
    }

    void desktopFiles_passTheirValidators()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        // The path is appended to the fetched copy of args, so the data row itself is unchanged.
        const Ran checked = run(program, args << installed(file));
        QVERIFY2(checked.exitCode == 0, qPrintable(checked.out + checked.err));
    }

    void desktopEntry_namesTheProgramInTwoLanguages()
    {
        QFile file(installed(QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(file.readAll());
        // Each expected text starts with a newline, so a key must begin a line and can't match
        // inside a longer key. For Name and Name[zh_CN] only the key is checked, and for
        // Keywords[zh_CN] only its first three words.
        for (const char* line :
             {"\nName=", "\nName[zh_CN]=", "\nExec=zendrel %f\n", "\nIcon=org.zendrel.Zendrel\n",
              "\nCategories=Office;Finance;\n", "\nKeywords[zh_CN]=记账;账本;收支;",
              "\nMimeType=application/x-zendrel-ledger;\n"})
            QVERIFY2(entry.contains(QString::fromUtf8(line)), line);
    }

    void lintian_findsNoErrorsOrWarnings()
    {
        // The package's own overrides apply (they only silence notes about templates and the
        // compiler's version section); anything else lintian says fails the test.
        const Ran checked =
            run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                                            QStringLiteral("--display-info"), m_deb});
        // --fail-on sets the exit code for errors and warnings only; info tags shown by
        // --display-info leave it at 0, so the output must also be empty.
        QVERIFY2(checked.exitCode == 0, qPrintable(checked.out + checked.err));
        QVERIFY2(checked.out.trimmed().isEmpty(), qPrintable(checked.out));
    }

    void changelog_namesThePackagesVersion()
    {
        const Ran version =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, QStringLiteral("Version")});
        QCOMPARE(version.exitCode, 0);
        const Ran changelog =
            run(QStringLiteral("zcat"), {installed(QStringLiteral("usr/share/doc/zendrel/changelog.gz"))});
        QCOMPARE(changelog.exitCode, 0);
        // A Debian changelog's first line is "package (version) distribution; urgency", so the
        // newest entry must name the package's own version.
        QVERIFY2(changelog.out.startsWith(QStringLiteral("zendrel (%1) ").arg(version.out.trimmed())),
                 qPrintable(changelog.out.left(80)));
    }

    void programs_areHardened_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("zendrel") << QStringLiteral("usr/bin/zendrel");
        QTest::newRow("zendrel-cli") << QStringLiteral("usr/bin/zendrel-cli");
        QTest::newRow("zendrel-web") << QStringLiteral("usr/bin/zendrel-web");
    }
    void programs_areHardened()
    {
        QFETCH(QString, program);
        const QString file = installed(program);
        // -h gives the ELF type, -l the program headers with GNU_RELRO, and -d the dynamic section
        // with the BIND_NOW and PIE flags; -W keeps long lines unbroken.
        const Ran header = run(QStringLiteral("readelf"), {QStringLiteral("-W"), QStringLiteral("-h"),
                                                           QStringLiteral("-l"), QStringLiteral("-d"), file});
        QCOMPARE(header.exitCode, 0);
        // Position independent, so it loads at a random address.
        QVERIFY2(header.out.contains(QLatin1String("DYN (Position-Independent Executable file)")),
                 qPrintable(header.out));
        // Relocations read-only after start-up, all bound at start-up.
        QVERIFY2(header.out.contains(QLatin1String("GNU_RELRO")), "no RELRO");
        QVERIFY2(header.out.contains(QLatin1String("BIND_NOW")), "not bound at start-up");
        QVERIFY2(header.out.contains(QLatin1String("PIE")), "no PIE flag");
        // Stripped programs keep their imported symbols: the stack protector's and checked functions.
        const Ran symbols =
            run(QStringLiteral("readelf"), {QStringLiteral("-W"), QStringLiteral("--dyn-syms"), file});
        QCOMPARE(symbols.exitCode, 0);
        QVERIFY2(symbols.out.contains(QLatin1String("__stack_chk_fail")), "no stack protector");
        // The trailing "@" requires a versioned import, and [a-z]+ can't span an underscore, so
        // __stack_chk_fail never matches; a fortified import such as __printf_chk@ must be
        // present.
        static const QRegularExpression checked(QStringLiteral("__[a-z]+_chk@"));
        QVERIFY2(symbols.out.contains(checked), "no fortified functions");
    }

    void ledgerFileType_isKnownByItsNameAndOpensWithTheProgram()
    {
        // The file type as the desktop learns it: shared-mime-info's database made from the package.
        QTemporaryDir data;
        // A private data folder stands in for the system one: the package's file-type XML goes
        // into mime/packages, and update-mime-database builds the database from it there.
        const QString packages = QDir(data.path()).filePath(QStringLiteral("mime/packages"));
        QVERIFY(QDir().mkpath(packages));
        QVERIFY(QFile::copy(installed(QStringLiteral("usr/share/mime/packages/%1.xml").arg(kAppId)),
                            QDir(packages).filePath(kAppId + QStringLiteral(".xml"))));
        const Ran made =
            run(QStringLiteral("update-mime-database"), {QDir(data.path()).filePath(QStringLiteral("mime"))});
        QVERIFY2(made.exitCode == 0, qPrintable(made.out + made.err));
        QFile globs(QDir(data.path()).filePath(QStringLiteral("mime/globs2")));
        QVERIFY(globs.open(QIODevice::ReadOnly));
        // globs2 lines read "weight:type:glob", so the match from the colon ties the .zendb
        // pattern to the ledger type.
        QVERIFY(QString::fromUtf8(globs.readAll())
                    .contains(QStringLiteral(":application/x-zendrel-ledger:*.zendb")));
        // The program is the one to open it, and is given the file.
        QFile entry(installed(QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId)));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        QVERIFY(text.contains(QStringLiteral("\nMimeType=application/x-zendrel-ledger;")));
        QVERIFY(text.contains(QStringLiteral("\nExec=zendrel %f\n")));
    }

    void installedProgram_reachesTheLoginWithItsTemplates()
    {
        QTemporaryDir home;
        // Neither listed share folder is inside the unpacked root, so the program must find its
        // files from its own install location.
        const Ran started = startInstalled(home.path(), QStringLiteral("/usr/local/share:/usr/share"));
        QVERIFY2(started.exitCode == 0, qPrintable(started.out + started.err));
        // cleanPath gives the exact form the program prints; each file must then be reported as
        // "name: folder/name (found)".
        const QString share = QDir::cleanPath(installed(QStringLiteral("usr/share/zendrel")));
        QVERIFY2(started.out.contains(QStringLiteral("files folder: ") + share + QLatin1Char('\n')),
                 qPrintable(started.out));
        for (const QString& name : installedFileNames())
            QVERIFY2(started.out.contains(QStringLiteral("%1: %2/%1 (found)").arg(name, share)),
                     qPrintable(started.out));
        QVERIFY2(started.out.contains(QStringLiteral("login dialog: Zendrel - 登陆")),
                 qPrintable(started.out));
        // The new ledger is the installed empty one: its schema, no account.
        const QString ledger = QDir(home.path()).filePath(QStringLiteral("Zendrel/db.zendb"));
        // Lists every schema object with its SQL in name order so two ledgers compare line by
        // line. coalesce stands in for the SQL that SQLite leaves NULL for indexes it makes
        // itself. The people count is appended last.
        const auto schema = [](const QString& file) {
            SqlDb db(file, SqlDb::Mode::ReadOnly);
            SqlStmt q = db.prepare(
                "SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_schema ORDER BY name");
            QStringList objects;
            while (q.step())
                objects << q.text(0);
            return objects << QString::number(db.number("SELECT count(*) FROM people"));
        };
        QCOMPARE(schema(ledger), schema(QDir(share).filePath(QStringLiteral("db.zendb"))));
    }

    void installedProgram_neverTakesFilesOfAnotherBuild()
    {
        // GIVEN its own files gone, and a complete set of another build in the first share folder
        QTemporaryDir home, other;
        // The foreign folder gets a complete copy of the installed files, then a stamp file of its
        // own text in place of the installed one.
        const QString foreign = QDir(other.path()).filePath(QStringLiteral("zendrel"));
        QVERIFY(QDir().mkpath(foreign));
        const QString share = installed(QStringLiteral("usr/share/zendrel"));
        for (const QString& name : installedFileNames())
            QVERIFY(QFile::copy(QDir(share).filePath(name), QDir(foreign).filePath(name)));
        QFile stamp(QDir(foreign).filePath(QLatin1String(kFilesStampName)));
        QVERIFY(stamp.open(QIODevice::WriteOnly));
        stamp.write("0.9-0000000000000000\n");
        stamp.close();
        const QString moved = m_work.filePath(QStringLiteral("moved"));
        // The program's own share folder is moved away, so the foreign set is the only one it can
        // find.
        QVERIFY(QDir().rename(share, moved));
        // WHEN the installed program starts
        const Ran started = startInstalled(home.path(), other.path());
        // Moved back before any check, so a failing check can't leave later tests without the
        // installed files.
        QVERIFY(QDir().rename(moved, share));
        // THEN it finds no files of its own build and says so, instead of using the others
        QVERIFY2(started.exitCode != 0, qPrintable(started.out + started.err));
        QVERIFY2(started.out.contains(QStringLiteral("files folder: (none of this build)")),
                 qPrintable(started.out));
        // The foreign folder's path must not appear anywhere in the output.
        QVERIFY2(!started.out.contains(foreign), qPrintable(started.out));
    }

    void installedProgram_takesItsOwnPrefixBeforeOtherShareFolders()
    {
        // Another complete set with the very same stamp earlier in the share folders is not taken:
        // the program's own installation comes first.
        QTemporaryDir home, other;
        const QString share = installed(QStringLiteral("usr/share/zendrel"));
        const QString foreign = QDir(other.path()).filePath(QStringLiteral("zendrel"));
        QVERIFY(QDir().mkpath(foreign));
        // This time the stamp is copied too, so the foreign set matches the installed one file for
        // file.
        const QStringList names = installedFileNames() << QLatin1String(kFilesStampName);
        for (const QString& name : names)
            QVERIFY(QFile::copy(QDir(share).filePath(name), QDir(foreign).filePath(name)));
        const Ran started = startInstalled(home.path(), other.path());
        QVERIFY2(started.exitCode == 0, qPrintable(started.out + started.err));
        // XDG_DATA_DIRS names only the foreign folder, yet the reported folder must be the
        // installed one.
        QVERIFY2(started.out.contains(QStringLiteral("files folder: ") + QDir::cleanPath(share)),
                 qPrintable(started.out));
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
