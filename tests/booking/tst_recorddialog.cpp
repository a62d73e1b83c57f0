/*
 * Tests the record-editing dialog through its widgets. The helper shown() fills a RecordDialog
 * from one fixed record, shows it, and gathers its controls in a Shown bundle that each test
 * drives with QTest clicks and keystrokes. The tests cover when Save is enabled, what record()
 * hands back after Save, and how Cancel, the close box, Enter and Escape leave the fields. They
 * also check that a record without a valid date is refused and that typing stops at
 * RecordDialog::kMaxTyped. The Escape tests hand the dialog a ScriptedPrompts, so its question is
 * answered from a queue.
 */
#include "booking/RecordDialog.h"
#include "core/Dates.h"
#include "core/Errors.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The dialog and its controls, found by their names.
struct Shown {
    // Owns the dialog; the control pointers below are read from this dialog in shown() and are
    // used only while it is held here.
    std::unique_ptr<RecordDialog> dialog;
    QDateEdit* date;
    QLineEdit* category;
    QLineEdit* amount;
    QLineEdit* note;
    QPushButton* save;
    QPushButton* cancel;

    // Lets a test write f->result() on the dialog itself, while f.date, f.save and the rest reach
    // its controls.
    RecordDialog* operator->() const { return dialog.get(); }
};

// Every dialog starts from this record. Its 500 cents appear in the amount field as "5.00", and
// the save test expects its id 7 and its type back unchanged.
const Record kRecord{7,
                     QDate(2010, 1, 5),
                     RecordType::Income,
                     QStringLiteral("饭"),
                     Money::fromCents(500),
                     QStringLiteral("午饭")};

// A dialog filled as the edit command fills it, and shown.
Shown shown(const QString& note = QStringLiteral("午饭"))
{
    Shown f;
    // The record is copied so that only the note differs from kRecord; setRecord runs before
    // show(), as the edit command does.
    f.dialog = std::make_unique<RecordDialog>();
    Record r = kRecord;
    r.note = note;
    f.dialog->setRecord(r);
    f.dialog->show();
    // Copies the control pointers out of the dialog's widgets() bundle once, so the tests need no
    // lookups.
    const RecordDialogWidgets& ui = f.dialog->widgets();
    f.date = ui.date;
    f.category = ui.category;
    f.amount = ui.amount;
    f.note = ui.note;
    f.save = ui.save;
    f.cancel = ui.cancel;
    return f;
}
} // namespace

class TestRecordDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void shown_saveDisabledUntilAnEditChanges()
    {
        auto f = shown();
        QCOMPARE(f->windowTitle(), QStringLiteral("编辑"));
        QCOMPARE(f.date->date(), QDate(2010, 1, 5));
        QCOMPARE(f.category->text(), QStringLiteral("饭"));
        // 500 cents is shown with two decimals, "5.00".
        QCOMPARE(f.amount->text(), QStringLiteral("5.00"));
        QCOMPARE(f.note->text(), QStringLiteral("午饭"));
        QVERIFY(!f.save->isEnabled());
        // A date change alone leaves Save disabled; only the text edit below enables it.
        f.date->setDate(QDate(2010, 2, 1));
        QVERIFY(!f.save->isEnabled());
        // A character typed into the note and deleted again: the unchanged values pass the rule.
        QTest::keyClick(f.note, Qt::Key_A);
        QTest::keyClick(f.note, Qt::Key_Backspace);
        QCOMPARE(f.note->text(), QStringLiteral("午饭"));
        QVERIFY(f.save->isEnabled());
    }

    // Save needs an amount above zero with at most two decimals ("0.01" passes; "0.001", "0",
    // "-1", "abc" and "" fail) and a category that is not blank after trimming.
    void saveRule_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("5") << "饭"
                           << "5" << true;
        QTest::newRow("0.01") << "饭"
                              << "0.01" << true;
        QTest::newRow("0") << "饭"
                           << "0" << false;
        QTest::newRow("-1") << "饭"
                            << "-1" << false;
        QTest::newRow("0.001") << "饭"
                               << "0.001" << false;
        QTest::newRow("abc") << "饭"
                             << "abc" << false;
        QTest::newRow("empty amount") << "饭"
                                      << "" << false;
        QTest::newRow("blank category") << "   "
                                        << "5" << false;
    }

    void saveRule()
    {
        QFETCH(QString, category);
        QFETCH(QString, amount);
        auto f = shown();
        // setText alone makes the dialog apply the rule again: row "5" expects Save enabled
        // without any keystroke.
        f.category->setText(category);
        f.amount->setText(amount);
        QTEST(f.save->isEnabled(), "enabled");
    }

    // On Save the dialog trims all three fields and writes the amount with two decimals: "12.5"
    // becomes "12.50", and " 3 " becomes "3.00". An emptied note comes back empty.
    void save_handsBackTrimmedAndFormatted_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("cateOut");
        QTest::addColumn<QString>("amountOut");
        QTest::addColumn<QString>("noteOut");
        QTest::newRow("whole number") << "饭"
                                      << "5"
                                      << "x"
                                      << "饭"
                                      << "5.00"
                                      << "x";
        QTest::newRow("one decimal") << "饭"
                                     << "12.5"
                                     << "x"
                                     << "饭"
                                     << "12.50"
                                     << "x";
        QTest::newRow("blanks around") << "  饭 "
                                       << " 3 "
                                       << "\t 午饭  "
                                       << "饭"
                                       << "3.00"
                                       << "午饭";
        QTest::newRow("note emptied") << "饭"
                                      << "5"
                                      << ""
                                      << "饭"
                                      << "5.00"
                                      << "";
    }

    void save_handsBackTrimmedAndFormatted()
    {
        QFETCH(QString, category);
        QFETCH(QString, amount);
        QFETCH(QString, note);
        auto f = shown();
        // A date other than kRecord's shows that record() takes the date from the edit.
        f.date->setDate(QDate(2011, 3, 4));
        f.category->setText(category);
        f.amount->setText(amount);
        f.note->setText(note);
        QTest::mouseClick(f.save, Qt::LeftButton);
        // Clicking Save accepts the dialog; record() is read only after that.
        QCOMPARE(f->result(), int(QDialog::Accepted));
        const Record r = f->record();
        QCOMPARE(r.date, QDate(2011, 3, 4));
        QTEST(r.category, "cateOut");
        QTEST(r.amount.toString(), "amountOut");
        QTEST(r.note, "noteOut");
        // Id and type pass through untouched.
        QCOMPARE(r.id, kRecord.id);
        QCOMPARE(r.type, kRecord.type);
    }

    void cancel_closeBoxAndKeys_leaveTheFields_data()
    {
        QTest::addColumn<int>("how"); // 0 Cancel, 1 close box, 2 Enter, 3 Escape answered Yes, 4 No
        QTest::newRow("Cancel") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("Enter closes nothing") << 2;
        QTest::newRow("Escape, changes dropped") << 3;
        QTest::newRow("Escape, changes kept") << 4;
    }

    void cancel_closeBoxAndKeys_leaveTheFields()
    {
        QFETCH(int, how);
        auto f = shown();
        ScriptedPrompts prompts;
        f->setPrompts(&prompts);
        // Both fields now differ from kRecord, so on Escape the dialog has changes to ask about.
        f.amount->setText(QStringLiteral("9"));
        f.note->setText(QStringLiteral("changed"));
        if (how == 0) {
            QTest::mouseClick(f.cancel, Qt::LeftButton);
        } else if (how == 1) {
            f->close();
        } else if (how == 2) {
            // Enter in the amount field neither saves nor closes; the row returns before the
            // closing checks.
            QTest::keyClick(f.amount, Qt::Key_Return);
            QVERIFY(f->isVisible());
            return;
        } else {
            // The answer is queued before Escape: true (Yes) for row 3 and false (No) for row 4.
            prompts.questionAnswers << (how == 3);
            QTest::keyClick(f.amount, Qt::Key_Escape);
            QCOMPARE(prompts.callsOf(ScriptedPrompts::Kind::Question).size(), 1);
            QCOMPARE(prompts.calls[0].text, QStringLiteral("放弃对这条记录的修改吗？"));
            // A No answer keeps the dialog open with the typed note still in place.
            if (how == 4) {
                QVERIFY(f->isVisible());
                QCOMPARE(f.note->text(), QStringLiteral("changed"));
                return;
            }
        }
        // Each closing path rejects the dialog, and record() still equals kRecord, so the typed
        // "9" and "changed" are not handed back.
        QVERIFY(!f->isVisible());
        QCOMPARE(f->result(), int(QDialog::Rejected));
        QCOMPARE(f->record(), kRecord);
    }

    void escapeWithNothingChanged_closesWithoutAsking()
    {
        auto f = shown();
        ScriptedPrompts prompts;
        f->setPrompts(&prompts);
        // With no edits, Escape closes the dialog directly; the empty call list shows no question
        // was asked.
        QTest::keyClick(f.amount, Qt::Key_Escape);
        QVERIFY(!f->isVisible());
        QCOMPARE(f->result(), int(QDialog::Rejected));
        QVERIFY(prompts.calls.isEmpty());
    }

    void recordWithoutValidDate_isRefusedBeforeShowing()
    {
        RecordDialog dialog;
        Record r = kRecord;
        r.date = QDate();
        // The null QDate makes setRecord throw before anything is shown.
        QVERIFY_THROWS_EXCEPTION(ConversionError, dialog.setRecord(r));
    }

    void typing_stopsAt100_butALongerStoredTextStaysWhole()
    {
        auto f = shown();
        f.category->clear();
        // 101 characters are typed, but the field keeps only kMaxTyped of them.
        QTest::keyClicks(f.category, QString(101, QLatin1Char('c')));
        QCOMPARE(f.category->text().size(), RecordDialog::kMaxTyped);

        // A 150-character note loaded through setRecord is over the typing limit yet is shown
        // whole.
        const QString longNote = QString(150, QChar(0x6587));
        auto g = shown(longNote);
        QCOMPARE(g.note->text(), longNote);
        // With the cursor at the end, the key is refused because the text is already past the
        // limit.
        g.note->end(false);
        QTest::keyClick(g.note, Qt::Key_A);
        QCOMPARE(g.note->text(), longNote);
        // Changing the amount lets Save run; the stored note is still the full 150 characters.
        g.amount->setText(QStringLiteral("6"));
        QTest::mouseClick(g.save, Qt::LeftButton);
        QCOMPARE(g->record().note, longNote);
    }

    // An emoji or a rare name character is one character of the 100, and is never halved at the limit.
    void typing_countsCharactersAndNeverHalvesOne()
    {
        auto f = shown();
        f.note->clear();
        f.note->insert(QString(98, QLatin1Char('n')) + QStringLiteral("😀"));
        // size() counts UTF-16 units, so the emoji's two units make 100 here.
        QCOMPARE(f.note->text().size(), 100);
        f.note->insert(QStringLiteral("x")); // the 100th character
        QCOMPARE(f.note->text(), QString(98, QLatin1Char('n')) + QStringLiteral("😀x"));
        f.note->insert(QStringLiteral("y"));
        QCOMPARE(f.note->text(), QString(98, QLatin1Char('n')) + QStringLiteral("😀x"));
        f.note->clear();
        f.note->insert(QString(99, QLatin1Char('n')));
        f.note->insert(QStringLiteral("𠮷")); // would be cut in half: not typed
        QCOMPARE(f.note->text(), QString(99, QLatin1Char('n')));
        // After the refused character, a one-unit character is still accepted.
        f.note->insert(QStringLiteral("z"));
        QCOMPARE(f.note->text(), QString(99, QLatin1Char('n')) + QLatin1Char('z'));
    }
};

// QTEST_MAIN creates the application and runs each private slot; the moc include supplies the
// Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(TestRecordDialog)
#include "tst_recorddialog.moc"
