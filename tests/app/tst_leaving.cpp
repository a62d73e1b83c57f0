// Ending a session loses nothing: pending rows are asked about on every way out and come back after
// a crash, a session that changed the ledger ends with a backup, and a new instance that does not
// start keeps this window and the restore it was to make.
#include "app/AutoBackupDialog.h"
#include "app/MainWindow.h"
#include "booking/EntryPage.h"
#include "core/Dates.h"
#include "frame/WindowFrame.h"
#include "store/AutoBackup.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/Provision.h"
#include "store/Sqlite.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ErrorReport.h"
#include "ui/ReportView.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The account every session logs in as.
const QString kUser = QStringLiteral("anna");
using Kind = ScriptedPrompts::Kind;

EntryPage* page(const MainWindow& w, bool income)
{
    return income ? w.incomePage() : w.expensePage();
}

// Builds a record in category 饭 from a date, type, amount and note; the amount must parse, as it
// is dereferenced.
Record record(const char* date, RecordType type, const char* amount, const char* note)
{
    return Record{0,
                  parseYmd(QLatin1String(date)),
                  type,
                  QStringLiteral("饭"),
                  *Money::parse(QLatin1String(amount)),
                  QString::fromUtf8(note)};
}

// Types a record into an entry page and adds it to the pending list, as a user does.
void typeAndAdd(MainWindow& w, bool income, const QString& amount, const QString& note)
{
    // Switches to the income page first, as its inputs are only reachable once it is shown.
    if (income)
        w.widgets().incomeChoice->click();
    const EntryPageWidgets& p = page(w, income)->widgets();
    p.category->setEditText(QStringLiteral("饭"));
    p.amount->setText(amount);
    p.note->setText(note);
    QTest::mouseClick(p.add, Qt::LeftButton);
}

int storedCount(const QString& ledger)
{
    SqlDb db(ledger, SqlDb::Mode::ReadOnly);
    SqlStmt q = db.prepare("SELECT count(*) FROM records");
    q.step();
    return int(q.integer(0));
}

// The drafts table holds pending rows while they wait, which is what lets them come back after a
// crash.
int draftCount(const QString& ledger)
{
    SqlDb db(ledger, SqlDb::Mode::ReadOnly);
    SqlStmt q = db.prepare("SELECT count(*) FROM drafts");
    q.step();
    return int(q.integer(0));
}

} // namespace

