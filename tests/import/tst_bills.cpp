// Bills of every usual layout, each imported twice into a ledger: the types, amounts, dates and
// categories booked, refunds netted, transfers and the rows skipped, and nothing added the second
// time. Then the cases that only show against stored records: identical rows matched by count, an
// E-notation order number, a note edited after the import, and the person's own category rules.
#include "core/Dates.h"
#include "import/ImportPlan.h"
#include "store/Ledger.h"
#include "store/Sqlite.h"
#include "tests/import/ImportTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Status = ImportRow::Status;

QString described(const ImportRow& row)
{
    // Indexed by int(row.status), so these five names must keep the order of the Status values.
    static const char* const names[] = {"new", "dup", "skip", "bad", "netted"};
    // Skipped, bad and netted rows keep only the reason, as in "7 netted: 退款已从原支出中扣除".
    QString what = row.reason;
    if (row.status == Status::New || row.status == Status::Duplicate) {
        what = QStringLiteral("%1 %2 %3 %4 [%5]")
                   .arg(formatYmd(row.record.date), typeText(row.record.type), row.record.category,
                        row.record.amount.toString(), row.record.note);
        if (row.refunded > 0)
            what += QStringLiteral(" -%1").arg(Money::fromCents(row.refunded).toString());
    }
    return QStringLiteral("%1 %2: %3").arg(row.line).arg(QLatin1String(names[int(row.status)]), what);
}

// Keeps the plan's order, so comparing with an expected list checks both the text and the order of
// the rows.
QStringList described(const ImportPlan& plan)
{
    QStringList out;
    for (const ImportRow& row : plan.rows)
        out << described(row);
    return out;
}

QString counts(const ImportPlan& plan)
{
    int transfers = 0;
    // The bool adds 1 for a skipped transfer and 0 for anything else.
    for (const ImportRow& row : plan.rows)
        transfers += row.status == Status::Skipped && row.kind == ImportRow::Kind::Transfer;
    // summaryLines counts the total and note lines at the end of a bill that are not read as
    // transactions. bank-columns.csv has 2, and its dry-run summary reports them.
    return QStringLiteral("new %1, netted %2, transfer %3, skipped %4, dup %5, bad %6, summary lines %7")
        .arg(plan.count(Status::New))
        .arg(plan.count(Status::Netted))
        .arg(transfers)
        .arg(plan.count(Status::Skipped) - transfers)
        .arg(plan.count(Status::Duplicate))
        .arg(plan.count(Status::Bad))
        .arg(plan.summaryLines);
}

// The bill read row by row, as zendrel-cli reads it, under the recognised or the given mapping.
ImportPlan planFile(const QString& path, const QString& mappingText, const ImportOptions& options = {})
{
    // The reader knows the headers before any row is read, so the mapping can be settled before
    // planning starts.
    BillReader reader(path);
    BillMapping mapping = BillMapping::recognise(reader.headers());
    // Mapping text such as "date=Date,amount=Amount" is applied starting from the recognised
    // mapping, using the same headers.
    if (!mappingText.isEmpty())
        mapping = applyMappingText(mapping, reader.headers(), mappingText);
    return planImport(reader, mapping, options);
}

// One import as zendrel-cli does it: planned, compared with the ledger, stored.
ImportPlan importInto(Ledger& ledger, const QString& path, const QString& mappingText)
{
    // The options loaded for anna carry her saved category rules and settings, which the rules and
    // red-packet tests depend on.
    ImportPlan plan = planFile(path, mappingText, loadImportOptions(ledger, QStringLiteral("anna")));
    // Rows are compared with both the stored records and the stored order numbers picked for this
    // plan. Only after this can a row be marked Duplicate.
    markDuplicates(plan, storedRecordsFor(ledger, QStringLiteral("anna"), plan),
                   storedOrdersFor(ledger, QStringLiteral("anna"), plan));
    // Only plan.records(false) is stored. A second import of the same bill must therefore add
    // nothing, which layouts checks through the ledger's counts.
    ledger.insertRecords(QStringLiteral("anna"), plan.records(false));
    return plan;
}

} // namespace

