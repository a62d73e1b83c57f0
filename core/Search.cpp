/*
 * Makes filter text comparable: it is trimmed, then case-folded by Qt's Unicode folding.
 */
#include "core/Search.h"

#include "core/Text.h"

QString RecordFilter::foldedText() const
{
    return foldCase(trimBlanks(text));
}

QString foldCase(const QString& text)
{
    return text.toCaseFolded();
}
