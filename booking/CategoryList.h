#pragma once
// Category list text: one category per line, lines separated by CR LF, in drop-down order.
#include "core/CategoryText.h"

#include <QString>
#include <QStringList>

// Two categories are the same when equal after trimming with A-Z lowered (nothing else folded).
bool sameCategory(const QString& a, const QString& b);

// Index of the first entry that is the same category as `category`, or -1.
int findCategory(const QStringList& entries, const QString& category);

// The list text the editor stores for its memo text: lines joined with CR LF, trimmed as a whole;
// the lines themselves, empty ones and repeated ones stay as they are.
QString editorCategoryText(const QString& memoText);
