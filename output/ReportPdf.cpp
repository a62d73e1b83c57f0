#include "output/ReportPdf.h"

#include "core/Errors.h"

#include <QDir>
#include <QPdfWriter>
#include <QSaveFile>

void writeReportPdf(const ReportPages& doc, const QString& fileName)
{
    QSaveFile file(fileName);
    const auto fail = [&] {
        return FileError(QStringLiteral("无法写入文件 %1：%2")
                             .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw fail();
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Zendrel"));
        printReport(writer, doc);
    }
    if (file.error() != QFileDevice::NoError || !file.commit())
        throw fail();
}
