// The category editor on an entry page: a list in two levels is edited step by step, saved, and the
// drop-down shows what was stored, level-2 categories by their path under their parent. A rename
// reaches the records that carry the category, after a question that counts them.
#include "booking/CategoryEditor.h"
#include "booking/EntryPage.h"
#include "store/Ledger.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// The account every test prepares and logs in as.
const QString kUser = QStringLiteral("anna");

// Item texts in display order, to compare the drop-down with the stored list entry by entry.
QStringList entriesOf(const QComboBox* box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    return entries;
}

// The category box and editor button of one entry page.
struct PageUi {
    QComboBox* category;
    QPushButton* editCategories;
};

// Picks the income page when income is true and the expense page otherwise.
PageUi pageOf(MainWindow& w, bool income)
{
    const EntryPageWidgets& page = (income ? w.incomePage() : w.expensePage())->widgets();
    return {page.category, page.editCategories};
}

// The item showing `path` ("父 › 子" for level 2).
QTreeWidgetItem* itemAt(QTreeWidget* tree, const QString& path)
{
    // The iterator visits every item, children included, and each one is shown as parent,
    // separator and own text. Only two levels are built this way, the first match wins, and null
    // is returned when nothing matches.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        const QString shown = item->parent() ? item->parent()->text(0) + categoryPathSeparator() + item->text(0)
                                             : item->text(0);
        if (shown == path)
            return *it;
    }
    return nullptr;
}

// Runs one step of a script on the editor: "select 餐饮 › 早餐", "add 药", "under 午餐",
// "rename 早饭", "up", "down", "indent", "outdent", "remove".
void step(CategoryEditor* editor, ScriptedPrompts& prompts, const QString& line)
{
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    // arg is everything after the first space. For "add  Food" that gives " Food", which keeps its
    // leading blank for the case-and-blank row.
    const QString arg = line.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("select")) {
        QTreeWidgetItem* item = itemAt(editor->tree(), arg);
        // On failure QVERIFY2 returns from step, with the script line as the failure message.
        QVERIFY2(item, qPrintable(line));
        editor->tree()->setCurrentItem(item);
    } else if (verb == QLatin1String("add") || verb == QLatin1String("under")) {
        // The answer is queued before the click, so the name prompt the button raises finds it.
        prompts.inputAnswers << arg;
        QTest::mouseClick(verb == QLatin1String("add") ? editor->addButton() : editor->addUnderButton(), Qt::LeftButton);
    } else if (verb == QLatin1String("rename")) {
        prompts.inputAnswers << arg;
        QTest::mouseClick(editor->renameButton(), Qt::LeftButton);
    } else {
        // "remove" and any verb not named above end at the remove button.
        QPushButton* button = verb == QLatin1String("up")       ? editor->upButton()
                              : verb == QLatin1String("down")   ? editor->downButton()
                              : verb == QLatin1String("indent") ? editor->indentButton()
                              : verb == QLatin1String("outdent") ? editor->outdentButton()
                                                                 : editor->removeButton();
        // A click on a disabled button does nothing, so without this check a step the editor
        // refuses would pass silently.
        QVERIFY2(button->isEnabled(), qPrintable(line));
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

} // namespace

