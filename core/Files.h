#pragma once
// Whole files in and out. A file is written whole or not at all: a failure never leaves half a file
// under the real name.
#include <QByteArray>
#include <QString>

QByteArray readFile(const QString& fileName);
void writeFileAtomically(const QString& fileName, const QByteArray& bytes);

// Whether the file name's extension (from its last point on) is `extension` (".zendb"), any case.
bool hasExtension(const QString& fileName, const QString& extension);
// The name as typed when it has the extension, else with the extension appended.
QString withExtension(const QString& fileName, const QString& extension);
