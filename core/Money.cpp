#include "core/Money.h"

#include "core/Text.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Exact decimal value of the Add rule's number syntax: digits (no leading zeros) times 10^exponent.
struct Decimal {
    bool negative = false;
    QString digits;
    qint64 exponent = 0;
};

std::optional<Decimal> readDecimal(const QString& text)
{
    static const QRegularExpression number(QRegularExpression::anchoredPattern(
        QStringLiteral("[ ]*([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]+))?[ ]*")));
    const auto m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt; // "", ".", "+", "e5"
    Decimal d;
    d.negative = m.captured(1) == QLatin1String("-");
    d.digits = whole + fraction;
    d.exponent = -fraction.size();
    const QString exp = m.captured(4);
    if (!exp.isEmpty()) {
        // Any exponent past a few digits makes the amount zero or far too large alike.
        bool ok = false;
        qint64 e = exp.toLongLong(&ok);
        if (!ok || e > 1000000)
            e = 1000000;
        if (e < -1000000)
            e = -1000000;
        d.exponent += e;
    }
    qsizetype lead = 0;
    while (lead < d.digits.size() && d.digits.at(lead) == QLatin1Char('0'))
        ++lead;
    d.digits.remove(0, lead);
    return d;
}

} // namespace

std::optional<Money> Money::parse(const QString& text)
{
    const auto d = readDecimal(trimBlanks(text));
    if (!d || d->digits.isEmpty() || d->negative)
        return std::nullopt; // not a number, zero, or below zero
    // The value in cents is digits x 10^shift.
    const qint64 shift = d->exponent + 2;
    const qint64 wholeDigits = d->digits.size() + shift; // digits before the cents' point
    if (wholeDigits > 12)
        return std::nullopt; // at least 10^12 cents: above the largest amount
    if (wholeDigits <= 0)
        return std::nullopt; // below one cent
    const QString whole = shift >= 0 ? d->digits + QString(shift, QLatin1Char('0')) : d->digits.left(wholeDigits);
    const QString rest = shift >= 0 ? QString() : d->digits.mid(wholeDigits);
    qint64 cents = whole.toLongLong();
    bool exact = true;
    for (const QChar c : rest)
        exact = exact && c == QLatin1Char('0');
    if (cents > kMaxCents || (cents == kMaxCents && !exact))
        return std::nullopt;
    if (!rest.isEmpty() && rest.at(0) >= QLatin1Char('5'))
        ++cents;
    return Money(cents);
}

Money Money::fromStored(double units)
{
    if (std::isnan(units))
        return Money();
    const double cents = std::round(units * 100.0);
    if (cents >= double(kMaxCents))
        return Money(kMaxCents);
    if (cents <= -double(kMaxCents))
        return Money(-kMaxCents);
    return Money(qint64(cents));
}

QString Money::toString() const
{
    const bool negative = m_cents < 0;
    // Unsigned, so that the most negative value has a magnitude too.
    const quint64 magnitude = negative ? quint64(0) - quint64(m_cents) : quint64(m_cents);
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    quint64 v = magnitude;
    *--p = char('0' + v % 10);
    v /= 10;
    *--p = char('0' + v % 10);
    v /= 10;
    *--p = '.';
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}

qint64 shareHundredths(Money part, Money total)
{
    if (total.isZero())
        return 0;
    const bool negative = (part.cents() < 0) != (total.cents() < 0);
    const __int128 p = part.cents() < 0 ? -__int128(part.cents()) : __int128(part.cents());
    const __int128 t = total.cents() < 0 ? -__int128(total.cents()) : __int128(total.cents());
    // floor(p * 10000 / t + 1/2), computed without a fraction.
    const __int128 rounded = (p * 20000 + t) / (2 * t);
    return qint64(negative ? -rounded : rounded);
}

QString formatShare(qint64 hundredths)
{
    return Money::fromCents(hundredths).toString() + QLatin1Char('%');
}
