// Ledgers of formats 1 and 2, as the program wrote them, come to the current format without a loss:
// every report of every person, in every format, is what the program made of them before — after an
// upgrade in place, a restore of an old backup, a copy of one, and an upgrade killed half-way.
#include "core/Text.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/LedgerCopy.h"
#include "store/LedgerFormat.h"
#include "store/PgLedger.h"
#include "store/Postgres.h"
#include "store/Sqlite.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <sqlite3.h>

namespace {

// The fixture directory is fixed at build time by a macro.
const QString kFixtures = QStringLiteral(ZENDREL_UPGRADE_FIXTURES);

// tag names a person's report files, name is the ledger user, and password reaches the
// command-line tool through the environment.
struct Person {
    const char* tag;
    QString name;
    const char* password;
};

const QVector<Person>& people()
{
    // The names cover Chinese, Latin, a character outside the Basic Multilingual Plane and an
    // emoji.
    static const QVector<Person> all{{"u1", QStringLiteral("爸爸"), "pw1"},
                                     {"u2", QStringLiteral("Anna"), "pw2"},
                                     {"u3", QStringLiteral("𠮷野 😀"), "pw3"}};
    return all;
}

// A ledger file made from one of the SQL dumps of an old ledger.
QString materialize(const QString& dump, const QString& target)
{
    // The dump is read whole and run by sqlite3_exec, which runs every statement in the text in
    // turn.
    QFile in(dump);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(dump));
    const QByteArray sql = in.readAll();
    // Removed first so the dump builds on an empty file.
    QFile::remove(target);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(target).constData(), &db);
    char* error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("fixture %s: %s", qPrintable(dump), error);
    sqlite3_close(db);
    return target;
}

struct Run {
    // -1 until the process runs; cli() sets -2 for a crash or kill, so neither passes an exit-code
    // check of 0.
    int exitCode = -1;
    QString err;
};

// zendrel-cli as a script runs it, with a home of its own (where automatic backups go).
Run cli(const QStringList& args, const QString& home, const char* password)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_DATA_HOME point into the given home, so automatic backups land where the tests
    // look, under data/Zendrel/backups. The password comes from the environment instead of a
    // prompt.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("ZENDREL_PASSWORD"), QString::fromLatin1(password));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel-cli"), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, QString::fromUtf8(p.readAllStandardError())};
}

QByteArray zipPart(const QString& file, const QString& part)
{
    // A missing archive or part yields the text "<no " plus the part name and ">", which then
    // differs from the golden bytes.
    QuaZip zip(file);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(part))
        return QByteArray("<no ") + part.toUtf8() + ">";
    QuaZipFile f(&zip);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Every report of every person of the fixture, compared with what the program made of it before.
void compareReports(const QString& ledger, const QString& home, const QString& dir)
{
    const struct {
        const char* tag;
        const char* from;
        const char* to;
    } ranges[] = {{"all", "2025-01-01", "2026-12-31"}, {"jan", "2026-01-01", "2026-01-31"}};
    const QDir golden(kFixtures + QStringLiteral("/golden"));
    QDir().mkpath(dir);
    for (const Person& person : people()) {
        for (const auto& range : ranges) {
            for (const char* view : {"transactions", "rankings"}) {
                for (const char* format : {"csv", "html", "xlsx", "pdf"}) {
                    const QString stem = QStringLiteral("%1-%2-%3").arg(QLatin1String(person.tag), QLatin1String(range.tag),
                                                                         QLatin1String(view));
                    const QString out = QDir(dir).filePath(stem + QLatin1Char('.') + QLatin1String(format));
                    const Run run = cli({QStringLiteral("report"), QStringLiteral("--ledger"), ledger, QStringLiteral("--user"),
                                         person.name, QStringLiteral("--from"), QLatin1String(range.from),
                                         QStringLiteral("--to"), QLatin1String(range.to), QStringLiteral("--view"),
                                         QLatin1String(view), QStringLiteral("--output"), out},
                                        home, person.password);
                    QVERIFY2(run.exitCode == 0, qPrintable(stem + QLatin1Char(' ') + run.err));
                    const QString what = stem + QLatin1Char('.') + QLatin1String(format);
                    // Only the sheet and shared-strings XML are compared for xlsx, each with its
                    // own golden file.
                    if (qstrcmp(format, "xlsx") == 0) {
                        QCOMPARE(zipPart(out, QStringLiteral("xl/worksheets/sheet1.xml")),
                                 fixtures::bytesOf(golden.filePath(stem + QStringLiteral(".sheet1.xml"))));
                        QCOMPARE(zipPart(out, QStringLiteral("xl/sharedStrings.xml")),
                                 fixtures::bytesOf(golden.filePath(stem + QStringLiteral(".strings.xml"))));
                    } else if (qstrcmp(format, "pdf") == 0) {
                        // For pdf, the text pdftotext lays out is compared, not the PDF bytes.
                        const QString text = fixtures::programOutput(QStringLiteral("pdftotext"),
                                                                     {QStringLiteral("-layout"), out, QStringLiteral("-")});
                        QCOMPARE(text, QString::fromUtf8(fixtures::bytesOf(golden.filePath(stem + QStringLiteral(".pdf.txt")))));
                    } else {
                        // csv and html must match their golden files byte for byte.
                        QVERIFY2(fixtures::bytesOf(out) == fixtures::bytesOf(golden.filePath(what)), qPrintable(what));
                    }
                }
            }
        }
    }
}

