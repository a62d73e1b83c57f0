// A category list saved on the expense page while another computer (or another instance on the
// same file) saved the same list since the page read it: what the other one added stays, what it
// removed stays removed, and the page lists what was stored. Runs on a ledger file and on a server
// ledger.
#include "booking/CategoryEditor.h"
#include "booking/EntryPage.h"
#include "core/CategoryText.h"
#include "store/Ledger.h"
#include "tests/store/LedgerUnderTest.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"
#include "ui/ErrorReport.h"
#include "ui/Session.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString anna = QStringLiteral("anna");
const QString kListed = QStringLiteral("饭\r\n车");

QStringList entriesOf(const QComboBox* box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    return entries;
}

// The other computer edits the list the way the window does: from what it read.
void saveOnLaptop(const QString& ledger, const QString& theirs)
{
    Ledger laptop(ledger);
    const QString loaded = laptop.categories(anna, RecordType::Expense);
    laptop.saveCategories(anna, RecordType::Expense, theirs, loaded);
}

} // namespace

class TestSharedCategories : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init()
    {
        m_ledger = storetest::freshLedger(m_dir.path());
        Ledger desk(m_ledger);
        desk.addUser(anna, QStringLiteral("pw"));
        desk.saveCategories(anna, RecordType::Expense, kListed);
    }

    void listSavedInTheWindow_keepsTheOtherComputersChange_data()
    {
        QTest::addColumn<bool>("inEditor"); // else: a new category added with a record
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QStringList>("stored");

        // The window adds 药 at the top either way.
        const QString added = QStringLiteral("电影\r\n饭\r\n车");
        const QString removed = QStringLiteral("饭");
        const QStringList withTheirs{"电影", "药", "饭", "车"};
        const QStringList withoutTheirs{"药", "饭"};
        QTest::newRow("editor, they added one") << true << added << withTheirs;
        QTest::newRow("editor, they removed one") << true << removed << withoutTheirs;
        QTest::newRow("new category, they added one") << false << added << withTheirs;
        QTest::newRow("new category, they removed one") << false << removed << withoutTheirs;
    }

    void listSavedInTheWindow_keepsTheOtherComputersChange()
    {
        QFETCH(bool, inEditor);
        QFETCH(QString, theirs);
        QFETCH(QStringList, stored);
        ScriptedPrompts prompts;
        setErrorPrompts(&prompts);
        Session session(std::make_unique<Ledger>(m_ledger), anna, prompts);
        QWidget window;
        auto* page = new EntryPage(session, RecordType::Expense, &window);
        page->loadCategories();
        window.show();
        auto* category = page->widgets().category;
        QCOMPARE(entriesOf(category), (QStringList{"饭", "车"}));

        if (inEditor) {
            prompts.dialogHandlers << [&](QDialog* dialog) {
                auto* editor = qobject_cast<CategoryEditor*>(dialog);
                // Saved elsewhere while the editor is open.
                saveOnLaptop(m_ledger, theirs);
                editor->tree()->setCurrentItem(editor->tree()->topLevelItem(0));
                prompts.inputAnswers << QStringLiteral("药");
                editor->addCategory(false);
                editor->moveCurrent(-1);
                QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
                return dialog->result();
            };
            QTest::mouseClick(page->widgets().editCategories, Qt::LeftButton);
            QCOMPARE(prompts.messages(), QStringList{QStringLiteral("成功！")});
        } else {
            // Saved elsewhere after the window filled its drop-down.
            saveOnLaptop(m_ledger, theirs);
            category->setEditText(QStringLiteral("药"));
            page->widgets().amount->setText(QStringLiteral("3"));
            QTest::mouseClick(page->widgets().add, Qt::LeftButton);
            QCOMPARE(page->pendingCount(), 1);
        }

        QVERIFY2(prompts.unexpected.isEmpty(), qPrintable(prompts.unexpected.join(QLatin1Char('\n'))));
        QCOMPARE(Ledger(m_ledger).categories(anna, RecordType::Expense), joinCategoryText(stored));
        QCOMPARE(entriesOf(category), stored);
        // The income list was never touched.
        QCOMPARE(Ledger(m_ledger).categories(anna, RecordType::Income), QString());
    }
};

QTEST_MAIN(TestSharedCategories)
#include "tst_sharedcategories.moc"
