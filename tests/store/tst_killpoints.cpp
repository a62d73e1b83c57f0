// Killed at every step: each work of the store (a save, an edit, a delete, a restore, a backup, an
// upgrade, an import, an account's deletion) runs in a program of its own that a tracer (strace)
// kills at the N-th call of one system call, for N = 1, 2, ... up to the last such call the work
// makes. After each kill the ledger is started again as the program starts it; then every
// acknowledged step is there whole, the step under way is whole or absent, nothing is there twice,
// the file passes its integrity check, and no scratch copy, journal or lock is left beside the
// ledger or in a backup folder.
//
// Each kill costs a few hundred milliseconds (a program started under the tracer, a start after it,
// the checks), so under ctest each row kills at about kSampledKills of its calls, spread evenly
// with a stride, the first and the last included. ZENDREL_KILL_EVERY_CALL=1 kills at every call
// (scripts/kill-campaign.sh runs that on both back-ends and adds up the counts).
#include "store/AutoBackup.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/LedgerFormat.h"
#include "store/Provision.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using storetest::rec;

namespace {

const QString anna = QStringLiteral("anna");
constexpr int kSampledKills = 4;
constexpr int kBillRows = 6;

// What the kills of one row found.
struct Tally {
    int kills = 0;
    int lost = 0;     // an acknowledged step (or what was there before) is missing
    int twice = 0;    // something is there more than once
    int partial = 0;  // half of a step, a damaged ledger or backup, a ledger that does not open
    int leftOver = 0; // a scratch copy, journal or lock still there after the next start
    QString at;       // the kill being checked, for the messages
    QStringList details;

    void fault(int Tally::*kind, const QString& what)
    {
        ++(this->*kind);
        if (details.size() < 12)
            details << at + QStringLiteral(": ") + what;
    }
    int faults() const { return lost + twice + partial + leftOver; }
};

struct Run {
    bool killed = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// The steps a run reported done: the helper prints a line after each; the import prints its
// summary once the bill is stored.
int stepsDone(const QString& work, const Run& run)
{
    if (work == QLatin1String("import"))
        return run.out.isEmpty() ? 0 : 1;
    return int(run.out.count(QLatin1Char('\n')));
}

QString program(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// Runs `command` under the tracer: killed at the `killAt`-th call of `call` when killAt > 0;
// otherwise every such call is logged to `log`.
Run traced(const QStringList& command, const QString& call, int killAt, const QString& log)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("-qq"),
                     QStringLiteral("-e"), QStringLiteral("trace=") + call};
    if (killAt > 0)
        args << QStringLiteral("-o") << QStringLiteral("/dev/null") << QStringLiteral("-e")
             << QStringLiteral("inject=%1:signal=KILL:when=%2").arg(call).arg(killAt);
    else
        args << QStringLiteral("-o") << log;
    args << QStringLiteral("--") << command;
    QProcess p;
    // A session of its own: the command line asks no password on a terminal.
    p.setChildProcessModifier([] { ::setsid(); });
    p.start(QStringLiteral("strace"), args);
    Run run;
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        run.err = QStringLiteral("still running after three minutes");
        return run;
    }
    run.killed = p.exitStatus() == QProcess::CrashExit;
    run.exitCode = run.killed ? -1 : p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// How many times the traced run written to `log` made `call`.
int callsIn(const QString& log, const QString& call)
{
    const QRegularExpression line(QStringLiteral("^(\\d+ +)?%1\\(").arg(call), QRegularExpression::MultilineOption);
    return int(QString::fromUtf8(fixtures::bytesOf(log)).count(line));
}

QStringList sorted(QStringList rows)
{
    rows.sort();
    return rows;
}

// Every record as "person|date|type|amount|note", sorted.
QStringList recordRows(const QString& ledger)
{
    return sorted(storetest::column(ledger, "SELECT p.name || '|' || r.date || '|' || r.type || '|' || r.amount || "
                                            "'|' || r.note FROM records r JOIN people p ON p.id = r.person"));
}

// "note|amount" of the rows of `table` (records, bin or drafts).
QStringList notesAndAmounts(const QString& ledger, const char* table)
{
    return storetest::column(ledger, (QByteArray("SELECT note || '|' || amount FROM ") + table).constData());
}

int count(const QString& ledger, const QByteArray& sql)
{
    return storetest::column(ledger, sql.constData()).value(0).toInt();
}

// The rows an account has in each table that keeps a person's things, as one text.
QString footprint(const QString& ledger, qint64 person)
{
    const QByteArray key = QByteArray::number(person);
    QByteArray sql = "SELECT (SELECT count(*) FROM people WHERE id = " + key + ")";
    for (const char* table : {"records", "drafts", "bin", "settings", "categories"})
        sql += QByteArray(" || ',' || (SELECT count(*) FROM ") + table + " WHERE person = " + key + ")";
    return storetest::column(ledger, sql.constData()).value(0);
}

const QString kNoFootprint = QStringLiteral("0,0,0,0,0,0");

} // namespace

