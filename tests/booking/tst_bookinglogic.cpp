/*
 * Table-driven checks of the booking helpers that need no window. They cover the Add hint and its
 * yes/no twin, splitting and joining stored category text, comparing and finding category names,
 * and picking a calculator program from PATH. Each test slot reads the rows of its matching _data
 * slot through QFETCH, so column names and types must agree between the two. findCalculator builds
 * a fake PATH in a temporary directory and puts the real one back before it compares.
 */
#include "booking/AddRule.h"
#include "booking/Calculator.h"
#include "booking/CategoryList.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestBookingLogic : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls initTestCase once, before the first test function.
    void initTestCase() { testenv::init(); }

    void addRuleHint_saysWhyAddIsOff_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("hint"); // empty: Add is on
        // Full-width digits, a full-width comma and a trailing unit character still make a valid
        // amount, so no hint is given.
        QTest::newRow("holds") << "饭"
                               << "８，５００元"
                               << "";
        // A category of only a blank counts as no category, so the category is trimmed before it
        // is checked.
        QTest::newRow("no category") << " "
                                     << "5"
                                     << "请填写项目";
        QTest::newRow("no amount") << "饭"
                                   << ""
                                   << "请填写金额";
        QTest::newRow("letters") << "饭"
                                 << "五元"
                                 << "金额只能是数字，例如 8500 或 8,500.50";
        QTest::newRow("exponent") << "饭"
                                  << "1e3"
                                  << "金额不能用科学计数法";
        QTest::newRow("three decimals") << "饭"
                                        << "8.505"
                                        << "金额最多两位小数";
        // A comma followed by fewer than three digits is taken as a decimal comma, not as a
        // thousands separator.
        QTest::newRow("decimal comma") << "饭"
                                       << "8,5"
                                       << "小数点请用“.”或“。”";
        // Grouping is checked as well: here the groups are two digits wide, so the amount is
        // refused.
        QTest::newRow("grouping") << "饭"
                                  << "85,00,000"
                                  << "千位分隔符应每三位一个，例如 8,500";
        QTest::newRow("zero") << "饭"
                              << "0.00"
                              << "金额至少 0.01";
        QTest::newRow("negative") << "饭"
                                  << "-8"
                                  << "金额不能是负数";
        // This is the smallest whole amount above the upper bound named in the hint:
        // 9,999,999,999.99 + 0.01.
        QTest::newRow("too large") << "饭"
                                   << "10000000000"
                                   << "金额太大，最多 9,999,999,999.99";
    }
    void addRuleHint_saysWhyAddIsOff()
    {
        QFETCH(QString, category);
        QFETCH(QString, amount);
        QFETCH(QString, hint);
        QCOMPARE(addRuleHint(category, amount), hint);
        // addRuleHolds must be true exactly when the hint is empty, so the two functions cannot
        // disagree about a row.
        QCOMPARE(addRuleHolds(category, amount), hint.isEmpty());
    }

    void splitCategoryText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("empty text") << "" << QStringList{};
        QTest::newRow("one") << "饭" << QStringList{"饭"};
        QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"};
        // A lone CR and a lone LF each end a line.
        QTest::newRow("lone CR and LF") << "a\rb\nc" << QStringList{"a", "b", "c"};
        // Only CR LF is one break; LF then CR counts as two breaks, with an empty entry between
        // them.
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
        QTest::newRow("inner empty line") << "a\r\n\r\nb" << QStringList{"a", "", "b"};
        QTest::newRow("blank line") << "a\r\n  \r\nb" << QStringList{"a", "  ", "b"};
        // A single break at the end ends the last line and adds no entry; a second break adds one
        // empty entry, as the next row shows.
        QTest::newRow("break at the end") << "a\r\n" << QStringList{"a"};
        QTest::newRow("empty line at the end") << "a\r\n\r\n" << QStringList{"a", ""};
        // A lone break gives one empty entry, while empty text gives none.
        QTest::newRow("only a break") << "\r\n" << QStringList{""};
        QTest::newRow("repeated") << "a\r\na" << QStringList{"a", "a"};
    }

    void splitCategoryText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        // The leading :: reaches the free function, which has the same name as this slot.
        QCOMPARE(::splitCategoryText(text), entries);
    }

    void joinCategoryText_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("two") << QStringList{"菜", "饭"} << "菜\r\n饭";
        QTest::newRow("inner empty kept") << QStringList{"a", "", "b"} << "a\r\n\r\nb";
        // Empty entries at the start and end are dropped, while inner ones and blanks inside
        // entries are kept as they are.
        QTest::newRow("outer empties dropped") << QStringList{"", "a", "", ""} << "a";
        QTest::newRow("inner blanks kept") << QStringList{"a ", " b"} << "a \r\n b";
    }

    void joinCategoryText()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, text);
        QCOMPARE(::joinCategoryText(entries), text);
    }

    void sameCategory_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("letter case") << "Food"
                                     << "fOOD" << true;
        QTest::newRow("blanks and tabs around") << " food\t"
                                                << "food" << true;
        QTest::newRow("chinese") << "饭 "
                                 << "饭" << true;
        QTest::newRow("inner blank counts") << "fo od"
                                            << "food" << false;
        // Case folding covers A-Z only, so letters outside that range differ by case.
        QTest::newRow("only A-Z folded") << "Äpfel"
                                         << "äpfel" << false;
        QTest::newRow("full-width letters not folded") << "ＡＢ"
                                                       << "ａｂ" << false;
        QTest::newRow("different") << "饭"
                                   << "菜" << false;
        // Both sides trim to empty, so they count as the same.
        QTest::newRow("both empty") << ""
                                    << "  " << true;
    }

    void sameCategory()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(::sameCategory(a, b), same);
        // "x" matches no b in these rows, so findCategory returns index 1 when a matches b and -1
        // otherwise.
        QCOMPARE(::findCategory({QStringLiteral("x"), a}, b), same ? 1 : -1);
    }

    void editorCategoryText_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only blank lines") << "\n  \n\n"
                                          << "";
        QTest::newRow("outer empty lines dropped") << "\n\na\nb\n\n"
                                                   << "a\r\nb";
        // Only the whole text is trimmed: inner lines keep their blanks, and inner empty lines are
        // kept.
        QTest::newRow("trimmed as a whole only") << "  a \n\n b \n b "
                                                 << "a \r\n\r\n b \r\n b";
        QTest::newRow("repeated lines kept") << "a\na\na"
                                             << "a\r\na\r\na";
        QTest::newRow("CR LF kept as one break") << "a\r\nb"
                                                 << "a\r\nb";
    }

    void editorCategoryText()
    {
        QFETCH(QString, memo);
        QFETCH(QString, text);
        QCOMPARE(::editorCategoryText(memo), text);
    }

    void findCalculator_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("found");
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("the only one") << QStringList{"xcalc"} << "xcalc";
        // kcalc ranks above both xcalc and qalculate-gtk, whatever order the files are in.
        QTest::newRow("preferred first") << QStringList{"xcalc", "kcalc", "qalculate-gtk"} << "kcalc";
        QTest::newRow("gnome first of all")
            << QStringList{"galculator", "gnome-calculator"} << "gnome-calculator";
        // "-kcalc" becomes a kcalc file without the execute bit, so it is skipped and the
        // lower-ranked xcalc is found.
        QTest::newRow("not executable") << QStringList{"-kcalc", "xcalc"} << "xcalc";
    }

    void findCalculator()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, found);
        // The directory and the fake programs are removed when bin goes out of scope.
        QTemporaryDir bin;
        for (QString name : installed) {
            const bool executable = !name.startsWith(QLatin1Char('-'));
            // Only the marker character is stripped; for executable names, remove(0, 0) changes
            // nothing.
            name.remove(0, executable ? 0 : 1);
            QFile file(bin.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            // The owner read and execute bits are enough to make the file executable; without
            // ExeOwner it stays read-only.
            file.setPermissions(executable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                           : QFileDevice::ReadOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        // PATH holds only the temporary directory, so programs installed on the machine cannot
        // affect the result.
        qputenv("PATH", bin.path().toLocal8Bit());
        const QString path = ::findCalculator();
        // PATH is restored before QCOMPARE, because a failing QCOMPARE returns from the slot and
        // would otherwise leave PATH changed for later tests.
        qputenv("PATH", oldPath);
        // A found calculator comes back as its full path in bin; none found comes back as a null
        // QString.
        QCOMPARE(path, found.isEmpty() ? QString() : bin.filePath(found));
    }
};

QTEST_GUILESS_MAIN(TestBookingLogic)
#include "tst_bookinglogic.moc"
