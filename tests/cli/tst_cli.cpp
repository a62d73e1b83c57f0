// zendrel-cli run as a script runs it: its reports equal what the program's own exports and print
// write for the same period, the import stores a bill in one transaction with the menu's rules,
// backup and check work on the ledger file, and every failure has its exit code and one line.
#include "browse/TransactionsPage.h"
#include "core/Dates.h"
#include "core/Version.h"
#include "import/BillMapping.h"
#include "import/BillTable.h"
#include "output/PrintPreview.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/PhoneInbox.h"
#include "store/Recurring.h"
#include "store/Sqlite.h"
#include "tests/import/ImportTesting.h"
#include "tests/output/SheetReader.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = ScriptedPrompts::Kind;

// Result of one run of the command-line program; exitCode stays -1 when the run did not finish in
// the time cli() allows, and is -2 when the process ended abnormally.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a helper program and returns its standard output; after a 60-second timeout or a non-zero
// exit it returns a marker naming the program, so the failure message shows which tool failed.
QString tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every part of a workbook package, by name.
QMap<QString, QByteArray> parts(const QString& file)
{
    // Returns an empty map when the file cannot be opened as a zip package; compareReports then
    // fails on its isEmpty check instead of comparing two empty maps.
    QMap<QString, QByteArray> all;
    QuaZip zip(file);
    if (!zip.open(QuaZip::mdUnzip))
        return all;
    // Entries are keyed by name, so two packages match whatever order their entries were written
    // in.
    for (const QString& name : zip.getFileNameList())
        all.insert(name, sheet::entry(zip, name));
    return all;
}

