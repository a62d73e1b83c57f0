// The 预算 dialog as a user works it, and the note under the expense list after 保存.
#include "booking/EntryPage.h"
#include "booking/RecordDialog.h"
#include "budget/BudgetDialog.h"
#include "output/PrintPreview.h"
#include "tests/output/SheetReader.h"
#include "store/Ledger.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDate kToday(2027, 1, 20);

Record expense(const QDate& date, const QString& category, qint64 cents)
{
    return Record{0, date, RecordType::Expense, category, Money::fromCents(cents), QString()};
}

void setLine(Ledger& db, const QString& user, const QString& path, const QDate& month, qint64 cents)
{
    BudgetRow row;
    row.month = month;
    row.amount = Money::fromCents(cents);
    for (const CategoryEntry& e : db.categoryEntries(user, RecordType::Expense, true))
        if (e.path() == path)
            row.category = e.id;
    budgets::setRow(db, user, row);
}

// Each row as shown: name, budget, spent, left, the bar's text, state.
QVector<QStringList> shownLines(QTableWidget* table)
{
    QVector<QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            if (auto* bar = qobject_cast<QProgressBar*>(table->cellWidget(r, c)))
                cells << bar->text();
            else
                cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        }
        rows << cells;
    }
    return rows;
}

QString readText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestBudgetDialog : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;
    int m_people = 0;

    // A fresh person with expense categories 餐饮 (with 午餐 under it) and 交通.
    QString freshPerson()
    {
        const QString user = QStringLiteral("p%1").arg(++m_people);
        fixtures::ensureUser(m_ledger, user);
        Ledger db(m_ledger);
        db.saveCategories(user, RecordType::Expense, QStringLiteral("餐饮\r\n餐饮 › 午餐\r\n交通"));
        return user;
    }

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        m_ledger = fixtures::freshLedger(m_dir.path(), QStringLiteral("budget.zendb"));
    }

    // Walks one person's budget through the dialog from January: 500.00 on 餐饮 and 700.00 on 交通
    // give 1200.00 spent against the 1000.00 total, so left is -200.00, the bar reads 120% and the
    // state is 超支 200.00. 餐饮 alone is 500 of 600, which is 83% and shown as 将超支.
    void dialog_showsNavigatesAndEditsLines()
    {
        // GIVEN a total and a 餐饮 budget from January, and January's spending
        const QString user = freshPerson();
        {
            Ledger db(m_ledger);
            db.insertRecords(user, {expense(QDate(2027, 1, 3), QStringLiteral("餐饮"), 50000),
                                    expense(QDate(2027, 1, 9), QStringLiteral("交通"), 70000)});
            setLine(db, user, QStringLiteral("总预算"), QDate(2027, 1, 1), 100000);
            setLine(db, user, QStringLiteral("餐饮"), QDate(2027, 1, 1), 60000);
        }
        ScriptedPrompts prompts;
        // The Session owns a second Ledger on the same file, and every dialog or question it
        // raises goes to the scripted prompts.
        Session session(std::make_unique<Ledger>(m_ledger), user, prompts);
        // The dialog is built with kToday, so it opens on January 2027.
        BudgetDialog dialog(session, kToday, nullptr);
        dialog.show();
        QTableWidget* table = dialog.lineTable();

        // THEN January shows each line with its bar and state, the overspend in red
        QCOMPARE(dialog.monthLabel()->text(), QStringLiteral("2027-01（2027-01-01 至 2027-01-31）"));
        QCOMPARE(shownLines(table),
                 (QVector<QStringList>{{"总预算", "1000.00", "1200.00", "-200.00", "120%", "超支 200.00"},
                                       {"餐饮", "600.00", "500.00", "100.00", "83%", "将超支"}}));
        // Only the overspent total row is painted in this red, on both its state column and its
        // left column.
        QCOMPARE(table->item(0, 5)->foreground().color(), QColor(190, 0, 0));
        QCOMPARE(table->item(0, 3)->foreground().color(), QColor(190, 0, 0));
        // With no row selected, editing is off.
        QVERIFY(!dialog.editButton()->isEnabled());

        // WHEN moving back a month THEN December has no lines, and says how to make one
        QTest::mouseClick(dialog.previousButton(), Qt::LeftButton);
        // A line set from January does not reach back into December, so the table is empty there.
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(dialog.noteLabel()->text().contains(QStringLiteral("新预算")));

        // WHEN February's 餐饮 is set to 800 for February alone
        QTest::mouseClick(dialog.nextButton(), Qt::LeftButton);
        // Two clicks forward from December land on February.
        QTest::mouseClick(dialog.nextButton(), Qt::LeftButton);
        QCOMPARE(dialog.shown().month, QDate(2027, 2, 1));
        table->selectRow(1);
        // The handler takes a single dialog and rejects anything other than the expected one. When
        // editing an existing line, the line box must show 餐饮 and be disabled, so an edit can
        // change the amount but not which line it is.
        prompts.dialogHandlers << [](QDialog* d) {
            auto* line = qobject_cast<BudgetLineDialog*>(d);
            if (!line || line->lineBox()->currentText() != QStringLiteral("餐饮") ||
                line->lineBox()->isEnabled())
                return int(QDialog::Rejected);
            line->amountEdit()->setText(QStringLiteral("800"));
            line->thisMonthButton()->setChecked(true);
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(dialog.editButton(), Qt::LeftButton);
        // February now has 800.00 on 餐饮 and nothing spent yet, so all 800.00 is left.
        QCOMPARE(shownLines(table).value(1).mid(0, 4), (QStringList{"餐饮", "800.00", "0.00", "800.00"}));
        // THEN January keeps what it was measured against, and March the standing amount
        QTest::mouseClick(dialog.previousButton(), Qt::LeftButton);
        // Set for February alone, the 800 leaves January at its earlier 600, and March reverts to
        // the standing 600.
        QCOMPARE(shownLines(table).value(1).value(1), QStringLiteral("600.00"));
        dialog.showMonth(QDate(2027, 3, 1));
        QCOMPARE(shownLines(table).value(1).value(1), QStringLiteral("600.00"));

        // WHEN a new line is added: a bad amount keeps OK off and says why
        prompts.dialogHandlers << [](QDialog* d) {
            auto* line = qobject_cast<BudgetLineDialog*>(d);
            line->lineBox()->setCurrentText(QStringLiteral("交通"));
            line->amountEdit()->setText(QStringLiteral("-3"));
            if (line->okButton()->isEnabled() || line->hintLabel()->text().isEmpty())
                return int(QDialog::Rejected);
            line->amountEdit()->setText(QStringLiteral("300"));
            line->rolloverBox()->setChecked(true);
            return line->okButton()->isEnabled() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
        // The new 交通 line follows the two existing rows, as row 2.
        QCOMPARE(shownLines(table).value(2).mid(0, 4), (QStringList{"交通", "300.00", "0.00", "300.00"}));
        // The rollover choice is kept on the line model as well as in the table.
        QVERIFY(dialog.shown().lines.value(2).rollover);

        // WHEN the total is ended from March, after the question THEN it is gone from March on only
        table->selectRow(0);
        // Ending a line asks a question first, and the answer here is yes.
        prompts.questionAnswers << true;
        QTest::mouseClick(dialog.endButton(), Qt::LeftButton);
        // In March the total row is gone, so 餐饮 moves up to row 0, while February still shows 总预算.
        QCOMPARE(shownLines(table).value(0).value(0), QStringLiteral("餐饮"));
        dialog.showMonth(QDate(2027, 2, 1));
        QCOMPARE(shownLines(table).value(0).value(0), QStringLiteral("总预算"));

        // WHEN budget months start on the 15th THEN the month shown runs from the 15th
        dialog.startDayBox()->setValue(15);
        // With months starting on the 15th, February runs to the 14th of March. The setting is
        // also stored in the ledger, not only in the spin box.
        QCOMPARE(dialog.monthLabel()->text(), QStringLiteral("2027-02（2027-02-15 至 2027-03-14）"));
        QCOMPARE(budgets::monthStart(session.ledger(), user), 15);
        // Any prompt that no script answered is recorded in unexpected, and the join lists them in
        // the failure message.
        QVERIFY2(prompts.unexpected.isEmpty(), qPrintable(prompts.unexpected.join(QLatin1Char('\n'))));
        // Every queued handler must have been used, which proves that both the edit dialog and the
        // add dialog opened.
        QVERIFY(prompts.dialogHandlers.isEmpty());
    }

    // January with a total over its budget, 餐饮 near and 交通 over; a record left out of budgets.
    QString personWithJanuary()
    {
        // The 999.00 record marked outsideBudget is left out of every line. That is why the
        // exports below still show 1200.00 spent in total and 500.00 on 餐饮.
        const QString user = freshPerson();
        Ledger db(m_ledger);
        Record outside = expense(QDate(2027, 1, 10), QStringLiteral("餐饮"), 99900);
        outside.outsideBudget = true;
        db.insertRecords(user, {expense(QDate(2027, 1, 3), QStringLiteral("餐饮"), 50000),
                                expense(QDate(2027, 1, 9), QStringLiteral("交通"), 70000), outside});
        setLine(db, user, QStringLiteral("总预算"), QDate(2027, 1, 1), 100000);
        setLine(db, user, QStringLiteral("餐饮"), QDate(2027, 1, 1), 60000);
        // 交通 spends 700.00 against 100.00, so it is 600.00 over.
        setLine(db, user, QStringLiteral("交通"), QDate(2027, 1, 1), 10000);
        return user;
    }

    // The month shown, written as each format and read back.
    void dialog_exportsTheMonthShown_data()
    {
        // action picks which of the four menu actions is triggered, and written is the single file
        // name expected in the temporary directory.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("written");
        QTest::newRow("xlsx") << "xlsx"
                              << "b.xlsx";
        QTest::newRow("csv") << "csv"
                             << "b.csv";
        QTest::newRow("html") << "html"
                              << "b.html";
        QTest::newRow("pdf") << "pdf"
                             << "b.pdf";
    }
    void dialog_exportsTheMonthShown()
    {
        QFETCH(QString, action);
        QFETCH(QString, written);
        const QString user = personWithJanuary();
        ScriptedPrompts prompts;
        Session session(std::make_unique<Ledger>(m_ledger), user, prompts);
        BudgetDialog dialog(session, kToday, nullptr);
        QTemporaryDir dir;
        // The save prompt is answered with a path that has no extension, so each format must add
        // its own to the name.
        prompts.fileAnswers << dir.filePath(QStringLiteral("b"));

        // WHEN 导出 is opened and a format picked
        QCOMPARE(dialog.exportButton()->menu()->actions().size(), 4);
        const BudgetExportActions& formats = dialog.exportActions();
        const QHash<QString, QAction*> actions{{QStringLiteral("xlsx"), formats.xlsx},
                                               {QStringLiteral("csv"), formats.csv},
                                               {QStringLiteral("html"), formats.html},
                                               {QStringLiteral("pdf"), formats.pdf}};
        // This checks that the action exists before triggering it, so an unset action fails here
        // instead of being dereferenced.
        QVERIFY(actions.value(action));
        actions.value(action)->trigger();

        // THEN the file is written under the extension of its format, and the dialog says where
        const QString file = dir.filePath(written);
        // Exactly one file is written, named b plus the extension of the format.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        const auto messages = prompts.callsOf(ScriptedPrompts::Kind::Message);
        QCOMPARE(messages.size(), 1);
        // The success message is 成功！, two CRLF breaks, and the path in the platform's separators.
        QCOMPARE(messages[0].text, QStringLiteral("成功！\r\n\r\n") + QDir::toNativeSeparators(file));
        const QString title = user + QStringLiteral(" 预算 2027-01 (2027-01-01 至 2027-01-31)");
        if (written.endsWith(QLatin1String(".csv"))) {
            // The header and the lines only, as zendrel-cli budget show prints them.
            QCOMPARE(fixtures::bytesOf(file), QByteArray("\xEF\xBB\xBF") +
                                                  QStringLiteral("line,budget,spent,left,state\r\n"
                                                                 "总预算,1000.00,1200.00,-200.00,已超支\r\n"
                                                                 "餐饮,600.00,500.00,100.00,将超支\r\n"
                                                                 "交通,100.00,700.00,-600.00,已超支\r\n")
                                                      .toUtf8());
        } else if (written.endsWith(QLatin1String(".xlsx"))) {
            // s.ok is false when the workbook could not be read, and s.error says why.
            const sheet::Sheet s = sheet::read(file);
            QVERIFY2(s.ok, qPrintable(s.error));
            const QStringList columns{"A", "B", "C", "D", "E"};
            QCOMPARE(s.texts(1, columns), (QStringList{"项目", "预算", "已用", "剩余", "状态"}));
            QCOMPARE(s.texts(2, columns), (QStringList{"总预算", "1000.00", "1200.00", "-200.00", "已超支"}));
            QCOMPARE(s.texts(3, columns), (QStringList{"餐饮", "600.00", "500.00", "100.00", "将超支"}));
            QCOMPARE(s.texts(4, columns), (QStringList{"交通", "100.00", "700.00", "-600.00", "已超支"}));
            // The left column is stored as a number, not as text.
            QVERIFY(s.rows[4]["D"].isNumber());
            QStringList below;
            // Everything below the header row and the three lines, up to the last row present,
            // must be the title followed by the three summary lines.
            for (int r = 5; r <= s.rows.lastKey(); ++r)
                below << s.texts(r, {"A"});
            QCOMPARE(below, (QStringList{title, "总预算：1000.00", "已用：1200.00", "剩余：-200.00"}));
        } else if (written.endsWith(QLatin1String(".html"))) {
            const QString page = readText(file);
            // Numeric cells carry the num class, and the row must appear as one unbroken run of
            // cells.
            QVERIFY(page.contains(QStringLiteral("<td>交通</td><td class=\"num\">100.00</td><td class=\"num\">700.00"
                                                 "</td><td class=\"num\">-600.00</td><td>已超支</td>")));
            QVERIFY(page.contains(QStringLiteral("<h1>") + title + QStringLiteral("</h1>")));
            // The summary pieces are separated by two non-breaking spaces.
            QVERIFY(page.contains(QStringLiteral("总预算：1000.00&nbsp;&nbsp;已用：1200.00&nbsp;&nbsp;剩余：-200.00")));
        } else {
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
            // The PDF is read as text through pdftotext, with up to 60000 ms allowed. If the tool
            // cannot run or fails, the case is skipped instead of failed.
            if (!text.waitForFinished(60000) || text.exitCode() != 0)
                QSKIP("pdftotext is not at hand");
            const QString got = QString::fromUtf8(text.readAllStandardOutput());
            // Pieces are checked by substring, because the layout spacing of the extracted text is
            // not fixed.
            for (const char* piece : {"预算 2027-01", "总预算", "-200.00", "将超支", "交通", "-600.00", "已超支"})
                QVERIFY2(got.contains(QString::fromUtf8(piece)), piece);
        }
        QVERIFY2(prompts.unexpected.isEmpty(), qPrintable(prompts.unexpected.join(QLatin1Char('\n'))));
    }

    // The handler reads the preview's page count and then rejects, so nothing is sent to a
    // printer.
    void dialog_printsTheMonthShownWithPreview()
    {
        const QString user = personWithJanuary();
        ScriptedPrompts prompts;
        Session session(std::make_unique<Ledger>(m_ledger), user, prompts);
        BudgetDialog dialog(session, kToday, nullptr);
        int pages = 0;
        prompts.dialogHandlers << [&pages](QDialog* d) {
            if (auto* preview = qobject_cast<PrintPreviewDialog*>(d))
                pages = preview->pageCount();
            return int(QDialog::Rejected);
        };
        // The mnemonics &T and &O must be present on the print and export buttons.
        QVERIFY(dialog.printButton()->text().contains(QStringLiteral("(&T)")));
        QVERIFY(dialog.exportButton()->text().contains(QStringLiteral("(&O)")));
        QTest::mouseClick(dialog.printButton(), Qt::LeftButton);
        // The month shown fits on one page.
        QCOMPARE(pages, 1);
        QVERIFY(prompts.dialogHandlers.isEmpty());
    }

    // 不计入预算 set on the entry page by keyboard, kept through the pending row's edit, and in the
    // record dialog: the budget leaves the record out.
    void outsideMark_onTheEntryPageAndInTheRecordDialog()
    {
        // The real date is used here because the entry page records against today, and the budget
        // line has to cover that same month.
        const QDate today = QDate::currentDate();
        const QString user = freshPerson();
        {
            Ledger db(m_ledger);
            // The line is set on the budget month that budgets::monthOf gives for today.
            setLine(db, user, QStringLiteral("餐饮"), budgets::monthOf(today, 1), 10000);
        }
        auto m = fixtures::openMain(m_ledger, user);
        auto* page = m->window->expensePage();
        auto* box = page->widgets().outsideBudget;
        auto* add = page->widgets().add;
        QCOMPARE(box->text(), QStringLiteral("不计入预算(&B)"));
        // Reached with Tab from Add, so the Enter chain and Tab from the note to Add stay as they are.
        QCOMPARE(add->nextInFocusChain(), static_cast<QWidget*>(box));
        page->widgets().date->setDate(today);
        page->widgets().category->setEditText(QStringLiteral("餐饮"));
        page->widgets().amount->setText(QStringLiteral("500"));
        box->setFocus();
        // The space key toggles the focused check box, which shows the mark can be set without a
        // mouse.
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(box->isChecked());
        QTest::mouseClick(add, Qt::LeftButton);
        // Off again for the next record; the row shows the mark before its note.
        QVERIFY(!box->isChecked());
        QCOMPARE(page->pendingRecords().value(0).outsideBudget, true);
        // Column 4 of the pending list shows the mark.
        QCOMPARE(fixtures::shownRows(page->widgets().list->model()).value(0).value(4),
                 QStringLiteral("〔不计入预算〕"));
        // Taken back for editing, the box shows the mark again.
        page->widgets().list->selectRow(0);
        // Editing a pending row asks a question, answered yes here, and loads the row back into
        // the form with its mark.
        m->prompts.questionAnswers << true;
        QTest::mouseClick(page->widgets().edit, Qt::LeftButton);
        QVERIFY(box->isChecked());
        QTest::mouseClick(add, Qt::LeftButton);
        m->prompts.questionAnswers << true;
        // Saving also asks a question. Answering yes writes the pending rows to the ledger.
        QTest::mouseClick(page->widgets().save, Qt::LeftButton);
        // Saved outside the budget: no note, and the month's 餐饮 spent nothing.
        QCOMPARE(page->widgets().draftsNote->text(), QString());
        Ledger db(m_ledger);
        QCOMPARE(budgets::budgetMonth(db, user, today).lines.value(0).spent, Money());

        // The record dialog shows the mark and takes it off.
        const Record stored = db.queryPeriod(user, today, today).records.record(0);
        QVERIFY(stored.outsideBudget);
        RecordDialog dialog;
        dialog.setRecord(stored);
        dialog.show();
        QCheckBox* mark = dialog.widgets().outsideBudget;
        QPushButton* save = dialog.widgets().save;
        QVERIFY(mark->isChecked());
        // Save stays disabled until something in the dialog changes.
        QVERIFY(!save->isEnabled());
        // Unticking the mark is the only change made, so the amount read back below must equal the
        // stored one.
        QTest::keyClick(mark, Qt::Key_Space);
        QVERIFY(dialog.changed());
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(dialog.record().outsideBudget, false);
        QCOMPARE(dialog.record().amount, stored.amount);
    }

    void dialog_fromTheMainWindowsMenu()
    {
        // Opening the dialog from the menu goes through the same prompts object. The handler
        // records the title and rejects.
        auto m = fixtures::openMain(m_ledger, freshPerson());
        QString title;
        m->prompts.dialogHandlers << [&title](QDialog* d) {
            title = d->windowTitle();
            return int(QDialog::Rejected);
        };
        m->window->menuActions().budget->trigger();
        QCOMPARE(title, QStringLiteral("预算"));
    }

    // Saving on the expense page: the line a saved record took to near or over says so.
    void noteAfterSave_data()
    {
        // line names the budget line to set: a category path, or 总预算.
        QTest::addColumn<QString>("line"); // the budget line set for this month
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<qint64>("before");    // cents already spent in 餐饮
        QTest::addColumn<QString>("category"); // of the record saved
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("note");
        // 516 of 600 is exactly 86%, leaving 84.00.
        QTest::newRow("near") << "餐饮" << qint64(60000) << qint64(0) << "餐饮"
                              << "516"
                              << "餐饮 本月预算已用 86%，还剩 84.00。";
        // 650 against 600 is 50.00 over.
        QTest::newRow("over, with the excess") << "餐饮" << qint64(60000) << qint64(0) << "餐饮"
                                               << "650"
                                               << "餐饮 本月预算已超支 50.00。";
        // 100 of 600 stays in the normal state, so the note is empty.
        QTest::newRow("still normal") << "餐饮" << qint64(60000) << qint64(0) << "餐饮"
                                      << "100"
                                      << "";
        // 500 of 600 is already near. Adding 10 makes 510, which is still near, and because the
        // state did not change there is no note.
        QTest::newRow("near already, stays near") << "餐饮" << qint64(60000) << qint64(50000) << "餐饮"
                                                  << "10"
                                                  << "";
        // 500 plus 100.01 is 600.01, which is 0.01 over.
        QTest::newRow("near to over") << "餐饮" << qint64(60000) << qint64(50000) << "餐饮"
                                      << "100.01"
                                      << "餐饮 本月预算已超支 0.01。";
        // 490 of 600 is 81.67%, and the note shows 81%, the same downward cut seen in January's
        // 83%.
        QTest::newRow("a child counts in its parent's line")
            << "餐饮" << qint64(60000) << qint64(0) << "餐饮 › 午餐"
            << "490"
            << "餐饮 本月预算已用 81%，还剩 110.00。";
        // 交通 has no line of its own, so the saved 900 counts against the 1000 total: 90% used,
        // 100.00 left.
        QTest::newRow("no line of its own: the total") << "总预算" << qint64(100000) << qint64(0) << "交通"
                                                       << "900"
                                                       << "总预算 本月预算已用 90%，还剩 100.00。";
    }
    void noteAfterSave()
    {
        QFETCH(QString, line);
        QFETCH(qint64, budget);
        QFETCH(qint64, before);
        QFETCH(QString, category);
        QFETCH(QString, amount);
        QFETCH(QString, note);
        const QDate today = QDate::currentDate();
        const QString user = freshPerson();
        {
            Ledger db(m_ledger);
            // The line is set for the budget month holding today, the same month the saved record
            // falls in.
            setLine(db, user, line, budgets::monthOf(today, 1), budget);
            // Earlier spending is inserted straight into the ledger, so only the record saved
            // through the page can change a line's state.
            if (before > 0)
                db.insertRecords(user, {expense(today, QStringLiteral("餐饮"), before)});
        }
        auto m = fixtures::openMain(m_ledger, user);
        auto* page = m->window->expensePage();
        page->widgets().date->setDate(today);
        page->widgets().category->setEditText(category);
        page->widgets().amount->setText(amount);
        QTest::mouseClick(page->widgets().add, Qt::LeftButton);
        // Add only queues the record, and nothing reaches the ledger until save.
        QCOMPARE(page->pendingCount(), 1);
        m->prompts.questionAnswers << true;
        QTest::mouseClick(page->widgets().save, Qt::LeftButton);
        QCOMPARE(page->pendingCount(), 0);
        // The note under the list reflects only the state change caused by this save, and it is
        // empty when there was none.
        QCOMPARE(page->widgets().draftsNote->text(), note);
    }
};

// QTEST_MAIN supplies main, which builds the application object and runs every private slot as a
// test.
QTEST_MAIN(TestBudgetDialog)
#include "tst_budgetdialog.moc"
