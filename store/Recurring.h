#pragma once
// Recurring entries of a person's book: rules that make the same record again and again (rent,
// salary, subscriptions), and the occurrences they made. Each occurrence is a row keyed by its rule
// and due day, written in the transaction that makes its record or pending row, so a catch-up makes
// each one once however many computers catch up at the same time; a record deleted later stays
// deleted, since its occurrence row stays.
#include "core/Records.h"
#include "core/Recurrence.h"

#include <QDate>
#include <QString>
#include <QVector>

class Ledger;

namespace recurring {

enum class Mode {
    Book,   // booked by itself: fixed amounts
    Confirm // put into the pending list to be confirmed: amounts that vary
};
enum class Outcome { Booked, Drafted, Skipped };

// The longest reminder, in days ahead.
constexpr int kLongestReminder = 365;

struct Rule {
    qint64 id = 0; // 0 for a rule not stored yet
    RecordType type = RecordType::Expense;
    QString category; // its path, as records carry it
    Money amount;
    QString note;
    recurrence::Schedule schedule;
    Mode mode = Mode::Book;
    bool paused = false;
    int remindDays = 0;
    // No occurrence before this day is made: the start, today for a rule begun from today, the day
    // after an edit. Invalid when adding: the start then.
    QDate madeFrom;
    // The last occurrence made so far (read only); invalid when none was.
    QDate lastDue;
};

// One occurrence a catch-up made.
struct Made {
    qint64 rule = 0;
    QDate due;
    Outcome outcome = Outcome::Booked;
    qint64 made = 0; // the record's id, or the pending row's
    Record record;   // as made (a pending row's note says it waits to be confirmed)
    QString note;    // the rule's own note
};

// What is wrong with the rule, in words a user reads; empty when nothing is.
QString problem(const Rule& rule);
// The day a rule's next occurrence is due that has not been made yet; invalid when none will be.
QDate nextDue(const Rule& rule);

// The user's rules, oldest first. Empty for a ledger without them.
QVector<Rule> rules(Ledger& ledger, const QString& user);
qint64 addRule(Ledger& ledger, const QString& user, const Rule& rule);
// Changes a rule from `today` on: what is due up to today is first made as the rule was, and the
// changed rule makes nothing before tomorrow. Refused when the rule is gone.
void updateRule(Ledger& ledger, const QString& user, const Rule& rule, const QDate& today);
// A paused rule makes nothing; taken up again, it goes on from `today` (what fell due meanwhile
// is not made).
void setPaused(Ledger& ledger, const QString& user, qint64 rule, bool paused, const QDate& today);
// The rule goes with its occurrence rows; the records it made stay.
void deleteRule(Ledger& ledger, const QString& user, qint64 rule);

// Makes every occurrence of the user's rules due up to `today` that was not made yet, oldest first:
// records for rules that book by themselves, pending rows (noted as such) for the others.
QVector<Made> catchUp(Ledger& ledger, const QString& user, const QDate& today);
// The same for every account of the ledger.
QVector<std::pair<QString, QVector<Made>>> catchUpAll(Ledger& ledger, const QDate& today);
// An occurrence put into the pending list is skipped: its pending row goes, and it is not made again.
void skip(Ledger& ledger, const QString& user, qint64 rule, const QDate& due);
// The note a pending row made by a rule carries.
QString confirmNote(const QString& note);
// The records the user's rules booked by themselves that are still there, dated from `from` to
// `to`, by date (for telling a bill's row that repeats one of them).
QVector<Record> generatedRecords(Ledger& ledger, const QString& user, const QDate& from, const QDate& to);

struct Upcoming {
    QDate due;
    Rule rule;
};
// The occurrences of the rules not yet made that fall due from `from` to `to`, by day.
QVector<Upcoming> upcoming(const QVector<Rule>& rules, const QDate& from, const QDate& to);

QString modeName(Mode mode); // "book" or "confirm"
QString modeText(Mode mode); // as the lists show it
QString outcomeText(Outcome outcome);

} // namespace recurring
