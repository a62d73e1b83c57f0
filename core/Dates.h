#pragma once
// The program's date texts: "yyyy-mm-dd" wherever a date is listed, stored or handed on.
#include <QChar>
#include <QDate>
#include <QString>

// The date of `text` read in the order of `pattern` ("yyyy-mm-dd", "dd.mm.yyyy", ...) with
// `separator` between the parts. The whole text must be one valid calendar date; otherwise
// ConversionError.
QDate parseDate(const QString& text, const QString& pattern, QChar separator);
QDate parseYmd(const QString& text);

QString formatYmd(const QDate& date);       // "2009-08-17"
QString formatYearMonth(const QDate& date); // "2009-08"
