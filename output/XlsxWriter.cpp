/*
 * Writes a workbook by copying a template package and appending rows to its first sheet. The sheet
 * XML is streamed, so a large export never sits whole in memory. The constructor reads the
 * template and finds the named header columns, the last used row, the dimension element, the end
 * of sheetData and the styles for amounts, counts and shares. It then copies every other part into
 * the new zip and writes the first part of the sheet. Each appendRow or appendCell adds one row at
 * nextRow. commit() adds the rest of the sheet, closes the zip and replaces the target, and
 * requires exactly the planned number of rows. The text helpers escape and decode the _xHHHH_ form
 * used in cell text.
 */
#include "output/XlsxWriter.h"

#include "core/Errors.h"
#include "core/Files.h"
#include "core/Text.h"
#include "output/XlsxPackage.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QVector>
#include <QXmlStreamReader>
#include <algorithm>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

// A sheet's row limit; readSheet refuses when the template's rows plus the planned rows would
// exceed it.
constexpr qsizetype kMaxSheetRows = 1048576;
// Buffered sheet text is written to the zip once it reaches this many UTF-16 units.
constexpr qsizetype kFlushSize = 256 * 1024;

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// "_xHHHH_" at position i.
bool isEscapeAt(const QString& text, qsizetype i)
{
    // Seven characters are needed from i: an underscore, 'x', four hex digits and a closing
    // underscore.
    if (i + 7 > text.size() || text.at(i) != QLatin1Char('_') || text.at(i + 1) != QLatin1Char('x') ||
        text.at(i + 6) != QLatin1Char('_'))
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isHex(text.at(k)))
            return false;
    return true;
}

QString hex4(uint code)
{
    // For example, 0x0D gives "_x000D_".
    return QLatin1String("_x") + QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')) +
           QLatin1Char('_');
}

} // namespace

QString XlsxCell::numberValue() const
{
    switch (m_kind) {
    case Kind::Amount: return Money::fromCents(m_number).toString();
    case Kind::Share: {
        // Hundredths of a percent are ten-thousandths of the whole: 1250 is 0.1250.
        const quint64 magnitude = m_number < 0 ? quint64(0) - quint64(m_number) : quint64(m_number);
        return QLatin1String(m_number < 0 ? "-" : "") + QString::number(magnitude / 10000) +
               QLatin1Char('.') + QString::number(magnitude % 10000).rightJustified(4, QLatin1Char('0'));
    }
    default: return QString::number(m_number);
    }
}

// Reads the leading letters of a reference, base 26 with A as 1: "AB12" gives 1*26+2 = 28 and
// stops at the '1'. A reference that starts with a digit, or is empty, gives 0. The result is -1
// as soon as it passes maxColumns, so a long run of letters cannot overflow.
int xlsx::columnOfRef(QStringView ref, int maxColumns)
{
    int column = 0;
    for (const QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            column = column * 26 + (u - 'A' + 1);
        else if (u >= 'a' && u <= 'z')
            column = column * 26 + (u - 'a' + 1);
        else
            break;
        if (column > maxColumns)
            return -1;
    }
    return column;
}

// Inverse of columnOfRef. For 28, (28-1)%26 = 1 prepends 'B' and leaves (28-1)/26 = 1, which
// prepends 'A', giving "AB". Zero or a negative number gives an empty string.
QString xlsx::columnLetters(int column)
{
    QString letters;
    while (column > 0) {
        const int r = (column - 1) % 26;
        letters.prepend(QChar(char16_t('A' + r)));
        column = (column - 1) / 26;
    }
    return letters;
}

// Makes text fit XML element content. Quotes are left as they are, so the result does not suit
// attribute values.
QString xlsx::escapeText(const QString& text, bool* preserveSpace)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == '&')
            out += QLatin1String("&amp;");
        else if (u == '<')
            out += QLatin1String("&lt;");
        else if (u == '>')
            out += QLatin1String("&gt;");
        else if (u == '_' && isEscapeAt(text, i))
            out += QLatin1String("_x005F_"); // a literal "_xHHHH_" must not be read as an escape
        else if ((u < 0x20 && u != '\t' && u != '\n') || u == 0xFFFE || u == 0xFFFF)
            out += hex4(u); // CR too: XML readers would turn it into a line feed
        else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate())
            out += QChar(QChar::ReplacementCharacter); // half a character cannot be stored
        else
            out += c;
    }
    // Reports leading or trailing blanks so that the caller can mark the t element
    // xml:space="preserve" and keep them.
    if (preserveSpace) {
        auto blank = [](QChar c) {
            return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
                   c == QLatin1Char('\r');
        };
        *preserveSpace = !text.isEmpty() && (blank(text.front()) || blank(text.back()));
    }
    return out;
}

