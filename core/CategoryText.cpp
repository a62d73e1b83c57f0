/*
 * Splits, joins and three-way merges category lists, as CR LF text and as entry vectors. Both
 * merges keep my order, drop what the other side removed since loading and put in front what only
 * they added. The text merge works on split entries and joins the result again.
 */
#include "core/CategoryText.h"

#include "core/Text.h"

#include <QRegularExpression>

#include <algorithm>

QStringList splitCategoryText(const QString& text)
{
    if (text.isEmpty())
        return {};
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList entries = text.split(lineBreak);
    // A final break would leave an empty last piece from split: "a\r\n" gives "a" and "", and the
    // empty one is dropped.
    if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        entries.removeLast();
    return entries;
}

QString joinCategoryText(const QStringList& entries)
{
    QString text;
    for (const QString& entry : entries)
        text += entry + QStringLiteral("\r\n");
    // Each entry gets its break first, then trimBlanks runs once on the whole text, not on each
    // entry.
    return trimBlanks(text);
}

QString mergeCategoryText(const QString& loaded, const QString& mine, const QString& theirs)
{
    // Their list is unchanged, or already equals mine, so there is nothing of theirs to bring in.
    if (theirs == loaded || theirs == mine)
        return mine;
    const QStringList base = splitCategoryText(loaded);
    const QStringList my = splitCategoryText(mine);
    const QStringList their = splitCategoryText(theirs);
    QStringList merged;
    // Entries only they have (not loaded, not in mine) go first in their order; the check on
    // merged keeps a repeated one of theirs to one copy.
    for (const QString& entry : their) {
        if (!base.contains(entry) && !my.contains(entry) && !merged.contains(entry))
            merged << entry;
    }
    // Then mine in my order, skipping only the entries that were loaded and that they removed.
    // Example: loaded a,b; mine a,b,c; theirs b,d gives d,b,c.
    for (const QString& entry : my) {
        const bool removedByThem = base.contains(entry) && !their.contains(entry);
        if (!removedByThem)
            merged << entry;
    }
    return joinCategoryText(merged);
}

QString categoryPathSeparator()
{
    return QStringLiteral(" › ");
}

QString CategoryEntry::path() const
{
    return isLevel2() ? parentName + categoryPathSeparator() + name : name;
}

QVector<CategoryEntry> mergeCategoryEntries(const QVector<CategoryEntry>& loaded,
                                            const QVector<CategoryEntry>& mine,
                                            const QVector<CategoryEntry>& theirs)
{
    // Only an unchanged theirs short-cuts here, unlike the text merge; the comparison ignores
    // records.
    if (theirs == loaded)
        return mine;
    const auto hasId = [](const QVector<CategoryEntry>& list, qint64 id) {
        return std::any_of(list.cbegin(), list.cend(), [id](const CategoryEntry& e) { return e.id == id; });
    };
    // An entry without a key (id 0) never counts as new from them.
    const auto isNew = [&](const CategoryEntry& e) { return e.id != 0 && !hasId(loaded, e.id) && !hasId(mine, e.id); };
    QVector<CategoryEntry> merged;
    // Theirs that are new to both of us go first, each level-1 one with its level-2 ones.
    for (const CategoryEntry& e : theirs) {
        // A new level-2 entry of theirs is taken here only when its parent is already in merged,
        // that is, a new level-1 one of theirs listed before it.
        if (isNew(e) && (!e.isLevel2() || hasId(merged, e.parent)))
            merged << e;
    }
    for (const CategoryEntry& e : mine) {
        // Entries without a key, and those never loaded, stay; a loaded one missing from theirs
        // was removed by them.
        const bool removedByThem = e.id != 0 && hasId(loaded, e.id) && !hasId(theirs, e.id);
        if (removedByThem)
            continue;
        merged << e;
        if (e.isLevel2())
            continue;
        // Their new level-2 ones under a level-1 one of mine follow it.
        qsizetype at = merged.size();
        // Insertion starts right after this level-1 entry and `at` moves on, so their level-2 ones
        // keep their order under it; a level-1 entry without a key gets none.
        for (const CategoryEntry& t : theirs) {
            if (isNew(t) && t.isLevel2() && t.parent == e.id && e.id != 0)
                merged.insert(at++, t);
        }
    }
    return merged;
}
