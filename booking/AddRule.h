#pragma once
// The Add rule shared by the entry pages and the record edit dialog.
#include <QString>

// The trimmed category is not empty and the amount text is one a record may hold (Money::parse).
bool addRuleHolds(const QString& category, const QString& amount);

// Why the amount text is refused, as a short hint to show under the field ("金额最多两位小数");
// empty when the amount is accepted.
QString amountHint(const QString& amount);
// Why the Add rule does not hold: the category first ("请填写项目"), then the amount's hint; empty
// when it holds.
QString addRuleHint(const QString& category, const QString& amount);
