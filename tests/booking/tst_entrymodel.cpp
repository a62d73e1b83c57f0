// The entry page's rules through its model, without a window: what may be added and why not, where
// Enter goes, the pending rows of the page's type with the one chosen, and adding, editing,
// removing and saving them through the session.
#include "booking/EntryModel.h"
#include "core/Dates.h"
#include "store/Ledger.h"
#include "tests/support/SilentPrompts.h"
#include "tests/store/StoreTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"
#include "ui/PendingList.h"
#include "ui/Session.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

using storetest::booked;

const QString anna = QStringLiteral("anna");

QStringList categoriesOf(const QVector<Record>& rows)
{
    QStringList names;
    for (const Record& r : rows)
        names << r.category;
    return names;
}

} // namespace

class TestEntryModel : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Made once (an account's password is slow to store on purpose), copied for each test.
    QString m_prepared;
    int m_tests = 0;
    QString m_file;
    SilentPrompts m_prompts;
    std::unique_ptr<Session> m_session;

    // Types a row into `model`.
    static void type(EntryModel& model, const QString& category, const QString& amount,
                     const QString& note = {})
    {
        model.setCategory(category);
        model.setAmount(amount);
        model.setNote(note);
    }

    // A row of `category` added to `model`; fails the test when it is refused.
    static void added(EntryModel& model, const char* category, const char* amount = "1")
    {
        type(model, QString::fromUtf8(category), QString::fromUtf8(amount));
        QVERIFY(model.add());
    }

private Q_SLOTS:
    void initTestCase()
    {
        testenv::init();
        qRegisterMetaType<RecordType>();
        m_prepared = fixtures::freshLedger(m_dir.path(), QStringLiteral("prepared.zendb"));
        Ledger ledger(m_prepared);
        ledger.addUser(anna, QStringLiteral("pw"));
        ledger.saveCategories(anna, RecordType::Expense, QStringLiteral("饭\r\n车"), std::nullopt);
    }

    void init()
    {
        m_file = m_dir.filePath(QStringLiteral("test%1.zendb").arg(++m_tests));
        QVERIFY(QFile::copy(m_prepared, m_file));
        m_session = std::make_unique<Session>(std::make_unique<Ledger>(m_file), anna, m_prompts);
    }

    void cleanup() { m_session.reset(); }

    // Whether what is typed is something, can be added, and the hint under the inputs.
    void typedRow_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("addable");
        QTest::addColumn<QString>("hint");
        const QString none;
        QTest::newRow("nothing") << none << none << none << false << false << none;
        QTest::newRow("blanks only") << "  "
                                     << "\t"
                                     << " " << false << false << none;
        // A note alone is something to lose, but says nothing yet.
        QTest::newRow("note only") << none << none << "午饭" << true << false << none;
        QTest::newRow("category only") << "饭" << none << none << true << false << "请填写金额";
        QTest::newRow("amount only") << none << "12.50" << none << true << false << "请填写项目";
        QTest::newRow("both") << "饭"
                              << "12.50" << none << true << true << none;
        QTest::newRow("grouped") << " 饭 "
                                 << "8,500.50" << none << true << true << none;
        QTest::newRow("three decimals") << "饭"
                                        << "1.234" << none << true << false << "金额最多两位小数";
        QTest::newRow("zero") << "饭"
                              << "0" << none << true << false << "金额至少 0.01";
        QTest::newRow("negative") << "饭"
                                  << "-5" << none << true << false << "金额不能是负数";
        QTest::newRow("words") << "饭"
                               << "abc" << none << true << false << "金额只能是数字，例如 8500 或 8,500.50";
    }
    void typedRow()
    {
        QFETCH(QString, category);
        QFETCH(QString, amount);
        QFETCH(QString, note);
        EntryModel model(*m_session, RecordType::Expense);
        type(model, category, amount, note);
        QFETCH(bool, typed);
        QCOMPARE(model.hasTypedInput(), typed);
        QFETCH(bool, addable);
        QCOMPARE(model.canAdd(), addable);
        QFETCH(QString, hint);
        QCOMPARE(model.addHint(), hint);
        // A refused row is not added, and stays as typed.
        const int before = m_session->pending().count();
        const bool canAdd = model.canAdd();
        QCOMPARE(model.add(), canAdd);
        if (!canAdd) {
            QCOMPARE(m_session->pending().count(), before);
            QCOMPARE(model.amount(), amount);
        }
    }

    void enterGoesOn_data()
    {
        QTest::addColumn<EntryModel::Input>("from");
        QTest::addColumn<EntryModel::Input>("next");
        using I = EntryModel::Input;
        QTest::newRow("date") << I::Date << I::Category;
        QTest::newRow("category") << I::Category << I::Amount;
        QTest::newRow("amount") << I::Amount << I::Note;
        QTest::newRow("note adds") << I::Note << I::Add;
        QTest::newRow("add adds") << I::Add << I::Add;
    }
    void enterGoesOn()
    {
        QFETCH(EntryModel::Input, from);
        QFETCH(EntryModel::Input, next);
        QCOMPARE(EntryModel::afterEnter(from), next);
    }

    // Adding: the row as typed and trimmed into the pending list (a draft kept in the ledger), the
    // inputs emptied but the date, and a new category put first in the stored list, once.
    void addListsTheTypedRow_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("known category") << "车" << QStringList{"饭", "车"};
        QTest::newRow("new category") << "药" << QStringList{"药", "饭", "车"};
        QTest::newRow("new, blanks around") << "  药 " << QStringList{"药", "饭", "车"};
    }
    void addListsTheTypedRow()
    {
        QFETCH(QString, category);
        QFETCH(QStringList, listed);
        EntryModel model(*m_session, RecordType::Expense);
        model.loadCategories();
        model.setDate(QDate(2024, 3, 5));
        type(model, category, QStringLiteral("1,000.5"), QStringLiteral(" 感冒 "));
        model.setOutsideBudget(true);
        QSignalSpy appended(&model, &EntryModel::rowsAppended);
        QVERIFY(model.add());

        QCOMPARE(appended.size(), 1);
        QCOMPARE(model.rows().size(), 1);
        const Record row = model.rows().first();
        QCOMPARE(row.date, QDate(2024, 3, 5));
        QCOMPARE(row.type, RecordType::Expense);
        QCOMPARE(row.category, category.trimmed());
        QCOMPARE(row.amount, Money::fromCents(100050));
        QCOMPARE(row.note, QStringLiteral("感冒"));
        QVERIFY(row.outsideBudget);
        QVERIFY(row.id > 0);
        QCOMPARE(m_session->ledger().drafts(anna).size(), 1);
        QCOMPARE(model.totalText(), QStringLiteral("合计：1000.50"));

        QCOMPARE(model.date(), QDate(2024, 3, 5));
        QVERIFY(model.category().isEmpty() && model.amount().isEmpty() && model.note().isEmpty());
        QVERIFY(!model.outsideBudget());
        QVERIFY(!model.hasTypedInput());

        QCOMPARE(model.categories(), listed);
        QCOMPARE(splitCategoryText(Ledger(m_file).categories(anna, RecordType::Expense)), listed);
        // The same category again lists it no second time.
        added(model, qPrintable(category));
        QCOMPARE(model.categories(), listed);
    }

    // Each page shows the rows of its type only; rows put in by another command (an import) are listed too.
    void pagesShowTheirType()
    {
        EntryModel expense(*m_session, RecordType::Expense);
        EntryModel income(*m_session, RecordType::Income);
        added(expense, "饭", "12");
        const QVector<Record> imported = {booked("2024-03-01", RecordType::Income, "工资", 500000),
                                          booked("2024-03-02", RecordType::Expense, "菜", 450)};
        expense.addPending(imported);
        QCOMPARE(categoriesOf(expense.rows()), (QStringList{"饭", "菜"}));
        QVERIFY(income.rows().isEmpty());
        income.addPending(imported);
        QCOMPARE(categoriesOf(income.rows()), QStringList{"工资"});
        QCOMPARE(expense.total(), Money::fromCents(1650));
        QCOMPARE(income.total(), Money::fromCents(500000));
        QCOMPARE(m_session->pending().count(), 3);
    }

    // Save needs rows; edit and delete a chosen one. Rows added keep the choice, a row taken out clears it.
    void commandStates()
    {
        EntryModel model(*m_session, RecordType::Expense);
        QVERIFY(!model.canSave() && !model.canEdit() && !model.canDelete());
        added(model, "饭");
        QVERIFY(model.canSave() && !model.canEdit() && !model.canDelete());
        model.selectRow(0);
        QVERIFY(model.canSave() && model.canEdit() && model.canDelete());
        added(model, "车");
        QCOMPARE(model.selectedRow(), 0);
        QVERIFY(model.canEdit());
        // A row past the end is no choice.
        model.selectRow(5);
        QCOMPARE(model.selectedRow(), -1);
        QVERIFY(!model.canEdit() && !model.canDelete());

        model.selectRow(1);
        QSignalSpy reset(&model, &EntryModel::rowsReset);
        model.removeSelected();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(categoriesOf(model.rows()), QStringList{"饭"});
        QCOMPARE(model.selectedRow(), -1);
        QVERIFY(!model.canDelete());
        // Nothing chosen: nothing goes.
        model.removeSelected();
        QCOMPARE(model.rows().size(), 1);
        QCOMPARE(m_session->ledger().drafts(anna).size(), 1);
    }

    // Edit: the chosen row back in the inputs as it was, and out of the list and the drafts.
    void editPutsTheRowBack()
    {
        EntryModel model(*m_session, RecordType::Expense);
        model.addPending({booked("2024-02-29", RecordType::Expense, "车", 123456, "油"),
                          booked("2024-03-01", RecordType::Expense, "饭", 1250)});
        const Record first = model.rows().first();
        model.selectRow(0);
        model.editSelected();
        QCOMPARE(model.date(), QDate(2024, 2, 29));
        QCOMPARE(model.category(), QStringLiteral("车"));
        QCOMPARE(model.amount(), QStringLiteral("1234.56"));
        QCOMPARE(model.note(), QStringLiteral("油"));
        QCOMPARE(categoriesOf(model.rows()), QStringList{"饭"});
        QCOMPARE(model.selectedRow(), -1);
        QCOMPARE(m_session->ledger().drafts(anna).size(), 1);
        // Added again as it was.
        QVERIFY(model.add());
        QCOMPARE(model.rows().last().amount, first.amount);
        QCOMPARE(model.rows().last().date, first.date);
    }

    // Save stores this page's rows and leaves the other page's; the note of restored drafts goes.
    void saveStoresThisType()
    {
        {
            Ledger ledger(m_file);
            ledger.addDraft(anna, booked("2024-03-01", RecordType::Expense, "饭", 1250));
            ledger.addDraft(anna, booked("2024-03-02", RecordType::Income, "工资", 500000));
        }
        EntryModel expense(*m_session, RecordType::Expense);
        EntryModel income(*m_session, RecordType::Income);
        m_session->pending().loadDrafts();
        QCOMPARE(expense.notice(), QStringLiteral("上次没有保存的 1 条记录已经恢复，请检查后保存。"));
        QCOMPARE(expense.rows().size(), 1);

        const QVector<Record> saved = expense.save();
        QCOMPARE(categoriesOf(saved), QStringList{"饭"});
        QVERIFY(expense.rows().isEmpty());
        QVERIFY(!expense.canSave());
        QVERIFY(expense.notice().isEmpty());
        QCOMPARE(income.rows().size(), 1);
        const PeriodSummary stored = Ledger(m_file).queryPeriod(anna, QDate(2024, 1, 1), QDate(2024, 12, 31));
        QCOMPARE(stored.records.size(), 1);
        QCOMPARE(stored.expense, Money::fromCents(1250));
        QCOMPARE(m_session->ledger().drafts(anna).size(), 1);
        // Nothing listed: nothing is stored.
        QVERIFY(expense.save().isEmpty());
    }

    // The categories follow whoever stores the list; what is typed stays.
    void categoriesFollowTheSession()
    {
        EntryModel model(*m_session, RecordType::Expense);
        model.loadCategories();
        model.setCategory(QStringLiteral("书"));
        QSignalSpy changed(&model, &EntryModel::categoriesChanged);
        m_session->saveCategories(RecordType::Expense, QStringLiteral("菜\r\n饭\r\n车"), std::nullopt);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.categories(), (QStringList{"菜", "饭", "车"}));
        QCOMPARE(model.category(), QStringLiteral("书"));
        // The other type's list is not this page's.
        m_session->saveCategories(RecordType::Income, QStringLiteral("工资"), std::nullopt);
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestEntryModel)
#include "tst_entrymodel.moc"
