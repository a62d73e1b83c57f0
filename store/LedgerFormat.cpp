#include "store/LedgerFormat.h"

#include "core/Paths.h"

QString ledgerTemplatePath()
{
    return installedFile(QStringLiteral("db.zendb"));
}
