#include "booking/CategoryEditor.h"
#include "booking/EntryPage.h"
#include "store/Ledger.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kUser = QStringLiteral("anna");

QStringList entriesOf(const QComboBox* box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    return entries;
}

// The editor's controls, found by their names.
struct EditorUi {
    QPlainTextEdit* text;
    QPushButton* save;
    QPushButton* cancel;
};

EditorUi* editorOf(QDialog* dialog)
{
    static EditorUi ui;
    if (!qobject_cast<CategoryEditor*>(dialog))
        qFatal("not the category editor");
    ui = {child<QPlainTextEdit>(dialog, QStringLiteral("memText")),
          child<QPushButton>(dialog, QStringLiteral("btnSave")),
          child<QPushButton>(dialog, QStringLiteral("btnCancel"))};
    return &ui;
}

// The category box and editor button of one entry page.
struct PageUi {
    QComboBox* category;
    QPushButton* editCategories;
};

PageUi* pageOf(MainWindow& w, bool income)
{
    static PageUi ui;
    const QString in = income ? QStringLiteral("In") : QStringLiteral("Out");
    ui = {child<QComboBox>(&w, QStringLiteral("cbo") + in + QStringLiteral("Cate")),
          child<QPushButton>(&w, QStringLiteral("btn") + in + QStringLiteral("EditCates"))};
    return &ui;
}

} // namespace

class TestCategoryEditor : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ledger;

    void prepare(const QString& out, const QString& in)
    {
        Ledger db(m_ledger);
        db.addUser(kUser, QStringLiteral("pw"));
        db.saveCategories(kUser, RecordType::Expense, out);
        db.saveCategories(kUser, RecordType::Income, in);
    }

