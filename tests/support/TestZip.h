#pragma once
// Zip packages made from their parts, for workbooks the program does not write itself. Header
// only: the tests that use it link QuaZip.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTest>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace fixtures {
inline void makeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts)
{
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdCreate));
    for (const auto& part : parts) {
        QuaZipFile f(&zip);
        QVERIFY(f.open(QIODevice::WriteOnly, QuaZipNewInfo(part.first)));
        f.write(part.second);
        f.close();
    }
    zip.close();
}
} // namespace fixtures
