/*
 * Compares category names and builds the stored category list text from an editor's memo text.
 * Both helpers work on plain strings, and matching uses the rule in sameCategory.
 */
#include "booking/CategoryList.h"

#include "core/Text.h"

#include <QRegularExpression>

bool sameCategory(const QString& a, const QString& b)
{
    return lowerAscii(trimBlanks(a)) == lowerAscii(trimBlanks(b));
}

int findCategory(const QStringList& entries, const QString& category)
{
    // A linear scan where the first match wins, so when duplicates exist the earliest index is
    // returned.
    for (int i = 0; i < entries.size(); ++i)
        if (sameCategory(entries[i], category))
            return i;
    return -1;
}

QString editorCategoryText(const QString& memoText)
{
    // CR LF is tried before a lone CR, so one pair makes one break and not an empty line between
    // two. U+2029 is the Unicode paragraph separator.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n|\u2029"));
    return trimBlanks(memoText.split(lineBreak).join(QStringLiteral("\r\n")));
}