// Each test builds its own ledger in one temporary folder, and every bill is imported for the user
// "anna".
class TestBills : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Numbers the ledger files bills1.zendb, bills2.zendb and so on, so that no test sees another
    // test's records.
    int m_ledgers = 0;

    // Creates a new ledger file with the user anna (password "pw"). The Ledger is a temporary and
    // is gone before the caller opens the path again.
    QString freshLedger()
    {
        const QString path =
            fixtures::freshLedger(m_dir.path(), QStringLiteral("bills%1.zendb").arg(++m_ledgers));
        Ledger(path).addUser(QStringLiteral("anna"), QStringLiteral("pw"));
        return path;
    }

private Q_SLOTS:
    // Sets up the test environment once, before any test runs.
    void initTestCase() { testenv::init(); }

    // Each row gives a fixture file, mapping text (empty means the recognised mapping), the
    // described rows expected, and the counts line expected.
    void layouts_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("counts");
        // WeChat bill: one refund is taken off its expense (80.00 after -20.00), three refund
        // lines are netted, two balance-to-balance transfers are skipped, and one failed payment
        // is skipped.
        QTest::newRow("wechat") << "wechat-month.csv" << QString() << QStringList{
                   "6 new: 2024-04-01 支出 商户消费 80.00 [美团 外卖 单号 4200100] -20.00",
                   "7 netted: 退款已从原支出中扣除",
                   "8 netted: 全额退款，不记账",
                   "9 netted: 退款已从原支出中扣除",
                   "10 new: 2024-04-06 收入 微信红包 66.00 [李四 单号 4200104]",
                   "11 new: 2024-04-07 支出 微信红包 8.88 [王五 单号 4200105]",
                   "12 new: 2024-04-08 支出 转账 200.00 [李四 单号 4200106]",
                   "13 skip: 自己的余额之间",
                   "14 skip: 自己的余额之间",
                   "15 new: 2024-04-11 支出 商户消费 4.00 [地铁]",
                   "16 new: 2024-04-11 支出 商户消费 5.00 [地铁]",
                   "17 skip: 交易未成功（支付失败）",
               }
               << QStringLiteral("new 6, netted 3, transfer 2, skipped 1, dup 0, bad 0, summary lines 0");
        QTest::newRow("alipay") << "alipay-month.csv" << QString() << QStringList{
                   "5 new: 2024-04-01 支出 餐饮美食 70.00 [肯德基 套餐 单号 2024040122001] -30.00",
                   "6 netted: 退款已从原支出中扣除",
                   "7 netted: 全额退款，不记账",
                   "8 netted: 退款已从原支出中扣除",
                   "9 new: 2024-04-05 收入 退款 12.00 [书店 退款-旧书 单号 2024030522009_1-退款]",
                   "10 skip: 自己的余额之间",
                   "11 skip: 自己的余额之间",
                   "12 new: 2024-04-08 收入 红包 20.00 [赵六 收到红包 单号 2024040822005]",
                   "13 new: 2024-04-09 支出 转账红包 150.00 [钱七 转账 单号 2024040922006]",
               }
               << QStringLiteral("new 4, netted 3, transfer 2, skipped 0, dup 0, bad 0, summary lines 4");
        // The older Alipay layout: a partial refund leaves 140.00 of the expense, and a full
        // refund nets the line away.
        QTest::newRow("alipay, older layout") << "alipay-old.csv" << QString() << QStringList{
                   "5 new: 2024-04-10 支出 即时到账交易 140.00 [电器店 台灯 单号 2024041022001] -60.00",
                   "6 netted: 全额退款，不记账",
                   "7 new: 2024-04-12 支出 即时到账交易 15.00 [面包店 面包 单号 2024041222003]",
               }
               << QStringLiteral("new 2, netted 1, transfer 0, skipped 0, dup 0, bad 0, summary lines 2");
        QTest::newRow("bank, 借/贷 and separate time")
            << "bank-debitcredit.csv" << QString() << QStringList{
                   "4 new: 2024-04-01 支出 未分类 4.00 [消费 公交公司]",
                   "5 new: 2024-04-01 支出 未分类 4.00 [消费 公交公司]",
                   "6 new: 2024-04-02 收入 未分类 5000.00 [工资 某公司]",
                   "7 skip: 自己的余额之间",
                   "8 new: 2024-04-04 支出 未分类 300.00 [转账 张三]",
               }
               << QStringLiteral("new 4, netted 0, transfer 1, skipped 0, dup 0, bad 0, summary lines 1");
        QTest::newRow("bank, income and expense columns")
            << "bank-columns.csv" << QString() << QStringList{
                   "2 new: 2024-04-01 支出 未分类 123.45 [超市购物 某超市]",
                   "3 new: 2024-04-02 收入 未分类 1.23 [利息]",
                   "4 new: 2024-04-03 支出 未分类 88.00 [水电费 电力公司]",
               }
               << QStringLiteral("new 3, netted 0, transfer 0, skipped 0, dup 0, bad 0, summary lines 2");
        // The mapping text names each column by its header, including the D/C column that decides
        // the direction.
        QTest::newRow("bank, D/C by mapping")
            << "bank-dc.csv" << "date=Date,amount=Amount,direction=D/C,note=Description,party=Counterparty"
            << QStringList{
                   "2 new: 2024-04-01 支出 未分类 200.00 [ATM]",
                   "3 new: 2024-04-02 收入 未分类 3000.00 [Salary ACME]",
                   "4 new: 2024-04-03 支出 未分类 45.60 [Shop Corner shop]",
               }
               << QStringLiteral("new 3, netted 0, transfer 0, skipped 0, dup 0, bad 0, summary lines 0");
        QTest::newRow("bank, 存入/支取") << "bank-deposit.csv" << QString() << QStringList{
                   "2 new: 2024-04-01 收入 未分类 500.00 [现金存入]",
                   "3 new: 2024-04-02 支出 未分类 200.00 [ATM取款]",
               }
               << QStringLiteral("new 2, netted 0, transfer 0, skipped 0, dup 0, bad 0, summary lines 0");
        // Amounts that carry their own sign: a positive value becomes income and a negative one
        // becomes expense, as the expected rows show.
        QTest::newRow("bank, signed amounts") << "bank-semicolon.csv" << QString() << QStringList{
                   "2 new: 2024-03-01 收入 未分类 8000.00 [工资 某公司]",
                   "3 new: 2024-03-02 支出 未分类 123.45 [超市购物 超市]",
                   "4 new: 2024-03-03 支出 未分类 88.00 [水电费 电力公司]",
                   "5 new: 2024-03-04 支出 未分类 3000.00 [房租 房东]",
               }
               << QStringLiteral("new 4, netted 0, transfer 0, skipped 0, dup 0, bad 0, summary lines 0");
    }
    // Each layout is checked three ways: the row-by-row import, planning from the whole table read
    // at once, and a second import that must add nothing.
    void layouts()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, mapping);
        QFETCH(QStringList, rows);
        QFETCH(QString, counts);
        const QString path = importtest::fixture(fixture);
        // A fresh ledger for each data row, so the first import finds no duplicates.
        Ledger ledger(freshLedger());
        const ImportPlan first = importInto(ledger, path, mapping);
        QCOMPARE(described(first), rows);
        QCOMPARE(::counts(first), counts);

        // The whole table read at once plans the same.
        const BillTable table = readBillFile(path);
        // The whole-table path has to recognise and apply the mapping the same way planFile does,
        // or the described rows would differ.
        BillMapping m = BillMapping::recognise(table.headers);
        if (!mapping.isEmpty())
            m = applyMappingText(m, table.headers, mapping);
        QCOMPARE(described(planImport(table, m)), rows);

        // The second time nothing is added: every row booked before is a duplicate.
        const ImportPlan second = importInto(ledger, path, mapping);
        // Every row booked the first time must come back as Duplicate, and none as New.
        QCOMPARE(second.count(Status::New), 0);
        QCOMPARE(second.count(Status::Duplicate), first.count(Status::New));
        // The second member of counts() equals the rows booked, so the second import stored
        // nothing.
        QCOMPARE(ledger.counts().second, qint64(first.count(Status::New)));
    }

    // Two equal rides in the bill and one of them stored: the other is added.
    void identicalRows_matchedByCount()
    {
        Ledger ledger(freshLedger());
        ledger.insertRecords(QStringLiteral("anna"),
                             {{0, QDate(2024, 4, 1), RecordType::Expense, QStringLiteral("交通"),
                               Money::fromCents(400), QStringLiteral("消费 公交公司")}});
        const ImportPlan plan = importInto(ledger, importtest::fixture(QStringLiteral("bank-debitcredit.csv")), {});
        QCOMPARE(plan.rows[0].status, Status::Duplicate);
        QCOMPARE(plan.rows[1].status, Status::New);
        QCOMPARE(plan.count(Status::New), 3);
    }

    // A spreadsheet turned the order numbers into "4.20E+27": they are no order numbers, the rows
    // are told apart by date, amount and counterparty, and the summary says so.
    void eNotationOrder_fallsBackToDateAmountAndCounterparty()
    {
        Ledger ledger(freshLedger());
        const QString bill = importtest::fixture(QStringLiteral("wechat-month.csv"));
        const ImportPlan first = importInto(ledger, bill, {});
        QCOMPARE(first.rows[9].status, Status::New);
        QCOMPARE(first.rows[10].status, Status::New); // the same "order number": still another ride
        // odd marks the row whose order number is in scientific notation, and that number is kept
        // out of the note.
        QVERIFY(first.rows[9].odd);
        QVERIFY(!first.rows[9].record.note.contains(QStringLiteral("E+27")));
        const QString summary = importSummary(first, false, ImportTarget::DryRun);
        // The dry-run summary counts 2 such rows and says they are checked by date, amount and
        // counterparty.
        QVERIFY2(summary.contains(QStringLiteral("2 行的单号是表格软件改写的科学计数法")), qPrintable(summary));
        // Stored once; the ride of another day or amount is no duplicate of it.
        QVERIFY(!isRealOrderNo(QStringLiteral("4.20E+27")));
        QVERIFY(!isRealOrderNo(QStringLiteral("4.2e27")));
        QVERIFY(isRealOrderNo(QStringLiteral("4200000001")));
        QVERIFY(isRealOrderNo(QStringLiteral("2024040122001_1")));
        // Without an order number, the second import finds row 9 again by its date, amount and
        // counterparty.
        const ImportPlan second = importInto(ledger, bill, {});
        QCOMPARE(second.rows[9].status, Status::Duplicate);
        QCOMPARE(second.rows[9].reason, QStringLiteral("已有日期、金额和交易对方都相同的记录"));
    }

    // The order number is kept apart from the note: text added after it, or the note rewritten
    // altogether, does not bring the row in again.
    void editedNote_orderStillKnown()
    {
        // The four Alipay rows are booked, then each note is edited before the bill is imported
        // again.
        Ledger ledger(freshLedger());
        const QString bill = importtest::fixture(QStringLiteral("alipay-month.csv"));
        importInto(ledger, bill, {});
        const QVector<Record> stored =
            ledger.queryPeriod(QStringLiteral("anna"), QDate(2024, 4, 1), QDate(2024, 4, 30)).records.toRecords();
        QCOMPARE(stored.size(), 4);
        for (const Record& r : stored) {
            Record edited = r;
            // Records with odd ids get text added to the note, and records with even ids get the
            // note replaced altogether.
            edited.note = r.id % 2 ? r.note + QStringLiteral(" 和同事一起") : QStringLiteral("改写了");
            ledger.replaceRecord(QStringLiteral("anna"), r.id, edited);
        }
        const ImportPlan again = importInto(ledger, bill, {});
        QCOMPARE(again.count(Status::New), 0);
        QCOMPARE(again.count(Status::Duplicate), 4);
        // The first row is still found by its order number, not by its note.
        QCOMPARE(again.rows[0].cause, QStringLiteral("单号已经记过账"));
    }

    // A ledger of the current format made before the order numbers' table gets it when opened,
    // and everything in it reads as before; an edit keeps the order number there.
    void ledgerWithoutOrderTable_getsIt()
    {
        // The ledger is made with one record, then its bill_orders table is dropped while no
        // Ledger has it open.
        const QString path = freshLedger();
        Ledger(path).insertRecords(QStringLiteral("anna"),
                                   {{0, QDate(2024, 4, 1), RecordType::Expense, QStringLiteral("交通"),
                                     Money::fromCents(400), QStringLiteral("地铁")}});
        {
            SqlDb db(path, SqlDb::Mode::ReadWrite);
            // The inner scope closes this connection before the Ledger below opens the same file.
            db.exec("DROP TABLE bill_orders");
        }
        {
            Ledger ledger(path);
            // One user and one record both read back after the table is restored on open.
            QCOMPARE(ledger.counts(), (std::pair<qint64, qint64>{1, 1}));
            importInto(ledger, importtest::fixture(QStringLiteral("alipay-month.csv")), {});
            // The last record on 2024-04-01 is the Alipay order booked after the stored subway
            // record.
            const Record first =
                ledger.queryPeriod(QStringLiteral("anna"), QDate(2024, 4, 1), QDate(2024, 4, 1)).records.toRecords().last();
            Record edited = first;
            edited.note = QStringLiteral("午饭");
            ledger.replaceRecord(QStringLiteral("anna"), first.id, edited);
            // Even after the note is edited, the only order kept for April is that record's
            // number.
            QCOMPARE(ledger.billOrders(QStringLiteral("anna"), QDate(2024, 4, 1), QDate(2024, 4, 30)),
                     QSet<QString>{QStringLiteral("2024040122001")});
        }
        SqlDb db(path, SqlDb::Mode::ReadOnly);
        // The restored table holds exactly one order, and the file reports schema version 3.
        QCOMPARE(db.number("SELECT count(*) FROM bill_orders"), qint64(1));
        QCOMPARE(db.number("PRAGMA user_version"), qint64(3));
    }

    // The person's own categories: kept in the ledger, used by the import (zendrel-cli's path here),
    // the first rule that fits wins, only for rows of its type; without one the bill's text stays.
    void ownCategories_rulesApplied()
    {
        Ledger ledger(freshLedger());
        // The rules are tried in this order. Each has a record type, a field to test, a flag, the
        // text to look for and the category to set.
        const QVector<CategoryRule> rules = {
            {RecordType::Expense, CategoryRule::Field::Party, true, QStringLiteral("美团"), QStringLiteral("餐饮")},
            {RecordType::Expense, CategoryRule::Field::Goods, false, QStringLiteral("套"), QStringLiteral("快餐")},
            {RecordType::Income, CategoryRule::Field::BillCategory, true, QStringLiteral("微信红包"),
             QStringLiteral("人情往来")},
            {RecordType::Expense, CategoryRule::Field::Summary, false, QStringLiteral("水电"),
             QStringLiteral("住房")},
        };
        saveCategoryRules(ledger, QStringLiteral("anna"), rules);
        // Rules are saved per user: anna gets hers back and bob has none.
        QCOMPARE(loadImportOptions(ledger, QStringLiteral("anna")).rules, rules);
        QVERIFY(loadImportOptions(ledger, QStringLiteral("bob")).rules.isEmpty());

        const ImportPlan wechat = importInto(ledger, importtest::fixture(QStringLiteral("wechat-month.csv")), {});
        // The Meituan row's counterparty fits the first rule.
        QCOMPARE(wechat.rows[0].record.category, QStringLiteral("餐饮"));
        // rows[4] is the income red packet and is recategorised. rows[5] has the same bill
        // category but is an expense, so no rule applies to it.
        QCOMPARE(wechat.rows[4].record.category, QStringLiteral("人情往来"));
        QCOMPARE(wechat.rows[5].record.category, QStringLiteral("微信红包")); // an expense: no rule for it
        const ImportPlan alipay = importInto(ledger, importtest::fixture(QStringLiteral("alipay-month.csv")), {});
        // The Alipay meal row's goods text "套餐" fits the Goods rule.
        QCOMPARE(alipay.rows[0].record.category, QStringLiteral("快餐"));
        const ImportPlan bank = importInto(ledger, importtest::fixture(QStringLiteral("bank-columns.csv")), {});
        // The utilities row of bank-columns fits the Summary rule, while the supermarket row keeps
        // the bill's 未分类.
        QCOMPARE(bank.rows[2].record.category, QStringLiteral("住房"));
        QCOMPARE(bank.rows[0].record.category, QStringLiteral("未分类"));

        // The rule the preview offers for a row, and the bill planned again with it.
        const QString rides = importtest::fixture(QStringLiteral("bank-debitcredit.csv"));
        // ruleFor builds, from one planned row and a chosen category, the rule the preview would
        // offer, or nothing at all.
        const auto offered = ruleFor(planFile(rides, {}).rows[0], QStringLiteral("交通"));
        QVERIFY(offered);
        QCOMPARE(describeRule(*offered), QStringLiteral("支出：交易对方等于“公交公司” → 交通"));
        ImportOptions options;
        options.rules = {*offered};
        // Planned again with only that rule: both rides to 公交公司 become 交通, and the salary keeps
        // 未分类.
        const ImportPlan plan = planFile(rides, {}, options);
        QCOMPARE(plan.rows[0].record.category, QStringLiteral("交通"));
        QCOMPARE(plan.rows[1].record.category, QStringLiteral("交通"));
        QCOMPARE(plan.rows[2].record.category, QStringLiteral("未分类"));
        // Rules turned into text and back compare equal.
        QCOMPARE(rulesFromText(rulesText(rules)), rules);
    }

    // Red packets are booked as the bill's 收/支 says, from either app; the setting leaves them out.
    void redPackets_skippedBySetting()
    {
        Ledger ledger(freshLedger());
        // Turns on the setting that leaves red packets out for anna before importing.
        setSkipRedPackets(ledger, QStringLiteral("anna"), true);
        const ImportPlan wechat = importInto(ledger, importtest::fixture(QStringLiteral("wechat-month.csv")), {});
        QCOMPARE(wechat.rows[4].status, Status::Skipped);
        QCOMPARE(wechat.rows[4].reason, QStringLiteral("红包（设置为不导入）"));
        QCOMPARE(wechat.rows[5].status, Status::Skipped);
        QCOMPARE(wechat.rows[6].status, Status::New); // a transfer to a person is no red packet
        const ImportPlan alipay = importInto(ledger, importtest::fixture(QStringLiteral("alipay-month.csv")), {});
        QCOMPARE(alipay.rows[7].status, Status::Skipped);
        QCOMPARE(alipay.rows[8].status, Status::Skipped);
    }

    // What zendrel-cli import --dry-run prints for a bill: booked, netted, transfers, skipped by
    // reason, duplicates.
    void summary_saysWhatWasNetted()
    {
        Ledger ledger(freshLedger());
        const QString bill = importtest::fixture(QStringLiteral("wechat-month.csv"));
        ImportPlan plan = importInto(ledger, bill, {});
        // The summary is compared line by line, so a failure shows which line differs.
        QCOMPARE(importSummary(plan, false, ImportTarget::DryRun).split(QLatin1Char('\n')),
                 QStringLiteral("读取 12 行。\n"
                                "将记入账本：支出 5 笔，收入 1 笔（试运行，账本没有改变）。\n"
                                "其中 1 笔支出已扣除部分退款，共 20.00 元。\n"
                                "退款冲抵 3 行，不记账：\n"
                                "  退款已从原支出中扣除：2 行（第 7、9 行）\n"
                                "  全额退款，不记账：1 行（第 8 行）\n"
                                "转账 2 行，不记账：\n"
                                "  自己的余额之间：2 行（第 13、14 行）\n"
                                "跳过 1 行：\n"
                                "  交易未成功：1 行（第 17 行）\n"
                                "2 行的单号是表格软件改写的科学计数法（如 4.20E+27），不是真正的单号："
                                "这些行按日期、金额和交易对方查重。")
                     .split(QLatin1Char('\n')));
        // Planned and matched again without storing anything, so the ledger keeps the first
        // import's six records.
        plan = planFile(bill, {});
        markDuplicates(plan, storedRecordsFor(ledger, QStringLiteral("anna"), plan),
                       storedOrdersFor(ledger, QStringLiteral("anna"), plan));
        const QString again = importSummary(plan, false, ImportTarget::DryRun);
        // All six come back as duplicates: the four with order numbers through their numbers, and
        // the two subway rides by date, amount and counterparty.
        QVERIFY2(again.contains(QStringLiteral("重复 6 行，没有导入：\n  单号已经记过账：4 行")), qPrintable(again));
        const QString bank = importSummary(planFile(importtest::fixture(QStringLiteral("bank-columns.csv")), {}),
                                           false, ImportTarget::DryRun);
        // bank-columns has two trailing total and note lines, and its summary mentions no row in
        // error.
        QVERIFY2(bank.contains(QStringLiteral("账单末尾的合计、说明行 2 行不是交易，没有读入。")), qPrintable(bank));
        QVERIFY2(!bank.contains(QStringLiteral("有误")), qPrintable(bank));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestBills)
#include "tst_bills.moc"