class TestLeaving : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;

    // A backup of another family's ledger, good to restore.
    QString goodBackup()
    {
        const QString path = fixtures::freshLedger(m_dir.path(), QStringLiteral("other.zendb"));
        Ledger(path).addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        return path;
    }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        // Clears the auto-backup folder, a file standing in its place, the installed ledger and
        // any pending restore, so nothing from an earlier test reaches this one.
        m_ledger = fixtures::freshLedger(m_dir.path());
        QDir(autoBackupFolder()).removeRecursively();
        QFile::remove(autoBackupFolder());
        QFile::remove(ledgerPath());
        setPendingRestore(QString());
    }
    // After each test the error prompts are unset again.
    void cleanup() { setErrorPrompts(nullptr); }

    // Six ways out times three answers give 18 rows; the answer is the option's index in 是, 否, 取消.
    void leaveQuestion_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("answer");
        for (const char* way :
             {"exit", "close button", "switch user", "delete user", "restore", "automatic restore"}) {
            QTest::addRow("%s, 是", way) << QString::fromLatin1(way) << 0;
            QTest::addRow("%s, 否", way) << QString::fromLatin1(way) << 1;
            QTest::addRow("%s, 取消", way) << QString::fromLatin1(way) << 2;
        }
    }

    void leaveQuestion()
    {
        QFETCH(QString, way);
        QFETCH(int, answer);
        const QString backup = goodBackup();
        // The automatic restore needs a backup to list, so one is taken, dated a day back.
        if (way == QLatin1String("automatic restore"))
            takeAutoBackup(backup, QStringLiteral("daily"), QDateTime::currentDateTime().addDays(-1));
        auto m = fixtures::openMain(m_ledger, kUser);
        MainWindow& w = *m->window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Three rows go onto two pages, and the ledger's drafts, the question and a save with 是
        // all count two of them.
        page(w, false)->addPending({record("2024-03-01", RecordType::Expense, "12.5", "a"),
                                    record("2024-03-02", RecordType::Income, "100", "b")});
        page(w, true)->addPending({record("2024-03-03", RecordType::Income, "7", "c")});
        QCOMPARE(draftCount(m_ledger), 2);

        // Each way out is to ask exactly once, so a single answer is queued before leaving.
        m->prompts.choiceAnswers << answer;
        if (way == QLatin1String("exit")) {
            w.menuActions().exit->trigger();
        } else if (way == QLatin1String("close button")) {
            // Presses and releases the mouse at a point 10 pixels inside the frame's close button,
            // in window coordinates.
            QWidget* close = w.frame()->closeButton();
            const QPoint at = close->mapTo(&w, QPoint(10, 10));
            testenv::windowMouse(&w, true, Qt::LeftButton, at);
            testenv::windowMouse(&w, false, Qt::LeftButton, at);
        } else if (way == QLatin1String("switch user")) {
            // Switching and deleting the user first confirm with a question of their own.
            m->prompts.questionAnswers << true;
            w.menuActions().switchUser->trigger();
        } else if (way == QLatin1String("delete user")) {
            m->prompts.questionAnswers << true;
            w.menuActions().deleteUser->trigger();
        } else if (way == QLatin1String("restore")) {
            m->prompts.fileAnswers << backup;
            // The restore's question is only queued when the leave goes on, because 取消 ends it
            // before that question is asked.
            if (answer != 2)
                m->prompts.questionAnswers << true;
            w.menuActions().restore->trigger();
        } else {
            if (answer != 2)
                m->prompts.questionAnswers << true;
            // Picks the newest backup and clicks restore; the dialog's result, set by that click,
            // is returned.
            m->prompts.dialogHandlers << [](QDialog* d) {
                auto* list = widgetsOf<AutoBackupDialog>(d).list;
                list->selectRow(0);
                QTest::mouseClick(widgetsOf<AutoBackupDialog>(d).restore, Qt::LeftButton);
                return d->result();
            };
            w.menuActions().restoreAuto->trigger();
        }

        const auto asked = m->prompts.callsOf(Kind::Choice);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].text, QStringLiteral("有 2 条记录尚未保存。是否保存？"));
        QCOMPARE(asked[0].options, (QStringList{"是", "否", "取消"}));
        QVERIFY2(m->prompts.unexpected.isEmpty(), qPrintable(m->prompts.unexpected.join(QLatin1Char('\n'))));
        // Every way but 退出 and the close button starts a new instance, recorded in restarts.
        const bool restarts = way != QLatin1String("exit") && way != QLatin1String("close button");
        // 取消 keeps everything as it was: window, pending rows, drafts, account and an empty
        // records table.
        if (answer == 2) {
            QVERIFY(w.isVisible());
            QVERIFY(m->restarts.isEmpty());
            QCOMPARE(page(w, false)->pendingCount() + page(w, true)->pendingCount(), 2);
            QCOMPARE(draftCount(m_ledger), 2);
            QCOMPARE(storedCount(m_ledger), 0);
            QVERIFY(Ledger(m_ledger).userExists(kUser));
            return;
        }
        QVERIFY(!w.isVisible());
        QCOMPARE(m->restarts.size(), restarts ? 1 : 0);
        // Once the window has gone, the drafts are cleared whatever the answer.
        QCOMPARE(draftCount(m_ledger), 0);
        // Deleting the account takes its records with it.
        if (way != QLatin1String("delete user"))
            QCOMPARE(storedCount(m_ledger), answer == 0 ? 2 : 0);
    }

    // A record typed and not added counts as unsaved.
    void leaveQuestion_typedNotAdded_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("answer");
        // The row expects this many stored records; the comma amount cannot be parsed, so even 是
        // cannot add it.
        QTest::addColumn<int>("stored"); // -1: the window stays
        QTest::newRow("是: added and saved") << "12.5" << 0 << 1;
        QTest::newRow("否: dropped") << "12.5" << 1 << 0;
        QTest::newRow("取消: stays") << "12.5" << 2 << -1;
        QTest::newRow("是, but it cannot be added: stays") << "12,5" << 0 << -1;
    }
    void leaveQuestion_typedNotAdded()
    {
        QFETCH(QString, amount);
        QFETCH(int, answer);
        QFETCH(int, stored);
        auto m = fixtures::openMain(m_ledger, kUser);
        MainWindow& w = *m->window;
        w.show();
        EntryPage* p = page(w, false);
        p->widgets().category->setEditText(QStringLiteral("饭"));
        p->widgets().amount->setText(amount);
        m->prompts.choiceAnswers << answer;
        w.close();
        const auto asked = m->prompts.callsOf(Kind::Choice);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].text, QStringLiteral("支出记帐页上填写的记录还没有添加。是否添加并保存？"));
        // A negative stored count means the window stays open.
        QCOMPARE(w.isVisible(), stored < 0);
        // qMax turns the -1 rows into an expectation of no stored records.
        QCOMPARE(storedCount(m_ledger), qMax(stored, 0));
        if (answer == 0 && stored < 0) {
            const auto said = m->prompts.callsOf(Kind::Message);
            QCOMPARE(said.size(), 1);
            // The failing add says why, and the typed amount is left in place for the user to
            // correct.
            QVERIFY2(said[0].text.contains(QStringLiteral("小数点")), qPrintable(said[0].text));
            QCOMPARE(p->widgets().amount->text(), amount);
        }
        // Inputs that were typed but never added are never kept as drafts.
        QCOMPARE(draftCount(m_ledger), 0);
        // With pending rows as well, the question names both.
        if (stored < 0) {
            // With a pending row as well, the second close asks again; 取消 keeps the window for the
            // check.
            p->addPending({record("2024-03-01", RecordType::Expense, "1", "a")});
            m->prompts.choiceAnswers << 2;
            w.close();
            QCOMPARE(m->prompts.callsOf(Kind::Choice).last().text,
                     QStringLiteral("有 1 条记录尚未保存，支出记帐页上填写的记录还没有添加。是否保存？"));
        }
    }

    void leaveQuestion_failingSaveStays()
    {
        auto m = fixtures::openMain(m_ledger, kUser);
        MainWindow& w = *m->window;
        w.show();
        page(w, false)->addPending({record("2024-03-01", RecordType::Expense, "12.5", "a")});
        // Every insert into records now aborts, so the save behind 是 fails.
        SqlDb(m_ledger).exec(
            "CREATE TRIGGER full BEFORE INSERT ON records BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        m->prompts.choiceAnswers << 0;
        w.menuActions().exit->trigger();
        const auto shown = m->prompts.callsOf(Kind::Message);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, Prompts::Icon::Error);
        QVERIFY(w.isVisible());
        QCOMPARE(page(w, false)->pendingCount(), 1);
        // The pending row and its draft both survive the failed save.
        QCOMPARE(draftCount(m_ledger), 1);

        // Without pending rows nothing is asked.
        m->prompts.choiceAnswers << 1;
        w.menuActions().exit->trigger();
        QVERIFY(!w.isVisible());
        // After 否 the pending row was dropped, so this close asks nothing and the question count
        // stays at two.
        m->window->show();
        m->window->close();
        QCOMPARE(m->prompts.callsOf(Kind::Choice).size(), 2);
    }

    // Typed, edited back, deleted, then the program dies: what was on the lists is back at the next
    // login, with a note, and nothing was stored.
    void draftsComeBackAfterACrash()
    {
        {
            auto m = fixtures::openMain(m_ledger, kUser);
            MainWindow& w = *m->window;
            w.show();
            typeAndAdd(w, false, QStringLiteral("1"), QStringLiteral("one"));
            typeAndAdd(w, false, QStringLiteral("2"), QStringLiteral("two"));
            typeAndAdd(w, false, QStringLiteral("3"), QStringLiteral("three"));
            typeAndAdd(w, true, QStringLiteral("40"), QStringLiteral("pay"));
            // "two" edited back into the inputs, "three" deleted.
            auto* list = page(w, false)->widgets().list;
            // Row 1 is "two"; once it is taken back into the inputs, row 1 is "three", which is
            // then deleted.
            list->selectRow(1);
            m->prompts.questionAnswers << true;
            QTest::mouseClick(page(w, false)->widgets().edit, Qt::LeftButton);
            list->selectRow(1);
            m->prompts.questionAnswers << true;
            QTest::mouseClick(page(w, false)->widgets().deleteButton, Qt::LeftButton);
            QCOMPARE(page(w, false)->pendingCount(), 1);
            // Nothing was recovered in this session, so no note is shown.
            QCOMPARE(page(w, false)->widgets().draftsNote->text(), QString());
            // The window goes without its close path, as in a crash.
            setErrorPrompts(nullptr);
            m->window.reset();
        }
        QCOMPARE(storedCount(m_ledger), 0);

        auto m = fixtures::openMain(m_ledger, kUser);
        MainWindow& w = *m->window;
        // Only "one" comes back on the expense page: "two" sat in the inputs, not on the list, and
        // "three" was deleted.
        QCOMPARE(fixtures::shownRows(page(w, false)->widgets().list->model()).size(), 1);
        QCOMPARE(page(w, false)->pendingRecords()[0].note, QStringLiteral("one"));
        QCOMPARE(page(w, true)->pendingRecords()[0].note, QStringLiteral("pay"));
        QCOMPARE(page(w, false)->widgets().draftsNote->text(),
                 QStringLiteral("上次没有保存的 1 条记录已经恢复，请检查后保存。"));
        QCOMPARE(page(w, false)->widgets().total->text(), QStringLiteral("合计：1.00"));

        // Saved, they are records and no longer drafts.
        m->prompts.questionAnswers << true;
        QTest::mouseClick(page(w, false)->widgets().save, Qt::LeftButton);
        QCOMPARE(storedCount(m_ledger), 1);
        // The draft left is the income page's "pay", which was not part of this save.
        QCOMPARE(draftCount(m_ledger), 1);
        QCOMPARE(page(w, false)->widgets().draftsNote->text(), QString());
    }

    void restartFails_windowStaysAndTheRestoreWaits_data()
    {
        QTest::addColumn<bool>("restoring");
        QTest::newRow("restore") << true;
        QTest::newRow("switch user") << false;
    }

    void restartFails_windowStaysAndTheRestoreWaits()
    {
        QFETCH(bool, restoring);
        const QString backup = goodBackup();
        auto m = fixtures::openMain(m_ledger, kUser);
        MainWindow& w = *m->window;
        w.show();
        // The new instance will fail to start.
        m->startSucceeds = false;
        page(w, false)->addPending({record("2024-03-01", RecordType::Expense, "12.5", "a")});
        m->prompts.choiceAnswers << 0;
        if (restoring) {
            m->prompts.fileAnswers << backup;
            m->prompts.questionAnswers << true;
            w.menuActions().restore->trigger();
        } else {
            m->prompts.questionAnswers << true;
            w.menuActions().switchUser->trigger();
        }
        // The new instance was attempted once; the window stays because it did not start.
        QCOMPARE(m->restarts.size(), 1);
        QVERIFY(w.isVisible());
        const auto said = m->prompts.callsOf(Kind::Message);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].text.startsWith(QStringLiteral("无法启动新的 Zendrel 窗口。")),
                 qPrintable(said[0].text));
        // The message names the backup's path in native form only when a restore is waiting.
        QCOMPARE(said[0].text.contains(QDir::toNativeSeparators(backup)), restoring);
        // 是 saved the pending row before the restart was tried.
        QCOMPARE(storedCount(m_ledger), 1);
        QCOMPARE(pendingRestore(), restoring ? backup : QString());

        // The next start puts the backup in place.
        RestoreOutcome outcome;
        // Stands in for the next start: with no arguments it applies the waiting restore, if any,
        // and clears it.
        const QString ledger = provisionLedger({}, &outcome);
        QCOMPARE(outcome.state, restoring ? RestoreOutcome::State::Restored : RestoreOutcome::State::None);
        QCOMPARE(Ledger(ledger).userExists(QStringLiteral("bob")), restoring);
        QCOMPARE(pendingRestore(), QString());
    }

    void sessionThatChangedTheLedger_endsWithABackup_listedForRestore()
    {
        {
            // Looking only: no backup.
            auto m = fixtures::openMain(m_ledger, kUser);
            // A session that only looks, with no change to the ledger.
            m->window->show();
            m->window->close();
            QVERIFY(autoBackups().isEmpty());
        }
        auto m = fixtures::openMain(m_ledger, kUser);
        MainWindow& w = *m->window;
        w.show();
        page(w, false)->addPending({record("2024-03-01", RecordType::Expense, "12.5", "a"),
                                    record("2024-03-02", RecordType::Expense, "3", "b")});
        m->prompts.questionAnswers << true;
        QTest::mouseClick(page(w, false)->widgets().save, Qt::LeftButton);
        w.close();
        // One daily backup, holding the two saved records.
        const QVector<AutoBackup> taken = autoBackups();
        QCOMPARE(taken.size(), 1);
        QCOMPARE(taken[0].kind, QStringLiteral("daily"));
        QCOMPARE(storedCount(taken[0].path), 2);

        // A file that fails the check is never offered.
        QFile bad(QDir(autoBackupFolder()).filePath(QStringLiteral("zendrel-2030-01-01-000000-daily.zendb")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray(8192, 'x'));
        bad.close();
        const QVector<ListedBackup> listed = listGoodBackups();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].path, taken[0].path);
        QCOMPARE(listed[0].users, 1);
        QCOMPARE(listed[0].records, 2);

        auto next = fixtures::openMain(m_ledger, kUser);
        QVector<QStringList> rows;
        next->prompts.dialogHandlers << [&rows](QDialog* d) {
            auto* list = widgetsOf<AutoBackupDialog>(d).list;
            rows = fixtures::shownRows(list->model());
            list->selectRow(0);
            QTest::mouseClick(widgetsOf<AutoBackupDialog>(d).restore, Qt::LeftButton);
            return d->result();
        };
        next->prompts.questionAnswers << true;
        next->window->menuActions().restoreAuto->trigger();
        QCOMPARE(rows.size(), 1);
        // Skips the first column; the size is rounded up to whole KB, so 12289 bytes gives (12289
        // + 1023) / 1024 = 13 KB.
        QCOMPARE(rows[0].mid(1),
                 (QStringList{QStringLiteral("每日"),
                              QStringLiteral("%1 KB").arg((QFileInfo(taken[0].path).size() + 1023) / 1024),
                              QStringLiteral("1"), QStringLiteral("2")}));
        // The new instance is started with the quoted backup path and --restore-asked, as the
        // question was answered already.
        QCOMPARE(next->restarts,
                 QStringList{QLatin1Char('"') + taken[0].path + QStringLiteral("\" --restore-asked")});
    }

    void noBackupsYet_saysSo()
    {
        auto m = fixtures::openMain(m_ledger, kUser);
        m->window->menuActions().restoreAuto->trigger();
        QCOMPARE(m->prompts.messages(), QStringList{QStringLiteral("还没有可用的自动备份。")});
        QVERIFY(m->restarts.isEmpty());
    }

    void backupFolderUnwritable_saidOnceAndTheProgramEnds()
    {
        // A file where the folder should be: nothing can be written there, whoever runs the test.
        QDir().mkpath(QFileInfo(autoBackupFolder()).path());
        QFile blocker(autoBackupFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto m = fixtures::openMain(m_ledger, kUser);
        MainWindow& w = *m->window;
        w.show();
        page(w, false)->addPending({record("2024-03-01", RecordType::Expense, "12.5", "a")});
        m->prompts.choiceAnswers << 0;
        w.close();
        QVERIFY(!w.isVisible());
        // The save still happens; only the backup fails, with one warning.
        QCOMPARE(storedCount(m_ledger), 1);
        const auto said = m->prompts.callsOf(Kind::Message);
        QCOMPARE(said.size(), 1);
        QCOMPARE(said[0].icon, Prompts::Icon::Warning);
        QVERIFY2(said[0].text.startsWith(QStringLiteral("没有做自动备份")), qPrintable(said[0].text));
        w.show();
        w.close();
        // A second close does not repeat the warning.
        QCOMPARE(m->prompts.callsOf(Kind::Message).size(), 1);
        // Removes the blocking file so that later tests can write backups.
        QVERIFY(QFile::remove(autoBackupFolder()));
    }
};

QTEST_MAIN(TestLeaving)
#include "tst_leaving.moc"
