// The 周期记账 dialog, the rule editor and the review of a catch-up, answered through scripted
// prompts; the catch-up at login in the main window.
#include "booking/EntryPage.h"
#include "core/Dates.h"
#include "recurring/RecurringDialog.h"
#include "recurring/ReviewDialog.h"
#include "recurring/RuleDialog.h"
#include "store/Ledger.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ErrorReport.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using recurring::Mode;
using recurring::Rule;

namespace {

const QString anna = QStringLiteral("anna");

// 300000 cents is the "3000.00" expected in the rows. The mode defaults to Mode::Book, which the
// rows show as "自动记账".
Rule monthlyRent(const QDate& start, Mode mode = Mode::Book)
{
    Rule r;
    r.category = QStringLiteral("房租");
    r.amount = Money::fromCents(300000);
    r.note = QStringLiteral("三月");
    r.schedule.start = start;
    r.mode = mode;
    return r;
}

// Fills the rule editor as a user types and presses 确定; the dialog's own result.
std::function<int(QDialog*)> fillRule(const QString& category, const QString& amount, const QDate& start,
                                      int unit, int day, const QString& note = QString())
{
    // Answers whichever dialog the scripted prompts open next. Any dialog other than a RuleDialog
    // is rejected, so it cannot fill the wrong widgets. The unit is chosen by combo index, and 2
    // gives the monthly rule the rows expect. A day of 0 leaves the day combo as it is. A nonzero
    // day is looked up by its item data, not by position.
    return [=](QDialog* d) {
        auto* editor = qobject_cast<RuleDialog*>(d);
        if (!editor)
            return int(QDialog::Rejected);
        editor->widgets().category->setCurrentText(category);
        editor->widgets().amount->setText(amount);
        editor->widgets().note->setText(note);
        editor->widgets().unit->setCurrentIndex(unit);
        if (day != 0)
            editor->widgets().day->setCurrentIndex(editor->widgets().day->findData(day));
        editor->widgets().start->setDate(start);
        editor->widgets().ok->click();
        // Returns the editor's result after 确定 is pressed, and the scripted prompt hands that
        // result back to the code that opened the editor.
        return editor->result();
    };
}

} // namespace

class TestRecurringDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;
    ScriptedPrompts m_prompts;
    std::unique_ptr<Session> m_session;
    // The fixed day on which the dialogs and catch-ups are run, so every expected date in the
    // tables is fixed.
    const QDate m_today{2026, 3, 15};

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    // Builds a new ledger holding anna and clears the scripted answers before each test. The
    // prompts are registered for error messages before the Session is built on them, so nothing is
    // shown with no prompts in place.
    void init()
    {
        m_ledger = fixtures::freshLedger(m_dir.path(), QStringLiteral("rules.zendb"));
        fixtures::ensureUser(m_ledger, anna);
        m_prompts = ScriptedPrompts();
        setErrorPrompts(&m_prompts);
        m_session = std::make_unique<Session>(std::make_unique<Ledger>(m_ledger), anna, m_prompts);
    }
    // Drops the session and its Ledger before the next init gives m_ledger a new file.
    void cleanup() { m_session.reset(); }

    // A rule begun before today asks whether the past is made too.
    void add_pastStartAsksAboutThePast_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("asked"); // -1: not asked; else the answer, 1 for Yes
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("made");
        QTest::addColumn<QString>("upcoming"); // the first day of the next 30 days' list
        // Start 2026-01-31 with today 2026-03-15: 01-31 and 02-28 are past, so answering Yes marks
        // the next date as "（待补记）" and the catch-up makes those 2. Answering No moves the next
        // date to 03-31 and makes 0.
        QTest::newRow("31 January, the past too")
            << QDate(2026, 1, 31) << 1 << "2026-01-31（待补记）" << 2 << "2026-03-31";
        QTest::newRow("31 January, from today")
            << QDate(2026, 1, 31) << 0 << "2026-03-31" << 0 << "2026-03-31";
        QTest::newRow("today") << QDate(2026, 3, 15) << -1 << "2026-03-31" << 0 << "2026-03-31";
        // The start 04-01 gives 2026-04-30 as the next date. That is 46 days after 03-15, so the
        // 30-day upcoming list stays empty.
        QTest::newRow("in the future") << QDate(2026, 4, 1) << -1 << "2026-04-30" << 0 << "";
    }
    void add_pastStartAsksAboutThePast()
    {
        QFETCH(QDate, start);
        QFETCH(int, asked);
        QFETCH(QString, next);
        QFETCH(int, made);
        QFETCH(QString, upcoming);
        RecurringDialog dialog(*m_session, m_today, nullptr);
        // The handler and the answer are queued before the click, because the click opens the
        // editor and any question while it runs.
        m_prompts.dialogHandlers << fillRule(QStringLiteral("房租"), QStringLiteral("3,000"), start, 2,
                                             recurrence::kLastDay);
        if (asked >= 0)
            m_prompts.questionAnswers << (asked == 1);
        dialog.widgets().add->click();
        QVERIFY2(m_prompts.unexpected.isEmpty(), qPrintable(m_prompts.unexpected.join(QLatin1Char('\n'))));
        // A question is asked only for a start before today, so a start on or after today must get
        // through without one.
        QCOMPARE(m_prompts.callsOf(ScriptedPrompts::Kind::Question).size(), asked >= 0 ? 1 : 0);
        const auto rows = fixtures::shownRows(dialog.widgets().rules->model());
        QCOMPARE(rows.size(), 1);
        // Only the first seven columns are checked. "3,000" as typed is stored and shown as
        // 3000.00.
        QCOMPARE(rows[0].mid(0, 7),
                 (QStringList{"支出", "房租", "3000.00", "每月最后一天", "自动记账", next, "进行中"}));
        // Made at the next catch-up, and then shown as the next date to come.
        QCOMPARE(recurring::catchUp(m_session->ledger(), anna, m_today).size(), made);
        // After the catch-up the next date no longer carries the "待补记" mark.
        dialog.reload();
        QVERIFY(
            !fixtures::shownRows(dialog.widgets().rules->model())[0][5].contains(QStringLiteral("待补记")));
        const auto next30 = fixtures::shownRows(dialog.widgets().upcoming->model());
        // value(0).value(0) gives an empty QString when the list has no rows, which matches the
        // future row's "".
        QCOMPARE(next30.value(0).value(0), upcoming);
    }

    void add_badInputIsNamedAndNothingStored_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("words");
        QTest::newRow("no amount") << "房租"
                                   << ""
                                   << "有效金额";
        QTest::newRow("letters") << "房租"
                                 << "abc"
                                 << "有效金额";
        QTest::newRow("zero") << "房租"
                              << "0"
                              << "有效金额";
        // A category of one space counts as missing.
        QTest::newRow("no category") << " "
                                     << "12"
                                     << "类别";
    }
    void add_badInputIsNamedAndNothingStored()
    {
        QFETCH(QString, category);
        QFETCH(QString, amount);
        QFETCH(QString, words);
        RecurringDialog dialog(*m_session, m_today, nullptr);
        m_prompts.dialogHandlers << fillRule(category, amount, m_today, 2, 0);
        dialog.widgets().add->click();
        // A bad value gives exactly one message, and neither the dialog's list nor the ledger
        // gains a rule.
        QCOMPARE(m_prompts.messages().size(), 1);
        QVERIFY2(m_prompts.messages()[0].contains(words), qPrintable(m_prompts.messages()[0]));
        QCOMPARE(dialog.rules().size(), 0);
        QCOMPARE(recurring::rules(m_session->ledger(), anna).size(), 0);
    }

    // Rent from 2026-01-10, caught up on 03-15, makes 01-10, 02-10 and 03-10: the three records
    // checked below. Edit stays disabled until a row is selected.
    void editPauseDelete_changeTheSelectedRule()
    {
        Ledger& ledger = m_session->ledger();
        recurring::addRule(ledger, anna, monthlyRent(QDate(2026, 1, 10)));
        recurring::catchUp(ledger, anna, m_today);
        RecurringDialog dialog(*m_session, m_today, nullptr);
        QVERIFY(!dialog.widgets().edit->isEnabled());
        dialog.widgets().rules->selectRow(0);
        QVERIFY(dialog.widgets().edit->isEnabled());

        // A new note: nothing is made again, the next one carries it.
        m_prompts.dialogHandlers << [](QDialog* d) {
            auto* editor = qobject_cast<RuleDialog*>(d);
            editor->widgets().note->setText(QStringLiteral("新房租"));
            editor->widgets().ok->click();
            return editor->result();
        };
        dialog.widgets().edit->click();
        // Column 7 shows the note and column 6 the state. Changing only the note makes no record,
        // and the count stays at 3.
        QCOMPARE(fixtures::shownRows(dialog.widgets().rules->model())[0][7], QStringLiteral("新房租"));
        QCOMPARE(recurring::catchUp(ledger, anna, m_today).size(), 0);
        QCOMPARE(ledger.findRecords(anna, RecordFilter()).size(), 3);

        // Pausing changes the button to "继续(&P)" and empties the upcoming list. A second click
        // sets the state back to "进行中".
        dialog.widgets().pause->click();
        QCOMPARE(fixtures::shownRows(dialog.widgets().rules->model())[0][6], QStringLiteral("已暂停"));
        QCOMPARE(dialog.widgets().pause->text(), QStringLiteral("继续(&P)"));
        QCOMPARE(fixtures::shownRows(dialog.widgets().upcoming->model()).size(), 0);
        dialog.widgets().pause->click();
        QCOMPARE(fixtures::shownRows(dialog.widgets().rules->model())[0][6], QStringLiteral("进行中"));

        // The first delete is answered No and the rule stays. The second is answered Yes and
        // removes it, and the three records it made remain.
        m_prompts.questionAnswers << false;
        dialog.widgets().deleteButton->click();
        QCOMPARE(dialog.rules().size(), 1);
        m_prompts.questionAnswers << true;
        dialog.widgets().deleteButton->click();
        QCOMPARE(dialog.rules().size(), 0);
        QCOMPARE(ledger.findRecords(anna, RecordFilter()).size(), 3); // the records stay
        QVERIFY(m_prompts.unexpected.isEmpty());
    }

    // 记账 saves the pending row as a record with the rule's own note, 跳过 removes it for good,
    // 推迟 leaves it in the pending list.
    void review_booksSkipsOrLeavesEachWaitingRow()
    {
        Ledger& ledger = m_session->ledger();
        // Rent is booked at once: 01-31 and 02-28 by 03-15. Power must be confirmed, so 01-10,
        // 02-10 and 03-10 are drafted. That makes 5 review rows: row 0 is the waiting 01-10, and
        // row 1 is rent's booked 01-31.
        recurring::addRule(ledger, anna, monthlyRent(QDate(2026, 1, 31)));
        Rule power = monthlyRent(QDate(2026, 1, 10), Mode::Confirm);
        power.category = QStringLiteral("电费");
        power.note = QStringLiteral("电");
        const qint64 powerId = recurring::addRule(ledger, anna, power);
        m_prompts.dialogHandlers << [](QDialog* d) {
            auto* review = qobject_cast<ReviewDialog*>(d);
            const auto rows = fixtures::shownRows(review->widgets().list->model());
            if (rows.size() != 5 || rows[0][5] != QStringLiteral("推迟（留在待保存列表）") ||
                rows[1][5] != QStringLiteral("已记账"))
                return int(QDialog::Rejected);
            // The first waiting row is selected: 记账, then on to the next: 跳过, the last stays.
            review->widgets().book->click();
            review->widgets().skip->click();
            review->widgets().ok->click();
            return review->result();
        };
        const recurring::CatchUpResult result = recurring::catchUpAndReview(*m_session, m_today, nullptr);
        QVERIFY(m_prompts.unexpected.isEmpty());
        QCOMPARE(result.drafted, 3);
        // The 2 rent records booked by the catch-up, plus the 1 booked in the review. The booked
        // power record carries the rule's note "电" as it stands.
        QCOMPARE(result.booked, 2 + 1);
        QStringList booked;
        for (const Record& r : ledger.findRecords(anna, RecordFilter()))
            booked << formatYmd(r.date) + QLatin1Char(' ') + r.category + QLatin1Char(' ') + r.note;
        QCOMPARE(booked, (QStringList{"2026-01-10 电费 电", "2026-01-31 房租 三月", "2026-02-28 房租 三月"}));
        // The skipped 02-10 is gone and only the postponed 03-10 is left as a draft.
        const QVector<Record> waiting = ledger.drafts(anna);
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting[0].date, QDate(2026, 3, 10));
        // Nothing comes back: neither the booked nor the skipped one.
        QCOMPARE(recurring::catchUp(ledger, anna, m_today).size(), 0);
        // The review leaves the rules in place, with power second and its id unchanged.
        QCOMPARE(recurring::rules(ledger, anna)[1].id, powerId);
    }

    // A rule with a reminder names its coming occurrence, once a day.
    void reminder_namesWhatComesOnceADay_data()
    {
        QTest::addColumn<int>("remindDays");
        QTest::addColumn<int>("reminded"); // messages on two logins today and one tomorrow
        // Due on 03-18, three days away. A 5-day reminder shows once on 03-15 despite two logins,
        // then once on 03-16, so 2. A 2-day reminder first shows on 03-16, when the date is 2 days
        // away, so 1.
        QTest::newRow("5 days ahead, due in 3") << 5 << 2;
        QTest::newRow("2 days ahead, due in 3: from tomorrow") << 2 << 1;
        QTest::newRow("no reminder") << 0 << 0;
    }
    void reminder_namesWhatComesOnceADay()
    {
        QFETCH(int, remindDays);
        QFETCH(int, reminded);
        Rule rent = monthlyRent(m_today.addDays(3));
        rent.remindDays = remindDays;
        recurring::addRule(m_session->ledger(), anna, rent);
        // Two catch-ups on the same day check the once-a-day rule, and the third, a day later, may
        // remind again. The last message is therefore the "2 天后" one.
        recurring::catchUpAndReview(*m_session, m_today, nullptr);
        recurring::catchUpAndReview(*m_session, m_today, nullptr);
        recurring::catchUpAndReview(*m_session, m_today.addDays(1), nullptr);
        QCOMPARE(m_prompts.messages().size(), reminded);
        if (reminded > 0)
            QVERIFY2(
                m_prompts.messages().last().contains(
                    QStringLiteral("2026-03-18（%1 天后）  支出  房租  3000.00").arg(2)),
                qPrintable(m_prompts.messages().last()));
        QVERIFY(m_prompts.unexpected.isEmpty());
    }

    // At login what is due is made and shown; what waits is in the pending list.
    void login_catchesUpAndShowsTheReview()
    {
        // The expected rows are built from the real current date, as the window's own catch-up
        // uses it at login.
        const QDate today = QDate::currentDate();
        {
            Ledger ledger(m_ledger);
            // Daily gas to confirm, from yesterday, drafts yesterday and today. Monthly rent from
            // today is booked once. That gives the three review rows expected below.
            Rule gas = monthlyRent(today.addDays(-1), Mode::Confirm);
            gas.schedule.unit = recurrence::Unit::Day;
            gas.category = QStringLiteral("燃气");
            recurring::addRule(ledger, anna, gas);
            recurring::addRule(ledger, anna, monthlyRent(today));
        }
        m_session.reset();
        ScriptedPrompts prompts;
        setErrorPrompts(&prompts);
        QStringList shown;
        prompts.dialogHandlers << [&shown](QDialog* d) {
            shown = QStringList{d->objectName()};
            for (const QStringList& row :
                 fixtures::shownRows(qobject_cast<ReviewDialog*>(d)->widgets().list->model()))
                shown << row.join(QLatin1Char(' '));
            // Closing the review leaves both gas drafts pending: pendingCount 2, and only the rent
            // record is stored.
            return int(QDialog::Rejected); // closed: everything waiting stays
        };
        MainWindowSeams seams;
        seams.prompts = &prompts;
        seams.login = [this] { return LoginResult{m_ledger, anna}; };
        // The seams stand in for login and the instance check, so the window opens straight onto
        // anna's ledger.
        seams.startInstance = [](const QString&) { return true; };
        MainWindow window(seams);
        QVERIFY2(prompts.unexpected.isEmpty(), qPrintable(prompts.unexpected.join(QLatin1Char('\n'))));
        const QString d0 = formatYmd(today.addDays(-1)), d1 = formatYmd(today);
        const QString waits = QStringLiteral("推迟（留在待保存列表）");
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("recurringReviewDialog"),
                              d0 + QStringLiteral(" 支出 燃气 3000.00 三月（周期记账，待确认金额） ") + waits,
                              d1 + QStringLiteral(" 支出 燃气 3000.00 三月（周期记账，待确认金额） ") + waits,
                              d1 + QStringLiteral(" 支出 房租 3000.00 三月 已记账")}));
        EntryPage* expense = window.expensePage();
        QCOMPARE(expense->pendingCount(), 2);
        QCOMPARE(window.session()->ledger().findRecords(anna, RecordFilter()).size(), 1);
        QVERIFY(window.menuActions().recurring != nullptr);
        // Nothing due any more: the next login shows nothing.
        MainWindow again(seams);
        QVERIFY(prompts.unexpected.isEmpty());
        QCOMPARE(prompts.callsOf(ScriptedPrompts::Kind::Dialog).size(), 1);
    }
};

QTEST_MAIN(TestRecurringDialogs)
#include "tst_recurringdialogs.moc"
