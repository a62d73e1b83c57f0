#pragma once
// Reading a workbook package (.xlsx): its parts, the first sheet, the shared strings and the number
// formats of its cell styles. The workbook writer reads its template through it, the bill import
// the workbook it is given.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

class XlsxPackage {
public:
    // Opens `file` for reading. Throws FileError with the reason alone ("不是有效的 Excel 工作簿（.xlsx）。",
    // "缺少 xl/workbook.xml。", ...): the caller says which file it was and what it was for.
    explicit XlsxPackage(const QString& file);
    ~XlsxPackage();
    XlsxPackage(const XlsxPackage&) = delete;
    XlsxPackage& operator=(const XlsxPackage&) = delete;

    // The names of every part, in the package's order.
    QStringList partNames() const;
    // A part's bytes; empty, and `ok` false, when it is missing or unreadable. A part that unpacks
    // to more than `limit` bytes throws FileError instead of filling the memory.
    QByteArray part(const QString& name, qint64 limit = kDefaultLimit, bool* ok = nullptr) const;

    // Paths of the first sheet, and of the shared strings and styles (empty when there are none).
    const QString& firstSheetPath() const { return m_sheet; }
    const QString& sharedStringsPath() const { return m_sharedStrings; }
    const QString& stylesPath() const { return m_styles; }

    QStringList sharedStrings() const;
    // The number format code of each cell style (the sheet's s="…" index): "General", "0.00",
    // "0.00%", "yyyy-mm-dd", ... Built-in formats are given by their usual codes.
    QStringList cellFormats() const;

    static constexpr qint64 kDefaultLimit = 256 * 1024 * 1024;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_sheet;
    QString m_sharedStrings;
    QString m_styles;
};

namespace xlsx {
// Whether a number format shows a date or time (it holds d, m, y, h or s outside quotes and brackets).
bool isDateFormat(const QString& code);
} // namespace xlsx
