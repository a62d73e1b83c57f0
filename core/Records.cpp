#include "core/Records.h"

#include "core/Text.h"

QString typeText(RecordType type)
{
    return type == RecordType::Income ? QStringLiteral("收入") : QStringLiteral("支出");
}

std::optional<RecordType> typeFromText(const QString& text)
{
    for (const RecordType type : {RecordType::Expense, RecordType::Income}) {
        if (text == typeText(type) || lowerAscii(trimBlanks(text)) == typeText(type))
            return type;
    }
    return std::nullopt;
}