// Reverses escapeText. Text without "_x" is returned unchanged without copying.
QString xlsx::decodeText(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscapeAt(text, i)) {
            // Each "_xHHHH_" becomes one UTF-16 unit. "_x005F_" gives back the underscore, so a
            // literal "_x0041_" survives an escape and decode round trip.
            out += QChar(char16_t(text.mid(i + 2, 4).toUInt(nullptr, 16)));
            i += 6;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

namespace {

// A part as unzip makes it a file: readable by everyone, written by its owner. Without this the
// parts carry no permission at all, and unpacking a workbook gives files nobody can read.
QuaZipNewInfo partInfo(const QString& name)
{
    // The result is the mode rw-r--r-- on unpacking.
    QuaZipNewInfo info(name);
    info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    return info;
}

} // namespace

// Holds the template's layout and the streaming output state. saveFile, zip and sheetFile must
// stay declared in this order, because each one is built from the one before it.
struct XlsxWriter::Impl {
    QString templateFile;
    QString targetFile;
    // The first sheet's XML split where rows are appended.
    QString sheetPath;
    QString sheetHead;
    QString sheetTail;
    // For example "x:" when the sheet writes x:sheetData; empty when the elements carry no prefix.
    QString prefix;             // namespace prefix of the sheet's elements, with its colon
    // The 1-based sheet column of each requested column name, in the order the names were given.
    QVector<int> columnNumbers; // per named column
    // Indexes into the requested columns, sorted by sheet column, so each row's cells come out in
    // ascending column order.
    QVector<int> order;         // named columns by their place in the sheet
    // Indexes into cellFormats(), used as the s attribute of number cells.
    int numberStyles[3] = {};   // cell styles of amounts, counts and shares
    // The sheet row number that the next appended row takes.
    qsizetype nextRow = 0;
    // The number of rows promised to the constructor; the dimension written into the sheet already
    // counts them.
    qsizetype plannedRows = 0;
    qsizetype appended = 0;
    QString buffer;

    OutputFile saveFile;
    QuaZip zip;
    QuaZipFile sheetFile;
    bool committed = false;

    Impl(const QString& tpl, const QString& target)
        : templateFile(tpl), targetFile(target), saveFile(target), zip(saveFile.device()), sheetFile(&zip)
    {
    }

    [[noreturn]] void templateError(const QString& why) const
    {
        throw FileError(
            QStringLiteral("模板文件 %1 无法使用：%2").arg(QDir::toNativeSeparators(templateFile), why));
    }
    [[noreturn]] void writeError(const QString& why) const
    {
        throw FileError(QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(targetFile), why));
    }

    // Finds the header cells, the last used row and the places to change in the sheet's text.
    void readSheet(const QString& text, const QStringList& shared, const QStringList& columns)
    {
        QXmlStreamReader r(text);
        QHash<QString, int> header; // trimmed text -> column number
        bool inSheetData = false, inHeader = false, headerDone = false;
        qsizetype lastRow = 0;
        int cellColumn = 0, maxColumn = 0;
        QString cellType, cellText;
        qsizetype dimensionStart = -1, dimensionEnd = -1, insertAt = -1;
        QString dimensionName;
        while (!r.atEnd() && insertAt < 0) {
            // The offset before readNext is where the token starts in `text`; the head, tail and
            // dimension cuts are taken from these offsets.
            const qsizetype before = r.characterOffset();
            const auto token = r.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const QStringView name = r.name();
                // Only a dimension element before sheetData is replaced.
                if (!inSheetData && name == QLatin1String("dimension")) {
                    dimensionStart = before;
                    dimensionName = r.qualifiedName().toString();
                } else if (name == QLatin1String("sheetData")) {
                    inSheetData = true;
                    if (!r.prefix().isEmpty())
                        prefix = r.prefix().toString() + QLatin1Char(':');
                } else if (inSheetData && name == QLatin1String("row")) {
                    const QStringView ref = r.attributes().value(QLatin1String("r"));
                    // Rows with an r attribute keep the highest number seen; a row without one
                    // follows the previous row. For r="1", r="5" and then an unnumbered row,
                    // lastRow is 6.
                    lastRow = ref.isEmpty() ? lastRow + 1 : qMax(lastRow, qsizetype(ref.toLongLong()));
                    // Only the first row element inside sheetData is the header row.
                    inHeader = !headerDone;
                    cellColumn = 0;
                } else if (inSheetData && name == QLatin1String("c")) {
                    const QXmlStreamAttributes a = r.attributes();
                    const int fromRef = xlsx::columnOfRef(a.value(QLatin1String("r")));
                    // A cell without a usable r takes the column after the previous cell in its
                    // row.
                    cellColumn = fromRef > 0 ? fromRef : cellColumn + 1;
                    maxColumn = qMax(maxColumn, cellColumn);
                    cellType = a.value(QLatin1String("t")).toString();
                    cellText.clear();
                } else if (inHeader && (name == QLatin1String("v") || name == QLatin1String("t"))) {
                    // Header text comes from v, which holds a shared-string index or a value, and
                    // from the t runs of inline strings.
                    cellText += r.readElementText();
                } else if (inHeader && name == QLatin1String("rPh")) {
                    r.skipCurrentElement();
                }
            } else if (token == QXmlStreamReader::EndElement) {
                const QStringView name = r.name();
                if (name == QLatin1String("dimension") && dimensionStart >= 0 && dimensionEnd < 0) {
                    // Read right after the element, so the saved span covers a self-closing
                    // dimension tag as well.
                    dimensionEnd = r.characterOffset();
                } else if (inHeader && name == QLatin1String("c")) {
                    QString value = cellText;
                    if (cellType == QLatin1String("s")) {
                        // t="s" marks a shared-string index; an index out of range gives empty
                        // text, so that cell names no column.
                        const int index = cellText.trimmed().toInt();
                        value = index >= 0 && index < shared.size() ? shared.at(index) : QString();
                    } else {
                        value = xlsx::decodeText(value);
                    }
                    value = trimBlanks(value);
                    // Empty header cells are ignored, and for a repeated header text the first
                    // cell wins.
                    if (!value.isEmpty() && !header.contains(value))
                        header.insert(value, cellColumn);
                } else if (inHeader && name == QLatin1String("row")) {
                    inHeader = false;
                    headerDone = true;
                } else if (name == QLatin1String("sheetData")) {
                    // The offset of the closing sheetData tag. The loop stops here, and new rows
                    // are inserted just before it.
                    insertAt = before;
                }
            }
        }
        if (r.hasError())
            templateError(QStringLiteral("工作表 %1 不是有效的 XML：%2").arg(sheetPath, r.errorString()));
        // The cut must fall on a closing tag, so a self-closing sheetData is refused as having no
        // data area.
        if (insertAt < 0 || !QStringView(text).mid(insertAt).startsWith(QLatin1String("</")))
            templateError(QStringLiteral("工作表 %1 中没有数据区。").arg(sheetPath));
        if (!headerDone)
            templateError(QStringLiteral("第一个工作表没有标题行。"));
        for (const QString& column : columns) {
            const auto it = header.constFind(column);
            if (it == header.constEnd())
                templateError(QStringLiteral("第一个工作表的标题行中没有列“%1”。").arg(column));
            columnNumbers << it.value();
            // Widens the column span written into the dimension to the rightmost requested column.
            maxColumn = qMax(maxColumn, it.value());
        }
        order.resize(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [this](int a, int b) { return columnNumbers[a] < columnNumbers[b]; });
        // Appended rows start right after the template's last row, the header row included.
        nextRow = lastRow + 1;
        // With only a header row, up to 1048575 rows can be planned.
        if (lastRow + plannedRows > kMaxSheetRows)
            throw FileError(
                QStringLiteral("要导出的行太多：一个工作表最多只能有 %1 行。").arg(kMaxSheetRows));

        sheetHead = text.left(insertAt);
        sheetTail = text.mid(insertAt);
        // For a widest column of 5, a lastRow of 1 and 10 planned rows, the dimension becomes
        // ref="A1:E11". The replacement is made inside the head, which is possible because the
        // dimension comes before sheetData.
        if (dimensionStart >= 0 && dimensionEnd > dimensionStart &&
            text.at(dimensionStart) == QLatin1Char('<')) {
            const qsizetype last = qMax<qsizetype>(lastRow + plannedRows, 1);
            const QString used = QStringLiteral("<%1 ref=\"A1:%2%3\"/>")
                                     .arg(dimensionName, xlsx::columnLetters(qMax(maxColumn, 1)))
                                     .arg(last);
            sheetHead.replace(dimensionStart, dimensionEnd - dimensionStart, used);
        }
    }

    void open(const QStringList& columns)
    {
        if (!QFileInfo(templateFile).isFile())
            throw FileError(
                QStringLiteral("找不到模板文件 %1。").arg(QDir::toNativeSeparators(templateFile)));
        std::unique_ptr<XlsxPackage> source;
        try {
            // A FileError from the package is thrown again below with the template's name added.
            source = std::make_unique<XlsxPackage>(templateFile);
        } catch (const FileError& e) {
            templateError(e.message());
        }
        sheetPath = source->firstSheetPath();
        const QByteArray sheetBytes = source->part(sheetPath);
        if (sheetBytes.isEmpty())
            templateError(QStringLiteral("缺少工作表 %1。").arg(sheetPath));
        QString sheetText = QString::fromUtf8(sheetBytes);
        // A leading byte-order mark is dropped before parsing, and it is not written back.
        if (sheetText.startsWith(QChar(0xFEFF)))
            sheetText.remove(0, 1);
        // Both steps can throw before the output file is opened, so a template that cannot be used
        // leaves the target untouched.
        readSheet(sheetText, source->sharedStrings(), columns);
        findNumberStyles(source->cellFormats());

        // Everything but the sheet is copied as it is; the sheet is written last, row by row.
        if (!saveFile.open())
            writeError(saveFile.errorString());
        // QuaZip does not close saveFile's device when the zip closes; the device is left to
        // saveFile's commit or cancel.
        zip.setAutoClose(false);
        if (!zip.open(QuaZip::mdCreate))
            writeError(QStringLiteral("无法创建压缩文件。"));
        for (const QString& name : source->partNames()) {
            if (name == sheetPath)
                continue;
            bool ok = false;
            // `ok` tells a genuinely empty part apart from a part that failed to read.
            const QByteArray bytes = source->part(name, XlsxPackage::kDefaultLimit, &ok);
            if (!ok)
                templateError(QStringLiteral("无法读取 %1。").arg(name));
            QuaZipFile out(&zip);
            if (!out.open(QIODevice::WriteOnly, partInfo(name)) || out.write(bytes) != bytes.size())
                writeError(saveFile.errorString());
            out.close();
            if (out.getZipError() != ZIP_OK)
                writeError(saveFile.errorString());
        }
        // The template is closed before the sheet entry is opened.
        source.reset();
        // The sheet entry stays open for writing across every appended row until commit() closes
        // it.
        if (!sheetFile.open(QIODevice::WriteOnly, partInfo(sheetPath)))
            writeError(saveFile.errorString());
        // Hands the sheet's head to the buffer; it is written only once the buffer passes the
        // flush size.
        buffer = std::move(sheetHead);
        flush(false);
    }

    // The cell styles whose number formats show amounts, counts and shares as the lists do.
    void findNumberStyles(const QStringList& formats)
    {
        const QString codes[] = {QStringLiteral("0.00"), QStringLiteral("0"), QStringLiteral("0.00%")};
        for (int k = 0; k < 3; ++k) {
            // Takes the first style whose format code matches exactly; a template without all
            // three styles is refused.
            numberStyles[k] = int(formats.indexOf(codes[k]));
            if (numberStyles[k] < 0)
                templateError(QStringLiteral("缺少数字格式“%1”的单元格样式。").arg(codes[k]));
        }
    }

    void flush(bool force)
    {
        if (!force && buffer.size() < kFlushSize)
            return;
        // Each flush converts only the buffered text to UTF-8, so the whole sheet is never held as
        // bytes.
        const QByteArray bytes = buffer.toUtf8();
        if (sheetFile.write(bytes) != bytes.size())
            writeError(saveFile.errorString());
        buffer.clear();
    }

    void startRow()
    {
        // Refuses rows beyond the plan, because the dimension and the row limit were set from
        // plannedRows.
        if (appended >= plannedRows)
            throw AppError(QStringLiteral("导出的行数超出了预计。"));
        ++appended;
        buffer += QLatin1Char('<') + prefix + QLatin1String("row r=\"") + QString::number(nextRow) +
                  QLatin1String("\">");
    }

    void cell(int columnNumber, const XlsxCell& value)
    {
        // For example, column 3 in row 12 gives "C12".
        const QString ref = xlsx::columnLetters(columnNumber) + QString::number(nextRow);
        switch (value.kind()) {
        // An empty cell writes no element at all.
        case XlsxCell::Kind::Empty: return;
        case XlsxCell::Kind::Text: textCell(ref, value.textValue()); return;
        case XlsxCell::Kind::Amount: numberCell(ref, numberStyles[0], value); return;
        case XlsxCell::Kind::Count: numberCell(ref, numberStyles[1], value); return;
        case XlsxCell::Kind::Share: numberCell(ref, numberStyles[2], value); return;
        }
    }

    void textCell(const QString& ref, const QString& value)
    {
        bool preserve = false;
        const QString escaped = xlsx::escapeText(value, &preserve);
        // Text is written as an inline string, so the shared strings part is left as the template
        // had it.
        buffer += QLatin1Char('<') + prefix + QLatin1String("c r=\"") + ref +
                  QLatin1String("\" t=\"inlineStr\"><") + prefix + QLatin1String("is><") + prefix +
                  QLatin1Char('t');
        if (preserve)
            buffer += QLatin1String(" xml:space=\"preserve\"");
        buffer += QLatin1Char('>') + escaped + QLatin1String("</") + prefix + QLatin1String("t></") + prefix +
                  QLatin1String("is></") + prefix + QLatin1String("c>");
    }

    void numberCell(const QString& ref, int style, const XlsxCell& value)
    {
        // The s attribute points at the style found for the number's kind, so the template decides
        // how the number is shown.
        buffer += QLatin1Char('<') + prefix + QLatin1String("c r=\"") + ref + QLatin1String("\" s=\"") +
                  QString::number(style) + QLatin1String("\"><") + prefix + QLatin1String("v>") +
                  value.numberValue() + QLatin1String("</") + prefix + QLatin1String("v></") + prefix +
                  QLatin1String("c>");
    }

    void endRow()
    {
        buffer += QLatin1String("</") + prefix + QLatin1String("row>");
        // The row number advances after each row, whether or not the row held any cells.
        ++nextRow;
        flush(false);
    }
};

