#include "import/BillTable.h"

#include "core/Text.h"
#include "import/BillMapping.h"
#include "output/XlsxPackage.h"
#include "output/XlsxWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// How many of the cells are recognised bill headers, and whether a date or an amount is among them.
int headerScore(const QStringList& cells)
{
    int recognised = 0;
    bool key = false;
    for (const QString& cell : cells) {
        const BillField field = recogniseHeader(cell);
        if (field == BillField::Ignore)
            continue;
        ++recognised;
        key = key || field == BillField::Date || field == BillField::Amount;
    }
    return recognised >= 2 && key ? recognised : 0;
}

int filledCells(const QStringList& cells)
{
    int n = 0;
    for (const QString& c : cells)
        if (!trimBlanks(c).isEmpty())
            ++n;
    return n;
}

// Cells after the last non-empty one.
int widthWithoutTrailingBlanks(const QStringList& cells)
{
    int width = int(cells.size());
    while (width > 0 && trimBlanks(cells.at(width - 1)).isEmpty())
        --width;
    return width;
}

bool isTextControl(char16_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0x0C) || c == 0x7F;
}

// --- Workbooks ---------------------------------------------------------------------------------

// Column number of a cell reference such as "AB12"; 0 when it has none.
int columnOf(QStringView ref)
{
    int column = 0;
    for (const QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            column = column * 26 + (u - 'A' + 1);
        else
            break;
    }
    return column;
}

// A date-formatted number: days since 1899-12-30, the fraction the time of day.
QString serialDate(double serial)
{
    if (!(serial >= 1 && serial < 2958466))
        return QString::number(serial, 'g', 15);
    const qint64 seconds = qRound64(serial * 86400.0);
    const QDateTime at = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addSecs(seconds);
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVector<BillRow> readSheetRows(const QString& path)
{
    std::unique_ptr<XlsxPackage> package;
    try {
        package = std::make_unique<XlsxPackage>(path);
    } catch (const FileError& e) {
        throw ImportError(
            QStringLiteral("文件 %1 不是有效的 Excel 工作簿：%2").arg(shown(path), e.message()));
    }
    const QStringList shared = package->sharedStrings();
    const QStringList formats = package->cellFormats();
    QVector<bool> dateStyles;
    for (const QString& code : formats)
        dateStyles << xlsx::isDateFormat(code);
    const QByteArray xml = package->part(package->firstSheetPath(), kMaxBillFileSize * 4);
    if (xml.isEmpty())
        throw ImportError(
            QStringLiteral("文件 %1 不是有效的 Excel 工作簿：缺少第一个工作表。").arg(shown(path)));

    QVector<BillRow> rows;
    QXmlStreamReader r(xml);
    BillRow row;
    bool inRow = false;
    int column = 0;
    QString type, value;
    int style = 0;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = r.name();
            if (name == QLatin1String("row")) {
                inRow = true;
                row = BillRow();
                const int number = r.attributes().value(QLatin1String("r")).toInt();
                row.line = number > 0 ? number : (rows.isEmpty() ? 1 : rows.back().line + 1);
                column = 0;
            } else if (inRow && name == QLatin1String("c")) {
                const QXmlStreamAttributes a = r.attributes();
                const int fromRef = columnOf(a.value(QLatin1String("r")));
                column = fromRef > 0 ? fromRef : column + 1;
                type = a.value(QLatin1String("t")).toString();
                style = a.value(QLatin1String("s")).toInt();
                value.clear();
            } else if (inRow && (name == QLatin1String("v") || name == QLatin1String("t"))) {
                value += r.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == QLatin1String("rPh")) {
                r.skipCurrentElement();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = r.name();
            if (inRow && name == QLatin1String("c") && column > 0 && column <= 16384) {
                QString text;
                if (type == QLatin1String("s"))
                    text = shared.value(value.trimmed().toInt());
                else if (type == QLatin1String("inlineStr") || type == QLatin1String("str"))
                    text = xlsx::decodeText(value);
                else if (type == QLatin1String("b"))
                    text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE")
                                                                 : QStringLiteral("FALSE");
                else if ((type.isEmpty() || type == QLatin1String("n")) && dateStyles.value(style))
                    text = serialDate(value.toDouble());
                else
                    text = value;
                if (row.cells.size() < column)
                    row.cells.resize(column);
                row.cells[column - 1] = text;
            } else if (name == QLatin1String("row")) {
                inRow = false;
                rows << row;
            }
        }
    }
    if (r.hasError())
        throw ImportError(QStringLiteral("文件 %1 不是有效的 Excel 工作簿：工作表不是有效的 XML（%2）。")
                              .arg(shown(path), r.errorString()));
    return rows;
}

} // namespace

