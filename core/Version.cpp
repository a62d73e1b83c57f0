/*
 * Gives the version and licence texts, and versionLines joins them for `--version` output.
 */
#include "core/Version.h"

QString programVersion()
{
    return QStringLiteral(ZENDREL_VERSION);
}

QString licenceId()
{
    return QStringLiteral("GPL-3.0-or-later");
}

QString licenceText()
{
    return QStringLiteral("GNU 通用公共许可证第 3 版或（由您选择）任何更新的版本");
}

QString versionLines(const QString& programName)
{
    return QStringLiteral("%1 %2\n许可证：%3（%4）\n")
        .arg(programName, programVersion(), licenceText(), licenceId());
}
