#include "core/CategoryText.h"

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

QString mergeCategoryText(const QString& loaded, const QString& mine, const QString& theirs)
{
    if (theirs == loaded || theirs == mine)
        return mine;
    const QStringList base = splitCategoryText(loaded);
    const QStringList my = splitCategoryText(mine);
    const QStringList their = splitCategoryText(theirs);
    QStringList merged;
    for (const QString& entry : their) {
        if (!base.contains(entry) && !my.contains(entry) && !merged.contains(entry))
            merged << entry;
    }
    for (const QString& entry : my) {
        const bool removedByThem = base.contains(entry) && !their.contains(entry);
        if (!removedByThem)
            merged << entry;
    }
    return joinCategoryText(merged);
}
