/*
 * Table-driven tests for the recurrence functions. between lists a Schedule's occurrences inside a
 * date range, up to and including its last day; firstFrom gives the first occurrence on or after a
 * day, or a null QDate once the schedule has ended; problem gives a message naming what is wrong,
 * or a null string; describe gives the rule as text. The helpers build Schedule values from ISO
 * text: every sets the step, then until or times sets the end. joined flattens a date list so that
 * a whole sequence is checked with one QCOMPARE. Each _data slot fills the table that its paired
 * slot reads back with QFETCH.
 */
#include "core/Recurrence.h"
#include "tests/support/TestEnv.h"

#include <QTest>

using namespace recurrence;

// Registers Schedule with Qt's meta-type system, so QTest::addColumn<Schedule> and QFETCH can
// carry whole schedules through the data tables.
Q_DECLARE_METATYPE(recurrence::Schedule)

namespace {

// An empty or malformed text gives an invalid QDate. The "no start" row relies on this to build a
// schedule without a start.
QDate d(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Without a day argument the schedule keeps kStartDay. The rows show this as the start's own day
// of the month, clamped in short months: a start on 31 January gives 28 February.
Schedule every(int n, Unit unit, const char* start, int day = kStartDay)
{
    Schedule s;
    s.start = d(start);
    s.every = n;
    s.unit = unit;
    s.day = day;
    return s;
}

// Takes the schedule by value and returns a changed copy, so it can wrap a call to every inline.
Schedule until(Schedule s, const char* last)
{
    s.end = End::OnDate;
    s.until = d(last);
    return s;
}

Schedule times(Schedule s, int n)
{
    s.end = End::AfterTimes;
    s.times = n;
    return s;
}

// Dates are joined with single spaces in ISO form. An empty list gives an empty string, which
// matches the "" expected by the empty-range and future rows.
QString joined(const QVector<QDate>& dates)
{
    QStringList texts;
    for (const QDate& date : dates)
        texts << date.toString(Qt::ISODate);
    return texts.join(QLatin1Char(' '));
}

} // namespace

class TestRecurrence : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void between_givesEveryOccurrenceInOrder_data()
    {
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("dates");
        // The day comes from the start, not from the last occurrence, so a clamped month does not
        // carry forward. After 2026-02-28 the next date is 03-31, not 03-28.
        QTest::newRow("the 31st keeps to the month's last day, never drifting")
            << every(1, Unit::Month, "2026-01-31") << d("2026-01-01") << d("2026-05-31")
            << "2026-01-31 2026-02-28 2026-03-31 2026-04-30 2026-05-31";
        QTest::newRow("the 31st in a leap year") << every(1, Unit::Month, "2028-01-31") << d("2028-01-01")
                                                 << d("2028-03-31") << "2028-01-31 2028-02-29 2028-03-31";
        QTest::newRow("last day, started mid-month")
            << every(1, Unit::Month, "2026-01-15", kLastDay) << d("2026-01-01") << d("2026-04-30")
            << "2026-01-31 2026-02-28 2026-03-31 2026-04-30";
        // A fixed day 5 with a start on the 20th is already past for January, so the first
        // occurrence is 2026-02-05 and nothing falls in January.
        QTest::newRow("day 5, started after the 5th: first in the next month")
            << every(1, Unit::Month, "2026-01-20", 5) << d("2026-01-01") << d("2026-03-31")
            << "2026-02-05 2026-03-05";
        QTest::newRow("day 30 in February") << every(1, Unit::Month, "2026-01-01", 30) << d("2026-01-01")
                                            << d("2026-03-31") << "2026-01-30 2026-02-28 2026-03-30";
        // Occurrences are still counted from the start 2025-11-30 even when the range begins
        // later. 2026-02-28 falls before 03-01 and is left out, and May returns to the 30th.
        QTest::newRow("every 3 months, asked from the middle")
            << every(3, Unit::Month, "2025-11-30") << d("2026-03-01") << d("2026-12-31")
            << "2026-05-30 2026-08-30 2026-11-30";
        // The step is added in days across month ends: 2026-01-25 plus 10 is 02-04, then 02-14 and
        // 02-24, and 01-25 itself falls before the range.
        QTest::newRow("every 10 days across a month")
            << every(10, Unit::Day, "2026-01-25") << d("2026-02-01") << d("2026-02-28")
            << "2026-02-04 2026-02-14 2026-02-24";
        QTest::newRow("every 2 weeks") << every(2, Unit::Week, "2026-03-02") << d("2026-03-01")
                                       << d("2026-04-10") << "2026-03-02 2026-03-16 2026-03-30";
        QTest::newRow("yearly on 29 February")
            << every(1, Unit::Year, "2024-02-29") << d("2024-01-01") << d("2028-12-31")
            << "2024-02-29 2025-02-28 2026-02-28 2027-02-28 2028-02-29";
        // The range opens on 05-01 but the first date is the start 05-10. The range's last day,
        // 05-11, is included.
        QTest::newRow("nothing before the start") << every(1, Unit::Day, "2026-05-10") << d("2026-05-01")
                                                  << d("2026-05-11") << "2026-05-10 2026-05-11";
        QTest::newRow("ends on a date, that day included")
            << until(every(1, Unit::Week, "2026-01-01"), "2026-01-15") << d("2026-01-01") << d("2026-12-31")
            << "2026-01-01 2026-01-08 2026-01-15";
        // The three times are counted from 2026-01-31, so the range from 02-01 shows only the
        // second and third: 02-28 and 03-31.
        QTest::newRow("ends after 3 times, counted from the start")
            << times(every(1, Unit::Month, "2026-01-31"), 3) << d("2026-02-01") << d("2026-12-31")
            << "2026-02-28 2026-03-31";
        QTest::newRow("times count from the first occurrence, not the skipped month")
            << times(every(1, Unit::Month, "2026-01-20", 5), 2) << d("2026-01-01") << d("2026-12-31")
            << "2026-02-05 2026-03-05";
        // The range ends on 9999-12-31, so the list stops at 9999-06-01.
        QTest::newRow("near the calendar's end") << every(1, Unit::Year, "9998-06-01") << d("9998-01-01")
                                                 << d("9999-12-31") << "9998-06-01 9999-06-01";
        // from lies after to, and the expected result is an empty list.
        QTest::newRow("an empty range")
            << every(1, Unit::Day, "2026-01-01") << d("2026-02-02") << d("2026-02-01") << "";
    }
    void between_givesEveryOccurrenceInOrder()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, dates);
        QCOMPARE(joined(between(schedule, from, to)), dates);
    }

    void firstFrom_findsTheNextOccurrence_data()
    {
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("next");
        QTest::newRow("before the start")
            << every(1, Unit::Month, "2026-01-31") << d("2025-06-01") << d("2026-01-31");
        QTest::newRow("on an occurrence")
            << every(1, Unit::Month, "2026-01-31") << d("2026-04-30") << d("2026-04-30");
        QTest::newRow("between two") << every(1, Unit::Month, "2026-01-31") << d("2026-03-01")
                                     << d("2026-03-31");
        QTest::newRow("every 5 years")
            << every(5, Unit::Year, "2020-07-01") << d("2021-01-01") << d("2025-07-01");
        // Two daily times starting 2026-01-01 are used up by 01-02, so asking from 01-03 finds
        // nothing.
        QTest::newRow("after the last time")
            << times(every(1, Unit::Day, "2026-01-01"), 2) << d("2026-01-03") << QDate();
        QTest::newRow("after the end date")
            << until(every(1, Unit::Day, "2026-01-01"), "2026-01-05") << d("2026-01-06") << QDate();
    }
    void firstFrom_findsTheNextOccurrence()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QDate, from);
        QFETCH(QDate, next);
        QCOMPARE(firstFrom(schedule, from), next);
    }

    void problem_namesWhatIsWrong_data()
    {
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QString>("words"); // a part of the message; empty: no problem
        QTest::newRow("sound") << every(1, Unit::Month, "2026-01-31") << "";
        // every("") leaves the start invalid, the case the start-date message must name.
        QTest::newRow("no start") << every(1, Unit::Month, "") << "开始日期";
        QTest::newRow("step 0") << every(0, Unit::Day, "2026-01-01") << "间隔";
        QTest::newRow("step too long") << every(1001, Unit::Day, "2026-01-01") << "间隔";
        QTest::newRow("day 32") << every(1, Unit::Month, "2026-01-01", 32) << "日子";
        QTest::newRow("end before start")
            << until(every(1, Unit::Day, "2026-01-10"), "2026-01-09") << "结束日期";
        QTest::newRow("no times") << times(every(1, Unit::Day, "2026-01-10"), 0) << "次数";
    }
    // The two branches tie problem to between. A schedule that passes must give occurrences in
    // 2026, and one that fails must give none at all across 2000 to 2100.
    void problem_namesWhatIsWrong()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QString, words);
        const QString found = problem(schedule);
        if (words.isEmpty()) {
            QCOMPARE(found, QString());
            QVERIFY(!between(schedule, d("2026-01-01"), d("2026-12-31")).isEmpty());
        } else {
            QVERIFY2(found.contains(words), qPrintable(found));
            QVERIFY(between(schedule, d("2000-01-01"), d("2100-12-31")).isEmpty());
        }
    }

    void describe_saysTheRule_data()
    {
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QString>("text");
        QTest::newRow("monthly, last day") << every(1, Unit::Month, "2026-01-15", kLastDay) << "每月最后一天";
        // The expected text is matched character for character, including the spacing between the
        // parts.
        QTest::newRow("every 2 months on the 31st")
            << every(2, Unit::Month, "2026-01-31") << "每 2 个月31 日";
        QTest::newRow("daily, 3 times") << times(every(1, Unit::Day, "2026-01-01"), 3) << "每天，共 3 次";
        QTest::newRow("weekly until")
            << until(every(1, Unit::Week, "2026-01-01"), "2026-06-30") << "每周，至 2026-06-30";
    }
    void describe_saysTheRule()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QString, text);
        QCOMPARE(describe(schedule), text);
    }
};

QTEST_GUILESS_MAIN(TestRecurrence)
#include "tst_recurrence.moc"