class TestCategoryEditor : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;

    // Creates the account and stores both lists; the income list defaults to empty text.
    void prepare(const QString& out, const QString& in = QString())
    {
        Ledger db(m_ledger);
        db.addUser(kUser, QStringLiteral("pw"));
        db.saveCategories(kUser, RecordType::Expense, out);
        db.saveCategories(kUser, RecordType::Income, in);
    }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    // init runs before each test function, so every test starts from a fresh ledger file in m_dir.
    void init() { m_ledger = fixtures::freshLedger(m_dir.path()); }

    void editor_data()
    {
        QTest::addColumn<bool>("income");
        QTest::addColumn<QString>("action"); // "save", "cancel" or "close"
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("entries"); // the drop-down afterwards, as stored

        // The prepared list as the drop-down shows it: the cancel and close rows expect it
        // unchanged.
        const QStringList stored{"餐饮", "餐饮 › 早餐", "餐饮 › 午餐", "交通", "房租"};
        // With a level-2 item chosen, "under" adds a sibling right after it, under the same
        // parent.
        QTest::newRow("level-2 one added under its parent")
            << false << "save" << QStringList{"select 餐饮 › 早餐", "under 夜宵"}
            << QStringList{"餐饮", "餐饮 › 早餐", "餐饮 › 夜宵", "餐饮 › 午餐", "交通", "房租"};
        QTest::newRow("level-1 one added after the current one")
            << false << "save" << QStringList{"select 交通", "add 药"}
            << QStringList{"餐饮", "餐饮 › 早餐", "餐饮 › 午餐", "交通", "药", "房租"};
        // The children follow their parent when it moves: 交通 goes above 餐饮 and its whole group.
        QTest::newRow("moved up, with its children")
            << false << "save" << QStringList{"select 交通", "up"}
            << QStringList{"交通", "餐饮", "餐饮 › 早餐", "餐饮 › 午餐", "房租"};
        QTest::newRow("level-2 one moved down among its own")
            << false << "save" << QStringList{"select 餐饮 › 早餐", "down"}
            << QStringList{"餐饮", "餐饮 › 午餐", "餐饮 › 早餐", "交通", "房租"};
        // Indent puts 房租 under the item above it, 交通. Outdent makes 午餐 level 1, placed after what
        // is left of its old parent's group.
        QTest::newRow("put under the one above, and one taken out")
            << false << "save" << QStringList{"select 房租", "indent", "select 餐饮 › 午餐", "outdent"}
            << QStringList{"餐饮", "餐饮 › 早餐", "午餐", "交通", "交通 › 房租"};
        // Removing 餐饮 takes both of its children with it, so only the renamed 出行 and 房租 remain.
        QTest::newRow("renamed, and removed with its children")
            << false << "save" << QStringList{"select 交通", "rename 出行", "select 餐饮", "remove"}
            << QStringList{"出行", "房租"};
        // Names that differ only in case or a leading blank stay separate entries, and the leading
        // blank is stored.
        QTest::newRow("case and blank variants stay apart")
            << false << "save" << QStringList{"select 房租", "add food", "add Food", "add  Food"}
            << QStringList{"餐饮", "餐饮 › 早餐", "餐饮 › 午餐", "交通", "房租", "food", "Food", " Food"};
        QTest::newRow("income list") << true << "save" << QStringList{"add 奖金"} << QStringList{"工资", "奖金"};
        QTest::newRow("cancel after changes") << false << "cancel" << QStringList{"select 交通", "remove"} << stored;
        QTest::newRow("closed from the title bar") << false << "close" << QStringList{"add x"} << stored;
    }

    void editor()
    {
        QFETCH(bool, income);
        QFETCH(QString, action);
        QFETCH(QStringList, script);
        QFETCH(QStringList, entries);
        prepare(QStringLiteral("餐饮\r\n餐饮 › 早餐\r\n餐饮 › 午餐\r\n交通\r\n房租"), QStringLiteral("工资"));
        auto m = fixtures::openMain(m_ledger, kUser);
        const PageUi p = pageOf(*m->window, income);
        // The text typed before the editor opens must survive the drop-down reload; this is
        // checked after the editor closes.
        p.category->setEditText(QStringLiteral("半"));

        m->prompts.dialogHandlers << [&](QDialog* dialog) {
            auto* editor = qobject_cast<CategoryEditor*>(dialog);
            // Checks sit in their own void lambda, so a failing QVERIFY returns from it alone. The
            // handler still closes the dialog and returns a result.
            [&] {
                QVERIFY(editor);
                QCOMPARE(dialog->windowTitle(), QStringLiteral("编辑"));
                // Save starts disabled; it is enabled only after the script changes something.
                QVERIFY(!editor->saveButton()->isEnabled());
                for (const QString& line : script)
                    step(editor, m->prompts, line);
            }();
            if (action == QLatin1String("save"))
                QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
            else if (action == QLatin1String("cancel"))
                QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
            else
                dialog->close();
            return dialog->result();
        };
        // The click opens the editor modally; the handler above drives it until it closes.
        QTest::mouseClick(p.editCategories, Qt::LeftButton);

        // The handler was used, so the editor did open.
        QVERIFY(m->prompts.dialogHandlers.isEmpty());
        QVERIFY2(m->prompts.unexpected.isEmpty(), qPrintable(m->prompts.unexpected.join(QLatin1Char('\n'))));
        const RecordType list = income ? RecordType::Income : RecordType::Expense;
        // The stored text is the expected entries joined by CR LF.
        QCOMPARE(Ledger(m_ledger).categories(kUser, list), entries.join(QStringLiteral("\r\n")));
        QCOMPARE(entriesOf(p.category), entries);
        QCOMPARE(p.category->currentText(), QStringLiteral("半"));
        QCOMPARE(m->prompts.messages(),
                 action == QLatin1String("save") ? QStringList{QStringLiteral("成功！")} : QStringList());
        QVERIFY(p.editCategories->isEnabled());
        // After the editor closes, the button is enabled again and no override cursor is left
        // behind.
        QVERIFY(!QApplication::overrideCursor());
    }

    // A rename reaches every record of the category, after a question that says how many there are;
    // No leaves the editor open and nothing renamed.
    void rename_asksWithTheRecordCount_andRenamesTheRecords()
    {
        prepare(QStringLiteral("餐饮\r\n餐饮 › 早饭"));
        // Two records carry the level-2 path that is about to be renamed.
        Ledger(m_ledger).insertRecords(kUser, {{0, QDate(2026, 3, 1), RecordType::Expense, QStringLiteral("餐饮 › 早饭"),
                                                Money::fromCents(800), QString()},
                                               {0, QDate(2026, 3, 2), RecordType::Expense, QStringLiteral("餐饮 › 早饭"),
                                                Money::fromCents(900), QString()}});
        auto m = fixtures::openMain(m_ledger, kUser);
        m->prompts.dialogHandlers << [&](QDialog* dialog) {
            auto* editor = qobject_cast<CategoryEditor*>(dialog);
            step(editor, m->prompts, QStringLiteral("select 餐饮 › 早饭"));
            step(editor, m->prompts, QStringLiteral("rename 早餐"));
            // The first save is answered No and the second Yes, so a question is asked on each
            // click.
            m->prompts.questionAnswers << false << true;
            QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
            // Its own lambda again, so a failed check still lets the second save run.
            [&] { QVERIFY(dialog->isVisible() || dialog->result() != QDialog::Accepted); }();
            QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
            return dialog->result();
        };
        QTest::mouseClick(pageOf(*m->window, false).editCategories, Qt::LeftButton);

        const auto questions = m->prompts.callsOf(ScriptedPrompts::Kind::Question);
        QCOMPARE(questions.size(), 2);
        // The first question names the old and new names and counts both records.
        QVERIFY2(questions[0].text.contains(QStringLiteral("“早饭”改为“早餐”（2 条记录）")), qPrintable(questions[0].text));
        Ledger after(m_ledger);
        const PeriodSummary s = after.queryPeriod(kUser, QDate(2026, 3, 1), QDate(2026, 3, 31));
        QCOMPARE(s.records.category(0), QStringLiteral("餐饮 › 早餐"));
        QCOMPARE(s.records.category(1), QStringLiteral("餐饮 › 早餐"));
        // Ranking is by parent, so both renamed records fall under the one 餐饮 entry.
        QCOMPARE(s.expenseRanking.size(), 1);
        QCOMPARE(s.expenseRanking[0].parent, QStringLiteral("餐饮"));
    }

    // Taken out of the list, a category stays on its records: they keep showing it.
    void removedCategory_staysOnItsRecords()
    {
        prepare(QStringLiteral("饭\r\n车"));
        Ledger(m_ledger).insertRecords(
            kUser, {{0, QDate(2026, 3, 1), RecordType::Expense, QStringLiteral("车"), Money::fromCents(500), QString()}});
        auto m = fixtures::openMain(m_ledger, kUser);
        m->prompts.dialogHandlers << [&](QDialog* dialog) {
            auto* editor = qobject_cast<CategoryEditor*>(dialog);
            step(editor, m->prompts, QStringLiteral("select 车"));
            step(editor, m->prompts, QStringLiteral("remove"));
            QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
            return dialog->result();
        };
        QTest::mouseClick(pageOf(*m->window, false).editCategories, Qt::LeftButton);
        Ledger after(m_ledger);
        QCOMPARE(after.categories(kUser, RecordType::Expense), QStringLiteral("饭"));
        // The record keeps its category text after the category leaves the list.
        QCOMPARE(after.queryPeriod(kUser, QDate(2026, 3, 1), QDate(2026, 3, 1)).records.category(0), QStringLiteral("车"));
    }

    void duplicateNameInOneLevel_isRefusedAndTheEditorStays()
    {
        prepare(QStringLiteral("饭\r\n车"));
        auto m = fixtures::openMain(m_ledger, kUser);
        bool stayed = false;
        m->prompts.dialogHandlers << [&](QDialog* dialog) {
            auto* editor = qobject_cast<CategoryEditor*>(dialog);
            step(editor, m->prompts, QStringLiteral("select 车"));
            step(editor, m->prompts, QStringLiteral("rename 饭"));
            QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
            // Read between the two clicks, since after Cancel the result would be Rejected anyway.
            stayed = dialog->result() != QDialog::Accepted;
            QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
            return dialog->result();
        };
        QTest::mouseClick(pageOf(*m->window, false).editCategories, Qt::LeftButton);
        QVERIFY(stayed);
        QCOMPARE(m->prompts.messages(), QStringList{QStringLiteral("同一级中有两个“饭”，请改名或移除一个。")});
        // The refused save stored nothing.
        QCOMPARE(Ledger(m_ledger).categories(kUser, RecordType::Expense), QStringLiteral("饭\r\n车"));
    }

    void editor_startsFromStoredList()
    {
        prepare(QStringLiteral("old"));
        auto m = fixtures::openMain(m_ledger, kUser);
        // Stored meanwhile, e.g. by another instance: the editor shows what is stored.
        Ledger(m_ledger).saveCategories(kUser, RecordType::Expense, QStringLiteral("new1\r\nnew2"));
        QStringList shown;
        m->prompts.dialogHandlers << [&](QDialog* dialog) {
            auto* editor = qobject_cast<CategoryEditor*>(dialog);
            // Collects the text of every item, children included, as the editor shows them.
            for (QTreeWidgetItemIterator it(editor->tree()); *it; ++it)
                shown << (*it)->text(0);
            // Closes by returning Rejected without touching the editor.
            return int(QDialog::Rejected);
        };
        QTest::mouseClick(pageOf(*m->window, false).editCategories, Qt::LeftButton);
        // The editor shows the list stored when it opens, not the one loaded with the window.
        QCOMPARE(shown, (QStringList{"new1", "new2"}));
    }

    void editor_saveFails_restoresButtonAndKeepsList()
    {
        prepare(QStringLiteral("饭"));
        auto m = fixtures::openMain(m_ledger, kUser);
        const PageUi p = pageOf(*m->window, false);
        const QString away = m_ledger + QStringLiteral(".away");
        m->prompts.dialogHandlers << [&](QDialog* dialog) {
            auto* editor = qobject_cast<CategoryEditor*>(dialog);
            step(editor, m->prompts, QStringLiteral("add 菜"));
            // The ledger file is moved away before Save, so the save cannot reach it.
            QFile::rename(m_ledger, away);
            QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
            return dialog->result();
        };
        QTest::mouseClick(p.editCategories, Qt::LeftButton);

        const auto messages = m->prompts.callsOf(ScriptedPrompts::Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, Prompts::Icon::Error);
        // The drop-down keeps the stored list, without the entry that failed to save.
        QCOMPARE(entriesOf(p.category), QStringList{QStringLiteral("饭")});
        QVERIFY(p.editCategories->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        // The file is moved back to check that nothing was written.
        QVERIFY(QFile::rename(away, m_ledger));
        QCOMPARE(Ledger(m_ledger).categories(kUser, RecordType::Expense), QStringLiteral("饭"));
    }
};

// QTEST_MAIN creates a QApplication, which these widget tests need.
QTEST_MAIN(TestCategoryEditor)
#include "tst_categoryeditor.moc"