class TestKillpoints : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_folder;   // the folder a user chose for backups and kept copies
    QString m_pristine; // the ledger as each work starts from it
    QString m_ledger;   // the ledger a work runs on
    QString m_bill;
    QStringList m_before;            // the records of the pristine ledger
    QStringList m_after;             // the records after the whole work, uncut
    QHash<QString, QString> m_prints; // footprints of the accounts at the start, by name
    QHash<QString, qint64> m_people;  // their keys

    QString ledgerTarget() const
    {
        return storetest::onServer() ? m_dir.filePath(QStringLiteral("kill.zendb")) : ledgerPath();
    }

    void clearFolder(const QString& folder)
    {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }

    // The ledger as a work finds it; files from earlier runs gone.
    void placeLedger()
    {
        clearFolder(autoBackupFolder());
        for (const QString& name : fixtures::listing(m_folder)) {
            if (name != QLatin1String("source.zendb"))
                QFile::remove(QDir(m_folder).filePath(name));
        }
        m_ledger = storetest::copyOfLedger(m_pristine, ledgerTarget());
    }

    QStringList command(const QString& work, int units) const
    {
        if (work == QLatin1String("import"))
            return {program("zendrel-cli"), QStringLiteral("import"), QStringLiteral("--user"), anna,
                    QStringLiteral("--ledger"), m_ledger, m_bill};
        return {program("zendrel_test_saver"), QStringLiteral("--churn"), work, m_ledger, m_folder,
                QString::number(units)};
    }

    static int unitsOf(const QString& work)
    {
        return work == QLatin1String("import") || work == QLatin1String("upgrade") ? 1 : 2;
    }

    // The ledger each kill of `work` starts from.
    void makePristine(const QString& work)
    {
        const QString name = QStringLiteral("pristine-%1.zendb").arg(work);
        if (work == QLatin1String("upgrade")) {
            const QString file = fixtures::oldLedger(2, m_dir.filePath(name));
            m_pristine = storetest::onServer() ? storetest::serverOfFormatTwo(file, QStringLiteral("k_old")) : file;
            return;
        }
        m_pristine = storetest::freshLedger(m_dir.path(), name);
        Ledger ledger(m_pristine);
        ledger.addUser(anna, QStringLiteral("pw"));
        const auto book = [&](const char* amount, const char* note) {
            ledger.insertRecords(anna, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), amount,
                                            QString::fromLatin1(note))});
        };
        if (work == QLatin1String("edit") || work == QLatin1String("delete")) {
            book("0.50", "first");
        } else if (work == QLatin1String("backup")) {
            book("1.00", "a");
            book("1.01", "b");
        } else if (work == QLatin1String("restore")) {
            book("0.77", "old");
            const QString source = fixtures::freshLedger(m_folder, QStringLiteral("source.zendb"));
            Ledger from(source);
            from.addUser(anna, QStringLiteral("pw"));
            from.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
            from.insertRecords(anna, {rec("2024-06-01", RecordType::Expense, QStringLiteral("饭"), "2.00", "src-0"),
                                      rec("2024-06-02", RecordType::Income, QStringLiteral("薪"), "2.01", "src-1")});
            from.insertRecords(QStringLiteral("bob"),
                               {rec("2024-06-03", RecordType::Expense, QStringLiteral("车"), "3.00", "src-bob")});
        } else if (work == QLatin1String("close-account")) {
            book("1.00", "anna's");
            for (const QString& name : {QStringLiteral("tmp0"), QStringLiteral("tmp1")}) {
                // Something of the account in every table that keeps a person's things.
                ledger.addUser(name, QStringLiteral("pw"));
                ledger.insertRecords(name, {rec("2024-05-01", RecordType::Expense, QStringLiteral("饭"), "2", "kept"),
                                            rec("2024-05-02", RecordType::Expense, QStringLiteral("饭"), "3", "binned")});
                ledger.deleteRecord(name, ledger.findRecords(name, RecordFilter()).last().id);
                ledger.addDraft(name, rec("2024-05-03", RecordType::Expense, QStringLiteral("饭"), "4", "draft"));
                ledger.setPreference(name, QStringLiteral("theme"), QStringLiteral("dark"));
            }
        } else if (work == QLatin1String("import")) {
            m_bill = m_dir.filePath(QStringLiteral("bill.csv"));
            QByteArray csv = "交易时间,收/支,金额(元),交易对方,交易单号\n";
            for (int k = 0; k < kBillRows; ++k)
                csv += QStringLiteral("2024-05-0%1 09:00:00,支出,1.0%1,店%1,900%1\n").arg(k + 1).toUtf8();
            fixtures::writeBytes(m_bill, csv);
        }
    }

    void notePeople(const QString& ledger)
    {
        m_prints.clear();
        m_people.clear();
        for (const QString& name : storetest::column(ledger, "SELECT name FROM people")) {
            const QByteArray quoted = "'" + name.toUtf8().replace('\'', "''") + "'";
            m_people[name] = count(ledger, "SELECT id FROM people WHERE name = " + quoted);
            m_prints[name] = footprint(ledger, m_people[name]);
        }
    }

    // What a start of the program does before the login, and the ledger opened as the login opens it.
    void startAgain(Tally& tally)
    {
        if (storetest::onServer()) {
            // The killed program's connection ends on the server a moment later (a commit it sent
            // may still land): the next start comes after that, as it would.
            for (int wait = 0; wait < 200; ++wait) {
                if (count(m_ledger, "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                    "AND pid <> pg_backend_pid()") == 0)
                    break;
                QTest::qWait(50);
            }
            removeLeftoversOfKilledPrograms();
        } else {
            provisionLedger({});
            const LedgerHealth health = inspectLedger(m_ledger);
            if (health.state != LedgerHealth::State::Healthy)
                tally.fault(&Tally::partial, QStringLiteral("the ledger is not healthy: ") + health.reason);
        }
        try {
            Ledger(m_ledger).counts();
        } catch (const AppError& e) {
            tally.fault(&Tally::partial, QStringLiteral("the ledger does not open: ") + e.message());
        }
        if (!storetest::onServer()) {
            const QStringList check = storetest::column(m_ledger, "PRAGMA integrity_check");
            if (check != QStringList{QStringLiteral("ok")})
                tally.fault(&Tally::partial, QStringLiteral("integrity_check: ") + check.join(QLatin1Char(' ')));
        }
    }

    // Only whole ledgers, under their own names, in a folder backups go to.
    void checkBackupFolder(const QString& folder, Tally& tally)
    {
        for (const QString& name : fixtures::listing(folder)) {
            if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1String(".lock")) ||
                name.endsWith(QLatin1String("-journal")) || name.endsWith(QLatin1String("-wal")) ||
                name.endsWith(QLatin1String("-shm"))) {
                tally.fault(&Tally::leftOver, QDir(folder).filePath(name));
                continue;
            }
            const QString problem = ledgerProblem(QDir(folder).filePath(name));
            if (!problem.isEmpty())
                tally.fault(&Tally::partial, name + QStringLiteral(": ") + problem);
        }
    }

    void checkLeftovers(Tally& tally)
    {
        checkBackupFolder(m_folder, tally);
        checkBackupFolder(autoBackupFolder(), tally);
        // The notes of folders being written to go with the program that made them.
        const QString notes = QFileInfo(ledgerPath()).absolutePath() + QStringLiteral("/unfinished");
        for (const QString& name : fixtures::listing(notes))
            tally.fault(&Tally::leftOver, QStringLiteral("the note ") + name);
        if (storetest::onServer())
            return;
        // Beside the ledger: the ledger alone (no connection is open now, so no WAL either).
        for (const QString& name : fixtures::listing(QFileInfo(m_ledger).absolutePath())) {
            if (name != QFileInfo(m_ledger).fileName())
                tally.fault(&Tally::leftOver, name + QStringLiteral(" beside the ledger"));
        }
    }

    // Whether the kept copy `file` holds `rows`: absent is fine unless `required`.
    void checkCopy(const QString& file, const QStringList& rows, bool required, Tally& tally)
    {
        if (!QFileInfo::exists(file)) {
            if (required)
                tally.fault(&Tally::lost, QFileInfo(file).fileName() + QStringLiteral(" is missing"));
            return;
        }
        if (!ledgerProblem(file).isEmpty())
            return; // counted by the folder's check
        if (recordRows(file) != rows)
            tally.fault(&Tally::partial, QFileInfo(file).fileName() + QStringLiteral(" holds ") +
                                             recordRows(file).join(QLatin1Char(' ')));
    }

    // The invariants after a run that acknowledged `done` steps of `units`.
    void checkWork(const QString& work, int done, Tally& tally)
    {
        const auto amountOf = [](const QString& noteAndAmount) {
            return noteAndAmount.section(QLatin1Char('|'), -1).toInt();
        };
        const auto noteOf = [](const QString& noteAndAmount) {
            return noteAndAmount.section(QLatin1Char('|'), 0, -2);
        };
        if (work == QLatin1String("save")) {
            const QStringList stored = notesAndAmounts(m_ledger, "records");
            const QStringList drafts = notesAndAmounts(m_ledger, "drafts");
            for (const QString& row : stored + drafts) {
                // "b<batch>-<k>" holds 100 + k cents.
                if (amountOf(row) != 100 + noteOf(row).section(QLatin1Char('-'), 1).toInt())
                    tally.fault(&Tally::partial, QStringLiteral("row ") + row);
            }
            for (int batch = 0; batch < 2; ++batch) {
                const QString mark = QStringLiteral("b%1-").arg(batch);
                const int inRecords = int(std::count_if(stored.cbegin(), stored.cend(),
                                                        [&](const QString& r) { return r.startsWith(mark); }));
                const int inDrafts = int(std::count_if(drafts.cbegin(), drafts.cend(),
                                                       [&](const QString& r) { return r.startsWith(mark); }));
                const QString what =
                    QStringLiteral("batch %1: %2 stored, %3 drafts").arg(batch).arg(inRecords).arg(inDrafts);
                if (inRecords > 5)
                    tally.fault(&Tally::twice, what);
                else if (batch < done && (inRecords != 5 || inDrafts != 0))
                    tally.fault(&Tally::lost, what);
                else if (batch == done && !((inRecords == 5 && inDrafts == 0) || inRecords == 0))
                    tally.fault(&Tally::partial, what);
                else if (batch > done && inRecords + inDrafts > 0)
                    tally.fault(&Tally::partial, what);
            }
            if (QStringList(stored).removeDuplicates() > 0)
                tally.fault(&Tally::twice, QStringLiteral("a row stored twice"));
        } else if (work == QLatin1String("edit")) {
            // "first" holds 50 cents, the edit "n<i>" 100 + i.
            const QStringList stored = notesAndAmounts(m_ledger, "records");
            const int binned = count(m_ledger, "SELECT count(*) FROM bin");
            if (stored.size() != 1) {
                tally.fault(stored.isEmpty() ? &Tally::lost : &Tally::twice, stored.join(QLatin1Char(' ')));
                return;
            }
            const QString now = noteOf(stored.first());
            const int step = now == QLatin1String("first") ? 0 : now.mid(1).toInt() + 1;
            if (amountOf(stored.first()) != (step == 0 ? 50 : 100 + step - 1))
                tally.fault(&Tally::partial, stored.first());
            if (step < done)
                tally.fault(&Tally::lost, QStringLiteral("%1 after %2 edits").arg(now).arg(done));
            else if (step > done + 1)
                tally.fault(&Tally::twice, QStringLiteral("%1 after %2 edits").arg(now).arg(done));
            if (binned != step)
                tally.fault(&Tally::partial, QStringLiteral("%1 in the bin after %2 edits").arg(binned).arg(step));
        } else if (work == QLatin1String("delete")) {
            // Each step books "n<i>" (100 + i) and deletes the first record listed.
            const QStringList rows = notesAndAmounts(m_ledger, "records") + notesAndAmounts(m_ledger, "bin");
            const int binned = count(m_ledger, "SELECT count(*) FROM bin");
            for (const QString& row : rows) {
                const QString note = noteOf(row);
                if (amountOf(row) != (note == QLatin1String("first") ? 50 : 100 + note.mid(1).toInt()))
                    tally.fault(&Tally::partial, QStringLiteral("row ") + row);
            }
            QStringList expected{QStringLiteral("first")};
            for (int i = 0; i < done; ++i)
                expected << QStringLiteral("n%1").arg(i);
            for (const QString& note : expected + QStringList{QStringLiteral("n%1").arg(done)}) {
                const int found = int(std::count_if(rows.cbegin(), rows.cend(),
                                                    [&](const QString& r) { return noteOf(r) == note; }));
                if (found > 1)
                    tally.fault(&Tally::twice, note);
                else if (found == 0 && expected.contains(note))
                    tally.fault(&Tally::lost, note);
            }
            if (binned < done)
                tally.fault(&Tally::lost, QStringLiteral("%1 in the bin after %2 deletes").arg(binned).arg(done));
            else if (binned > done + 1)
                tally.fault(&Tally::twice, QStringLiteral("%1 in the bin after %2 deletes").arg(binned).arg(done));
        } else if (work == QLatin1String("restore")) {
            // Both steps restore the same backup: the ledger holds what it held or the backup's
            // content, never a mixture; each kept copy holds what its restore replaced.
            const QStringList now = recordRows(m_ledger);
            if (now != m_before && now != m_after)
                tally.fault(&Tally::partial, QStringLiteral("the ledger holds ") + now.join(QLatin1Char(' ')));
            else if (done > 0 && now != m_after)
                tally.fault(&Tally::lost, QStringLiteral("the restore was acknowledged, the ledger holds the old content"));
            for (int i = 0; i < 2; ++i)
                checkCopy(QDir(m_folder).filePath(QStringLiteral("kept%1.zendb").arg(i)), i == 0 ? m_before : m_after,
                          i < done, tally);
        } else if (work == QLatin1String("backup")) {
            if (recordRows(m_ledger) != m_before)
                tally.fault(&Tally::partial, QStringLiteral("the ledger changed"));
            for (int i = 0; i < 2; ++i)
                checkCopy(QDir(m_folder).filePath(QStringLiteral("b%1.zendb").arg(i)), m_before, i < done, tally);
        } else if (work == QLatin1String("upgrade")) {
            const QString format =
                storetest::column(m_ledger, storetest::onServer() ? "SELECT format FROM zendrel_ledger"
                                                                  : "PRAGMA user_version")
                    .value(0);
            if (format.toInt() != kLedgerUserVersion)
                tally.fault(&Tally::partial, QStringLiteral("format %1 after the next start").arg(format));
            if (recordRows(m_ledger) != m_after)
                tally.fault(&Tally::lost, QStringLiteral("the records differ from an upgrade run to its end"));
            for (const AutoBackup& b : autoBackups()) {
                if (b.kind == QLatin1String("upgrade") && ledgerProblem(b.path).isEmpty() &&
                    countLedger(b.path).records != 18)
                    tally.fault(&Tally::partial, QStringLiteral("the upgrade's backup holds %1 records")
                                                     .arg(countLedger(b.path).records));
            }
        } else if (work == QLatin1String("import")) {
            checkImport(done, tally);
        } else if (work == QLatin1String("close-account")) {
            // Each step deletes tmp<i>, after an automatic backup.
            for (auto it = m_people.cbegin(); it != m_people.cend(); ++it) {
                const QString now = footprint(m_ledger, it.value());
                const int step = it.key().startsWith(QLatin1String("tmp")) ? it.key().mid(3).toInt() : 99;
                const bool whole = now == m_prints.value(it.key());
                const bool gone = now == kNoFootprint;
                if (step < done && !gone)
                    tally.fault(&Tally::lost, it.key() + QStringLiteral(" is back: ") + now);
                else if (step == done && !whole && !gone)
                    tally.fault(&Tally::partial, it.key() + QStringLiteral(": ") + now);
                else if (step > done && !whole)
                    tally.fault(&Tally::partial, it.key() + QStringLiteral(": ") + now);
            }
            if (done > 0 && autoBackups().isEmpty())
                tally.fault(&Tally::lost, QStringLiteral("no backup before the deletion"));
        }
        // Nothing anywhere belongs to an account that is not there.
        QByteArray orphans = "SELECT 0";
        for (const char* table : {"records", "drafts", "bin", "settings", "categories"})
            orphans += QByteArray(" + (SELECT count(*) FROM ") + table + " WHERE person NOT IN (SELECT id FROM people))";
        if (const int found = count(m_ledger, orphans))
            tally.fault(&Tally::partial, QStringLiteral("%1 rows belong to nobody").arg(found));
    }

    // The bill's rows are all stored or none; importing the bill again stores each row once.
    void checkImport(int done, Tally& tally)
    {
        const auto ordersStored = [this, &tally] {
            QVector<int> found(kBillRows);
            for (const QString& row : notesAndAmounts(m_ledger, "records")) {
                for (int k = 0; k < kBillRows; ++k) {
                    if (row.contains(QStringLiteral("单号 900%1|").arg(k + 1))) {
                        ++found[k];
                        if (row.section(QLatin1Char('|'), -1).toInt() != 101 + k)
                            tally.fault(&Tally::partial, QStringLiteral("row ") + row);
                    }
                }
            }
            return found;
        };
        const QVector<int> found = ordersStored();
        const int stored = int(std::count(found.cbegin(), found.cend(), 1));
        if (std::any_of(found.cbegin(), found.cend(), [](int n) { return n > 1; }))
            tally.fault(&Tally::twice, QStringLiteral("a bill row stored twice"));
        else if (stored != 0 && stored != kBillRows)
            tally.fault(&Tally::partial, QStringLiteral("%1 of the bill's rows stored").arg(stored));
        else if (done > 0 && stored == 0)
            tally.fault(&Tally::lost, QStringLiteral("the import was acknowledged, nothing is stored"));
        QProcess again;
        again.setChildProcessModifier([] { ::setsid(); });
        again.start(command(QStringLiteral("import"), 1).first(), command(QStringLiteral("import"), 1).mid(1));
        if (!again.waitForFinished(120000) || again.exitStatus() != QProcess::NormalExit || again.exitCode() != 0) {
            tally.fault(&Tally::partial,
                        QStringLiteral("the next import failed: ") + QString::fromUtf8(again.readAllStandardError()));
            return;
        }
        const QVector<int> after = ordersStored();
        for (int k = 0; k < kBillRows; ++k) {
            if (after[k] != 1)
                tally.fault(after[k] > 1 ? &Tally::twice : &Tally::lost,
                            QStringLiteral("order 900%1 stored %2 times after the next import").arg(k + 1).arg(after[k]));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        qputenv("ZENDREL_PASSWORD", "pw");
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            QSKIP("strace is not installed: the kills at chosen system calls are NOT run "
                  "(scripts/install-deps.sh installs it)");
        m_folder = m_dir.filePath(QStringLiteral("chosen"));
        QDir().mkpath(m_folder);
        QDir().mkpath(QFileInfo(ledgerPath()).absolutePath());
    }

    void killedAtEveryCall_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("call");
        // The calls that change files on disk: SQLite writes pages with pwrite64, makes them durable
        // with fdatasync or fsync and cuts its journal with ftruncate; copies are written and renamed
        // into place, scratch files and locks unlinked; acknowledgements are written.
        const QStringList fileCalls{QStringLiteral("pwrite64"), QStringLiteral("write"),    QStringLiteral("fdatasync"),
                                    QStringLiteral("fsync"),    QStringLiteral("rename"),   QStringLiteral("unlink"),
                                    QStringLiteral("ftruncate")};
        const QStringList works{QStringLiteral("save"),    QStringLiteral("edit"),   QStringLiteral("delete"),
                                QStringLiteral("restore"), QStringLiteral("backup"), QStringLiteral("upgrade"),
                                QStringLiteral("import"),  QStringLiteral("close-account")};
        for (const QString& work : works) {
            QStringList calls;
            if (storetest::onServer()) {
                // The client dies mid-protocol while the server goes on; files are still written
                // on this computer by backups and kept copies.
                calls << QStringLiteral("sendto") << QStringLiteral("write");
                if (work == QLatin1String("restore") || work == QLatin1String("backup") ||
                    work == QLatin1String("upgrade") || work == QLatin1String("close-account"))
                    calls << QStringLiteral("pwrite64") << QStringLiteral("fdatasync") << QStringLiteral("rename")
                          << QStringLiteral("unlink");
            } else if (work == QLatin1String("restore") || work == QLatin1String("backup") ||
                       work == QLatin1String("upgrade") || work == QLatin1String("close-account")) {
                calls = fileCalls;
            } else {
                // Work inside the ledger alone renames nothing and syncs with fdatasync only.
                calls = fileCalls.filter(QRegularExpression(QStringLiteral("^(?!fsync$|rename$)")));
            }
            for (const QString& call : calls)
                QTest::addRow("%s %s", qPrintable(work), qPrintable(call)) << work << call;
        }
    }

    void killedAtEveryCall()
    {
        QFETCH(QString, work);
        QFETCH(QString, call);
        const bool everyCall = qEnvironmentVariableIntValue("ZENDREL_KILL_EVERY_CALL") > 0;
        const int units = unitsOf(work);
        makePristine(work);
        // A ledger of the older format has none of the tables looked at here.
        if (work != QLatin1String("upgrade")) {
            notePeople(m_pristine);
            m_before = recordRows(m_pristine);
        }

        // Run to its end once: how many calls there are, and what the whole work leaves.
        Tally tally;
        tally.at = QStringLiteral("uncut");
        placeLedger();
        const QString log = m_dir.filePath(QStringLiteral("calls.log"));
        const Run whole = traced(command(work, units), call, 0, log);
        QVERIFY2(!whole.killed && whole.exitCode == 0, qPrintable(whole.err));
        QCOMPARE(stepsDone(work, whole), units);
        const int calls = callsIn(log, call);
        startAgain(tally);
        m_after = recordRows(m_ledger);
        if (work == QLatin1String("upgrade"))
            QCOMPARE(m_after.size(), 18);
        checkWork(work, units, tally);
        checkLeftovers(tally);
        QVERIFY2(tally.faults() == 0, qPrintable(tally.details.join(QLatin1Char('\n'))));
        QVERIFY2(calls > 0, qPrintable(QStringLiteral("%1 makes no %2 call").arg(work, call)));

        const int stride = everyCall ? 1 : std::max(1, calls / kSampledKills);
        for (int n = 1;; n += stride) {
            // The last call is always one of those cut.
            if (!everyCall && n > calls && n - stride < calls)
                n = calls;
            tally.at = QStringLiteral("killed at %1 %2").arg(call).arg(n);
            placeLedger();
            const Run run = traced(command(work, units), call, n, QString());
            if (!run.killed) {
                QVERIFY2(run.exitCode == 0, qPrintable(run.err));
                if (n <= calls && !everyCall)
                    qInfo("%s: no call %d this time (%d before)", qPrintable(work), n, calls);
                break;
            }
            ++tally.kills;
            try {
                startAgain(tally);
                checkWork(work, stepsDone(work, run), tally);
                checkLeftovers(tally);
            } catch (const AppError& e) {
                tally.fault(&Tally::partial, QStringLiteral("the ledger cannot be read: ") + e.message());
            }
            if (!everyCall && n >= calls)
                break;
        }
        qInfo("kills: %s %s %s calls=%d kills=%d lost=%d twice=%d partial=%d left-over=%d",
              storetest::onServer() ? "server" : "file", qPrintable(work), qPrintable(call), calls, tally.kills,
              tally.lost, tally.twice, tally.partial, tally.leftOver);
        QVERIFY2(tally.faults() == 0, qPrintable(tally.details.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char** argv)
{
    // One test function walks every row: minutes in all, more than the test library's usual limit
    // (hours when every call is cut).
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "14400000");
    QCoreApplication app(argc, argv);
    TestKillpoints test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_killpoints.moc"
