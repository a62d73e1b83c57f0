/*
 * Reads an xlsx file back for tests using only QuaZip, Qt's XML reader and xlsx::decodeText. read
 * opens the archive and takes the id of the first sheet element in xl/workbook.xml. It maps that
 * id to a part path through xl/_rels/workbook.xml.rels, collects one number format per cell style
 * from xl/styles.xml and the shared strings in order, then walks the sheet XML into a Sheet. Each
 * Cell keeps its type, its text and its style's format, and shown renders that text the way those
 * formats display. Sheet::texts gives a row's shown texts by column letters for comparisons, and
 * Sheet::ok is set only when nothing along the way recorded an error.
 */
#pragma once
// Reads the first sheet of a written workbook back, independently of the writer: unzip, resolve
// the first sheet through the workbook's relationships, parse the cells.
#include "output/XlsxWriter.h"

#include <QMap>
#include <QStringList>
#include <QXmlStreamReader>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace sheet {

// Begun at each c start element from its t and s attributes, filled with the text of its t or v
// children, then resolved against the shared strings at the c end element.
struct Cell {
    QString type; // the t attribute
    QString text; // the shown text (escapes decoded); a number cell's value
    bool formula = false;
    QString format; // the number format of its style: "General", "0.00", "0", "0.00%", ...

    // A missing t attribute counts as a number, like an explicit "n"; shared ("s"), inline and
    // other typed cells are text.
    bool isNumber() const { return type.isEmpty() || type == QLatin1String("n"); }
    // What a spreadsheet shows: a number through its format, a text as it is.
    QString shown() const
    {
        // For example, text "0.875" under "0.00%" shows "87.50%", "3" under "0" shows "3", and
        // "10" under "0.00" shows "10.00".
        if (!isNumber())
            return text;
        const double v = text.toDouble();
        if (format == QLatin1String("0.00"))
            return QString::number(v, 'f', 2);
        if (format == QLatin1String("0"))
            return QString::number(v, 'f', 0);
        if (format == QLatin1String("0.00%"))
            return QString::number(v * 100, 'f', 2) + QLatin1Char('%');
        // "General", an unmatched format and the "?" given to unknown style ids all show the
        // stored text unchanged.
        return text;
    }
};

// A sheet can be partly filled and still not ok: error keeps the last problem found, and ok is set
// only at the end of read.
struct Sheet {
    bool ok = false;
    QString error;
    QMap<int, QMap<QString, Cell>> rows; // row number -> column letters -> cell
    // The ref attribute of the dimension element as written, not checked against the cells.
    QString dimension;
    // Every entry name in the archive, recorded before any part is parsed, so it is filled even
    // when the sheet is missing.
    QStringList entries;

    // The texts of one row under the given columns as a spreadsheet shows them ("" for a missing cell).
    QStringList texts(int row, const QStringList& columns) const
    {
        QStringList out;
        // rows.value on a missing row gives an empty map, so a row that was never written yields
        // one empty string per column.
        for (const QString& c : columns)
            out << (rows.value(row).contains(c) ? rows.value(row).value(c).shown() : QString());
        return out;
    }
};

