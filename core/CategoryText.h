#pragma once
// Category list text: one category per line, lines separated by CR LF, in drop-down order.
#include <QString>
#include <QStringList>
#include <QVector>

// The entries of a list text: split at CR LF, a lone CR or a lone LF; an empty line is an empty
// entry, a line break at the very end starts no entry, the empty text is the empty list.
QStringList splitCategoryText(const QString& text);

// The list text of the entries: each followed by CR LF, the whole trimmed.
QString joinCategoryText(const QStringList& entries);

// The list to store when `mine` was edited from `loaded` while someone else stored `theirs`: my
// list, less what they removed, with what they added in front (new categories go first). Equal to
// `mine` when nobody else changed the list.
QString mergeCategoryText(const QString& loaded, const QString& mine, const QString& theirs);

// One category of a person's list as the editor and the drop-downs see it. Categories come in two
// levels: a level-2 category is under a level-1 one of the same type.
struct CategoryEntry {
    qint64 id = 0;       // its key in the ledger; 0 for one not stored yet
    QString name;        // its own name
    qint64 parent = 0;   // the level-1 category it is under; 0 for level 1
    QString parentName;  // that category's name
    bool offered = true; // whether the list offers it (records keep a category either way)
    qint64 records = 0;  // how many stored records carry it, where asked for

    bool isLevel2() const { return parent != 0 || !parentName.isEmpty(); }
    // "餐饮" or "餐饮 › 早餐": how a category is shown and written out.
    QString path() const;
    bool operator==(const CategoryEntry& o) const
    {
        return id == o.id && name == o.name && parent == o.parent && parentName == o.parentName &&
               offered == o.offered;
    }
};

// " › ", between a level-2 category's parent and its own name.
QString categoryPathSeparator();

// The list to store when `mine` was edited from `loaded` while someone else stored `theirs`, as
// mergeCategoryText does for texts: my list, less what they removed, with what they added in front.
QVector<CategoryEntry> mergeCategoryEntries(const QVector<CategoryEntry>& loaded,
                                            const QVector<CategoryEntry>& mine,
                                            const QVector<CategoryEntry>& theirs);
