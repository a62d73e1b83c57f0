#pragma once
// Finding records by what they say and what they amount to, and the household's totals per account.
#include "core/Records.h"

#include <QStringList>
#include <optional>

// What a search over one user's records asks for. Every part left empty admits every record.
struct RecordFilter {
    // Found in the category or the note, whatever the letter case (trimmed; empty: any text).
    QString text;
    // The amount range, both ends included.
    std::optional<Money> least;
    std::optional<Money> most;
    std::optional<RecordType> type;
    // The dates, both ends included; invalid dates: all dates.
    QDate from;
    QDate to;

    // The text as it is compared: trimmed and case-folded.
    QString foldedText() const;
};

// A text made comparable regardless of letter case, for every script that has case (Latin,
// full-width letters, Greek, Cyrillic, and letters outside the Basic Multilingual Plane).
QString foldCase(const QString& text);

// Income and expense of one account over a period.
struct AccountTotals {
    QString name;
    Money income;
    Money expense;

    Money balance() const { return income - expense; }
    bool operator==(const AccountTotals& o) const
    {
        return name == o.name && income == o.income && expense == o.expense;
    }
};
