#include "core/Money.h"
#include "core/Records.h"
#include "tests/support/TestEnv.h"

#include <QTest>

// Cents of an accepted amount text; -1 when the Add rule refuses it.
static qint64 parsed(const QString& text)
{
    const auto money = Money::parse(text);
    return money ? money->cents() : -1;
}

class TestMoney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void parse_followsTheAddRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents"); // -1: refused
        QTest::newRow("plain") << "12.5" << qint64(1250);
        QTest::newRow("blanks and tab around") << " \t12.50 " << qint64(1250);
        QTest::newRow("plus sign") << "+3" << qint64(300);
        QTest::newRow("point, no fraction") << "5." << qint64(500);
        QTest::newRow("fraction only") << ".25" << qint64(25);
        QTest::newRow("exponent") << "1e2" << qint64(10000);
        QTest::newRow("negative exponent") << "15E-1" << qint64(150);
        QTest::newRow("one cent") << "0.01" << qint64(1);
        QTest::newRow("one cent by exponent") << "1e-2" << qint64(1);
        QTest::newRow("half a cent rounds up") << "0.015" << qint64(2);
        QTest::newRow("below half a cent rounds down") << "2.0049" << qint64(200);
        QTest::newRow("the largest amount") << "9999999999.99" << Money::kMaxCents;
        QTest::newRow("leading zeros") << "0009999999999.99" << Money::kMaxCents;
        QTest::newRow("one cent above the largest") << "10000000000.00" << qint64(-1);
        QTest::newRow("a hair above the largest") << "9999999999.991" << qint64(-1);
        QTest::newRow("far above") << "1e308" << qint64(-1);
        QTest::newRow("beyond a double") << "1e999" << qint64(-1);
        QTest::newRow("huge exponent") << "1e99999999999999999999" << qint64(-1);
        QTest::newRow("below a cent") << "0.009" << qint64(-1);
        QTest::newRow("just below a cent") << "0.0099999" << qint64(-1);
        QTest::newRow("zero") << "0" << qint64(-1);
        QTest::newRow("negative") << "-5" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("point only") << "." << qint64(-1);
        QTest::newRow("letters") << "abc" << qint64(-1);
        QTest::newRow("thousands separator") << "1,000" << qint64(-1);
        QTest::newRow("decimal comma") << "12,5" << qint64(-1);
        QTest::newRow("two numbers") << "1 2" << qint64(-1);
        QTest::newRow("trailing line feed") << "9\n" << qint64(9 * 100); // trimmed like any control character
        QTest::newRow("line feed inside") << "9\n1" << qint64(-1);
        QTest::newRow("emoji after digits") << "12😀" << qint64(-1);
        QTest::newRow("extension B before digits") << "𠮷5" << qint64(-1);
    }
    void parse_followsTheAddRule()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QCOMPARE(parsed(text), cents);
    }

    void format_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << qint64(1250) << "12.50";
        QTest::newRow("no grouping") << qint64(123456789) << "1234567.89";
        QTest::newRow("zero") << qint64(0) << "0.00";
        QTest::newRow("cents only") << qint64(7) << "0.07";
        QTest::newRow("negative") << qint64(-3500) << "-35.00";
        QTest::newRow("negative cents") << qint64(-5) << "-0.05";
        QTest::newRow("the largest amount") << Money::kMaxCents << "9999999999.99";
    }
    void format()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, text);
        QCOMPARE(Money::fromCents(cents).toString(), text);
    }

    void sums_areExact()
    {
        Money sum;
        double naive = 0;
        for (int i = 0; i < 100000; ++i) {
            sum += *Money::parse(i % 2 ? QStringLiteral("0.10") : QStringLiteral("0.20"));
            naive += i % 2 ? 0.10 : 0.20;
        }
        QCOMPARE(sum.toString(), QStringLiteral("15000.00"));
        QVERIFY(naive != 15000.0); // what summing doubles would have shown
        const Money most = Money::fromCents(Money::kMaxCents);
        QCOMPARE((most + most + most).toString(), QStringLiteral("29999999999.97"));
    }

    void stored_roundTripsAndIsBounded()
    {
        const Money m = *Money::parse(QStringLiteral("1234.56"));
        QCOMPARE(m.toStored(), 1234.56);
        QCOMPARE(Money::fromStored(m.toStored()), m);
        QCOMPARE(Money::fromStored(0.1 + 0.2), Money::fromCents(30));
        QCOMPARE(Money::fromStored(1e308), Money::fromCents(Money::kMaxCents));
        QCOMPARE(Money::fromStored(qInf()), Money::fromCents(Money::kMaxCents));
        QCOMPARE(Money::fromStored(qQNaN()), Money());
    }

    void share_roundsHalfUpFromTheExactQuotient_data()
    {
        QTest::addColumn<qint64>("part");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("share");
        QTest::newRow("0.015 % is 0.02 %") << qint64(15) << qint64(100000) << "0.02%";
        QTest::newRow("0.125 % is 0.13 %") << qint64(125) << qint64(100000) << "0.13%";
        QTest::newRow("0.0149 % is 0.01 %") << qint64(149) << qint64(1000000) << "0.01%";
        QTest::newRow("a third") << qint64(1) << qint64(3) << "33.33%";
        QTest::newRow("two thirds") << qint64(2) << qint64(3) << "66.67%";
        QTest::newRow("all") << qint64(6650) << qint64(6650) << "100.00%";
        QTest::newRow("nothing to share") << qint64(0) << qint64(0) << "0.00%";
        QTest::newRow("huge sums") << Money::kMaxCents * 1000 << Money::kMaxCents * 3000 << "33.33%";
    }
    void share_roundsHalfUpFromTheExactQuotient()
    {
        QFETCH(qint64, part);
        QFETCH(qint64, total);
        QFETCH(QString, share);
        QCOMPARE(formatShare(shareHundredths(Money::fromCents(part), Money::fromCents(total))), share);
    }

    void typeTexts()
    {
        QCOMPARE(typeText(RecordType::Expense), QStringLiteral("支出"));
        QCOMPARE(typeText(RecordType::Income), QStringLiteral("收入"));
        QCOMPARE(typeFromText(QStringLiteral(" 收入\t")), std::optional<RecordType>(RecordType::Income));
        QCOMPARE(typeFromText(QStringLiteral("支出")), std::optional<RecordType>(RecordType::Expense));
        QCOMPARE(typeFromText(QStringLiteral("other")), std::optional<RecordType>());
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
