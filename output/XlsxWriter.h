#pragma once
// A small workbook writer: copies a template workbook (.xlsx) and appends rows to its first sheet,
// under the columns named in the sheet's first row. The result is written to a temporary file
// beside the target and renamed over it on commit(), so the target is either the complete new
// workbook or left as it was (a device or a pipe is written in place: OutputFile).
#include "core/Money.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

// One cell of an appended row. Texts are inline strings, never formulas. Numbers are number cells
// in the template's "0.00", "0" or "0.00%" style, so a spreadsheet shows the text the lists show
// and can still compute with them. An empty cell is left out.
class XlsxCell {
public:
    enum class Kind { Empty, Text, Amount, Count, Share };
    XlsxCell() = default;
    static XlsxCell text(const QString& text) { return XlsxCell(Kind::Text, text, 0); }
    static XlsxCell amount(Money amount) { return XlsxCell(Kind::Amount, {}, amount.cents()); }
    static XlsxCell count(qint64 count) { return XlsxCell(Kind::Count, {}, count); }
    // The share's value is the fraction: 12.50% (1250 hundredths) is 0.125.
    static XlsxCell share(qint64 hundredths) { return XlsxCell(Kind::Share, {}, hundredths); }

    Kind kind() const { return m_kind; }
    const QString& textValue() const { return m_text; }
    // Cents, the count, or hundredths of a percent.
    qint64 number() const { return m_number; }
    // The number as the cell stores it: "12.50", "3", "0.1250".
    QString numberValue() const;

private:
    XlsxCell(Kind kind, const QString& text, qint64 number) : m_kind(kind), m_text(text), m_number(number) {}
    Kind m_kind = Kind::Empty;
    QString m_text;
    qint64 m_number = 0;
};

class XlsxWriter {
public:
    // Reads the template and finds `columns` in the header row of its first sheet; `rowsToAppend`
    // is the number of rows that will be appended (the sheet's used range is written ahead of them).
    // Throws FileError for a missing or unusable template (also one without the number styles), a
    // missing column or a target that cannot be written.
    XlsxWriter(const QString& templateFile, const QString& targetFile, const QStringList& columns,
               qsizetype rowsToAppend);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // One cell per column, in the order of `columns`; missing and empty values leave cells out.
    void appendRow(const QVector<XlsxCell>& cells);
    // A row with a single text cell under column `column` (an index into `columns`).
    void appendCell(int column, const QString& value);
    // Finishes the workbook and puts it in place of the target.
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

namespace xlsx {
// Text as the content of a <t> element: XML-escaped, with characters XML cannot carry written as
// _xHHHH_ (and a literal _xHHHH_ protected), the way spreadsheet programs read them back.
QString escapeText(const QString& text, bool* preserveSpace = nullptr);
// The reverse of the _xHHHH_ escapes, for text read from a sheet.
QString decodeText(const QString& text);
// "A", "B", ..., "Z", "AA" for 1, 2, ..., 26, 27.
QString columnLetters(int column);
// The column number of a cell reference such as "AB12" ("ab12" alike, as spreadsheet programs read
// them): 0 when it has none, -1 past `maxColumns` (the last column a sheet can have, by default).
int columnOfRef(QStringView ref, int maxColumns = 16384);
} // namespace xlsx
