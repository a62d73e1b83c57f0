#pragma once
// Money as whole cents. Amounts are parsed by the Add rule, summed exactly and formatted the way
// the lists show them ("1234.50": two decimals, a point, no grouping).
#include <QString>
#include <QtGlobal>
#include <optional>

// Why an amount text is refused (booking/AddRule turns it into the hint a user reads).
enum class AmountProblem {
    None,
    Empty,
    NotANumber,
    Exponent,        // "1e3": nobody writes money so, and a slip of the key would multiply it
    TooManyDecimals, // more than two decimals that are not zeros
    DecimalComma,    // "12,5": a comma where a point was meant
    BadGrouping,     // "1,00,000": a comma that is not a thousands separator
    Zero,
    Negative,
    TooLarge,
};

class Money {
public:
    // The largest amount a record can hold, 9,999,999,999.99: no total of a ledger can overflow.
    static constexpr qint64 kMaxCents = 999'999'999'999;

    constexpr Money() = default;
    static constexpr Money fromCents(qint64 cents) { return Money(cents); }

    // The Add rule for an amount text, read as people type it: full-width digits and signs as
    // their ASCII twins, "。" or "．" as the decimal point, commas (also "，") as thousands
    // separators ("8,500.50"), a leading "¥"/"￥" and a trailing "元", blanks around each. Then an
    // optional "+", digits and at most two decimals (further zeros allowed): at least 0.01 and at
    // most the largest amount. Refused: an exponent, a minus, grouping that is not by thousands.
    // `problem` says why a text is refused (None when accepted).
    static std::optional<Money> parse(const QString& text, AmountProblem* problem = nullptr);

    // A stored amount of an older ledger (a floating-point number of units), rounded to the cent as
    // SQLite's round(amount * 100) does. Values beyond what a record may hold read as the largest
    // amount (or its negative), so a sum never overflows.
    static Money fromStored(double units);

    constexpr qint64 cents() const { return m_cents; }
    // The value as stored: cents / 100, the double nearest to the two-decimal text.
    double toStored() const { return double(m_cents) / 100.0; }
    // "%0.2f": "12.50", "-35.00", "0.00".
    QString toString() const;

    constexpr bool isZero() const { return m_cents == 0; }
    constexpr Money operator+(Money other) const { return Money(m_cents + other.m_cents); }
    constexpr Money operator-(Money other) const { return Money(m_cents - other.m_cents); }
    constexpr Money& operator+=(Money other)
    {
        m_cents += other.m_cents;
        return *this;
    }
    constexpr Money& operator-=(Money other)
    {
        m_cents -= other.m_cents;
        return *this;
    }
    constexpr bool operator==(Money other) const { return m_cents == other.m_cents; }
    constexpr bool operator!=(Money other) const { return m_cents != other.m_cents; }
    constexpr bool operator<(Money other) const { return m_cents < other.m_cents; }
    constexpr bool operator>(Money other) const { return m_cents > other.m_cents; }
    constexpr bool operator<=(Money other) const { return m_cents <= other.m_cents; }
    constexpr bool operator>=(Money other) const { return m_cents >= other.m_cents; }

private:
    constexpr explicit Money(qint64 cents) : m_cents(cents) {}
    qint64 m_cents = 0;
};

// The share of `part` in `total` in hundredths of a percent, rounded half up from the exact
// quotient (0.15 of 1000.00 is 2, that is 0.02 %). Zero when the total is zero.
qint64 shareHundredths(Money part, Money total);
// "12.50%"
QString formatShare(qint64 hundredths);
