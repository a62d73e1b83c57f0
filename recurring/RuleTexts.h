#pragma once
// What the lists of recurring entries show of a rule, an upcoming occurrence and one a catch-up made.
#include "store/Recurring.h"

#include <QDate>
#include <QString>

namespace recurring {

// The rule list's columns: 类型, 类别, 金额, 周期, 方式, 下次, 状态, 备注 (1 to 8; 0 is empty).
QString ruleCell(const Rule& rule, int column, const QDate& today);
// The upcoming list's: 日期, 类型, 类别, 金额, 方式, 提醒 (1 to 6).
QString upcomingCell(const Upcoming& item, int column, const QDate& today);
// How many occurrences of a new rule fall from its start up to `today`.
int pastOccurrences(const Rule& rule, const QDate& today);
// Whether the occurrence is close enough for the rule's reminder.
bool remindsOn(const Rule& rule, const QDate& due, const QDate& today);

} // namespace recurring