int formatOf(const QString& ledger)
{
    // A server ledger keeps its format in a column; a file keeps it in SQLite's user_version.
    if (isServerLocation(ledger)) {
        PgConnection conn(ledger);
        return int(conn.number("SELECT format FROM zendrel_ledger"));
    }
    // Read-write, as the program opens it: a WAL a killed program left is played back first.
    SqlDb db(ledger);
    return int(db.number("PRAGMA user_version"));
}

} // namespace

class TestUpgrade : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // On a server run, the materialized file is turned into a server database; otherwise the file
    // itself is returned.
    QString oldLedger(int format, const QString& name)
    {
        const QString file =
            materialize(kFixtures + QStringLiteral("/format%1.sql").arg(format), m_dir.filePath(name + QStringLiteral(".zendb")));
        if (!storetest::onServer())
            return file;
        return storetest::serverOfFormatTwo(file, QStringLiteral("old_") + name);
    }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void upgradeInPlace_reportsAsBefore_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("format 1") << 1;
        QTest::newRow("format 2") << 2;
    }

    // The first use of an old ledger brings it to the current format after a backup of it as it was.
    void upgradeInPlace_reportsAsBefore()
    {
        QFETCH(int, format);
        // Server runs have no format 1 ledger, so that row is skipped.
        if (storetest::onServer() && format == 1)
            QSKIP("a server ledger was never of format 1");
        const QString ledger = oldLedger(format, QStringLiteral("inplace%1").arg(format));
        const QString home = m_dir.filePath(QStringLiteral("home-inplace%1").arg(format));
        QDir().mkpath(home);
        // Producing the reports is the first use, and that use performs the upgrade.
        compareReports(ledger, home, m_dir.filePath(QStringLiteral("out-inplace%1").arg(format)));
        QCOMPARE(formatOf(ledger), kLedgerUserVersion);
        const QStringList backups =
            QDir(home + QStringLiteral("/data/Zendrel/backups")).entryList({QStringLiteral("*-upgrade.zendb")});
        // Exactly one backup named *-upgrade.zendb, from the single upgrade.
        QCOMPARE(backups.size(), 1);
        // The backup is the ledger as it was: its own format, every record.
        const QString backup = home + QStringLiteral("/data/Zendrel/backups/") + backups.first();
        // The fixtures hold 18 records.
        QCOMPARE(countLedger(backup).records, qint64(18));
        // Drafts, the bin and settings came along (format 2 had them).
        Ledger after(ledger);
        // Format 1 had no drafts, bin or settings, so it expects zero, zero and an empty
        // preference.
        QCOMPARE(after.drafts(QStringLiteral("爸爸")).size(), format == 2 ? 2 : 0);
        QCOMPARE(after.bin(QStringLiteral("Anna")).size(), format == 2 ? 1 : 0);
        QCOMPARE(after.preference(QStringLiteral("爸爸"), QStringLiteral("overview")), format == 2 ? QStringLiteral("1") : QString());
        // The lists kept their order; the categories only records carry are not offered.
        QCOMPARE(after.categories(QStringLiteral("爸爸"), RecordType::Expense),
                 QStringLiteral("餐饮\r\nFood\r\nfood\r\n 交通\r\n交通\r\n<b>x</b>\r\n车\r\n书"));
        QStringList all;
        for (const CategoryEntry& e : after.categoryEntries(QStringLiteral("爸爸"), RecordType::Expense, true))
            all << e.name + (e.offered ? QString() : QStringLiteral(" (not offered)"));
        // A category found only on records is listed, with offered false.
        QVERIFY2(all.contains(QStringLiteral("只在记录上 (not offered)")), qPrintable(all.join(QLatin1Char('|'))));
    }

    void restoreAndCopyOfOldBackups_reportAsBefore_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("copy");
        QTest::newRow("restore format 1") << 1 << false;
        QTest::newRow("restore format 2") << 2 << false;
        QTest::newRow("copy format 1") << 1 << true;
        QTest::newRow("copy format 2") << 2 << true;
    }

    void restoreAndCopyOfOldBackups_reportAsBefore()
    {
        QFETCH(int, format);
        QFETCH(bool, copy);
        // For example, "copy2" or "restore1".
        const QString tag = QStringLiteral("%1%2").arg(copy ? QStringLiteral("copy") : QStringLiteral("restore")).arg(format);
        const QString backup = materialize(kFixtures + QStringLiteral("/format%1.sql").arg(format),
                                           m_dir.filePath(tag + QStringLiteral("-backup.zendb")));
        // The target is a fresh ledger of the current format.
        const QString target = storetest::freshLedger(m_dir.path(), tag + QStringLiteral(".zendb"));
        if (copy) {
            const CopySummary summary = copyLedger(backup, target, false);
            QCOMPARE(summary.users, qint64(3));
            QCOMPARE(summary.records, qint64(18));
        } else {
            Ledger(target).restoreFrom(backup, m_dir.filePath(tag + QStringLiteral("-kept.zendb")));
        }
        // Copy and restore both leave the target in the current format, whatever the source's
        // format.
        QCOMPARE(formatOf(target), kLedgerUserVersion);
        const QString home = m_dir.filePath(QStringLiteral("home-") + tag);
        QDir().mkpath(home);
        compareReports(target, home, m_dir.filePath(QStringLiteral("out-") + tag));
        // The backup itself stays as it was.
        QCOMPARE(formatOf(backup), format);
    }

    // Killed at any moment, an upgrade leaves the old ledger or the new one, never half of it; the
    // next start upgrades again.
    void killedUpgrade_losesNothing()
    {
        if (storetest::onServer())
            QSKIP("the file's transaction; a server rolls back a killed client by itself");
        const QString home = m_dir.filePath(QStringLiteral("home-killed"));
        QDir().mkpath(home);
        // The fixture is padded with 60000 more rows for Anna in one transaction, stored with
        // encodeField and typeText as the old format's columns take them.
        const auto bigOldLedger = [this](int attempt) {
            const QString ledger = oldLedger(2, QStringLiteral("killed%1").arg(attempt));
            // Many more records, so that the upgrade takes long enough to be cut.
            SqlDb db(ledger);
            SqlTransaction tx(db);
            SqlStmt add = db.prepare("INSERT INTO data (user, date, type, cate, amount, notes) VALUES (?, ?, ?, ?, ?, ?)");
            for (int i = 0; i < 60000; ++i) {
                // The statement is reset before each row is bound again.
                add.reset();
                add.bind(1, encodeField(QStringLiteral("Anna")))
                    .bind(2, QByteArray("2024-06-01"))
                    .bind(3, typeText(RecordType::Expense))
                    .bind(4, encodeField(QStringLiteral("填充 %1").arg(i % 50)))
                    .bind(5, 1.25)
                    .bind(6, encodeField(QStringLiteral("note %1").arg(i)));
                add.run();
            }
            tx.commit();
            return ledger;
        };
        // The program's whole run, uncut, tells where to cut the others.
        const auto start = [&](const QString& ledger, QProcess& p) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), home);
            env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
            env.insert(QStringLiteral("ZENDREL_PASSWORD"), QStringLiteral("pw2"));
            p.setProcessEnvironment(env);
            p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel-cli"),
                    {QStringLiteral("report"), QStringLiteral("--ledger"), ledger, QStringLiteral("--user"), QStringLiteral("Anna"),
                     QStringLiteral("--from"), QStringLiteral("2026-01-01"), QStringLiteral("--to"), QStringLiteral("2026-01-31"),
                     QStringLiteral("--output"), m_dir.filePath(QStringLiteral("killed.csv"))});
            QVERIFY(p.waitForStarted());
        };
        qint64 whole = 0;
        {
            // The uncut run times the whole upgrade and checks that it completes.
            const QString ledger = bigOldLedger(0);
            QProcess p;
            QElapsedTimer timer;
            timer.start();
            start(ledger, p);
            QVERIFY(p.waitForFinished(120000));
            whole = timer.elapsed();
            QCOMPARE(formatOf(ledger), kLedgerUserVersion);
        }
        int killedMidway = 0;
        constexpr int kCuts = 8;
        for (int attempt = 1; attempt <= kCuts; ++attempt) {
            const QString ledger = bigOldLedger(attempt);
            QProcess p;
            start(ledger, p);
            // Cut points are spread evenly: attempt of 9 parts of the whole run, so a 900 ms run
            // is killed after 100, 200 up to 800 ms.
            QTest::qWait(int(whole * attempt / (kCuts + 1)));
            p.kill();
            p.waitForFinished();
            const int format = formatOf(ledger);
            // A kill leaves format 2 or the current one, never anything between.
            QVERIFY(format == 2 || format == kLedgerUserVersion);
            if (format == 2)
                ++killedMidway;
            // Whatever the kill left, the next use finds every record.
            Ledger after(ledger);
            // Opening the ledger upgrades again if needed; the 18 fixture records plus the 60000
            // added are all there.
            QCOMPARE(after.counts().second, qint64(18 + 60000));
            QCOMPARE(formatOf(ledger), kLedgerUserVersion);
        }
        // The count of cuts that landed before the upgrade finished is only reported, since it
        // depends on timing.
        qInfo("a whole run took %lld ms; cut before the upgrade was done: %d of %d", whole, killedMidway, kCuts);
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
