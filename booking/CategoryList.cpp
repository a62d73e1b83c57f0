#include "booking/CategoryList.h"

#include "core/Text.h"

#include <QRegularExpression>

QStringList splitCategoryText(const QString& text)
{
    if (text.isEmpty())
        return {};
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList entries = text.split(lineBreak);
    if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        entries.removeLast();
    return entries;
}

QString joinCategoryText(const QStringList& entries)
{
    QString text;
    for (const QString& entry : entries)
        text += entry + QStringLiteral("\r\n");
    return trimBlanks(text);
}

bool sameCategory(const QString& a, const QString& b)
{
    return lowerAscii(trimBlanks(a)) == lowerAscii(trimBlanks(b));
}

int findCategory(const QStringList& entries, const QString& category)
{
    for (int i = 0; i < entries.size(); ++i)
        if (sameCategory(entries[i], category))
            return i;
    return -1;
}

QString editorCategoryText(const QString& memoText)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n|\u2029"));
    return trimBlanks(memoText.split(lineBreak).join(QStringLiteral("\r\n")));
}
