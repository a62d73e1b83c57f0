/*
 * Looks for a desktop calculator by walking the fixed candidate list in order and returning the
 * first name that QStandardPaths::findExecutable resolves on the PATH, or an empty string when
 * none resolves.
 */
#include "booking/Calculator.h"

#include <QStandardPaths>

QStringList calculatorCandidates()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")};
}

QString findCalculator()
{
    for (const QString& name : calculatorCandidates()) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}