private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init() { m_ledger = fixtures::freshLedger(m_dir.path()); }

    void editor_data()
    {
        QTest::addColumn<bool>("income");
        QTest::addColumn<QString>("action"); // "save", "cancel" or "close"
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("entries");

        QTest::newRow("outer empty lines dropped, inner kept") << false << "save"
                                                               << "\n\n  x\n\ny  \n\n"
                                                               << "x\r\n\r\ny" << QStringList{"x", "", "y"};
        QTest::newRow("repeated lines kept") << false << "save"
                                             << "a\na\n b"
                                             << "a\r\na\r\n b" << QStringList{"a", "a", " b"};
        QTest::newRow("empty memo stores the empty list") << false << "save"
                                                          << ""
                                                          << "" << QStringList{};
        QTest::newRow("income list") << true << "save"
                                     << "工资\n奖金"
                                     << "工资\r\n奖金" << QStringList{"工资", "奖金"};
        QTest::newRow("cancel after a change") << false << "cancel"
                                               << "zzz"
                                               << "饭\r\n车" << QStringList{"饭", "车"};
        QTest::newRow("closed from the title bar") << true << "close"
                                                   << "zzz"
                                                   << "薪水" << QStringList{"薪水"};
    }

    void editor()
    {
        QFETCH(bool, income);
        QFETCH(QString, action);
        QFETCH(QString, memo);
        QFETCH(QString, stored);
        QFETCH(QStringList, entries);
        const QString out = QStringLiteral("饭\r\n车"), in = QStringLiteral("薪水");
        prepare(out, in);
        auto m = fixtures::openMain(m_ledger, kUser);
        PageUi* p = pageOf(*m->window, income);
        p->category->setEditText(QStringLiteral("半"));

        m->prompts.dialogHandlers << [&](QDialog* dialog) {
            EditorUi* d = editorOf(dialog);
            [&] {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("编辑"));
                QCOMPARE(d->save->text(), QStringLiteral("保存(&S)"));
                QCOMPARE(d->cancel->text(), QStringLiteral("取消(&C)"));
                QCOMPARE(d->text->toPlainText(),
                         QString(income ? in : out).replace(QStringLiteral("\r\n"), "\n"));
                QVERIFY(!d->save->isEnabled());
                d->text->setPlainText(memo);
                QVERIFY(d->save->isEnabled());
            }();
            if (action == QLatin1String("save"))
                QTest::mouseClick(d->save, Qt::LeftButton);
            else if (action == QLatin1String("cancel"))
                QTest::mouseClick(d->cancel, Qt::LeftButton);
            else
                dialog->close();
            return dialog->result();
        };
        QTest::mouseClick(p->editCategories, Qt::LeftButton);

        QVERIFY(m->prompts.dialogHandlers.isEmpty());
        QVERIFY(m->prompts.unexpected.isEmpty());
        const RecordType list = income ? RecordType::Income : RecordType::Expense;
        const RecordType other = income ? RecordType::Expense : RecordType::Income;
        Ledger db(m_ledger);
        QCOMPARE(db.categories(kUser, list), stored);
        QCOMPARE(db.categories(kUser, other), income ? out : in);
        QCOMPARE(entriesOf(p->category), entries);
        QCOMPARE(p->category->currentText(), QStringLiteral("半"));
        const auto messages = m->prompts.callsOf(ScriptedPrompts::Kind::Message);
        if (action == QLatin1String("save")) {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].text, QStringLiteral("成功！"));
            QCOMPARE(messages[0].caption, QStringLiteral("Zendrel"));
            QCOMPARE(messages[0].icon, Prompts::Icon::Information);
        } else {
            QVERIFY(messages.isEmpty());
        }
        QVERIFY(p->editCategories->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    void editor_startsFromStoredList_anyChangeEnablesSave()
    {
        prepare(QStringLiteral("old"), QString());
        auto m = fixtures::openMain(m_ledger, kUser);
        PageUi* p = pageOf(*m->window, false);
        // Stored meanwhile, e.g. by another instance: the editor shows what is stored.
        Ledger(m_ledger).saveCategories(kUser, RecordType::Expense, QStringLiteral("new1\r\nnew2"));

        bool enabledAfterUndo = false;
        QString shown;
        m->prompts.dialogHandlers << [&](QDialog* dialog) {
            EditorUi* d = editorOf(dialog);
            shown = d->text->toPlainText();
            QTest::keyClick(d->text, Qt::Key_X);
            QTest::keyClick(d->text, Qt::Key_Backspace);
            enabledAfterUndo = d->save->isEnabled() && d->text->toPlainText() == shown;
            QTest::mouseClick(d->save, Qt::LeftButton);
            return dialog->result();
        };
        QTest::mouseClick(p->editCategories, Qt::LeftButton);

        QCOMPARE(shown, QStringLiteral("new1\nnew2"));
        QVERIFY(enabledAfterUndo);
        QCOMPARE(entriesOf(p->category), (QStringList{"new1", "new2"}));
        QCOMPARE(m->prompts.messages(), QStringList{QStringLiteral("成功！")});
    }

    void editor_saveFails_restoresButtonAndKeepsList()
    {
        prepare(QStringLiteral("饭"), QString());
        auto m = fixtures::openMain(m_ledger, kUser);
        PageUi* p = pageOf(*m->window, false);
        const QString away = m_ledger + QStringLiteral(".away");
        m->prompts.dialogHandlers << [&](QDialog* dialog) {
            EditorUi* d = editorOf(dialog);
            d->text->setPlainText(QStringLiteral("菜"));
            QFile::rename(m_ledger, away);
            QTest::mouseClick(d->save, Qt::LeftButton);
            return dialog->result();
        };
        QTest::mouseClick(p->editCategories, Qt::LeftButton);

        const auto messages = m->prompts.callsOf(ScriptedPrompts::Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, Prompts::Icon::Error);
        QCOMPARE(entriesOf(p->category), QStringList{QStringLiteral("饭")});
        QVERIFY(p->editCategories->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(QFile::rename(away, m_ledger));
        QCOMPARE(Ledger(m_ledger).categories(kUser, RecordType::Expense), QStringLiteral("饭"));
    }
};

QTEST_MAIN(TestCategoryEditor)
#include "tst_categoryeditor.moc"