// Returns an empty array when the name is absent or cannot be opened. An XML reader over that
// finds no elements, and an empty sheet part is reported by read.
inline QByteArray entry(QuaZip& zip, const QString& name)
{
    if (!zip.setCurrentFile(name))
        return {};
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline Sheet read(const QString& file)
{
    Sheet s;
    QuaZip zip(file);
    // Any file QuaZip cannot open for unzipping ends the read here, with ok false.
    if (!zip.open(QuaZip::mdUnzip)) {
        s.error = QStringLiteral("not a zip");
        return s;
    }
    s.entries = zip.getFileNameList();
    QString firstId, sheetPath;
    QXmlStreamReader wb(entry(zip, QStringLiteral("xl/workbook.xml")));
    // The loop stops once firstId is set, so only the first sheet element counts. name() is the
    // local name, which also matches a namespaced r:id.
    while (!wb.atEnd() && firstId.isEmpty())
        if (wb.readNext() == QXmlStreamReader::StartElement && wb.name() == QLatin1String("sheet"))
            for (const auto& a : wb.attributes())
                if (a.name() == QLatin1String("id"))
                    firstId = a.value().toString();
    QXmlStreamReader rels(entry(zip, QStringLiteral("xl/_rels/workbook.xml.rels")));
    // The last element whose Id equals firstId sets the path, and its Target is taken relative to
    // xl/, so "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
    while (!rels.atEnd())
        if (rels.readNext() == QXmlStreamReader::StartElement &&
            rels.attributes().value(QLatin1String("Id")) == firstId)
            sheetPath = QStringLiteral("xl/") + rels.attributes().value(QLatin1String("Target")).toString();
    // The number format of each cell style: built-ins by their codes, the workbook's own by theirs.
    QStringList formats;
    {
        // Built-in format ids known here; numFmt elements add the workbook's own ids or replace
        // these.
        QMap<int, QString> codes = {{0, "General"}, {1, "0"}, {2, "0.00"}, {9, "0%"}, {10, "0.00%"}};
        QXmlStreamReader st(entry(zip, QStringLiteral("xl/styles.xml")));
        // xf elements also occur under cellStyleXfs. Only those inside cellXfs are cell styles,
        // and their position is the s index a cell uses, so the third xf there is style 2.
        bool inXfs = false;
        while (!st.atEnd()) {
            const auto token = st.readNext();
            if (token == QXmlStreamReader::StartElement && st.name() == QLatin1String("numFmt"))
                codes[st.attributes().value(QLatin1String("numFmtId")).toInt()] =
                    st.attributes().value(QLatin1String("formatCode")).toString();
            else if (token == QXmlStreamReader::StartElement && st.name() == QLatin1String("cellXfs"))
                inXfs = true;
            else if (token == QXmlStreamReader::EndElement && st.name() == QLatin1String("cellXfs"))
                inXfs = false;
            else if (token == QXmlStreamReader::StartElement && inXfs && st.name() == QLatin1String("xf"))
                formats << codes.value(st.attributes().value(QLatin1String("numFmtId")).toInt(), "?");
        }
    }
    // Shared strings in document order, already decoded, so the index stored in an s cell picks
    // its entry directly.
    QStringList shared;
    QXmlStreamReader sst(entry(zip, QStringLiteral("xl/sharedStrings.xml")));
    while (!sst.atEnd())
        if (sst.readNext() == QXmlStreamReader::StartElement && sst.name() == QLatin1String("t"))
            shared << xlsx::decodeText(sst.readElementText());
    const QByteArray xml = entry(zip, sheetPath);
    // An empty part means the relationship pointed nowhere readable; the path is named in the
    // error.
    if (xml.isEmpty()) {
        s.error = QStringLiteral("no sheet ") + sheetPath;
        return s;
    }
    QXmlStreamReader r(xml);
    // row, lastColumn, ref and cell carry state from a c start element to its end element.
    int row = 0;
    int lastColumn = 0;
    QString ref;
    Cell cell;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        // Inside a c, an f child marks a formula, and the text of t (inline string) or v (value or
        // shared-string index) children is appended to cell.text.
        if (token == QXmlStreamReader::StartElement) {
            if (r.name() == QLatin1String("dimension"))
                s.dimension = r.attributes().value(QLatin1String("ref")).toString();
            else if (r.name() == QLatin1String("row")) {
                row = r.attributes().value(QLatin1String("r")).toInt();
                // Resetting here makes the column order check apply within each row only.
                lastColumn = 0;
            } else if (r.name() == QLatin1String("c")) {
                ref = r.attributes().value(QLatin1String("r")).toString();
                // A missing s attribute reads as 0. A style index beyond the collected formats
                // falls back to "General".
                const int style = r.attributes().value(QLatin1String("s")).toInt();
                cell = Cell{r.attributes().value(QLatin1String("t")).toString(),
                            {},
                            false,
                            formats.value(style, QStringLiteral("General"))};
            } else if (r.name() == QLatin1String("f"))
                cell.formula = true;
            else if (r.name() == QLatin1String("t") || r.name() == QLatin1String("v"))
                cell.text += r.readElementText();
        } else if (token == QXmlStreamReader::EndElement && r.name() == QLatin1String("c")) {
            // An out-of-range shared index gives an empty text.
            if (cell.type == QLatin1String("s"))
                cell.text = shared.value(cell.text.toInt());
            else
                cell.text = xlsx::decodeText(cell.text);
            QString letters = ref;
            // Trailing digits are the row part, so "AB12" leaves the letters "AB".
            while (!letters.isEmpty() && letters.back().isDigit())
                letters.chop(1);
            // The reference's row must match the enclosing row element's r attribute.
            if (ref.mid(letters.size()).toInt() != row)
                s.error = QStringLiteral("cell %1 in row %2").arg(ref).arg(row);
            int column = 0;
            // Base 26 with A as 1, so "A" is 1, "Z" is 26, "AA" is 27 and "AB" is 28.
            for (const QChar c : letters)
                column = column * 26 + (c.unicode() - 'A' + 1);
            // Since the test is <=, a repeated column is reported as well.
            if (column <= lastColumn) // spreadsheet programs need the cells of a row in column order
                s.error = QStringLiteral("cell %1 out of order").arg(ref);
            lastColumn = column;
            // A repeated reference overwrites the earlier cell.
            s.rows[row][letters] = cell;
        }
    }
    // A parse error replaces any earlier structural error as the reported message.
    if (r.hasError())
        s.error = r.errorString();
    s.ok = s.error.isEmpty();
    return s;
}

} // namespace sheet
