/*
 * Parses typed amounts into whole cents, converts stored floating amounts, formats cents as
 * two-decimal text and computes shares. Parsing normalises full-width forms, peels off sign,
 * currency sign and 元, matches the digits, then checks grouping, sign, decimals and size in that
 * order; each refusal names its AmountProblem. Formatting and shares use integers only, shares in
 * 128 bits so the products cannot overflow.
 */
#include "core/Money.h"

#include "core/Text.h"

#include <QRegularExpression>
#include <cmath>
#include <initializer_list>

namespace {

// The text with the full-width forms a Chinese keyboard gives turned into the ones the rule reads.
QString halfWidth(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19) // ０-９
            out += QChar(char16_t('0' + (u - 0xFF10)));
        else if (u == 0x3002 || u == 0xFF0E || u == 0xFF61) // 。 ． ｡
            out += QLatin1Char('.');
        else if (u == 0xFF0C) // ，
            out += QLatin1Char(',');
        else if (u == 0xFF0B) // ＋
            out += QLatin1Char('+');
        else if (u == 0xFF0D || u == 0x2212) // － −
            out += QLatin1Char('-');
        else if (u == 0xFF45 || u == 0xFF25) // ｅ Ｅ
            out += QLatin1Char('e');
        else if (u == 0x3000 || u == 0x00A0) // ideographic and no-break space
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

// Removes the first character when it is any of `any`, with the blanks after it; at most one
// character goes.
bool takeFront(QString& t, std::initializer_list<char16_t> any)
{
    for (const char16_t c : any) {
        if (t.startsWith(QChar(c))) {
            t = t.mid(1).trimmed();
            return true;
        }
    }
    return false;
}

// Records why, if the caller asked, and gives the empty result, so each refusal is one return.
std::optional<Money> refuse(AmountProblem* problem, AmountProblem why)
{
    if (problem)
        *problem = why;
    return std::nullopt;
}

} // namespace

std::optional<Money> Money::parse(const QString& text, AmountProblem* problem)
{
    // Set first, so an accepted text reports None.
    if (problem)
        *problem = AmountProblem::None;
    QString t = halfWidth(trimBlanks(text)).trimmed();
    if (t.isEmpty())
        return refuse(problem, AmountProblem::Empty);
    // One sign and one currency sign, in either order: "¥-5", "-¥5", "+8500元".
    QChar sign;
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
        sign = t.at(0);
        t = t.mid(1).trimmed();
    }
    // A sign after the currency sign counts only when none came before: "-¥5" and "¥-5" read
    // alike, while "-¥-5" keeps a minus that fails the number match.
    if (takeFront(t, {0x00A5, 0xFFE5}) && sign.isNull() &&
        (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')))) {
        sign = t.at(0);
        t = t.mid(1).trimmed();
    }
    // 元 is taken only at the end, after sign and ¥: "¥5元" reads as 5.
    if (t.endsWith(QStringLiteral("元")))
        t = t.chopped(1).trimmed();

    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9][0-9,]*)?(?:\\.([0-9]*))?")));
    static const QRegularExpression exponent(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9.,]*[0-9][0-9.,]*e[+-]?[0-9]+")));
    const auto m = number.match(t);
    // Both groups empty means at most a bare point: "." is refused, "5." and ".5" pass.
    if (!m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(2) == 0))
        return refuse(problem, exponent.match(t.toLower()).hasMatch() ? AmountProblem::Exponent
                                                                      : AmountProblem::NotANumber);
    QString whole = m.captured(1);
    QString fraction = m.captured(2);
    if (whole.contains(QLatin1Char(','))) {
        static const QRegularExpression grouped(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,3}(,[0-9]{3})+")));
        static const QRegularExpression decimalComma(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+,[0-9]{1,2}")));
        // Commas must follow one to three digits in groups of three. "12,5" with no decimal part
        // reads as a comma meant as point; "1,00,000" as bad grouping.
        if (!grouped.match(whole).hasMatch())
            return refuse(problem, fraction.isNull() && decimalComma.match(whole).hasMatch()
                                       ? AmountProblem::DecimalComma
                                       : AmountProblem::BadGrouping);
        whole.remove(QLatin1Char(','));
    }
    // The sign is checked after the shape, so "-abc" is NotANumber and "-5" is Negative.
    if (sign == QLatin1Char('-'))
        return refuse(problem, AmountProblem::Negative);
    // Trailing zeros go first: "5.1000" passes, "5.125" is TooManyDecimals.
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > 2)
        return refuse(problem, AmountProblem::TooManyDecimals);
    qsizetype lead = 0;
    while (lead < whole.size() && whole.at(lead) == QLatin1Char('0'))
        ++lead;
    // Leading zeros are stripped, so "00000000001" counts as one digit in the size check.
    whole.remove(0, lead);
    // Ten digits of whole units at most: anything longer is above the largest amount.
    if (whole.size() > 10)
        return refuse(problem, AmountProblem::TooLarge);
    // The fraction is padded and cut to two digits: "8500.5" gives 850000 + 50 = 850050 cents; an
    // empty whole part reads as 0.
    const qint64 cents = whole.toLongLong() * 100 + (fraction + QStringLiteral("00")).left(2).toLongLong();
    if (cents > kMaxCents)
        return refuse(problem, AmountProblem::TooLarge);
    // "0", "0.00" and "¥0元" end here.
    if (cents == 0)
        return refuse(problem, AmountProblem::Zero);
    return Money(cents);
}

Money Money::fromStored(double units)
{
    // As SQLite's round() does it, so an old ledger's amounts read as its own queries summed them:
    // half away from zero, by adding a half and cutting off the fraction.
    const double cents = units * 100.0;
    // NaN has no cents and reads as zero; infinities fall into the clamps below.
    if (std::isnan(cents))
        return Money();
    if (cents >= double(kMaxCents))
        return Money(kMaxCents);
    if (cents <= -double(kMaxCents))
        return Money(-kMaxCents);
    // Example: 0.125 units is 12.5 cents, plus a half and cut off gives 13; -0.125 gives -13.
    return Money(cents >= 0 ? qint64(cents + 0.5) : -qint64(-cents + 0.5));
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
    // The magnitude is rounded and the sign put back, so a negative share's half rounds away from
    // zero.
    return qint64(negative ? -rounded : rounded);
}

QString formatShare(qint64 hundredths)
{
    return Money::fromCents(hundredths).toString() + QLatin1Char('%');
}
