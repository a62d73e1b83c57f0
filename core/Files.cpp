#include "core/Files.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QByteArray readFile(const QString& fileName)
{
    QFile file(fileName);
    const auto fail = [&] {
        return FileError(
            QStringLiteral("无法读取文件 %1：%2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
    };
    if (!file.open(QIODevice::ReadOnly))
        throw fail();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fail();
    return bytes;
}

void writeFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(
            QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
}

bool hasExtension(const QString& fileName, const QString& extension)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot).compare(extension, Qt::CaseInsensitive) == 0;
}

QString withExtension(const QString& fileName, const QString& extension)
{
    return hasExtension(fileName, extension) ? fileName : fileName + extension;
}
