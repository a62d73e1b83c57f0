#pragma once
// Category list text: one category per line, lines separated by CR LF, in drop-down order.
#include <QString>
#include <QStringList>

// The entries of a list text: split at CR LF, a lone CR or a lone LF; an empty line is an empty
// entry, a line break at the very end starts no entry, the empty text is the empty list.
QStringList splitCategoryText(const QString& text);

// The list text of the entries: each followed by CR LF, the whole trimmed.
QString joinCategoryText(const QStringList& entries);

// The list to store when `mine` was edited from `loaded` while someone else stored `theirs`: my
// list, less what they removed, with what they added in front (new categories go first). Equal to
// `mine` when nobody else changed the list.
QString mergeCategoryText(const QString& loaded, const QString& mine, const QString& theirs);
