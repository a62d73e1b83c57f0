// The import's rules: headers recognised, dates and amounts as the bills write them, rows that are
// neither income nor expense, duplicates of stored and pending records, the summary, and the
// mapping remembered per header set.
#include "core/Dates.h"
#include "import/ImportPlan.h"
#include "store/Ledger.h"
#include "tests/import/ImportTesting.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Status = ImportRow::Status;

// Short names used in described(). A value outside the switch gives an empty string.
QString statusName(Status s)
{
    switch (s) {
    case Status::New: return QStringLiteral("new");
    case Status::Duplicate: return QStringLiteral("dup");
    case Status::Skipped: return QStringLiteral("skip");
    case Status::Bad: return QStringLiteral("bad");
    case Status::Netted: return QStringLiteral("netted");
    }
    return QString();
}

// Each row as "line status: what became of it".
QStringList described(const ImportPlan& plan)
{
    QStringList out;
    for (const ImportRow& row : plan.rows) {
        // New and Duplicate rows show the record built: date, type, category, amount and the note
        // in brackets. The other rows show only their reason, as in "14 skip: 自己的余额之间".
        QString what = row.reason;
        if (row.status == Status::New || row.status == Status::Duplicate)
            what = QStringLiteral("%1 %2 %3 %4 [%5]")
                       .arg(formatYmd(row.record.date), typeText(row.record.type), row.record.category,
                            row.record.amount.toString(), row.record.note);
        // row.line is the line in the file, not the index of the row, so the numbers match the
        // bill's own lines.
        out << QStringLiteral("%1 %2: %3").arg(row.line).arg(statusName(row.status), what);
    }
    return out;
}

ImportPlan planOf(const QString& fixture)
{
    // Plans with the mapping the headers alone give. No remembered mapping is used, and no
    // duplicate marking is done.
    const BillTable table = readBillFile(importtest::fixture(fixture));
    return planImport(table, BillMapping::recognise(table.headers));
}

} // namespace

