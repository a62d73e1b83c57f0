#pragma once
// The bill files kept beside the import tests.
#include <QDir>
#include <QString>

namespace importtest {
inline QString fixture(const QString& name)
{
    return QDir(QStringLiteral(ZENDREL_IMPORT_FIXTURES)).filePath(name);
}
} // namespace importtest
