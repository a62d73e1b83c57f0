/*
 * Checks the Add rule and explains why it fails. addRuleHolds needs a category that is not blank
 * after trimBlanks and an amount that Money::parse accepts. amountHint turns the parse's
 * AmountProblem into a short hint, and addRuleHint puts the category's hint ahead of the amount's.
 */
#include "booking/AddRule.h"

#include "core/Money.h"
#include "core/Text.h"

bool addRuleHolds(const QString& category, const QString& amount)
{
    return !trimBlanks(category).isEmpty() && Money::parse(amount).has_value();
}

QString amountHint(const QString& amount)
{
    AmountProblem problem = AmountProblem::None;
    // Only the problem out-parameter is read and the parsed value is discarded, so the hint comes
    // from the same parse that addRuleHolds relies on.
    Money::parse(amount, &problem);
    switch (problem) {
    case AmountProblem::None: return QString();
    case AmountProblem::Empty: return QStringLiteral("请填写金额");
    case AmountProblem::NotANumber: return QStringLiteral("金额只能是数字，例如 8500 或 8,500.50");
    case AmountProblem::Exponent: return QStringLiteral("金额不能用科学计数法");
    case AmountProblem::TooManyDecimals: return QStringLiteral("金额最多两位小数");
    case AmountProblem::DecimalComma: return QStringLiteral("小数点请用“.”或“。”");
    case AmountProblem::BadGrouping: return QStringLiteral("千位分隔符应每三位一个，例如 8,500");
    case AmountProblem::Zero: return QStringLiteral("金额至少 0.01");
    case AmountProblem::Negative: return QStringLiteral("金额不能是负数");
    case AmountProblem::TooLarge: return QStringLiteral("金额太大，最多 9,999,999,999.99");
    }
    // Reached only when problem holds a value that no case lists, and then no hint is shown.
    return QString();
}

QString addRuleHint(const QString& category, const QString& amount)
{
    // The category is checked before the amount, so when both are wrong only the category's hint
    // shows.
    if (trimBlanks(category).isEmpty())
        return QStringLiteral("请填写项目");
    return amountHint(amount);
}