XlsxWriter::XlsxWriter(const QString& templateFile, const QString& targetFile, const QStringList& columns,
                       qsizetype rowsToAppend)
    : d(std::make_unique<Impl>(templateFile, targetFile))
{
    // Must be set before open(), because readSheet uses it for the row limit and the dimension.
    d->plannedRows = rowsToAppend;
    d->open(columns);
}

XlsxWriter::~XlsxWriter()
{
    // Without commit() the temporary file is dropped and the target stays as it was.
    if (d && !d->committed)
        d->saveFile.cancel();
}

void XlsxWriter::appendRow(const QVector<XlsxCell>& cells)
{
    d->startRow();
    // Cells are indexed like the constructor's columns. Cells beyond that count are ignored, and a
    // shorter list leaves its missing cells empty.
    for (int i : std::as_const(d->order)) {
        if (i < cells.size())
            d->cell(d->columnNumbers[i], cells.at(i));
    }
    d->endRow();
}

void XlsxWriter::appendCell(int column, const QString& value)
{
    d->startRow();
    // `column` is an index into the constructor's columns and must be in range.
    d->cell(d->columnNumbers.at(column), XlsxCell::text(value));
    d->endRow();
}

void XlsxWriter::commit()
{
    // An exact count keeps the rows written in line with the dimension set from the plan.
    if (d->appended != d->plannedRows)
        throw AppError(QStringLiteral("导出的行数与预计不符。"));
    d->buffer += d->sheetTail;
    d->flush(true);
    // The sheet entry is closed first, then the zip writes its directory, and only then is the
    // finished file moved over the target.
    d->sheetFile.close();
    if (d->sheetFile.getZipError() != ZIP_OK)
        d->writeError(d->saveFile.errorString());
    d->zip.close();
    if (d->zip.getZipError() != ZIP_OK)
        d->writeError(d->saveFile.errorString());
    if (!d->saveFile.commit())
        d->writeError(d->saveFile.errorString());
    // Set only after every step has succeeded; if any step throws, the destructor cancels and the
    // target is unchanged.
    d->committed = true;
}
