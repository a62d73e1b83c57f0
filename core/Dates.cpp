/*
 * Reads dates in a pattern's field order and writes them as yyyy-mm-dd or yyyy-MM. parseDate maps
 * each separated part to the pattern field starting with y, m or d. Wrong counts, a non-digit part
 * or an impossible date all end in one ConversionError quoting the text.
 */
#include "core/Dates.h"

#include "core/Errors.h"

#include <QRegularExpression>
#include <QStringList>

QDate parseDate(const QString& text, const QString& pattern, QChar separator)
{
    static const QRegularExpression fieldBreak(QStringLiteral("[^ymd]+"));
    // Anchored at the very end: "$" alone would let a final line feed through.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,4}")));
    // Letters are lowercased and split at anything else: "dd.mm.yyyy" gives dd, mm, yyyy, so only
    // the field order counts, not the widths.
    const QStringList fields = pattern.toLower().split(fieldBreak, Qt::SkipEmptyParts);
    const QStringList parts = text.split(separator);
    int y = -1, m = -1, d = -1;
    // Both need exactly three pieces; "2009-08" fails here.
    bool ok = fields.size() == 3 && parts.size() == 3;
    for (int i = 0; ok && i < 3; ++i) {
        if (!digits.match(parts[i]).hasMatch()) {
            ok = false;
            break;
        }
        // The digits check has passed, so "09" and "9" read alike as 9.
        const int value = parts[i].toInt();
        switch (fields[i].at(0).toLatin1()) {
        case 'y': y = value; break;
        case 'm': m = value; break;
        case 'd': d = value; break;
        default: ok = false;
        }
    }
    // A month or day never set stays -1 and makes the date invalid, as "2009-02-30" does.
    const QDate date(y, m, d);
    if (!ok || !date.isValid())
        throw ConversionError(QStringLiteral("“%1”不是有效的日期").arg(text));
    return date;
}

QDate parseYmd(const QString& text)
{
    return parseDate(text, QStringLiteral("yyyy-mm-dd"), QLatin1Char('-'));
}

QString formatYmd(const QDate& date)
{
    // Written out directly: an export of a million records formats a million dates.
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // Outside the years 1 to 9999, four fixed digits cannot hold the year, so Qt formats it; an
    // invalid date goes that way too.
    if (!date.isValid() || y < 1 || y > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    // Digits by division: year 2009 gives 2, 0, 0, 9; month 8 gives 0, 8.
    const char16_t text[10] = {char16_t('0' + y / 1000),
                               char16_t('0' + y / 100 % 10),
                               char16_t('0' + y / 10 % 10),
                               char16_t('0' + y % 10),
                               u'-',
                               char16_t('0' + m / 10),
                               char16_t('0' + m % 10),
                               u'-',
                               char16_t('0' + d / 10),
                               char16_t('0' + d % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

QString formatYearMonth(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM"));
}