// Two reports of anna's January hold the same: a workbook part by part (one written without
// seeking has its sizes after each part), a PDF file by its text, the others byte for byte.
void compareReports(const QString& mine, const QString& theirs, const QString& format)
{
    // Comparing part by part ignores the package's own layout, which differs between a file
    // written with seeking and one written as a stream.
    if (format == QLatin1String("xlsx")) {
        const auto a = parts(mine), b = parts(theirs);
        QVERIFY(!a.isEmpty());
        QCOMPARE(a.keys(), b.keys());
        for (const QString& name : a.keys())
            QVERIFY2(a.value(name) == b.value(name), qPrintable(name));
    } else if (format == QLatin1String("pdf")) {
        const QString text =
            tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), mine, QStringLiteral("-")});
        // Checked before the comparison: if pdftotext failed on both files, the two markers would
        // be equal and QCOMPARE alone would pass.
        QVERIFY2(text.contains(QStringLiteral("anna")), qPrintable(text));
        QCOMPARE(text,
                 tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), theirs, QStringLiteral("-")}));
    } else {
        // CSV and HTML reports must match to the byte, byte order mark included.
        QCOMPARE(fixtures::bytesOf(mine), fixtures::bytesOf(theirs));
    }
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The shared ledger, built once in initTestCase and used by most tests; tests that need a
    // clean ledger make their own file in m_dir.
    QString m_ledger;

    // Runs the program without a terminal, in the test's own data and settings locations.
    Run cli(const QStringList& args, const QString& password = QStringLiteral("secret"))
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), testenv::dataHome());
        // Passes the test process's own settings location on explicitly, so the program reads the
        // mapping memory the import test writes there.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"));
        // Removed first so a password in the test's environment never reaches a run meant to have
        // none; a null password leaves the variable unset, which the "no password, no terminal"
        // row relies on.
        env.remove(QStringLiteral("ZENDREL_PASSWORD"));
        if (!password.isNull())
            env.insert(QStringLiteral("ZENDREL_PASSWORD"), password);
        p.setProcessEnvironment(env);
        // A session of its own: no controlling terminal to ask a password on.
        p.setChildProcessModifier([] { ::setsid(); });
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zendrel-cli"), args);
        Run run;
        // After 120 seconds the default Run, exit code -1 and no output, is returned.
        if (!p.waitForFinished(120000))
            return run;
        // An abnormal end is reported as -2, so it never equals an expected exit code of 0, 1 or
        // 2.
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.err = QString::fromUtf8(p.readAllStandardError());
        return run;
    }
    // The --ledger option naming the shared ledger, appended to commands that work on it.
    QStringList ledgerArgs() const { return {QStringLiteral("--ledger"), m_ledger}; }

    // The program's own export or print of January 2024, through the transactions page.
    QString exportFromProgram(const QString& view, const QString& format)
    {
        auto main = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        main->window->show();
        const TransactionsPageWidgets& page = main->window->transactionsPage()->widgets();
        // January 2024, the same period every CLI report in report_equalsTheProgramsOwnExport
        // writes.
        page.from->setDate(QDate(2024, 1, 1));
        page.to->setDate(QDate(2024, 1, 31));
        page.search->click();
        const QString file = m_dir.filePath(QStringLiteral("program-%1.%2").arg(view, format));
        // A file left by an earlier row is removed, so only this export can satisfy the caller's
        // existence check.
        QFile::remove(file);
        const bool rankings = view == QLatin1String("rankings");
        if (format == QLatin1String("pdf")) {
            // The two handlers answer dialogs in order: the preview's handler clicks print, which
            // opens the print dialog while the preview is still open; the second handler points
            // that printer at a PDF file and accepts. After printing, the preview is rejected to
            // close it.
            main->prompts.dialogHandlers << [](QDialog* d) {
                QTest::mouseClick(widgetsOf<PrintPreviewDialog>(d).print, Qt::LeftButton);
                return int(QDialog::Rejected);
            };
            main->prompts.dialogHandlers << [file](QDialog* d) {
                QPrinter* printer = qobject_cast<QPrintDialog*>(d)->printer();
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(file);
                return int(QDialog::Accepted);
            };
            if (rankings) {
                page.showRankings->click();
                page.rankingsPrint->click();
            } else {
                page.moreActions.print->trigger();
            }
        } else {
            const bool xlsx = format == QLatin1String("xlsx");
            const bool html = format == QLatin1String("html");
            // Picks the menu action for the view and format; csv is the fallback when the format
            // is neither xlsx nor html.
            QAction* command = rankings ? (xlsx   ? page.exportActions.xlsx
                                           : html ? page.exportActions.html
                                                  : page.exportActions.csv)
                                        : (xlsx   ? page.moreActions.exportXlsx
                                           : html ? page.moreActions.exportHtml
                                                  : page.moreActions.exportCsv);
            // The answer the save dialog will receive.
            main->prompts.fileAnswers << file;
            command->trigger();
        }
        // An empty path makes the caller's QFileInfo::exists check fail whenever an unexpected
        // prompt appeared.
        if (!main->prompts.unexpected.isEmpty())
            return QString();
        return file;
    }

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        // One ledger for the whole run, with two users and a password each; cli() sends "secret"
        // by default.
        m_ledger = fixtures::freshLedger(m_dir.path(), QStringLiteral("cli.zendb"));
        Ledger ledger(m_ledger);
        ledger.addUser(QStringLiteral("anna"), QStringLiteral("secret"));
        ledger.addUser(QStringLiteral("bob"), QStringLiteral("other"));
        const auto record = [](int day, RecordType type, const char* category, qint64 cents,
                               const char* note) {
            return Record{0,
                          QDate(2024, 1, day),
                          type,
                          QString::fromUtf8(category),
                          Money::fromCents(cents),
                          QString::fromUtf8(note)};
        };
        // The notes and categories hold what CSV and spreadsheet writers must handle: a quote with
        // a comma, a leading "=" and "-", an emoji, a line break and a leading "@". The 31st is
        // inserted before the 30th, so insertion order differs from date order.
        ledger.insertRecords(QStringLiteral("anna"),
                             {record(2, RecordType::Expense, "餐饮", 3550, "午饭 \"套餐\", 老王"),
                              record(2, RecordType::Income, "工资", 800000, ""),
                              record(5, RecordType::Expense, "=1+2", 1234567, "-5元优惠"),
                              record(9, RecordType::Expense, "餐饮", 1200, "早饭😀"),
                              record(31, RecordType::Expense, "交通", 400, "地铁\n回家"),
                              record(30, RecordType::Income, "红包", 20000, "@妈妈")});
        // A second user with a January record in the same ledger, next to anna's.
        ledger.insertRecords(QStringLiteral("bob"), {record(3, RecordType::Expense, "bob's", 100, "")});
    }

    void help_listsTheCommands_eachHasItsOwn()
    {
        // Without a command, --help lists every command.
        const Run overview = cli({QStringLiteral("--help")});
        QCOMPARE(overview.exitCode, 0);
        for (const char* command : {"report", "import", "backup", "check", "budget", "recurring", "catch-up", "accounts",
                                    "transfer", "adjust", "balances", "pair"}) {
            // Each command's line in the overview starts on a new line with two spaces, its name
            // and a space, so a name is not matched inside another word.
            QVERIFY2(overview.out.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(command))), command);
            // Each command's own help must succeed, begin with the usage line naming it and print
            // nothing on standard error.
            const Run help = cli({QLatin1String(command), QStringLiteral("--help")});
            QCOMPARE(help.exitCode, 0);
            QVERIFY2(help.out.startsWith(QStringLiteral("用法：zendrel-cli %1").arg(QLatin1String(command))),
                     qPrintable(help.out));
            QVERIFY(help.err.isEmpty());
        }
    }

    // Pairing prints the page's address with the token after '#', and the token once; the ledger
    // keeps its hash. A taken name, a wrong password and an unknown phone are refused.
    void pair_printsAddressAndToken_revokeEndsIt()
    {
        // A user of its own, so pairing leaves anna's data alone; its password matches cli()'s
        // default.
        Ledger(m_ledger).addUser(QStringLiteral("erin"), QStringLiteral("secret"));
        const QStringList erin = QStringList{QStringLiteral("pair"), QStringLiteral("--user"), QStringLiteral("erin")} +
                                 ledgerArgs();
        Run run = cli(erin + QStringList{QStringLiteral("--device"), QStringLiteral("妈妈的手机"),
                                         QStringLiteral("--address"), QStringLiteral("http://192.168.1.5:8765")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The address is the given one with the token after "#t=", then the token alone on the
        // next line; both are 43 characters of letters, digits, "_" and "-".
        const QRegularExpression shape(QStringLiteral(
            "^address: http://192\\.168\\.1\\.5:8765/#t=([A-Za-z0-9_-]{43})\ntoken: ([A-Za-z0-9_-]{43})\n$"));
        const auto m = shape.match(run.out);
        QVERIFY2(m.hasMatch(), qPrintable(run.out));
        // Both captures must be the same token.
        QCOMPARE(m.captured(1), m.captured(2));
        {
            Ledger ledger(m_ledger);
            // Looking the token up in the ledger must find erin's phone; the scope closes the
            // ledger before the next run.
            QCOMPARE(phone::holderOf(ledger, m.captured(2))->user, QStringLiteral("erin"));
        }
        // A second phone of the same name for the same user is refused with exit code 1.
        QCOMPARE(cli(erin + QStringList{QStringLiteral("--device"), QStringLiteral("妈妈的手机")}).exitCode, 1);
        // A wrong password gives exit code 1, even with a new device name.
        QCOMPARE(cli(erin + QStringList{QStringLiteral("--device"), QStringLiteral("x")}, QStringLiteral("wrong")).exitCode,
                 1);
        // Without --device, --list or --revoke the command line is incomplete, which is exit code
        // 2.
        QCOMPARE(cli(erin).exitCode, 2);
        run = cli(erin + QStringList{QStringLiteral("--list")});
        // The list gives one CSV line per phone, starting with its name.
        QVERIFY2(run.out.startsWith(QStringLiteral("妈妈的手机,")), qPrintable(run.out));
        run = cli(erin + QStringList{QStringLiteral("--revoke"), QStringLiteral("妈妈的手机")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        {
            Ledger ledger(m_ledger);
            // After revoking, the token finds no holder.
            QVERIFY(!phone::holderOf(ledger, m.captured(2)));
        }
        // Revoking the same name again fails with 1 and names the missing phone.
        run = cli(erin + QStringList{QStringLiteral("--revoke"), QStringLiteral("妈妈的手机")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("没有名为“妈妈的手机”的手机")), qPrintable(run.err));
    }

    // A rule begun in the past makes its past occurrences at the next catch-up, once; --from-today
    // only from today on. Catch-up without --user serves every account without a password.
    void recurring_addListCatchUpDelete_data()
    {
        QTest::addColumn<bool>("fromToday");
        QTest::addColumn<int>("made");
        // A daily rule started nine days ago is due on each of the ten days from its start to
        // today inclusive.
        QTest::newRow("the past too") << false << 10;
        // With --from-today only today's occurrence is due: one.
        QTest::newRow("from today") << true << 1;
    }
    void recurring_addListCatchUpDelete()
    {
        QFETCH(bool, fromToday);
        QFETCH(int, made);
        // Each row uses a new user, because the shared ledger keeps the first row's rule and
        // records.
        const QString user = fromToday ? QStringLiteral("carol") : QStringLiteral("dora");
        Ledger(m_ledger).addUser(user, QStringLiteral("secret"));
        const QDate today = QDate::currentDate();
        QStringList add = {QStringLiteral("recurring"), QStringLiteral("add"),    QStringLiteral("--user"),
                           user,                        QStringLiteral("--type"), QStringLiteral("支出"),
                           QStringLiteral("--category"), QStringLiteral("宽带"), QStringLiteral("--amount"),
                           QStringLiteral("99.5"),      QStringLiteral("--every"), QStringLiteral("day"),
                           QStringLiteral("--start"),   formatYmd(today.addDays(-9))};
        if (fromToday)
            add << QStringLiteral("--from-today");
        Run run = cli(add + ledgerArgs());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(QStringLiteral("已添加周期记账 ")), qPrintable(run.out));
        // The add command reports how many occurrences are due by today: 10 or 1.
        QVERIFY2(run.out.contains(QStringLiteral("到今天已到期 %1 次").arg(made)), qPrintable(run.out));

        run = cli(QStringList{QStringLiteral("recurring"), QStringLiteral("list"), QStringLiteral("--user"), user} +
                  ledgerArgs());
        QCOMPARE(run.exitCode, 0);
        // Before the catch-up nothing has been booked, so the next occurrence is the start date,
        // or today with --from-today.
        const QString next = formatYmd(fromToday ? today : today.addDays(-9));
        // The amount 99.5 is printed with two decimals, and "每天" matches --every day.
        QVERIFY2(run.out.contains(QStringLiteral("  支出  宽带  99.50  每天  自动记账  下次 %1\n").arg(next)),
                 qPrintable(run.out));
        // The list line starts with the rule's id, which the delete commands below use.
        const QString id = run.out.section(QLatin1Char(' '), 0, 0);

        run = cli(QStringList{QStringLiteral("catch-up"), QStringLiteral("--user"), user} + ledgerArgs());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The catch-up books every due occurrence and puts none on the list to save later.
        QCOMPARE(run.out, QStringLiteral("%1：记账 %2 笔，放入待保存列表 0 笔。\n").arg(user).arg(made));
        // Again, for everyone: nothing is made twice.
        run = cli(QStringList{QStringLiteral("catch-up")} + ledgerArgs(), QString());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("%1：没有到期的周期记账。\n").arg(user)), qPrintable(run.out));
        // The record count is still made after the second catch-up.
        QCOMPARE(Ledger(m_ledger).findRecords(user, RecordFilter()).size(), made);

        run = cli(QStringList{QStringLiteral("recurring"), QStringLiteral("delete"), QStringLiteral("--user"), user,
                              id} +
                  ledgerArgs());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        Ledger after(m_ledger);
        // The rule is gone, checked on a ledger opened after the delete.
        QCOMPARE(recurring::rules(after, user).size(), 0);
        QCOMPARE(Ledger(m_ledger).findRecords(user, RecordFilter()).size(), made); // the records stay
        run = cli(QStringList{QStringLiteral("recurring"), QStringLiteral("delete"), QStringLiteral("--user"), user,
                              id} +
                  ledgerArgs());
        // Deleting the same id again fails with exit code 1 and names the missing id.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("没有编号为")), qPrintable(run.err));
    }

    // A bill row the bank booked two days after the rent a recurring entry booked is not imported
    // twice, unless duplicates are included.
    void recurring_billRowMatchingAGeneratedRecordIsADuplicate()
    {
        // A ledger of its own, so the shared ledger's records and rules are untouched.
        const QString ledger = fixtures::freshLedger(m_dir.path(), QStringLiteral("matching.zendb"));
        Ledger(ledger).addUser(QStringLiteral("erin"), QStringLiteral("secret"));
        const QDate today = QDate::currentDate();
        const QStringList where = {QStringLiteral("--user"), QStringLiteral("erin"), QStringLiteral("--ledger"), ledger};
        // A monthly rent rule starting two days ago; the catch-up below books its only occurrence
        // so far, dated today − 2.
        Run run = cli(QStringList{QStringLiteral("recurring"), QStringLiteral("add"), QStringLiteral("--type"),
                                  QStringLiteral("支出"), QStringLiteral("--category"), QStringLiteral("房租"),
                                  QStringLiteral("--amount"), QStringLiteral("3000"), QStringLiteral("--every"),
                                  QStringLiteral("month"), QStringLiteral("--start"), formatYmd(today.addDays(-2))} +
                      where);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(cli(QStringList{QStringLiteral("catch-up")} + where).exitCode, 0);
        const QString bill = m_dir.filePath(QStringLiteral("rent-bill.csv"));
        QFile file(bill);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two bank rows of the same amount: one dated today, two days after the booked rent, and
        // one dated 30 days ago, with no booked record near it.
        file.write(QStringLiteral("交易时间,收/支,金额(元),交易对方\n%1 09:00:00,支出,3000.00,房东\n%2 10:00:00,支出,3000.00,房东\n")
                       .arg(formatYmd(today), formatYmd(today.addDays(-30)))
                       .toUtf8());
        file.close();
        run = cli(QStringList{QStringLiteral("import"), bill} + where);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Only the row from 30 days ago is booked; today's row counts as matching the recurring
        // record.
        QVERIFY2(run.out.contains(QStringLiteral("记入账本：支出 1 笔，收入 0 笔。")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("与周期记账的记录相符：1 行")), qPrintable(run.out));
        // The booked rent plus the one imported row.
        QCOMPARE(Ledger(ledger).findRecords(QStringLiteral("erin"), RecordFilter()).size(), 2);
    }

    void recurring_badInputIsNamed_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("words");
        // The base lacks --amount and --every, so each add row supplies them or tests their
        // absence.
        const QStringList base = {QStringLiteral("--user"), QStringLiteral("anna"), QStringLiteral("--type"),
                                  QStringLiteral("支出"), QStringLiteral("--category"), QStringLiteral("房租")};
        const auto add = [&base](const QStringList& more) {
            return QStringList{QStringLiteral("recurring"), QStringLiteral("add")} + base + more;
        };
        const QStringList monthly = {QStringLiteral("--amount"), QStringLiteral("3000"), QStringLiteral("--every"),
                                     QStringLiteral("month")};
        QTest::newRow("no action") << QStringList{QStringLiteral("recurring")} << "缺少 add、list 或 delete";
        QTest::newRow("unknown action") << QStringList{QStringLiteral("recurring"), QStringLiteral("show")}
                                        << "未知的操作“show”";
        // This row stops before --category, so the type is the first thing refused.
        QTest::newRow("bad type") << QStringList{QStringLiteral("recurring"), QStringLiteral("add"),
                                                 QStringLiteral("--user"), QStringLiteral("anna"),
                                                 QStringLiteral("--type"), QStringLiteral("转账")}
                                  << "--type 应为 支出 或 收入";
        QTest::newRow("no amount") << add({QStringLiteral("--every"), QStringLiteral("month")}) << "缺少 --amount";
        QTest::newRow("bad amount") << add({QStringLiteral("--amount"), QStringLiteral("abc"), QStringLiteral("--every"),
                                            QStringLiteral("month")})
                                    << "--amount 应为 0.01 以上的金额";
        QTest::newRow("bad unit") << add({QStringLiteral("--amount"), QStringLiteral("1"), QStringLiteral("--every"),
                                          QStringLiteral("fortnight")})
                                  << "--every 应为 day、week、month 或 year";
        // Day 32 is outside 1 to 31.
        QTest::newRow("day 32") << add(monthly + QStringList{QStringLiteral("--day"), QStringLiteral("32")})
                                << "--day 应为 1 到 31 之间的整数";
        QTest::newRow("day for weeks") << add({QStringLiteral("--amount"), QStringLiteral("1"), QStringLiteral("--every"),
                                               QStringLiteral("week"), QStringLiteral("--day"), QStringLiteral("3")})
                                       << "--day 只用于 --every month";
        // February 2026 has 28 days, so the 30th is no date.
        QTest::newRow("bad start") << add(monthly + QStringList{QStringLiteral("--start"), QStringLiteral("2026-02-30")})
                                   << "--start 应为 yyyy-mm-dd 格式的日期";
        QTest::newRow("end before start")
            << add(monthly + QStringList{QStringLiteral("--start"), QStringLiteral("2026-03-01"), QStringLiteral("--until"),
                                         QStringLiteral("2026-02-01")})
            << "结束日期不能早于开始日期";
        QTest::newRow("until and times") << add(monthly + QStringList{QStringLiteral("--until"), QStringLiteral("2026-12-01"),
                                                                      QStringLiteral("--times"), QStringLiteral("3")})
                                         << "--until 和 --times 只能选一个";
        QTest::newRow("bad mode") << add(monthly + QStringList{QStringLiteral("--mode"), QStringLiteral("auto")})
                                  << "--mode 应为 book 或 confirm";
    }
    void recurring_badInputIsNamed()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, words);
        const Run run = cli(args + ledgerArgs());
        // Every row is a usage error (exit code 2) that names the bad input and points at the
        // command's help.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(words), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("zendrel-cli recurring --help")), qPrintable(run.err));
        // No row may have left a rule for anna in the shared ledger.
        Ledger after(m_ledger);
        QCOMPARE(recurring::rules(after, QStringLiteral("anna")).size(), 0);
    }

    void version_printsVersionAndLicence()
    {
        const Run run = cli({QStringLiteral("--version")});
        QCOMPARE(run.exitCode, 0);
        // The first line is the program name and version; the licence identifier follows somewhere
        // after.
        QVERIFY2(run.out.startsWith(QStringLiteral("zendrel-cli %1\n").arg(programVersion())),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(licenceId()), qPrintable(run.out));
        QVERIFY(run.err.isEmpty());
    }

    void report_equalsTheProgramsOwnExport_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("format");
        // Eight rows: two views times four formats.
        for (const char* view : {"transactions", "rankings"})
            for (const char* format : {"csv", "xlsx", "html", "pdf"})
                QTest::addRow("%s %s", view, format)
                    << QString::fromLatin1(view) << QString::fromLatin1(format);
    }
    void report_equalsTheProgramsOwnExport()
    {
        QFETCH(QString, view);
        QFETCH(QString, format);
        const QString mine = m_dir.filePath(QStringLiteral("cli-%1.%2").arg(view, format));
        // The user is given as " ANNA ", with spaces and capitals; the run must still reach anna's
        // records, since its file is compared with the export made while signed in as anna.
        const Run run =
            cli(QStringList{QStringLiteral("report"), QStringLiteral("--user"), QStringLiteral(" ANNA "),
                            QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"),
                            QStringLiteral("2024-01-31"), QStringLiteral("--view"), view,
                            QStringLiteral("--format"), format, QStringLiteral("--output"), mine} +
                ledgerArgs());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err)); // no progress bar without a terminal
        // The only line on standard output names the written file.
        QCOMPARE(run.out, QStringLiteral("已写入 %1\n").arg(mine));

        const QString theirs = exportFromProgram(view, format);
        QVERIFY(QFileInfo::exists(theirs));
        compareReports(mine, theirs, format);
        // A failed check inside compareReports returns only from that helper, so the test stops
        // here before the extra checks.
        if (QTest::currentTestFailed())
            return;
        if (format == QLatin1String("pdf")) {
            const QString info = tool(QStringLiteral("pdfinfo"), {mine});
            // pdfinfo's page size line names A4.
            QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
        }
        // The category "=1+2" is written in the transactions CSV as "'=1+2" in double quotes, an
        // apostrophe before the formula sign.
        if (format == QLatin1String("csv") && view == QLatin1String("transactions"))
            QVERIFY(fixtures::bytesOf(mine).contains("\"'=1+2\""));
    }

    void report_toAPipe_writesInPlace_data()
    {
        QTest::addColumn<QString>("format");
        for (const char* format : {"csv", "xlsx", "html", "pdf"})
            QTest::newRow(format) << QString::fromLatin1(format);
    }
    void report_toAPipe_writesInPlace()
    {
        // A FIFO behind a symbolic link, as /dev/null and /dev/stdout are devices behind names: the
        // report goes into it, and it stays what it was (the atomic save used to rename a regular
        // file over it).
        QFETCH(QString, format);
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        // A FIFO readable and writable by the owner only; mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // No --format is given, so the format comes from the link's extension.
        const QString link = dir.filePath(QStringLiteral("report.") + format);
        QVERIFY(QFile::link(fifo, link));
        const QString received = dir.filePath(QStringLiteral("received.") + format);
        QProcess reader;
        reader.setStandardOutputFile(received);
        // cat must be reading before the report is written: opening a FIFO for writing blocks
        // until it has a reader, and cat ends at end of file when the writer closes.
        reader.start(QStringLiteral("cat"), {fifo});
        QVERIFY(reader.waitForStarted());
        const QStringList period = {QStringLiteral("report"),     QStringLiteral("--user"),
                                    QStringLiteral("anna"),       QStringLiteral("--from"),
                                    QStringLiteral("2024-01-01"), QStringLiteral("--to"),
                                    QStringLiteral("2024-01-31"), QStringLiteral("--output")};
        const Run run = cli(period + QStringList{link} + ledgerArgs());
        // The reader finishes once the program has closed the pipe.
        QVERIFY(reader.waitForFinished(30000));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        struct stat st;
        // lstat looks at the path itself, so a regular file renamed over the FIFO would show here.
        QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        // The link must still be a link, not replaced by a file.
        QVERIFY(QFileInfo(link).isSymLink());

        // What came through the pipe is the report a regular file gets.
        const QString regular = dir.filePath(QStringLiteral("regular.") + format);
        // The same report written to a regular file, the reference for what came through the pipe.
        QCOMPARE(cli(period + QStringList{regular} + ledgerArgs()).exitCode, 0);
        compareReports(received, regular, format);
    }

    void report_toStandardOutput()
    {
        // With /dev/stdout as output the report lands in the captured standard output, ahead of
        // the command's own line.
        const Run run = cli({QStringLiteral("report"), QStringLiteral("--user"), QStringLiteral("anna"),
                             QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"),
                             QStringLiteral("2024-01-31"), QStringLiteral("--format"), QStringLiteral("csv"),
                             QStringLiteral("--output"), QStringLiteral("/dev/stdout"),
                             QStringLiteral("--ledger"), m_ledger});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The byte order mark, then the header and the rows, then the command's own line.
        QVERIFY2(run.out.contains(QStringLiteral("日期,项目,收入,支出,备注\r\n2024-01-02,")),
                 qPrintable(run.out));
        // The confirmation line comes last, after the report itself.
        QVERIFY2(run.out.endsWith(QStringLiteral("已写入 /dev/stdout\n")), qPrintable(run.out));
    }

    void import_storesTheBillInOneGo_withTheMenusRules()
    {
        const QString ledger = fixtures::freshLedger(m_dir.path(), QStringLiteral("import.zendb"));
        Ledger(ledger).addUser(QStringLiteral("anna"), QStringLiteral("secret"));
        const QStringList args = {QStringLiteral("import"),
                                  QStringLiteral("--user"),
                                  QStringLiteral("anna"),
                                  QStringLiteral("--ledger"),
                                  ledger,
                                  importtest::fixture(QStringLiteral("alipay-gb18030.csv"))};
        // Reads all of 2024 from a newly opened ledger on each call, so counts reflect the latest
        // run.
        const auto stored = [&] {
            return Ledger(ledger)
                .queryPeriod(QStringLiteral("anna"), QDate(2024, 1, 1), QDate(2024, 12, 31))
                .records.toRecords();
        };

        // A dry run reports what it would book and writes nothing.
        Run run = cli(args + QStringList{QStringLiteral("--dry-run")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("将记入账本：支出 1 笔，收入 1 笔（试运行，账本没有改变）")),
                 qPrintable(run.out));
        QCOMPARE(stored().size(), 0);

        run = cli(args);
        QCOMPARE(run.exitCode, 0);
        // Seven rows are read; one expense and one income are booked, and the other rows fall
        // under the reasons listed below with their line numbers.
        QVERIFY2(run.out.startsWith(QStringLiteral("读取 7 行。\n记入账本：支出 1 笔，收入 1 笔。\n")),
                 qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("  金额不是 0.01 以上的有效金额：1 行（第 10 行）\n")));
        QVERIFY(run.out.contains(QStringLiteral("转账 1 行，不记账：\n  自己的余额之间：1 行（第 7 行）\n")));
        QCOMPARE(stored().size(), 2);
        // The first stored record's note, text converted from the bill's encoding.
        QCOMPARE(stored().value(0).note, QString::fromUtf8("\xF0\xA0\xAE\xB7野家 牛肉饭 单号 2024030322001"));

        // The same import again finds both rows already in the ledger and books nothing.
        run = cli(args);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("重复 2 行，没有导入：")), qPrintable(run.out));
        QCOMPARE(stored().size(), 2);
        // --include-duplicates books them again, giving four records.
        run = cli(args + QStringList{QStringLiteral("--include-duplicates")});
        QVERIFY2(run.out.contains(QStringLiteral("记入账本：支出 1 笔，收入 1 笔。")), qPrintable(run.out));
        QCOMPARE(stored().size(), 4);
    }

    void import_mappingGivenOrRemembered()
    {
        const QString ledger = fixtures::freshLedger(m_dir.path(), QStringLiteral("mapping.zendb"));
        Ledger(ledger).addUser(QStringLiteral("anna"), QStringLiteral("secret"));
        const QString bill = importtest::fixture(QStringLiteral("wechat-utf8-bom.csv"));
        // The bill's headers as the reader sees them, the key the mapping memory stores mappings
        // under.
        const QStringList headers = readBillFile(bill).headers;
        // What the import dialog remembered for these headers: the category from 支付方式.
        BillMapping remembered = BillMapping::recognise(headers);
        // Column 6 is mapped to the category.
        remembered.setField(6, BillField::Category);
        // Stored in the settings location that cli() passes on to the program.
        MappingMemory().remember(headers, remembered);
        const QStringList args = {QStringLiteral("import"), QStringLiteral("--user=anna"),
                                  QStringLiteral("--ledger"), ledger, bill};
        // The command line's mapping adds note=商品; the category still comes from the remembered
        // column 6.
        Run run = cli(args + QStringList{QStringLiteral("--mapping"), QStringLiteral("note=商品")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QVector<Record> records =
            Ledger(ledger)
                .queryPeriod(QStringLiteral("anna"), QDate(2024, 1, 1), QDate(2024, 12, 31))
                .records.toRecords();
        // The transfer to a person and the refund (its purchase is not in the bill) are booked.
        QCOMPARE(records.size(), 6);
        // The category is the value from column 6.
        QCOMPARE(records[0].category, QStringLiteral("零钱"));
        QCOMPARE(records[0].note, QStringLiteral("午饭 \"套餐\" 单号 4200001"));
        // Removed so later imports in this run find no remembered mapping.
        QFile::remove(MappingMemory::defaultFile());
    }

    // Rows not taken are counted per reason: a bill of thousands of transfers is one line of them.
    void import_summaryPerReason()
    {
        const QString ledger = fixtures::freshLedger(m_dir.path(), QStringLiteral("summary.zendb"));
        Ledger(ledger).addUser(QStringLiteral("anna"), QStringLiteral("secret"));
        QByteArray bill = "交易时间,交易类型,收/支,金额(元)\n";
        for (int i = 0; i < 3000; ++i)
            bill += "2024-01-01,转账,/,1.00\n";
        bill += "2024-01-02,商户消费,支出,x\n2024-01-03,商户消费,支出,2.00\n";
        const QString path = m_dir.filePath(QStringLiteral("transfers.csv"));
        fixtures::writeBytes(path, bill);
        const Run run = cli({QStringLiteral("import"), QStringLiteral("--dry-run"), QStringLiteral("--user"),
                             QStringLiteral("anna"), QStringLiteral("--ledger"), ledger, path});
        QCOMPARE(run.exitCode, 0);
        // Compared line by line so a mismatch shows the first differing line; the trailing newline
        // gives an empty last element on both sides. The transfer reason lists its first ten line
        // numbers and then "等", not all 3000.
        QCOMPARE(run.out.split(QLatin1Char('\n')),
                 QStringLiteral("读取 3002 行。\n"
                                "将记入账本：支出 1 笔，收入 0 笔（试运行，账本没有改变）。\n"
                                "转账 3000 行，不记账：\n"
                                "  账单注明不计收支：3000 行（第 2、3、4、5、6、7、8、9、10、11 行等）\n"
                                "有误 1 行，没有导入：\n"
                                "  金额不是 0.01 以上的有效金额：1 行（第 3002 行）\n")
                     .split(QLatin1Char('\n')));
    }

    // A failure in the middle of the import stores nothing of it.
    void import_failingMidway_storesNothing()
    {
        const QString ledger = fixtures::freshLedger(m_dir.path(), QStringLiteral("failing.zendb"));
        Ledger(ledger).addUser(QStringLiteral("anna"), QStringLiteral("secret"));
        // The trigger aborts any insert once the records table already holds two rows, so the
        // third record of the import fails with "disk full".
        SqlDb(ledger).exec(
            "CREATE TRIGGER full BEFORE INSERT ON records WHEN (SELECT count(*) FROM records) >= 2 "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        const Run run = cli({QStringLiteral("import"), QStringLiteral("--user"), QStringLiteral("anna"),
                             QStringLiteral("--ledger"), ledger,
                             importtest::fixture(QStringLiteral("bank-semicolon.csv"))});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("disk full")), qPrintable(run.err));
        // The error is a single line.
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        SqlStmt count = SqlDb(ledger).prepare("SELECT count(*) FROM records");
        QVERIFY(count.step());
        // No records remain: the inserts that succeeded before the failure were undone with the
        // rest of the import.
        QCOMPARE(count.integer(0), 0);
    }

    void backupAndCheck_onTheLedgerFile()
    {
        const QString target = m_dir.filePath(QStringLiteral("nightly"));
        // "nightly" is given without an extension; the backup gets ".zendb" appended.
        Run run = cli(QStringList{QStringLiteral("backup"), target} + ledgerArgs());
        QCOMPARE(run.exitCode, 0);
        // The backup must pass the ledger check and hold the same users as the original.
        QVERIFY(ledgerProblem(target + QStringLiteral(".zendb")).isEmpty());
        QCOMPARE(Ledger(target + QStringLiteral(".zendb")).userNames(), Ledger(m_ledger).userNames());

        run = cli(QStringList{QStringLiteral("check")} + ledgerArgs());
        QCOMPARE(run.exitCode, 0);
        // check names the ledger file it checked.
        QCOMPARE(run.out, QStringLiteral("账本 %1 完好。\n").arg(m_ledger));

        // The program's own ledger when none is named; here that is the test's data location.
        QVERIFY(QDir().mkpath(testenv::dataHome() + QStringLiteral("/Zendrel")));
        // cli() sets XDG_DATA_HOME to testenv::dataHome(), so the default ledger resolves to this
        // path.
        const QString own = testenv::dataHome() + QStringLiteral("/Zendrel/db.zendb");
        // QFile::copy does not overwrite an existing file, so a leftover copy is removed first.
        QFile::remove(own);
        QVERIFY(QFile::copy(m_ledger, own));
        run = cli({QStringLiteral("check")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("账本 %1 完好。\n").arg(own));
        // Removed so later runs without --ledger find no ledger.
        QFile::remove(own);
    }

    // Another program's SQLite file named as the ledger is refused as it lies: not switched to WAL,
    // nothing left beside it. A file of no bytes is called empty.
    void otherProgramsFile_refusedUntouched_data()
    {
        // Each row is a command that opens the ledger; "@dir" and "@fixture" are filled in by the
        // test.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("report") << QStringList{"report", "--user", "anna", "--from", "2024-01-01", "--to",
                                               "2024-01-31", "--output", "@dir/other.csv"};
        QTest::newRow("import") << QStringList{"import", "--user", "anna", "@fixture"};
        QTest::newRow("backup") << QStringList{"backup", "@dir/other-backup"};
        QTest::newRow("check") << QStringList{"check"};
    }
    void otherProgramsFile_refusedUntouched()
    {
        QFETCH(QStringList, args);
        const QString other = m_dir.filePath(QStringLiteral("other-program.db"));
        // A file left by the previous row is removed before a new SQLite file with a table of its
        // own is made.
        QFile::remove(other);
        {
            SqlDb db(other, SqlDb::Mode::Create);
            db.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
            db.exec("INSERT INTO notes (text) VALUES ('mine')");
        }
        const QByteArray before = fixtures::bytesOf(other);
        args.replaceInStrings(QStringLiteral("@fixture"), importtest::fixture(QStringLiteral("bank-semicolon.csv")));
        args.replaceInStrings(QStringLiteral("@dir"), m_dir.path());
        // With the shared ledger's password, so only the kind of file can cause the refusal.
        const Run run = cli(args + QStringList{QStringLiteral("--ledger"), other}, QStringLiteral("secret"));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("另一个程序的")), qPrintable(run.err));
        QCOMPARE(fixtures::bytesOf(other), before);
        // No -wal or -shm file beside it: the file was not switched to WAL mode.
        QVERIFY(!QFileInfo::exists(other + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(other + QStringLiteral("-shm")));
        // The backup row must not have written a backup.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("other-backup.zendb"))));

        // The same path truncated to zero bytes must be called empty, not another program's file.
        fixtures::writeBytes(other, QByteArray());
        const Run empty = cli(QStringList{QStringLiteral("check"), QStringLiteral("--ledger"), other});
        QCOMPARE(empty.exitCode, 1);
        QVERIFY2(empty.err.contains(QStringLiteral("空的")) && !empty.err.contains(QStringLiteral("另一个程序")),
                 qPrintable(empty.err));
        QFile::remove(other);
    }

    // Accounts added, money moved and a balance set from the command line; the balances as CSV on
    // standard output, at the end of any day. Transfers leave the reports' totals as they were.
    void accounts_transferAdjustBalances()
    {
        // A ledger of its own with a single expense of 35.50 on 2 January, recorded without an
        // account.
        const QString ledger = fixtures::freshLedger(m_dir.path(), QStringLiteral("cli-accounts.zendb"));
        {
            Ledger l(ledger);
            l.addUser(QStringLiteral("anna"), QStringLiteral("secret"));
            l.insertRecords(QStringLiteral("anna"),
                            {Record{0, QDate(2024, 1, 2), RecordType::Expense, QStringLiteral("餐饮"),
                                    Money::fromCents(3550), QString()}});
        }
        const QStringList at = {QStringLiteral("--user"), QStringLiteral("anna"), QStringLiteral("--ledger"), ledger};
        // Run in order: four accounts, two transfers, a balance adjustment and hiding the loan
        // account; later steps name accounts made by earlier ones. Kinds are given in Chinese or
        // as English words such as debit.
        const QList<QStringList> steps = {
            {"accounts", "add", "--name", "现金", "--kind", "现金", "--opening", "200", "--since", "2024-01-01"},
            {"accounts", "add", "--name", "招行, 工资卡", "--kind", "debit", "--opening", "5000", "--since",
             "2024-01-01"},
            {"accounts", "add", "--name", "信用卡", "--kind", "信用卡", "--opening", "-1200.50", "--since",
             "2024-01-01", "--limit", "10000", "--statement-day", "5", "--due-day", "25"},
            {"accounts", "add", "--name", "借给小王", "--kind", "借出", "--since", "2024-01-01"},
            {"transfer", "--from", "招行, 工资卡", "--to", "信用卡", "--amount", "1200.50", "--date", "2024-01-25",
             "--note", "还款"},
            {"transfer", "--from", "现金", "--to", "借给小王", "--amount", "100", "--fee", "0", "--date", "2024-01-26"},
            {"adjust", "--account", "现金", "--balance", "90", "--date", "2024-01-28"},
            {"accounts", "hide", "--name", "借给小王"},
        };
        for (const QStringList& step : steps) {
            const Run run = cli(step + at);
            // On failure the message holds the error and the step that failed.
            QVERIFY2(run.exitCode == 0, qPrintable(run.err + step.join(QLatin1Char(' '))));
            QVERIFY(run.err.isEmpty());
            QVERIFY(!run.out.isEmpty());
        }
        const Run jan = cli(QStringList{"balances", "--on", "2024-01-31"} + at);
        QCOMPARE(jan.exitCode, 0);
        // On 31 January: cash 200 − 100 lent = 100, adjusted to 90 on the 28th; the comma-named
        // account 5000 − 1200.50 = 3799.50; the credit card −1200.50 + 1200.50 = 0.00; the loan
        // 100.00. Net assets 90 + 3799.50 + 0 + 100 = 3989.50. The comma-named account is quoted,
        // "debit" shows as 储蓄卡 and the hidden loan account is still listed.
        QCOMPARE(jan.out, QStringLiteral("account,kind,balance\n现金,现金,90.00\n\"招行, 工资卡\",储蓄卡,3799.50\n"
                                         "信用卡,信用卡,0.00\n借给小王,借出/应收,100.00\n净资产,,3989.50\n"));
        const Run before = cli(QStringList{"balances", "--on", "2024-01-24"} + at);
        // On 24 January no transfer or adjustment has happened yet: opening balances only, net
        // assets 200 + 5000 − 1200.50 = 3999.50.
        QCOMPARE(before.out, QStringLiteral("account,kind,balance\n现金,现金,200.00\n\"招行, 工资卡\",储蓄卡,5000.00\n"
                                            "信用卡,信用卡,-1200.50\n借给小王,借出/应收,0.00\n净资产,,3999.50\n"));
        const Run list = cli(QStringList{"accounts"} + at);
        QCOMPARE(list.exitCode, 0);
        QVERIFY2(list.out.startsWith(QStringLiteral("name,kind,balance,opening_balance,opening_date,net_assets,hidden,"
                                                    "credit_limit,statement_day,due_day\n")),
                 qPrintable(list.out));
        // The credit card: balance 0.00, opening −1200.50 since 2024-01-01, counted in net assets,
        // not hidden, limit 10000.00, statement day 5, due day 25.
        QVERIFY2(list.out.contains(QStringLiteral("\n信用卡,信用卡,0.00,-1200.50,2024-01-01,1,0,10000.00,5,25\n")),
                 qPrintable(list.out));
        // The loan account: hidden flag 1 and the three card fields empty.
        QVERIFY2(list.out.contains(QStringLiteral("\n借给小王,借出/应收,100.00,0.00,2024-01-01,1,1,,,\n")),
                 qPrintable(list.out));

        // The month's expense is the one record's: transfers are neither income nor expense.
        const QString report = m_dir.filePath(QStringLiteral("cli-accounts.csv"));
        QCOMPARE(cli(QStringList{"report", "--from", "2024-01-01", "--to", "2024-01-31", "--view", "rankings",
                                 "--output", report} +
                     at)
                     .exitCode,
                 0);
        // The rankings report holds the 35.50 expense and not the 1200.50 transfer.
        QVERIFY2(fixtures::bytesOf(report).contains("35.50"), fixtures::bytesOf(report).constData());
        QVERIFY(!fixtures::bytesOf(report).contains("1200.50"));

        // An account in use cannot be deleted; an unused one can.
        const Run refused = cli(QStringList{"accounts", "delete", "--name", "现金"} + at);
        // The cash account has a transfer and an adjustment, so deleting it fails with exit code
        // 1.
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("不能删除")), qPrintable(refused.err));
        // An account added and deleted straight away, never used.
        QCOMPARE(cli(QStringList{"accounts", "add", "--name", "微信", "--kind", "wechat"} + at).exitCode, 0);
        QCOMPARE(cli(QStringList{"accounts", "delete", "--name", "微信"} + at).exitCode, 0);
    }

    void accounts_badInput_exitCodeAndOneLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Exit code 2 for malformed command lines, 1 for well-formed commands the ledger's data
        // refuses.
        QTest::newRow("an unknown action") << QStringList{"accounts", "open", "--name", "x"} << 2 << "未知的操作“open”";
        QTest::newRow("an unknown kind") << QStringList{"accounts", "add", "--name", "x", "--kind", "股票"} << 2
                                         << "--kind 应为";
        QTest::newRow("card fields on cash")
            << QStringList{"accounts", "add", "--name", "x", "--kind", "cash", "--due-day", "3"} << 2 << "只用于信用卡";
        // An amount in exponent form such as 1e3 is refused as an opening balance.
        QTest::newRow("an opening balance that is no amount")
            << QStringList{"accounts", "add", "--name", "x", "--kind", "cash", "--opening", "1e3"} << 2 << "--opening 应为金额";
        QTest::newRow("a due day out of range")
            << QStringList{"accounts", "add", "--name", "x", "--kind", "信用卡", "--due-day", "32"} << 2 << "--due-day 应为 1 到 31";
        QTest::newRow("a transfer without amount") << QStringList{"transfer", "--from", "a", "--to", "b"} << 2
                                                   << "缺少 --amount";
        QTest::newRow("a transfer of a negative amount")
            << QStringList{"transfer", "--from", "a", "--to", "b", "--amount", "-5"} << 2 << "--amount 应为";
        QTest::newRow("a negative fee")
            << QStringList{"transfer", "--from", "a", "--to", "b", "--amount", "5", "--fee", "-1"} << 2 << "--fee 应为";
        QTest::newRow("a transfer from an account not there")
            << QStringList{"transfer", "--from", "金库", "--to", "b", "--amount", "5"} << 1 << "没有名为“金库”的账户";
        // A transfer needs two different accounts; with the same one it is refused with 1.
        QTest::newRow("a transfer to the same account")
            << QStringList{"transfer", "--from", "现金", "--to", "现金", "--amount", "5"} << 1 << "不能相同";
        QTest::newRow("an adjustment without balance") << QStringList{"adjust", "--account", "现金"} << 2
                                                       << "缺少 --balance";
        // 2000-01-01 lies before the cash account's opening day.
        QTest::newRow("an adjustment before the opening day")
            << QStringList{"adjust", "--account", "现金", "--balance", "5", "--date", "2000-01-01"} << 1 << "不能早于";
        // February 2024 has 29 days, so the 30th is no date.
        QTest::newRow("balances on no day") << QStringList{"balances", "--on", "2024-02-30"} << 2 << "--on 应为 yyyy-mm-dd";
        // The cash account already exists, added by the test before the row runs.
        QTest::newRow("a name taken") << QStringList{"accounts", "add", "--name", "现金", "--kind", "cash"} << 1
                                      << "已有名为“现金”的账户";
    }
    void accounts_badInput_exitCodeAndOneLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The ledger file stays in m_dir between rows, so it is made and given anna on the first
        // row only.
        const QString ledger = m_dir.filePath(QStringLiteral("cli-bad-accounts.zendb"));
        if (!QFileInfo::exists(ledger)) {
            fixtures::freshLedger(m_dir.path(), QStringLiteral("cli-bad-accounts.zendb"));
            Ledger l(ledger);
            l.addUser(QStringLiteral("anna"), QStringLiteral("secret"));
        }
        // While no account exists the list prints only its header line; the cash account the rows
        // name is then added, once for all rows.
        if (cli(QStringList{"accounts", "--user", "anna", "--ledger", ledger}).out.count(QLatin1Char('\n')) == 1)
            QCOMPARE(cli(QStringList{"accounts", "add", "--user", "anna", "--name", "现金", "--kind", "cash", "--ledger",
                                     ledger})
                         .exitCode,
                     0);
        const Run run = cli(args + QStringList{"--user", "anna", "--ledger", ledger});
        QCOMPARE(run.exitCode, exitCode);
        // Every failure line starts with the program name and a colon.
        QVERIFY2(run.err.startsWith(QStringLiteral("zendrel-cli: ")) && run.err.contains(message), qPrintable(run.err));
        // Exactly one line on standard error and nothing on standard output.
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY(run.out.isEmpty());
    }

    // Lines set one after another; the months shown as CSV on standard output.
    void budget_setThenShow_data()
    {
        QTest::addColumn<QList<QStringList>>("sets");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("expected");
        const QString header = QStringLiteral("line,budget,spent,left,state\n");
        // Rows run in order on the shared ledger and keep what earlier rows set.
        QTest::newRow("total over, a category near")
            << QList<QStringList>{{"--total", "--amount", "500", "--month", "2024-01"},
                                  {"--category", "餐饮", "--amount", "50", "--month", "2024-01"}}
            << "2024-01"
            << header + "总预算,500.00,12397.17,-11897.17,已超支\n餐饮,50.00,47.50,2.50,将超支\n";
        // A 交通 budget set for December 2023 also applies to January (4.00 spent, 6.00 left); the
        // amount of 0 for February applies to that month only.
        QTest::newRow("the standing amount goes on, one month's own does not")
            << QList<QStringList>{{"--category", "交通", "--amount", "10", "--month", "2023-12"},
                                  {"--category", "交通", "--amount", "0", "--month", "2024-02",
                                   "--only-this-month"}}
            << "2024-01" << header + "总预算,500.00,12397.17,-11897.17,已超支\n餐饮,50.00,47.50,2.50,将超支\n"
                                     "交通,10.00,4.00,6.00,正常\n";
        QTest::newRow("a category budget set to nothing at all")
            << QList<QStringList>{} << "2024-02"
            << header + "总预算,500.00,0.00,500.00,正常\n餐饮,50.00,0.00,50.00,正常\n交通,0.00,0.00,0.00,正常\n";
        // With months starting on the 3rd, January's budget month begins on 3 January and the
        // 35.50 meal of 2 January falls in December's: 12397.17 − 35.50 = 12361.67, and 餐饮 keeps
        // only the 12.00 of the 9th.
        QTest::newRow("a month start of 3 leaves the 2nd to December")
            << QList<QStringList>{{"--start-day", "3"}} << "2024-01"
            << header + "总预算,500.00,12361.67,-11861.67,已超支\n餐饮,50.00,12.00,38.00,正常\n"
                        "交通,10.00,4.00,6.00,正常\n";
    }
    void budget_setThenShow()
    {
        QFETCH(QList<QStringList>, sets);
        QFETCH(QString, month);
        QFETCH(QString, expected);
        // Each set must succeed without a word on standard error before the month is shown.
        for (const QStringList& set : sets) {
            const Run run = cli(QStringList{"budget", "set", "--user", "anna"} + set + ledgerArgs());
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QVERIFY(run.err.isEmpty());
        }
        const Run shown = cli(QStringList{"budget", "show", "--user", "anna", "--month", month} + ledgerArgs());
        QCOMPARE(shown.exitCode, 0);
        QCOMPARE(shown.out, expected);
        QVERIFY(shown.err.isEmpty());
    }

    // A budget month as a report: the CSV file holds what budget show prints; the other formats
    // are written as well.
    void report_budgetView_csvIsWhatBudgetShowPrints()
    {
        // A total of 500 for January, so the report's first line is known.
        QCOMPARE(cli(QStringList{"budget", "set", "--user", "anna", "--total", "--amount", "500", "--month",
                                 "2024-01"} +
                     ledgerArgs())
                     .exitCode,
                 0);
        const QString file = m_dir.filePath(QStringLiteral("cli-budget.csv"));
        const Run report =
            cli(QStringList{"report", "--user", "anna", "--view", "budget", "--month", "2024-01", "--output", file} +
                ledgerArgs());
        QVERIFY2(report.exitCode == 0, qPrintable(report.err));
        QCOMPARE(report.out, QStringLiteral("已写入 %1\n").arg(file));
        const Run shown = cli(QStringList{"budget", "show", "--user", "anna", "--month", "2024-01"} + ledgerArgs());
        QCOMPARE(shown.exitCode, 0);
        QVERIFY2(shown.out.startsWith(QStringLiteral("line,budget,spent,left,state\n总预算,500.00,")),
                 qPrintable(shown.out));
        // The CSV file is the printed table with a UTF-8 byte order mark in front and CRLF line
        // endings.
        QCOMPARE(fixtures::bytesOf(file),
                 QByteArray("\xEF\xBB\xBF") + QString(shown.out).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8());

        // The other formats are only checked to be non-empty here; HTML and PDF get a closer look
        // below.
        for (const char* format : {"xlsx", "html", "pdf"}) {
            const QString other = m_dir.filePath(QStringLiteral("cli-budget.") + QLatin1String(format));
            const Run run = cli(QStringList{"report", "--user", "anna", "--view", "budget", "--month", "2024-01",
                                            "--output", other} +
                                ledgerArgs());
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QVERIFY2(QFileInfo(other).size() > 0, format);
        }
        // The HTML holds the user, the month and the start of its period in January.
        QVERIFY(fixtures::bytesOf(m_dir.filePath(QStringLiteral("cli-budget.html")))
                    .contains(QStringLiteral("anna 预算 2024-01 (2024-01-").toUtf8()));
        // A PDF file starts with the %PDF header.
        QVERIFY(fixtures::bytesOf(m_dir.filePath(QStringLiteral("cli-budget.pdf"))).startsWith("%PDF"));
    }

    void failures_exitCodeAndOneLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("password"); // "-": none given
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // "@ledger" and the other "@" names are placeholders the test function replaces with real
        // paths.
        const QString ledger = QStringLiteral("@ledger");
        const QStringList report = {"report",     "--user",   "anna",       "--from",   "2024-01-01", "--to",
                                    "2024-01-31", "--output", "@dir/r.csv", "--ledger", ledger};
        QTest::newRow("no command") << QStringList{} << "secret" << 2 << "缺少命令";
        QTest::newRow("unknown command") << QStringList{"export"} << "secret" << 2 << "未知的命令“export”";
        QTest::newRow("unknown option")
            << QStringList{"check", "--fast"} << "secret" << 2 << "zendrel-cli check --help";
        // mid(3) drops "report", "--user" and "anna", leaving the period, output and ledger.
        QTest::newRow("missing user")
            << QStringList{"report"} + report.mid(3) << "secret" << 2 << "缺少 --user";
        // Changes the end date to 2024-02-30, which is no date.
        QTest::newRow("bad date") << QStringList(report).replaceInStrings("2024-01-31", "2024-02-30")
                                  << "secret" << 2 << "--to 应为 yyyy-mm-dd";
        // Changes the start to 2024-02-01, after the end date 2024-01-31.
        QTest::newRow("from after to") << QStringList(report).replaceInStrings("2024-01-01", "2024-02-01")
                                       << "secret" << 2 << "--from 不能晚于 --to";
        QTest::newRow("bad view") << report + QStringList{"--view", "charts"} << "secret" << 2 << "--view";
        // The report already holds --from and --to, which the budget view does not take.
        QTest::newRow("budget view with a period")
            << report + QStringList{"--view", "budget", "--month", "2024-01"} << "secret" << 2
            << "--view budget 用 --month";
        QTest::newRow("budget view without month")
            << QStringList{"report", "--user", "anna", "--view", "budget", "--output", "@dir/b.csv", "--ledger", ledger}
            << "secret" << 2 << "缺少 --month";
        QTest::newRow("budget view, month not a month")
            << QStringList{"report", "--user", "anna", "--view", "budget", "--month", "2024-1", "--output",
                           "@dir/b.csv", "--ledger", ledger}
            << "secret" << 2 << "--month 应为 yyyy-mm";
        QTest::newRow("a month for another view")
            << report + QStringList{"--month", "2024-01"} << "secret" << 2 << "--month 只用于 --view budget";
        // The .doc extension names no supported format.
        QTest::newRow("bad format") << QStringList(report).replaceInStrings("r.csv", "r.doc") << "secret" << 2
                                    << "--format";
        QTest::newRow("import without file")
            << QStringList{"import", "--user", "anna", "--ledger", ledger} << "secret" << 2 << "缺少账单文件";
        QTest::newRow("bad mapping") << QStringList{"import", "--user",    "anna",          "--ledger",
                                                    ledger,   "--mapping", "when=交易时间", "@fixture"}
                                     << "secret" << 2 << "映射“when=交易时间”无效";
        QTest::newRow("wrong password") << report << "wrong" << 1 << "错误：无效的密码。";
        QTest::newRow("unknown user")
            << QStringList(report).replaceInStrings("anna", "carl") << "secret" << 1 << "用户“carl”不存在";
        // A null password and no terminal: the message points at the environment variable.
        QTest::newRow("no password, no terminal") << report << "-" << 1 << "ZENDREL_PASSWORD";
        QTest::newRow("missing ledger")
            << QStringList(report).replaceInStrings(ledger, "@dir/none.zendb") << "secret" << 1 << "不存在";
        // The folder "no" does not exist; the last check of the test makes sure the run did not
        // create it.
        QTest::newRow("unwritable output")
            << QStringList(report).replaceInStrings("@dir/r.csv", "@dir/no/r.csv") << "secret" << 1
            << "无法写入文件";
        // The output is the folder itself; --format is given because the folder has no extension.
        QTest::newRow("output is a folder")
            << QStringList(report).replaceInStrings("@dir/r.csv", "@dir") + QStringList{"--format", "csv"}
            << "secret" << 1 << "文件夹";
        // "-": check takes no user, so no password is needed.
        QTest::newRow("damaged ledger")
            << QStringList{"check", "--ledger", "@damaged"} << "-" << 1 << "不是 Zendrel 的账本";
        QTest::newRow("empty bill") << QStringList{"import", "--user", "anna", "--ledger", ledger, "@empty"}
                                    << "secret" << 1 << "是空的";
        QTest::newRow("backup nowhere")
            << QStringList{"backup", "@dir/no/where", "--ledger", ledger} << "-" << 1 << "备份到";
        const QStringList budget = {"budget", "set", "--user", "anna", "--ledger", ledger};
        QTest::newRow("budget without set or show")
            << QStringList{"budget", "--user", "anna", "--ledger", ledger} << "secret" << 2 << "缺少set 或 show";
        // Replacing "set" with "list" swaps the action; no other argument of budget contains
        // "set".
        QTest::newRow("budget, neither set nor show")
            << QStringList(budget).replaceInStrings("set", "list") << "secret" << 2 << "应为 set 或 show";
        QTest::newRow("budget for total and category at once")
            << budget + QStringList{"--total", "--category", "餐饮", "--amount", "5"} << "secret" << 2
            << "--total 或 --category 之一";
        QTest::newRow("budget amount not an amount")
            << budget + QStringList{"--total", "--amount", "-5"} << "secret" << 2 << "--amount 应为";
        QTest::newRow("budget month not a month")
            << budget + QStringList{"--total", "--amount", "5", "--month", "2024-13"} << "secret" << 2
            << "--month 应为 yyyy-mm";
        // 29 lies above the allowed 28.
        QTest::newRow("budget start day out of range")
            << budget + QStringList{"--start-day", "29"} << "secret" << 2 << "1 到 28";
        QTest::newRow("budget show without month")
            << QStringList{"budget", "show", "--user", "anna", "--ledger", ledger} << "secret" << 2 << "缺少 --month";
        QTest::newRow("budget for a category not there")
            << budget + QStringList{"--category", "旅游", "--amount", "5"} << "secret" << 1 << "没有支出类别“旅游”";
        // 工资 exists only as an income category.
        QTest::newRow("budget for an income category")
            << budget + QStringList{"--category", "工资", "--amount", "5"} << "secret" << 1 << "没有支出类别“工资”";
        // The backup target is a FIFO, refused as not a regular file.
        QTest::newRow("backup into a pipe")
            << QStringList{"backup", "@pipe", "--ledger", ledger} << "-" << 1 << "不是普通文件";
    }
    void failures_exitCodeAndOneLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString damaged = m_dir.filePath(QStringLiteral("damaged.zendb"));
        // The damaged ledger and the empty bill are written again for each row.
        fixtures::writeBytes(damaged, "this is no ledger");
        const QString empty = m_dir.filePath(QStringLiteral("empty.csv"));
        fixtures::writeBytes(empty, "");
        args.replaceInStrings(QStringLiteral("@ledger"), m_ledger);
        args.replaceInStrings(QStringLiteral("@damaged"), damaged);
        args.replaceInStrings(QStringLiteral("@empty"), empty);
        args.replaceInStrings(QStringLiteral("@fixture"),
                              importtest::fixture(QStringLiteral("bank-semicolon.csv")));
        const QString pipe = m_dir.filePath(QStringLiteral("pipe.zendb"));
        // The FIFO is made on the first row only; mkfifo fails on an existing path.
        if (!QFileInfo::exists(pipe))
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        args.replaceInStrings(QStringLiteral("@pipe"), pipe);
        args.replaceInStrings(QStringLiteral("@dir"), m_dir.path());
        // "-" becomes a null password, so ZENDREL_PASSWORD is left unset.
        const Run run = cli(args, password == QLatin1String("-") ? QString() : password);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.startsWith(QStringLiteral("zendrel-cli: ")) && run.err.contains(message),
                 qPrintable(run.err));
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY(run.out.isEmpty());
        // No row may have created the missing folder "no" while trying to write into it.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("no"))));
    }
};

QTEST_MAIN(TestCli)
#include "tst_cli.moc"