QString decodeBillText(const QByteArray& bytes, QString* encoding)
{
    auto setEncoding = [encoding](const char* name) {
        if (encoding)
            *encoding = QString::fromLatin1(name);
    };
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        setEncoding("UTF-8");
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        setEncoding(little ? "UTF-16LE" : "UTF-16BE");
        QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = decoder.decode(bytes.mid(2));
    } else {
        if (bytes.contains('\0'))
            throw ImportError(QStringLiteral("不是文本文件。"));
        QStringDecoder utf8(QStringConverter::Utf8);
        text = utf8.decode(bytes);
        if (!utf8.hasError()) {
            setEncoding("UTF-8");
        } else {
            QStringDecoder gb("GB18030");
            text = gb.decode(bytes);
            if (!gb.isValid() || gb.hasError())
                throw ImportError(QStringLiteral("无法识别文件的编码（既不是 UTF-8 也不是 GB18030）。"));
            setEncoding("GB18030");
        }
    }
    // Text has next to no control characters; a binary file is full of them.
    qsizetype controls = 0;
    for (const QChar c : text)
        if (c.unicode() == 0 || isTextControl(c.unicode()))
            ++controls;
    if (controls > 0 && controls * 200 > text.size())
        throw ImportError(QStringLiteral("不是文本文件。"));
    return text;
}

