// The import command of the main menu, run through the main window with every dialog answered by
// script: a GB18030 bill into both pending lists and saved, duplicates of stored and pending rows,
// a corrected mapping remembered, imported rows edited and deleted like typed ones, bad files.
#include "booking/EntryPage.h"
#include "import/ImportDialog.h"
#include "store/Ledger.h"
#include "tests/import/ImportTesting.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ReportView.h"
#include "ui/Session.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Kind = ScriptedPrompts::Kind;

const QString kAlipay = QStringLiteral("alipay-gb18030.csv");
const QString kWechat = QStringLiteral("wechat-utf8-bom.csv");

// Picks the expense page for Expense and the income page for any other type, then reads the rows
// its pending list shows through the list's model. Each row comes back as date, type, category,
// amount and note, so tests can compare rows cell by cell.
QVector<QStringList> pendingRows(const MainWindow& w, RecordType type)
{
    EntryPage* page = type == RecordType::Expense ? w.expensePage() : w.incomePage();
    return fixtures::shownRows(page->widgets().list->model());
}

} // namespace

// Each test opens a new main window for user "anna" on a new ledger. Every prompt goes through
// ScriptedPrompts. A test queues its answers before the action that asks, then checks the recorded
// calls. Any prompt left without an answer fails the test in cleanup.
class TestImportMenu : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of the ledger file that init creates for each test. Tests open it again with Ledger to
    // see what was really stored, apart from what the window shows.
    QString m_ledger;
    // Owns the window and its scripted prompts; cleanup resets it so no pending row or queued
    // answer reaches the next test.
    std::unique_ptr<fixtures::OpenWindow> m_main;

    MainWindow& w() { return *m_main->window; }
    ScriptedPrompts& prompts() { return m_main->prompts; }

    // Runs the menu command on `fixture`; `handle` gets the dialog and answers it.
    void runImport(const QString& fixture, std::function<int(ImportDialog*)> handle)
    {
        // The file answer and the dialog handler are queued before the action is triggered,
        // because the command asks for them as it runs. If the shown dialog is not an
        // ImportDialog, the handler answers Rejected, so a wrong dialog imports nothing.
        prompts().fileAnswers << importtest::fixture(fixture);
        prompts().dialogHandlers << [handle](QDialog* d) {
            auto* dialog = qobject_cast<ImportDialog*>(d);
            return dialog ? handle(dialog) : int(QDialog::Rejected);
        };
        w().menuActions().importBill
            ->trigger();
    }
    // Returns the result code the dialog set on itself after the click, rather than assuming
    // Accepted.
    static int accept(ImportDialog* d)
    {
        d->widgets().import->click();
        return d->result();
    }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        // Forgets remembered mappings so the mapping corrected in
        // correctedMapping_rememberedForTheSameHeaders does not become the starting mapping of a
        // later test.
        QFile::remove(MappingMemory::defaultFile());
        m_ledger = fixtures::freshLedger(m_dir.path());
        m_main = fixtures::openMain(m_ledger, QStringLiteral("anna"));
        w().show();
    }
    void cleanup()
    {
        // Names every prompt the script had no answer for. The cursor check catches a busy cursor
        // left set by an import.
        QVERIFY2(prompts().unexpected.isEmpty(), qPrintable(prompts().unexpected.join(QLatin1Char('\n'))));
        QVERIFY(!QApplication::overrideCursor());
        m_main.reset();
    }

    void gb18030Bill_intoBothPendingLists_thenSaved()
    {
        QString counts;
        runImport(kAlipay, [&](ImportDialog* d) {
            // Read inside the handler, while the dialog is still open and its counts label still
            // shows the plan.
            counts = d->widgets().counts->text();
            return accept(d);
        });
        // The 7 rows read split as 1 expense + 1 income + 1 transfer + 1 skipped + 3 bad = 7.
        // tst_importplan checks the same split line by line for this bill.
        QCOMPARE(counts, QStringLiteral("将添加：支出 1 行，收入 1 行；退款冲抵 0 行；转账 1 行；跳过 1 行；重复 0 行；有误 3 行"));
        // Built with fromUtf8 so the expected note holds the same first character as the decoded
        // bill. The note is the counterparty and item, then the order number after 单号.
        const QString yoshi = QString::fromUtf8("\xF0\xA0\xAE\xB7野家 牛肉饭 单号 2024030322001");
        QCOMPARE(pendingRows(w(), RecordType::Expense),
                 (QVector<QStringList>{{"2024-03-03", "支出", "餐饮美食", "28.00", yoshi}}));
        QCOMPARE(pendingRows(w(), RecordType::Income),
                 (QVector<QStringList>{
                     {"2024-03-09", "收入", "收入", "8000.00", "公司 工资 单号 2024030922004"}}));
        // Only the 28.00 expense is pending on the expense page, so its total is 28.00. Save being
        // enabled shows there is something to store.
        QCOMPARE(w().expensePage()->widgets().total->text(), QStringLiteral("合计：28.00"));
        QVERIFY(w().expensePage()->widgets().save->isEnabled());
        QVERIFY(w().widgets().expenseChoice->isChecked());
        const auto messages = prompts().callsOf(Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("导入"));
        QVERIFY2(
            messages[0].text.startsWith(QStringLiteral("读取 7 行。\n添加到支出记帐 1 行，收入记帐 1 行")),
            qPrintable(messages[0].text));
        QVERIFY(messages[0].text.contains(QStringLiteral("金额不是 0.01 以上的有效金额：1 行（第 10 行）")));
        // The value of the open-file call is the filter the prompt offered.
        QCOMPARE(prompts().callsOf(Kind::OpenFile)[0].value,
                 QStringLiteral("账单文件 (*.csv *.xlsx *.txt);;所有文件 (*)"));

        // Nothing is stored until 保存, which stores them as typed rows are stored.
        Ledger ledger(m_ledger);
        // Importing fills only the pending lists; the ledger holds no record for the year until
        // save is clicked.
        QCOMPARE(
            ledger.queryPeriod(QStringLiteral("anna"), QDate(2024, 1, 1), QDate(2024, 12, 31)).records.size(),
            0);
        // One yes for each of the two save clicks that follow, since each save asks before
        // storing.
        prompts().questionAnswers << true << true;
        w().expensePage()->widgets().save->click();
        w().incomePage()->widgets().save->click();
        const PeriodSummary stored =
            ledger.queryPeriod(QStringLiteral("anna"), QDate(2024, 1, 1), QDate(2024, 12, 31));
        QCOMPARE(stored.records.size(), 2);
        // 2800 cents is the 28.00 expense, and 800000 cents the 8000.00 income; the note survives
        // storage unchanged.
        QCOMPARE(stored.expense, Money::fromCents(2800));
        QCOMPARE(stored.income, Money::fromCents(800000));
        QCOMPARE(stored.records.note(0), yoshi);
        QVERIFY(pendingRows(w(), RecordType::Expense).isEmpty());

        // The same bill again: both rows are stored already, so there is nothing to add ...
        bool importEnabled = true;
        // Both rows are now stored, so they count as the 2 duplicates. With 0 rows to add, the
        // import button is disabled and the handler can only reject.
        runImport(kAlipay, [&](ImportDialog* d) {
            counts = d->widgets().counts->text();
            importEnabled = d->widgets().import->isEnabled();
            return int(QDialog::Rejected);
        });
        QCOMPARE(counts, QStringLiteral("将添加：支出 0 行，收入 0 行；退款冲抵 0 行；转账 1 行；跳过 1 行；重复 2 行；有误 3 行"));
        QVERIFY(!importEnabled);
        // ... unless the user includes the duplicates.
        runImport(kAlipay, [&](ImportDialog* d) {
            // Including duplicates adds both rows again to the pending lists, which save emptied,
            // giving one row each. The summary then says the 2 duplicates were imported anyway.
            d->widgets().duplicates->setChecked(true);
            return accept(d);
        });
        QCOMPARE(pendingRows(w(), RecordType::Expense).size(), 1);
        QCOMPARE(pendingRows(w(), RecordType::Income).size(), 1);
        QVERIFY(prompts().messages().last().contains(QStringLiteral("重复 2 行，仍然导入")));
    }

    void pendingRows_areDuplicates_andCancelAddsNothing()
    {
        // The WeChat bill gives 4 expenses and 2 incomes; its transfer between own balances is not
        // booked.
        runImport(kWechat, accept);
        QCOMPARE(pendingRows(w(), RecordType::Expense).size(), 4);
        QCOMPARE(pendingRows(w(), RecordType::Income).size(), 2);
        QString counts;
        runImport(kWechat, [&](ImportDialog* d) {
            counts = d->widgets().counts->text();
            return int(QDialog::Rejected);
        });
        // Nothing was saved, so the 6 duplicates are duplicates of pending rows alone. Rejecting
        // the dialog adds nothing and shows no summary message.
        QCOMPARE(counts, QStringLiteral("将添加：支出 0 行，收入 0 行；退款冲抵 0 行；转账 1 行；跳过 0 行；重复 6 行；有误 0 行"));
        QCOMPARE(pendingRows(w(), RecordType::Expense).size(), 4);
        QCOMPARE(prompts().callsOf(Kind::Message).size(), 1); // the first import's summary only
        // No file chosen: nothing happens.
        prompts().fileAnswers << QString();
        w().menuActions().importBill
            ->trigger();
        QCOMPARE(prompts().calls.last().kind, Kind::OpenFile);
    }

    // A row put into a category of one's own, the rule offered for the rows to come ("以后都归入
    // 餐饮？") and kept in the ledger; red packets left out by the setting. The preview gives the
    // same account of the bill as the command line: type per row, netted refunds, transfers.
    void preview_categoryRuleOffered_andKept()
    {
        QString summary, type, status;
        QStringList categories;
        runImport(QStringLiteral("wechat-month.csv"), [&](ImportDialog* d) {
            auto* preview = d->widgets().preview;
            // The category button acts on the selected row. Its input and question answers are
            // queued before the click because the click asks at once: the category name, then yes
            // to the offered rule.
            preview->selectRow(0);
            prompts().inputAnswers << QStringLiteral("餐饮");
            prompts().questionAnswers << true;
            d->widgets().category->click();
            d->widgets().skipRedPackets->setChecked(true);
            summary = d->widgets().summary->text();
            // Column 4 of the preview holds the row's type and column 2 its status; row 7 is a
            // transfer between own balances.
            type = preview->model()->index(0, 4).data().toString();
            status = preview->model()->index(7, 2).data().toString();
            // Read from the dialog's plan after the change, so row 0 already carries the new
            // category.
            for (const ImportRow& row : d->plan().rows)
                categories << row.record.category;
            const QPixmap shot = d->grab();
            // The screenshot is saved only when the environment variable names a directory; no
            // check depends on it.
            if (qEnvironmentVariableIsSet("ZENDREL_SHOTS"))
                shot.save(qEnvironmentVariable("ZENDREL_SHOTS") + QStringLiteral("/import-preview.png"));
            return accept(d);
        });
        QVERIFY(prompts().callsOf(Kind::Question).last().text.contains(QStringLiteral("以后都归入 餐饮？")));
        QCOMPARE(categories.value(0), QStringLiteral("餐饮"));
        QCOMPARE(type, QStringLiteral("支出"));
        QCOMPARE(status, QStringLiteral("转账：自己的余额之间"));
        QVERIFY2(summary.contains(QStringLiteral("退款冲抵 3 行，不记账：")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("红包（设置为不导入）：2 行")), qPrintable(summary));
        // Loaded back from the ledger for "anna", which shows the rule and the red-packet setting
        // were stored there, not only held by the dialog.
        const ImportOptions kept = loadImportOptions(w().session()->ledger(), QStringLiteral("anna"));
        QCOMPARE(kept.rules.size(), 1);
        QCOMPARE(describeRule(kept.rules[0]), QStringLiteral("支出：交易对方等于“美团” → 餐饮"));
        QVERIFY(kept.skipRedPackets);
        QCOMPARE(pendingRows(w(), RecordType::Income).size(), 0); // the red packet received is left out
    }

    void importedRows_editedAndDeletedLikeTypedOnes()
    {
        runImport(kWechat, accept);
        ReportView* list = w().expensePage()->widgets().list;
        // Edit and delete each act on the selected row and each ask a question, answered yes here.
        list->selectRow(0);
        prompts().questionAnswers << true;
        w().expensePage()->widgets().edit->click();
        // Editing loads the row's amount, category and note into the entry fields and takes the
        // row out of the list, leaving 3 of 4.
        QCOMPARE(w().expensePage()->widgets().amount->text(), QStringLiteral("35.50"));
        QCOMPARE(w().expensePage()->widgets().category->currentText(), QStringLiteral("商户消费"));
        QCOMPARE(w().expensePage()->widgets().note->text(),
                 QStringLiteral("饭馆, 老王 午饭 \"套餐\" 单号 4200001"));
        QCOMPARE(pendingRows(w(), RecordType::Expense).size(), 3);
        list->selectRow(0);
        prompts().questionAnswers << true;
        w().expensePage()->widgets().deleteButton->click();
        QCOMPARE(pendingRows(w(), RecordType::Expense).size(), 2);
        // The expense rows were 35.50, 4.00, 200.00 and 1254.00. Editing took out 35.50, and
        // deleting the new row 0 took out 4.00, leaving 200.00 + 1254.00 = 1454.00.
        QCOMPARE(w().expensePage()->widgets().total->text(), QStringLiteral("合计：1454.00"));
    }

    void correctedMapping_rememberedForTheSameHeaders()
    {
        // The counterparty column is left out of the note, and the category taken from 支付方式.
        runImport(kWechat, [](ImportDialog* d) {
            // Column 2 (交易对方) is ignored and column 6 (支付方式) becomes the category. Column 1 gives
            // up the category, since the check below expects it to show 不导入 after the change. If
            // it does not, the handler rejects, and the row check after it fails.
            d->setField(2, BillField::Ignore);
            d->setField(6, BillField::Category);
            // The drop-downs follow: 交易类型 lost the category it had.
            if (d->widgets().fields.value(1)->currentText() != QStringLiteral("不导入"))
                return int(QDialog::Rejected);
            return accept(d);
        });
        // The category is now 零钱 from the payment column, and the note no longer starts with the
        // counterparty.
        QCOMPARE(pendingRows(w(), RecordType::Expense).value(0),
                 (QStringList{"2024-03-02", "支出", "零钱", "35.50", "午饭 \"套餐\" 单号 4200001"}));
        BillMapping started;
        // The same headers again: the dialog starts from the mapping accepted above, not from what
        // the headers say.
        runImport(kWechat, [&](ImportDialog* d) {
            started = d->mapping();
            return int(QDialog::Rejected);
        });
        QCOMPARE(started.field(2), BillField::Ignore);
        QCOMPARE(started.column(BillField::Category), 6);
        // Another bill with other headers starts from what its headers say.
        runImport(kAlipay, [&](ImportDialog* d) {
            started = d->mapping();
            return int(QDialog::Rejected);
        });
        // The Alipay headers were never corrected, so their recognised mapping applies, with the
        // category in column 1.
        QCOMPARE(started.column(BillField::Category), 1);
    }

    void badFile_clearMessageNothingAdded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // One file with no bytes, and one with a workbook's name whose bytes are not a workbook.
        // Each must give its own error text.
        QTest::newRow("empty") << QByteArray() << "empty.csv"
                               << "是空的";
        QTest::newRow("not a workbook") << QByteArray("PK\x03\x04 broken") << "bill.xlsx"
                                        << "不是有效的 Excel 工作簿";
    }
    void badFile_clearMessageNothingAdded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(name);
        // The file is written in the test's temporary directory and chosen through the scripted
        // file prompt.
        fixtures::writeBytes(path, bytes);
        prompts().fileAnswers << path;
        w().menuActions().importBill
            ->trigger();
        const auto messages = prompts().callsOf(Kind::Message);
        // A bad file gives one error message, opens no dialog and leaves the pending lists empty.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, Prompts::Icon::Error);
        QVERIFY2(messages[0].text.contains(message), qPrintable(messages[0].text));
        QVERIFY(prompts().callsOf(Kind::Dialog).isEmpty());
        QVERIFY(pendingRows(w(), RecordType::Expense).isEmpty());
    }
};

QTEST_MAIN(TestImportMenu)
#include "tst_importmenu.moc"
