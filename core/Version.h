#pragma once
// What the programs say of themselves: `--version`, the About box and the package carry the same.
#include <QString>

// "1.0", the version the build was configured with.
QString programVersion();
// The licence by its SPDX name, "GPL-3.0-or-later", and in words a user reads.
QString licenceId();
QString licenceText();
// "zendrel 1.0" and the licence: what `zendrel --version` and `zendrel-cli --version` print, one
// line each.
QString versionLines(const QString& programName);