QVector<BillRow> parseCsv(const QString& text, QChar separator, QVector<BillProblem>* problems,
                          const Progress& progress)
{
    QVector<BillRow> rows;
    const qsizetype n = text.size();
    const char16_t sep = separator.unicode();
    int line = 1;
    qsizetype i = 0;
    while (i < n) {
        BillRow row;
        row.line = line;
        const qsizetype recordStart = i;
        const int recordLine = line;
        QString field;
        bool endOfRecord = false, broken = false;
        while (i < n && !endOfRecord) {
            char16_t c = text.at(i).unicode();
            if (c == '"' && field.isEmpty()) {
                // A quoted field: "" is a quote, line breaks belong to the field.
                ++i;
                bool closed = false;
                while (i < n) {
                    c = text.at(i).unicode();
                    if (c == '"') {
                        if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                            field += QLatin1Char('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (c == '\n' || (c == '\r' && !(i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))))
                        ++line;
                    field += QChar(c);
                    ++i;
                }
                if (!closed) {
                    broken = true;
                    break;
                }
                continue;
            }
            if (c == sep) {
                row.cells << field;
                field.clear();
                ++i;
            } else if (c == '\r' || c == '\n') {
                i += (c == '\r' && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
                ++line;
                endOfRecord = true;
            } else {
                // A run of plain characters up to the next separator or line break, copied at once.
                qsizetype end = i + 1;
                while (end < n) {
                    const char16_t d = text.at(end).unicode();
                    if (d == sep || d == '\r' || d == '\n')
                        break;
                    ++end;
                }
                if (field.isEmpty())
                    field = text.mid(i, end - i);
                else
                    field += QStringView(text).mid(i, end - i);
                i = end;
            }
        }
        if (broken) {
            // A quote never closed would swallow the rest of the file: only its line is lost.
            if (problems)
                *problems << BillProblem{recordLine, QStringLiteral("引号没有结束")};
            i = recordStart;
            line = recordLine;
            while (i < n && text.at(i) != QLatin1Char('\n') && text.at(i) != QLatin1Char('\r'))
                ++i;
            i +=
                (i + 1 < n && text.at(i) == QLatin1Char('\r') && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
            ++line;
            continue;
        }
        row.cells << field;
        rows << row;
        reportProgress(progress, i, n, 1 << 20);
    }
    return rows;
}

QChar detectSeparator(const QString& text)
{
    // The first lines are enough; a line cut in the middle costs one row of the sample.
    QString sample = text.left(64 * 1024);
    const qsizetype lastBreak = sample.lastIndexOf(QLatin1Char('\n'));
    if (lastBreak > 0 && sample.size() < text.size())
        sample.truncate(lastBreak);
    QChar best = QLatin1Char(',');
    qint64 bestScore = -1;
    for (const QChar sep : {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')}) {
        const QVector<BillRow> rows = parseCsv(sample, sep);
        QHash<int, int> widths;
        bool header = false;
        for (const BillRow& row : rows) {
            if (row.cells.size() > 1)
                ++widths[widthWithoutTrailingBlanks(row.cells)];
            header = header || headerScore(row.cells) > 0;
        }
        int regular = 0;
        for (auto it = widths.cbegin(); it != widths.cend(); ++it)
            if (it.key() > 1)
                regular = qMax(regular, it.value());
        const qint64 score = (header ? 1000000 : 0) + regular;
        if (score > bestScore) {
            bestScore = score;
            best = sep;
        }
    }
    return best;
}

BillTable tableFromRows(QVector<BillRow> rows, const QString& fileName)
{
    BillTable table;
    table.fileName = fileName;
    int header = -1;
    const int scan = int(qMin<qsizetype>(rows.size(), 200));
    for (int i = 0; i < scan && header < 0; ++i)
        if (headerScore(rows[i].cells) > 0)
            header = i;
    for (int i = 0; i < scan && header < 0; ++i)
        if (filledCells(rows[i].cells) >= 2)
            header = i;
    if (header < 0)
        throw ImportError(
            QStringLiteral("文件 %1 中找不到表格：没有一行含有两个以上的列。").arg(shown(fileName)));

    table.headerLine = rows[header].line;
    const int width = widthWithoutTrailingBlanks(rows[header].cells);
    for (int c = 0; c < width; ++c)
        table.headers << trimBlanks(rows[header].cells.at(c));
    // Text after the table (counts, sums, a line of dashes) fills less than half of a row.
    int last = int(rows.size()) - 1;
    while (last > header && widthWithoutTrailingBlanks(rows[last].cells) * 2 < width)
        --last;
    for (int i = header + 1; i <= last; ++i) {
        BillRow& row = rows[i];
        if (filledCells(row.cells) == 0)
            continue;
        const int rowWidth = int(row.cells.size());
        if (rowWidth == width || (rowWidth > width && widthWithoutTrailingBlanks(row.cells) <= width)) {
            row.cells.resize(width);
            table.rows << std::move(row);
        } else {
            table.problems << BillProblem{
                row.line, QStringLiteral("有 %1 列，与表头的 %2 列不符").arg(rowWidth).arg(width)};
        }
    }
    return table;
}

BillTable readBillFile(const QString& path, const Progress& progress)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw ImportError(QStringLiteral("找不到文件 %1。").arg(shown(path)));
    if (info.size() == 0)
        throw ImportError(QStringLiteral("文件 %1 是空的。").arg(shown(path)));
    if (info.size() > kMaxBillFileSize)
        throw ImportError(QStringLiteral("文件 %1 太大（%2 MB）：账单文件最大 %3 MB。")
                              .arg(shown(path))
                              .arg(double(info.size()) / (1024 * 1024), 0, 'f', 1)
                              .arg(kMaxBillFileSize / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("无法读取文件 %1：%2").arg(shown(path), file.errorString()));
    const QByteArray head = file.peek(8);
    const bool workbookName = path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ||
                              path.endsWith(QLatin1String(".xlsm"), Qt::CaseInsensitive);
    if (head.startsWith("PK\x03\x04")) {
        file.close();
        BillTable table = tableFromRows(readSheetRows(path), path);
        table.format = QStringLiteral("xlsx");
        return table;
    }
    if (head.startsWith("\xD0\xCF\x11\xE0"))
        throw ImportError(
            QStringLiteral("文件 %1 是旧版 Excel 工作簿（.xls），无法读取：请另存为 xlsx 或 CSV 后再导入。")
                .arg(shown(path)));
    if (workbookName)
        throw ImportError(QStringLiteral("文件 %1 不是有效的 Excel 工作簿。").arg(shown(path)));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ImportError(QStringLiteral("无法读取文件 %1：%2").arg(shown(path), file.errorString()));
    file.close();
    QString encoding;
    QString text;
    try {
        text = decodeBillText(bytes, &encoding);
        bytes = QByteArray();
    } catch (const ImportError& e) {
        throw ImportError(QStringLiteral("文件 %1 不是账单：%2请选择 CSV 或 xlsx 格式的账单文件。")
                              .arg(shown(path), e.message()));
    }
    if (trimBlanks(text).isEmpty())
        throw ImportError(QStringLiteral("文件 %1 是空的。").arg(shown(path)));
    const QChar separator = detectSeparator(text);
    QVector<BillProblem> unreadable;
    QVector<BillRow> rows = parseCsv(text, separator, &unreadable, progress);
    text = QString();
    BillTable table = tableFromRows(std::move(rows), path);
    // A line lost to an open quote counts only below the header.
    for (const BillProblem& p : unreadable)
        if (p.line > table.headerLine)
            table.problems << p;
    std::sort(table.problems.begin(), table.problems.end(),
              [](const BillProblem& a, const BillProblem& b) { return a.line < b.line; });
    table.format = encoding;
    table.separator = separator;
    return table;
}
