/*
 * Returns the fixed list of fallback families, built anew on each call.
 */
#include "core/Fonts.h"

QStringList fallbackFamilies()
{
    return {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("HanaMinA"),    QStringLiteral("HanaMinB"),
            QStringLiteral("Symbola"),     QStringLiteral("Noto Color Emoji")};
}