class TestImportPlan : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void recognise_usualHeaders()
    {
        const QStringList wechat = {"交易时间", "交易类型", "交易对方", "商品",     "收/支", "金额(元)",
                                    "支付方式", "当前状态", "交易单号", "商户单号", "备注"};
        // 商品 and 备注 both map to Note and keep column order, {3, 10}. Only 交易单号 is the order
        // number, so column 9 stays ignored.
        const BillMapping m = BillMapping::recognise(wechat);
        QCOMPARE(m.column(BillField::Date), 0);
        QCOMPARE(m.column(BillField::Category), 1);
        QCOMPARE(m.column(BillField::Counterparty), 2);
        QCOMPARE(m.columns(BillField::Note), (QVector<int>{3, 10}));
        QCOMPARE(m.column(BillField::Direction), 4);
        QCOMPARE(m.column(BillField::Amount), 5);
        QCOMPARE(m.column(BillField::Status), 7);
        QCOMPARE(m.column(BillField::OrderNo), 8);
        QCOMPARE(m.field(9), BillField::Ignore); // 商户单号 is not the order number
        // Full-width brackets and blanks do not count; the preferred name wins.
        const BillMapping other =
            BillMapping::recognise({"付款时间", " 交易创建时间 ", "金额（元）", "类型", "交易分类"});
        QCOMPARE(other.column(BillField::Date), 1);
        QCOMPARE(other.column(BillField::Amount), 2);
        QCOMPARE(other.column(BillField::Category), 4);
        QCOMPARE(other.field(0), BillField::Ignore);
        QVERIFY(other.isComplete());
        // Two headers that name no field leave the mapping incomplete.
        QVERIFY(!BillMapping::recognise({"a", "b"}).isComplete());
    }

    void billDates_data()
    {
        // An invalid QDate means the text is refused. Only year-first forms are read: "02/03/2024"
        // is refused, not taken as day first. "2024-02-30" is refused as no such day. Blanks
        // around separators are allowed, but trailing text, a ninth digit and full-width digits
        // are refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("date-time") << "2024-03-02 12:30:15" << QDate(2024, 3, 2);
        QTest::newRow("slashes") << "2024/3/2" << QDate(2024, 3, 2);
        QTest::newRow("points") << "2024.03.02" << QDate(2024, 3, 2);
        QTest::newRow("Chinese") << "2024年3月2日 08:00" << QDate(2024, 3, 2);
        QTest::newRow("compact") << "20240302" << QDate(2024, 3, 2);
        QTest::newRow("ISO with T") << "2024-03-02T12:00:00+08:00" << QDate(2024, 3, 2);
        QTest::newRow("blanks") << "  2024-03-02  " << QDate(2024, 3, 2);
        QTest::newRow("no such day") << "2024-02-30" << QDate();
        QTest::newRow("day first") << "02/03/2024" << QDate();
        QTest::newRow("words") << "昨天" << QDate();
        QTest::newRow("trailing text") << "2024-03-02x" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("blanks around separators") << "2024 - 3 - 2" << QDate(2024, 3, 2);
        QTest::newRow("T and nothing") << "2024-03-02T" << QDate(2024, 3, 2);
        QTest::newRow("blank before 日") << "2024年3月2 日" << QDate(2024, 3, 2);
        QTest::newRow("日 and text") << "2024年3月2日x" << QDate();
        QTest::newRow("time on the next line") << "2024-03-02 12:00\nx" << QDate();
        QTest::newRow("nine digits") << "202403021" << QDate();
        QTest::newRow("three-digit month") << "2024-003-02" << QDate();
        QTest::newRow("full-width digits") << "２０２４-03-02" << QDate();
    }
    void billDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(parseBillDate(text), date);
    }

    void billAmounts_data()
    {
        QTest::addColumn<QString>("text");
        // The sign comes back through the flag and the cents stay positive: "-¥1,234.5" gives
        // 123450 with the flag set. Commas must group digits by three, so "12,50" and "1,00,000"
        // are refused. Amounts of zero, below a cent, or 10000000000.00 are refused.
        QTest::addColumn<qint64>("cents"); // -1: refused
        QTest::addColumn<bool>("negative");
        QTest::newRow("plain") << "35.50" << qint64(3550) << false;
        QTest::newRow("yen sign") << "¥35.50" << qint64(3550) << false;
        QTest::newRow("full-width yen") << "￥1254.00" << qint64(125400) << false;
        QTest::newRow("grouping") << "1,000.00" << qint64(100000) << false;
        QTest::newRow("sign and yen") << "-¥1,234.5" << qint64(123450) << true;
        QTest::newRow("yen and sign") << "¥-12" << qint64(1200) << true;
        QTest::newRow("plus and yuan") << "+8000.00元" << qint64(800000) << false;
        QTest::newRow("decimal comma") << "12,50" << qint64(-1) << false;
        QTest::newRow("bad grouping") << "1,00,000" << qint64(-1) << false;
        QTest::newRow("zero") << "0.00" << qint64(-1) << false;
        QTest::newRow("below a cent") << "0.004" << qint64(-1) << false;
        QTest::newRow("too large") << "10000000000.00" << qint64(-1) << false;
        QTest::newRow("words") << "abc" << qint64(-1) << false;
        QTest::newRow("two signs") << "--5" << qint64(-1) << false;
        QTest::newRow("empty") << "" << qint64(-1) << false;
    }
    void billAmounts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QFETCH(bool, negative);
        bool minus = false;
        const auto amount = parseBillAmount(text, &minus);
        // The result is optional; the sign flag is checked only when an amount came back.
        QCOMPARE(amount ? amount->cents() : -1, cents);
        if (amount)
            QCOMPARE(minus, negative);
    }

    // A transfer to a person is booked as the bill's 收/支 says; a refund whose purchase is not in the
    // bill is money back; a move between one's own balances is not booked.
    void wechat_transferBooked_refundIncome_ownMoveSkipped()
    {
        QCOMPARE(described(planOf(QStringLiteral("wechat-utf8-bom.csv"))),
                 (QStringList{
                     "9 new: 2024-03-02 支出 商户消费 35.50 [饭馆, 老王 午饭 \"套餐\" 单号 4200001]",
                     "10 new: 2024-03-05 支出 商户消费 4.00 [地铁 =1+2 单号 4200002]",
                     "11 new: 2024-03-08 支出 转账 200.00 [李四 转账 单号 4200003]",
                     "12 new: 2024-03-10 收入 美团-退款 20.00 [美团 退款 单号 4200004-退款]",
                     "13 new: 2024-03-15 收入 二维码收款 1000.00 [王五 收款 单号 4200005]",
                     "14 skip: 自己的余额之间",
                     "15 new: 2024-03-25 支出 商户消费 1254.00 [超市 日用品 牙刷 单号 4200007]",
                 }));
    }

    void alipay_badDateAndAmountByLine_closedPaymentSkipped()
    {
        QCOMPARE(
            described(planOf(QStringLiteral("alipay-gb18030.csv"))),
            (QStringList{
                QString::fromUtf8("6 new: 2024-03-03 支出 餐饮美食 28.00 [\xF0\xA0\xAE\xB7野家 牛肉饭 单号 "
                                  "2024030322001]"),
                "7 skip: 自己的余额之间",
                "8 skip: 交易未成功（交易关闭）",
                "9 new: 2024-03-09 收入 收入 8000.00 [公司 工资 单号 2024030922004]",
                "10 bad: 金额“abc”不是 0.01 以上的有效金额",
                "11 bad: 日期“2024-02-30 10:00:00”无法识别",
                "12 bad: 有 8 列，与表头的 11 列不符",
            }));
    }

    void signedAmounts_typeFromSign_categoryUncategorised()
    {
        // This bill has no category column, so every row gets 未分类. The type follows the amount's
        // sign: one income, three expenses.
        QCOMPARE(described(planOf(QStringLiteral("bank-semicolon.csv"))),
                 (QStringList{
                     "2 new: 2024-03-01 收入 未分类 8000.00 [工资 某公司]",
                     "3 new: 2024-03-02 支出 未分类 123.45 [超市购物 超市]",
                     "4 new: 2024-03-03 支出 未分类 88.00 [水电费 电力公司]",
                     "5 new: 2024-03-04 支出 未分类 3000.00 [房租 房东]",
                 }));
    }

    void withoutDateOrAmountColumn_everyRowBad()
    {
        const BillTable table = readBillFile(importtest::fixture(QStringLiteral("bank-semicolon.csv")));
        BillMapping m = BillMapping::recognise(table.headers);
        // Only the amount column is set to Ignore, yet all 4 rows turn bad with the one reason
        // naming both date and amount columns.
        m.setField(m.column(BillField::Amount), BillField::Ignore);
        const ImportPlan plan = planImport(table, m);
        QCOMPARE(plan.count(Status::Bad), 4);
        QCOMPARE(plan.rows[0].reason, QStringLiteral("没有指定日期列和金额列"));
    }

    // A row already stored, one already pending, and an order number the bill repeats.
    void duplicates_storedPendingAndRepeatedOrder()
    {
        const QString ledgerPath = fixtures::freshLedger(m_dir.path(), QStringLiteral("dup.zendb"));
        // Records are built as id, date, type, category, amount in cents and note.
        Ledger ledger(ledgerPath);
        ledger.addUser(QStringLiteral("anna"), QStringLiteral("pw"));
        ledger.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        const Record stored{0,
                            QDate(2024, 3, 2),
                            RecordType::Expense,
                            QStringLiteral("超市"),
                            Money::fromCents(12345),
                            QStringLiteral("超市购物 超市")};
        ledger.insertRecords(QStringLiteral("anna"), {stored});
        // Bob's record has row 2's date, amount and note. storedRecordsFor reads anna's records
        // only, so row 2 stays new.
        ledger.insertRecords(QStringLiteral("bob"), // another user's record is no duplicate
                             {{0, QDate(2024, 3, 3), RecordType::Expense, QStringLiteral("x"),
                               Money::fromCents(8800), QStringLiteral("水电费 电力公司")}});
        const Record pending{0,
                             QDate(2024, 3, 4),
                             RecordType::Expense,
                             QStringLiteral("房租"),
                             Money::fromCents(300000),
                             QStringLiteral("房租 房东")};

        ImportPlan plan = planOf(QStringLiteral("bank-semicolon.csv"));
        // The stored record matches row 1 and the pending one matches row 3, although their
        // categories differ from the planned 未分类. So of 4 rows, 2 stay new.
        markDuplicates(plan,
                       storedRecordsFor(ledger, QStringLiteral("anna"), plan) + QVector<Record>{pending});
        QCOMPARE(plan.count(Status::New), 2);
        QCOMPARE(plan.rows[1].status, Status::Duplicate);
        QCOMPARE(plan.rows[3].status, Status::Duplicate);
        QCOMPARE(plan.rows[1].reason, QStringLiteral("已有日期、类别、金额和备注都相同的记录"));
        // records(false) leaves out the 2 duplicates, so 4 − 2 = 2; records(true) gives all 4.
        QCOMPARE(plan.records(false).size(), 2);
        QCOMPARE(plan.records(true).size(), 4);

        // Order numbers: one stored in a note, and one the bill itself repeats.
        const BillTable wechat = readBillFile(importtest::fixture(QStringLiteral("wechat-utf8-bom.csv")));
        BillTable twice = wechat;
        BillRow again = wechat.rows.at(0, int(wechat.headers.size()));
        again.line = 99;
        twice.rows.append(again, int(wechat.headers.size()));
        ImportPlan orders = planImport(twice, BillMapping::recognise(twice.headers));
        const Record edited{0,
                            QDate(2024, 3, 6),
                            RecordType::Expense,
                            QStringLiteral("交通"),
                            Money::fromCents(400),
                            QStringLiteral("改过的备注 单号 4200002")};
        // The edited record differs in date, category and note text but keeps 单号 4200002 in its
        // note. That is enough for row 1 to count as already booked.
        markDuplicates(orders, {edited});
        QCOMPARE(orders.rows[1].status, Status::Duplicate);
        QCOMPARE(orders.rows[1].reason, QStringLiteral("单号 4200002 已经记过账"));
        // Only the later copy of 4200001 is the duplicate; the first, row 0, stays new.
        QCOMPARE(orders.rows.last().status, Status::Duplicate);
        QCOMPARE(orders.rows.last().reason, QStringLiteral("单号 4200001 在文件中出现了两次"));
        QCOMPARE(orders.rows[0].status, Status::New);
        // Marking again with nothing known starts afresh.
        markDuplicates(orders, {});
        QCOMPARE(orders.rows[1].status, Status::New);
    }

    void summary_countsAndLinesOfEachKind()
    {
        ImportPlan plan = planOf(QStringLiteral("alipay-gb18030.csv"));
        // Row 0 is marked against its own record and grouped under the already-booked order
        // number. The expense count therefore drops to 0.
        markDuplicates(plan, {plan.rows[0].record});
        // Each group gives its count, then one line per reason with the lines it holds. The last
        // line counts the 3 total and note rows at the bill's end that were not read as rows.
        QCOMPARE(importSummary(plan, false, ImportTarget::PendingLists).split(QLatin1Char('\n')),
                 QStringLiteral("读取 7 行。\n"
                                "添加到支出记帐 0 行，收入记帐 1 行（保存后才记入账本）。\n"
                                "转账 1 行，不记账：\n"
                                "  自己的余额之间：1 行（第 7 行）\n"
                                "跳过 1 行：\n"
                                "  交易未成功：1 行（第 8 行）\n"
                                "重复 1 行，没有导入：\n"
                                "  单号已经记过账：1 行（第 6 行）\n"
                                "有误 3 行，没有导入：\n"
                                "  金额不是 0.01 以上的有效金额：1 行（第 10 行）\n"
                                "  日期无法识别：1 行（第 11 行）\n"
                                "  有 8 列，与表头的 11 列不符：1 行（第 12 行）\n"
                                "账单末尾的合计、说明行 3 行不是交易，没有读入。")
                     .split(QLatin1Char('\n')));
        // With duplicates included and the ledger as target, the duplicate row is booked too,
        // giving 支出 1 笔.
        const QString ledger = importSummary(plan, true, ImportTarget::Ledger, 1);
        QVERIFY2(ledger.contains(QStringLiteral("记入账本：支出 1 笔，收入 1 笔。")), qPrintable(ledger));
        QVERIFY2(ledger.contains(QStringLiteral("重复 1 行，仍然导入：")), qPrintable(ledger));
    }

    // Many rows of one reason make one line of the summary, with the first of their line numbers.
    void summary_oneLinePerReason()
    {
        QByteArray bill = "交易时间,交易类型,收/支,金额(元)\n";
        for (int i = 0; i < 500; ++i)
            bill += i % 2 ? "2024-01-01,转账,/,1.00\n" : "2024-01-01,商户消费,支出,x\n";
        bill += "2024-01-02,商户消费,支出,1.00\n";
        const QString path = m_dir.filePath(QStringLiteral("many.csv"));
        fixtures::writeBytes(path, bill);
        // Read through BillReader rather than readBillFile; planImport and recognise take the
        // reader and its headers.
        BillReader reader(path);
        const ImportPlan plan = planImport(reader, BillMapping::recognise(reader.headers()));
        QCOMPARE(importSummary(plan, false, ImportTarget::Ledger).split(QLatin1Char('\n')),
                 QStringLiteral(
                     "读取 501 行。\n"
                     "记入账本：支出 1 笔，收入 0 笔。\n"
                     "转账 250 行，不记账：\n"
                     "  账单注明不计收支：250 行（第 3、5、7、9、11、13、15、17、19、21 行等）\n"
                     "有误 250 行，没有导入：\n"
                     "  金额不是 0.01 以上的有效金额：250 行（第 2、4、6、8、10、12、14、16、18、20 行等）")
                     .split(QLatin1Char('\n')));
        QVERIFY(
            importSummary(plan, false, ImportTarget::Ledger, -1).contains(QStringLiteral("499、501 行）")));
    }

    void mappingText_replacesNamedFieldsOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fields"); // per column, or the error's start
        // Expected fields per column are date, ignore, amount, note, ignore as recognised, with
        // only named fields changed. "#1" is the first column, so "note=#1" puts a note where the
        // date was. "note=" clears the note and "date=其他" moves the date. "#9" is out of range for
        // 5 columns.
        QTest::newRow("note columns") << "note=商品,note=#1"
                                      << "note,ignore,amount,note,ignore";
        QTest::newRow("clear a field") << "note="
                                       << "date,ignore,amount,ignore,ignore";
        QTest::newRow("move the date") << "date=其他"
                                       << "ignore,ignore,amount,note,date";
        QTest::newRow("header in other width") << "amount=金额（元）"
                                               << "date,ignore,amount,note,ignore";
        QTest::newRow("unknown field") << "when=日期"
                                       << "error: 映射“when=日期”无效";
        QTest::newRow("unknown column") << "date=时候"
                                        << "error: 映射“date=时候”无效：文件中没有列“时候”";
        QTest::newRow("column out of range") << "date=#9"
                                             << "error: 映射“date=#9”无效";
    }
    void mappingText_replacesNamedFieldsOnly()
    {
        QFETCH(QString, text);
        QFETCH(QString, fields);
        const QStringList headers = {"日期", "收/支x", "金额(元)", "商品", "其他"};
        QString got;
        try {
            // applyMappingText throws ConversionError for a bad mapping; its message is compared
            // instead of the fields.
            const BillMapping m = applyMappingText(BillMapping::recognise(headers), headers, text);
            QStringList keys;
            for (int c = 0; c < headers.size(); ++c)
                keys << fieldKey(m.field(c));
            got = keys.join(QLatin1Char(','));
        } catch (const ConversionError& e) {
            got = QStringLiteral("error: ") + e.message();
        }
        // Only the start is compared, so an error message may go on after the expected text.
        QVERIFY2(got.startsWith(fields), qPrintable(got));
    }

    void memory_remembersPerHeaderSet()
    {
        MappingMemory memory(m_dir.filePath(QStringLiteral("settings/import.ini")));
        const QStringList headers = {"时间", "钱", "说明"};
        // Nothing is recalled yet, and the starting mapping is the recognised one.
        QVERIFY(!memory.recall(headers));
        QCOMPARE(startingMapping(headers, memory), BillMapping::recognise(headers));
        const BillMapping chosen({BillField::Date, BillField::Amount, BillField::Note});
        memory.remember(headers, chosen);
        // A second MappingMemory on the same file recalls the mapping, so remember wrote it to the
        // file.
        QCOMPARE(*MappingMemory(m_dir.filePath(QStringLiteral("settings/import.ini"))).recall(headers),
                 chosen);
        QCOMPARE(*memory.recall({" 时间", "钱 ", "说明"}), chosen); // blanks do not make another set
        // The header set is matched as a whole: one header fewer, or one header changed, recalls
        // nothing.
        QVERIFY(!memory.recall({"时间", "钱"}));
        QVERIFY(!memory.recall({"时间", "钱", "备注"}));
        // Nothing went to the real user's settings: the default file lies in the test's own home.
        QVERIFY(MappingMemory::defaultFile().startsWith(testenv::dataHome()));
    }

    // A bill row repeating a record a recurring entry booked: same type and amount, 3 days apart
    // at most, one record for one row.
    void recurringMatches_data()
    {
        // Rows are separated by "; ", and each row is "day type cents".
        QTest::addColumn<QString>("rows");   // day, type and cents of each bill row
        QTest::addColumn<QString>("marked"); // what each row became: new, or the reason
        const QString rent = QStringLiteral("与周期记账 2026-03-31 房租 的记录相符");
        QTest::newRow("the same day") << "2026-03-31 支出 300000" << rent;
        QTest::newRow("3 days later") << "2026-04-03 支出 300000" << rent;
        QTest::newRow("3 days before") << "2026-03-28 支出 300000" << rent;
        QTest::newRow("4 days later") << "2026-04-04 支出 300000"
                                      << "new";
        QTest::newRow("another amount") << "2026-03-31 支出 300001"
                                        << "new";
        QTest::newRow("income") << "2026-03-31 收入 300000"
                                << "new";
        QTest::newRow("two rows, one record")
            << "2026-03-30 支出 300000; 2026-04-01 支出 300000" << rent + "; new";
    }
    void recurringMatches()
    {
        QFETCH(QString, rows);
        QFETCH(QString, marked);
        ImportPlan plan;
        for (const QString& text : rows.split(QStringLiteral("; "))) {
            const QStringList w = text.split(QLatin1Char(' '));
            ImportRow row;
            // Category and note differ from the generated record's (房租, 三月), so a match rests only
            // on type, amount and date.
            row.record = Record{0,
                                parseYmd(w[0]),
                                *typeFromText(w[1]),
                                QStringLiteral("房屋"),
                                Money::fromCents(w[2].toLongLong()),
                                QStringLiteral("转账 房东")};
            plan.rows << row;
        }
        const QVector<Record> generated = {Record{7, QDate(2026, 3, 31), RecordType::Expense,
                                                  QStringLiteral("房租"), Money::fromCents(300000),
                                                  QStringLiteral("三月")}};
        // The record is dated 2026-03-31, so expenses of 300000 cents dated 03-28 to 04-03 match.
        // In the two-row case, 03-30 takes the one record and 04-01 has none left, so it stays
        // new.
        markRecurringMatches(plan, generated);
        QStringList got;
        for (const ImportRow& row : plan.rows)
            got << (row.status == ImportRow::Status::New ? QStringLiteral("new") : row.reason);
        QCOMPARE(got.join(QStringLiteral("; ")), marked);
        // Included anyway, a matched row is imported.
        QCOMPARE(plan.records(true).size(), plan.rows.size());
    }
};

QTEST_GUILESS_MAIN(TestImportPlan)
#include "tst_importplan.moc"
