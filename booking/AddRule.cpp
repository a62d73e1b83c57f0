#include "booking/AddRule.h"

#include "core/Money.h"
#include "core/Text.h"

bool addRuleHolds(const QString& category, const QString& amount)
{
    return !trimBlanks(category).isEmpty() && Money::parse(amount).has_value();
}
