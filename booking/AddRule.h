#pragma once
// The Add rule shared by the entry pages and the record edit dialog.
#include <QString>

// The trimmed category is not empty and the amount text is one a record may hold (Money::parse).
bool addRuleHolds(const QString& category, const QString& amount);
