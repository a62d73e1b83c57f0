/*
 * Tests Money, which holds an amount as whole cents. The cases cover how typed text becomes cents
 * or is refused with an AmountProblem reason, and how cents format back to text. They also check
 * that sums stay exact, that the stored double converts both ways and is clamped, and that shares
 * in hundredths of a percent round half up. Parsing accepts the full-width digits, signs, points
 * and currency marks that a Chinese keyboard types. Each refused row names the one problem it must
 * report. The record type texts are checked last.
 */
#include "core/Money.h"
#include "core/Records.h"
#include "tests/support/TestEnv.h"

#include <QTest>

// Registers AmountProblem with Qt's meta-type system so it can serve as a QTest data column and be
// read with QFETCH.
Q_DECLARE_METATYPE(AmountProblem)

class TestMoney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void parse_followsTheAddRule_data()
    {
        using P = AmountProblem;
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents"); // -1: refused
        QTest::addColumn<AmountProblem>("problem");
        // Every accepted amount must report P::None.
        QTest::newRow("plain") << "12.5" << qint64(1250) << P::None;
        QTest::newRow("blanks and tab around") << " \t12.50 " << qint64(1250) << P::None;
        QTest::newRow("plus sign") << "+3" << qint64(300) << P::None;
        QTest::newRow("point, no fraction") << "5." << qint64(500) << P::None;
        QTest::newRow("fraction only") << ".25" << qint64(25) << P::None;
        QTest::newRow("one cent") << "0.01" << qint64(1) << P::None;
        // Zeros past the cents are accepted because they do not change the value. A nonzero third
        // decimal is refused further down.
        QTest::newRow("zeros after the cents") << "12.500" << qint64(1250) << P::None;
        QTest::newRow("the largest amount") << "9999999999.99" << Money::kMaxCents << P::None;
        // Leading zeros do not count toward the size limit.
        QTest::newRow("leading zeros") << "0009999999999.99" << Money::kMaxCents << P::None;
        QTest::newRow("trailing line feed") << "9\n"
                                            << qint64(900) << P::None; // trimmed like any control character
        // As a Chinese keyboard types them.
        QTest::newRow("full-width digits") << "８５００" << qint64(850000) << P::None;
        QTest::newRow("ideographic full stop") << "8500。5" << qint64(850050) << P::None;
        QTest::newRow("full-width point and digits") << "８５００．５０" << qint64(850050) << P::None;
        // Commas group by three in the whole part: 8,500 is 8500 yuan, which is 850000 cents.
        QTest::newRow("thousands separator") << "8,500" << qint64(850000) << P::None;
        QTest::newRow("separators and decimals") << "1,234,567.89" << qint64(123456789) << P::None;
        QTest::newRow("full-width comma") << "８，５００" << qint64(850000) << P::None;
        QTest::newRow("trailing yuan") << "8,500元" << qint64(850000) << P::None;
        QTest::newRow("yuan after a blank") << "12.5 元" << qint64(1250) << P::None;
        QTest::newRow("yen sign") << "¥35.50" << qint64(3550) << P::None;
        QTest::newRow("full-width yen sign") << "￥1,254" << qint64(125400) << P::None;
        QTest::newRow("yen, blank, yuan") << "￥ 8500 元" << qint64(850000) << P::None;
        QTest::newRow("full-width plus") << "＋５" << qint64(500) << P::None;
        QTest::newRow("ideographic spaces around") << "\u3000８５\u3000" << qint64(8500) << P::None;
        QTest::newRow("largest with separators") << "9,999,999,999.99" << Money::kMaxCents << P::None;
        // Refused, each with its reason.
        QTest::newRow("empty") << "" << qint64(-1) << P::Empty;
        QTest::newRow("blanks only") << " \u3000 " << qint64(-1) << P::Empty;
        QTest::newRow("exponent") << "1e3" << qint64(-1) << P::Exponent;
        QTest::newRow("negative exponent") << "15E-1" << qint64(-1) << P::Exponent;
        QTest::newRow("full-width exponent") << "１ｅ３" << qint64(-1) << P::Exponent;
        // An exponent is reported as Exponent even when the value would lie far beyond any double,
        // not as TooLarge.
        QTest::newRow("beyond a double") << "1e999" << qint64(-1) << P::Exponent;
        QTest::newRow("huge exponent") << "1e99999999999999999999" << qint64(-1) << P::Exponent;
        QTest::newRow("three decimals") << "0.015" << qint64(-1) << P::TooManyDecimals;
        QTest::newRow("below a cent") << "0.009" << qint64(-1) << P::TooManyDecimals;
        // The extra decimal is reported before the size: this amount is over the largest, yet the
        // reason is TooManyDecimals.
        QTest::newRow("a hair above the largest") << "9999999999.991" << qint64(-1) << P::TooManyDecimals;
        // The largest amount 9999999999.99 is kMaxCents, so 10000000000.00 is one cent over it.
        QTest::newRow("one cent above the largest") << "10000000000.00" << qint64(-1) << P::TooLarge;
        QTest::newRow("far above") << "123456789012345678901234567890" << qint64(-1) << P::TooLarge;
        QTest::newRow("zero") << "0" << qint64(-1) << P::Zero;
        // Zero is refused even when written with full-width digits, an ideographic point and the
        // yuan sign.
        QTest::newRow("zero with decimals") << "０。００元" << qint64(-1) << P::Zero;
        QTest::newRow("negative") << "-5" << qint64(-1) << P::Negative;
        QTest::newRow("full-width minus") << "－５" << qint64(-1) << P::Negative;
        QTest::newRow("minus after the yen sign") << "¥-5" << qint64(-1) << P::Negative;
        // A comma with a single digit after it is taken for a decimal comma and gets its own
        // reason.
        QTest::newRow("decimal comma") << "12,5" << qint64(-1) << P::DecimalComma;
        // Groups of two after the first comma are BadGrouping, not NotANumber.
        QTest::newRow("grouping by two") << "1,00,000" << qint64(-1) << P::BadGrouping;
        QTest::newRow("grouping after the point") << "1.000,5" << qint64(-1) << P::NotANumber;
        QTest::newRow("point only") << "." << qint64(-1) << P::NotANumber;
        QTest::newRow("yen sign only") << "¥" << qint64(-1) << P::NotANumber;
        QTest::newRow("letters") << "abc" << qint64(-1) << P::NotANumber;
        QTest::newRow("two numbers") << "1 2" << qint64(-1) << P::NotANumber;
        QTest::newRow("two points") << "1.2.3" << qint64(-1) << P::NotANumber;
        QTest::newRow("two signs") << "+-5" << qint64(-1) << P::NotANumber;
        QTest::newRow("yuan before the digits") << "元5" << qint64(-1) << P::NotANumber;
        QTest::newRow("line feed inside") << "9\n1" << qint64(-1) << P::NotANumber;
        QTest::newRow("emoji after digits") << "12😀" << qint64(-1) << P::NotANumber;
        QTest::newRow("extension B before digits") << "𠮷5" << qint64(-1) << P::NotANumber;
    }
    void parse_followsTheAddRule()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QFETCH(AmountProblem, problem);
        // why starts at Empty, which no accepted row expects. A parse that succeeds without
        // setting None therefore fails the check.
        AmountProblem why = AmountProblem::Empty;
        const auto money = Money::parse(text, &why);
        // A refused parse gives an empty optional, which is compared as -1.
        QCOMPARE(money ? money->cents() : -1, cents);
        QCOMPARE(why, problem);
    }

    void format_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << qint64(1250) << "12.50";
        // toString never groups thousands, even though parse accepts separators.
        QTest::newRow("no grouping") << qint64(123456789) << "1234567.89";
        QTest::newRow("zero") << qint64(0) << "0.00";
        QTest::newRow("cents only") << qint64(7) << "0.07";
        QTest::newRow("negative") << qint64(-3500) << "-35.00";
        // The minus sign is kept when the whole part is 0.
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
            // 50000 pairs of 0.20 + 0.10 make 50000 × 30 = 1500000 cents, exactly 15000.00.
            sum += *Money::parse(i % 2 ? QStringLiteral("0.10") : QStringLiteral("0.20"));
            naive += i % 2 ? 0.10 : 0.20;
        }
        QCOMPARE(sum.toString(), QStringLiteral("15000.00"));
        QVERIFY(naive != 15000.0); // what summing doubles would have shown
        const Money most = Money::fromCents(Money::kMaxCents);
        // Sums are not capped at kMaxCents: three times the largest gives 2999999999997 cents.
        QCOMPARE((most + most + most).toString(), QStringLiteral("29999999999.97"));
    }

    void stored_roundTripsAndIsBounded()
    {
        const Money m = *Money::parse(QStringLiteral("1234.56"));
        QCOMPARE(m.toStored(), 1234.56);
        QCOMPARE(Money::fromStored(m.toStored()), m);
        // As a double, 0.1 + 0.2 is slightly above 0.3; fromStored rounds it to 30 cents.
        QCOMPARE(Money::fromStored(0.1 + 0.2), Money::fromCents(30));
        // Values too large for Money, and infinity, clamp to kMaxCents. NaN gives a default Money,
        // which the sum test shows starts at zero.
        QCOMPARE(Money::fromStored(1e308), Money::fromCents(Money::kMaxCents));
        QCOMPARE(Money::fromStored(qInf()), Money::fromCents(Money::kMaxCents));
        QCOMPARE(Money::fromStored(qQNaN()), Money());
    }

    void share_roundsHalfUpFromTheExactQuotient_data()
    {
        QTest::addColumn<qint64>("part");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("share");
        // 15 of 100000 is 0.015%, exactly half a hundredth, and it rounds up. As a double 0.015
        // lies just below the half.
        QTest::newRow("0.015 % is 0.02 %") << qint64(15) << qint64(100000) << "0.02%";
        QTest::newRow("0.125 % is 0.13 %") << qint64(125) << qint64(100000) << "0.13%";
        // 0.0149% is below the half and rounds down to 0.01%.
        QTest::newRow("0.0149 % is 0.01 %") << qint64(149) << qint64(1000000) << "0.01%";
        QTest::newRow("a third") << qint64(1) << qint64(3) << "33.33%";
        QTest::newRow("two thirds") << qint64(2) << qint64(3) << "66.67%";
        QTest::newRow("all") << qint64(6650) << qint64(6650) << "100.00%";
        // A zero total gives 0.00% instead of a division by zero.
        QTest::newRow("nothing to share") << qint64(0) << qint64(0) << "0.00%";
        // The part here is 999999999999 × 1000, about 1.0e15. A plain part × 10000 / total would
        // exceed qint64's 9.2e18, yet the share must still come out as 33.33%.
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
        // typeFromText trims the blanks around the text before matching, and any other text gives
        // an empty optional.
        QCOMPARE(typeFromText(QStringLiteral(" 收入\t")), std::optional<RecordType>(RecordType::Income));
        QCOMPARE(typeFromText(QStringLiteral("支出")), std::optional<RecordType>(RecordType::Expense));
        QCOMPARE(typeFromText(QStringLiteral("other")), std::optional<RecordType>());
    }
};

// Runs the test slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
