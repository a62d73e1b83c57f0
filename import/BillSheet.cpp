// Workbook bills: the first sheet of an xlsx package, its XML read as it unpacks. Every part is
// bounded in size and in the depth of its elements; a row keeps only the cells it has.
#include "import/BillSources.h"

#include "core/Text.h"
#include "output/XlsxPackage.h"
#include "output/XlsxWriter.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <climits>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

// Every failure of the package's structure is worded through this: the path as shownPath gives it,
// then the reason.
QString notAWorkbook(const QString& path, const QString& why)
{
    return QStringLiteral("文件 %1 不是有效的 Excel 工作簿：%2").arg(shownPath(path), why);
}

// What went wrong in a part's XML, in words first; the parser's own text only as the detail.
QString xmlProblem(const QString& part, const QXmlStreamReader& xml)
{
    QString what;
    // A part that stops mid-way gets its own wording first; an over-long entity expansion is told
    // apart only by the parser's message text, so any other error falls to the generic "not
    // well-formed" wording.
    if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        what = QStringLiteral("%1 在结尾处不完整").arg(part);
    else if (xml.errorString().contains(QLatin1String("expansion limit"), Qt::CaseInsensitive))
        what = QStringLiteral("%1 中的实体展开后太长").arg(part);
    else
        what = QStringLiteral("%1 不是格式正确的 XML").arg(part);
    // The line and column are where the parser stopped, inside the unpacked part rather than the
    // xlsx file.
    return QStringLiteral("%1（第 %2 行第 %3 列）。（详情：%4）")
        .arg(what)
        .arg(xml.lineNumber())
        .arg(xml.columnNumber())
        .arg(xml.errorString());
}

// One part of the package, its XML read piece by piece as it unpacks, up to `limit` bytes and
// `nesting` levels of elements.
class XmlPart {
public:
    // Several parts share one QuaZip; when the entry cannot be made current, the part stays closed
    // with a declared size of 0, and callers must test isOpen before reading.
    XmlPart(QuaZip& zip, const QString& name, qint64 limit, int nesting, const QString& path)
        : m_file(&zip), m_name(name), m_limit(limit), m_nesting(nesting), m_path(path)
    {
        if (!zip.setCurrentFile(name))
            return;
        QuaZipFileInfo64 info;
        // uncompressedSize is unsigned 64-bit, so it is clamped to LLONG_MAX before the cast to
        // avoid turning negative; the declared size only feeds progress, never the limit.
        if (zip.getCurrentFileInfo(&info))
            m_declared = qint64(qMin<quint64>(info.uncompressedSize, quint64(LLONG_MAX)));
        // QuaZipFile opens whichever entry is current, which is why setCurrentFile has to come
        // first.
        m_open = m_file.open(QIODevice::ReadOnly);
    }

    bool isOpen() const { return m_open; }
    qint64 unpacked() const { return m_unpacked; }
    qint64 declared() const { return m_declared; }
    int depth() const { return m_depth; }
    QXmlStreamReader& xml() { return m_xml; }

    // The next token, reading on as the XML needs more; Invalid at an error (and at the end of a
    // part that is cut short). Throws ImportError at the bounds.
    QXmlStreamReader::TokenType next()
    {
        // Data is added in pieces, so the reader reports a premature end whenever its buffer runs
        // dry; only once feed has seen the end of the entry is that error handed back as Invalid.
        for (;;) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid &&
                m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_done) {
                feed();
                continue;
            }
            // The depth is raised before the test, so with a nesting of 3 elements at depths 1 to
            // 3 pass and the fourth nested start throws.
            if (token == QXmlStreamReader::StartElement && ++m_depth > m_nesting)
                throw ImportError(notAWorkbook(
                    m_path, QStringLiteral("%1 的元素嵌套超过 %2 层。").arg(m_name).arg(m_nesting)));
            // Because the depth drops as the end token is returned, depth() after an EndElement is
            // one less than that element's own depth; callers add 1 to find which element closed.
            if (token == QXmlStreamReader::EndElement)
                --m_depth;
            return token;
        }
    }

    // Reads the next token into `token`; false at the end of the part or at an error.
    bool step(QXmlStreamReader::TokenType& token)
    {
        // Both an error and a clean end stop the loops; checkEnd afterwards tells the two apart.
        token = next();
        return token != QXmlStreamReader::Invalid && token != QXmlStreamReader::EndDocument;
    }

    // Throws ImportError when the XML was not whole and well-formed.
    void checkEnd()
    {
        // After a clean EndDocument there is no error, so this only throws for broken or truncated
        // XML.
        if (m_xml.hasError())
            throw ImportError(notAWorkbook(m_path, xmlProblem(m_name, m_xml)));
    }

private:
    void feed()
    {
        // One 64 KiB piece is unpacked per call, so memory stays bounded whatever the entry's
        // size.
        char buffer[64 * 1024];
        const qint64 n = m_open ? m_file.read(buffer, sizeof buffer) : 0;
        // A read of 0 with a zip error pending means decompression failed rather than reached the
        // end.
        if (n < 0 || (n == 0 && m_open && m_file.getZipError() != UNZ_OK))
            throw ImportError(notAWorkbook(m_path, QStringLiteral("%1 已损坏，无法解压。（详情：错误 %2）")
                                                       .arg(m_name)
                                                       .arg(m_file.getZipError())));
        if (n == 0) {
            m_done = true;
            if (m_open) {
                // Closing is where QuaZipFile checks the unpacked data against the stored
                // checksum, so a mismatch only shows here.
                m_file.close();
                if (m_file.getZipError() != UNZ_OK)
                    throw ImportError(
                        notAWorkbook(m_path, QStringLiteral("%1 已损坏（校验不符）。（详情：错误 %2）")
                                                 .arg(m_name)
                                                 .arg(m_file.getZipError())));
            }
            return;
        }
        // The size in the directory may lie; what comes out counts.
        m_unpacked += n;
        // The limit is in bytes and shown in MB by the shift: a limit of 50 << 20 reads as 50.
        if (m_unpacked > m_limit)
            throw ImportError(QStringLiteral("文件 %1 太大：%2 解压后超过 %3 MB，无法作为账单导入。")
                                  .arg(shownPath(m_path), m_name)
                                  .arg(m_limit >> 20));
        // n is at most 64 KiB, so the int cast cannot overflow.
        m_xml.addData(QByteArray(buffer, int(n)));
    }

    // Reads from the shared QuaZip's current entry.
    QuaZipFile m_file;
    QString m_name;
    qint64 m_limit;
    int m_nesting;
    QString m_path;
    QXmlStreamReader m_xml;
    bool m_open = false;
    // True once the entry has no more data, so a premature end from then on is real.
    bool m_done = false;
    // Counted from what actually came out, unlike m_declared, which comes from the directory.
    qint64 m_unpacked = 0;
    qint64 m_declared = 0;
    // The depth of the element last started, kept by next().
    int m_depth = 0;
};

// The text of the <t> or <v> elements of a string or cell, without the reading aids (<rPh>) among it:
// the depth of the element being collected and of the one being skipped (0 for none).
struct TextDepths {
    // Example: in <si><t>A</t><rPh><t>B</t></rPh></si> the rPh sets skip, so its own <t> starts
    // text but collecting stays false and only A is kept.
    int text = 0;
    // Depth of the rPh being skipped; a nested rPh does not move it.
    int skip = 0;

    void start(QStringView name, int depth, bool wanted)
    {
        // Only the outermost rPh and the outermost wanted element are recorded, so inner elements
        // cannot end them early.
        if (name == QLatin1String("rPh") && skip == 0)
            skip = depth;
        else if (wanted && text == 0)
            text = depth;
    }
    bool collecting() const { return text > 0 && skip == 0; }
    // Each depth is cleared only when the element opened at that depth closes.
    void end(int closed)
    {
        if (skip == closed)
            skip = 0;
        if (text == closed)
            text = 0;
    }
};

// A relationship target relative to the workbook, as a path inside the package.
QString resolveTarget(const QString& target)
{
    // "/xl/worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml"; "worksheets/sheet1.xml"
    // becomes "xl/worksheets/sheet1.xml"; cleanPath folds any "..".
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    return QDir::cleanPath(QStringLiteral("xl/") + target);
}

// A date-formatted number: days since 1899-12-30, the fraction the time of day.
QString serialDate(double serial)
{
    // Written negated so that NaN, which fails every comparison, also falls back to the number
    // printed with 15 significant digits.
    if (!(serial >= 1 && serial < 2958466))
        return QString::number(serial, 'g', 15);
    // The time of day is rounded to whole seconds: a fraction of .75 lands at 18:00:00. UTC keeps
    // daylight saving out of the sum.
    const qint64 seconds = qRound64(serial * 86400.0);
    const QDateTime at = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addSecs(seconds);
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The built-in number formats that show a date or time.
bool isBuiltinDate(int id)
{
    // Ids of built-in formats; in readStyles a numFmt declared with the same id overrides this.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// Each row is parsed from the sheet's XML only as next() asks for it; the styles and shared
// strings are read whole beforehand.
class SheetBill final : public RowSource {
public:
    SheetBill(const QString& path, const BillLimits& limits, const Progress& progress)
        : m_path(path), m_zip(path), m_limits(limits), m_progress(progress)
    {
        // The rows this source gives keep only the cells present in the XML.
        format = QStringLiteral("xlsx");
        sparse = true;
        // Made once so that a bad row costs no formatting.
        m_beyond = QStringLiteral("有单元格超出了工作表的范围（最多 %1 列）").arg(limits.columns);
        m_tooMany = QStringLiteral("这一行超过 %1 个单元格").arg(limits.columns);
        m_tooLong = QStringLiteral("这一行超过 %1 个字符").arg(limits.rowChars);
        if (!m_zip.open(QuaZip::mdUnzip))
            throw ImportError(notAWorkbook(path, QStringLiteral("无法打开压缩包。")));
        // findParts sets the paths the two reads after it use; both finish before the sheet opens,
        // because endCell needs their results.
        findParts();
        readStyles();
        readSharedStrings();
        // The parts read before are locals already destroyed, so only this entry of the zip stays
        // open while rows are read.
        m_sheet = std::make_unique<XmlPart>(m_zip, m_sheetPath, limits.sheetBytes, limits.nesting, path);
        if (!m_sheet->isOpen())
            throw ImportError(notAWorkbook(path, QStringLiteral("缺少第一个工作表。")));
    }

    bool next(BillRow& row) override
    {
        // Once the sheet has ended, further calls return false without touching the reader.
        if (m_ended)
            return false;
        QXmlStreamReader& xml = m_sheet->xml();
        for (;;) {
            const auto token = m_sheet->next();
            if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument) {
                // Throws only if the sheet's XML was broken; a clean end just returns false.
                m_sheet->checkEnd();
                m_ended = true;
                return false;
            }
            const int depth = m_sheet->depth();
            if (token == QXmlStreamReader::StartElement) {
                const QStringView name = xml.name();
                if (name == QLatin1String("row")) {
                    beginRow(row, xml.attributes(), depth);
                } else if (m_rowDepth > 0 && name == QLatin1String("c")) {
                    beginCell(row, xml.attributes(), depth);
                } else {
                    // <v> and <t> are collected only inside a cell; rPh begins a skip anywhere.
                    m_text.start(name, depth,
                                 m_cellDepth > 0 &&
                                     (name == QLatin1String("v") || name == QLatin1String("t")));
                }
            } else if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference) {
                if (m_text.collecting()) {
                    const QStringView text = xml.text();
                    // The limit is checked before appending; the row is marked, but parsing goes
                    // on to the row's end so the next row starts in step.
                    if (m_value.size() + text.size() > m_limits.rowChars)
                        tooLong(row);
                    else
                        m_value += text;
                }
            } else if (token == QXmlStreamReader::EndElement) {
                // next() has already lowered the depth, so the element that closed sat one level
                // deeper.
                const int closed = depth + 1;
                m_text.end(closed);
                if (m_cellDepth == closed) {
                    endCell(row);
                } else if (m_rowDepth == closed) {
                    m_rowDepth = 0;
                    // A row with nothing to hand out is passed over and reading continues to the
                    // next.
                    if (endRow(row))
                        return true;
                }
            }
            // Reported every 65536 tokens as unpacked bytes, capped at the declared size, and only
            // when that size is known.
            if (m_progress && ++m_tokens % 65536 == 0 && m_sheet->declared() > 0)
                m_progress(qMin(m_sheet->unpacked(), m_sheet->declared()), m_sheet->declared());
        }
    }

private:
    // The first sheet, the shared strings and the styles, from the workbook and its relationships.
    void findParts()
    {
        // Only the first <sheet> with an id attribute counts; the attribute is matched by local
        // name, whatever its prefix.
        QString firstId;
        XmlPart workbook(m_zip, QStringLiteral("xl/workbook.xml"), m_limits.smallPartBytes, m_limits.nesting,
                         m_path);
        if (!workbook.isOpen())
            throw ImportError(notAWorkbook(m_path, QStringLiteral("缺少 xl/workbook.xml。")));
        QXmlStreamReader::TokenType t;
        while (workbook.step(t)) {
            if (t == QXmlStreamReader::StartElement && workbook.xml().name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute& a : workbook.xml().attributes())
                    if (a.name() == QLatin1String("id"))
                        firstId = a.value().toString();
                if (!firstId.isEmpty())
                    break;
            }
        }
        // A broken workbook.xml is reported as broken XML rather than as having no sheet.
        if (firstId.isEmpty()) {
            workbook.checkEnd();
            throw ImportError(notAWorkbook(m_path, QStringLiteral("工作簿中没有工作表。")));
        }
        XmlPart rels(m_zip, QStringLiteral("xl/_rels/workbook.xml.rels"), m_limits.smallPartBytes,
                     m_limits.nesting, m_path);
        if (!rels.isOpen())
            throw ImportError(notAWorkbook(m_path, QStringLiteral("找不到第一个工作表。")));
        while (rels.step(t)) {
            if (t != QXmlStreamReader::StartElement || rels.xml().name() != QLatin1String("Relationship"))
                continue;
            const QXmlStreamAttributes a = rels.xml().attributes();
            const QString target = resolveTarget(a.value(QLatin1String("Target")).toString());
            const QStringView type = a.value(QLatin1String("Type"));
            // The sheet is found by its Id; the shared strings and styles by the end of their
            // relationship type.
            if (a.value(QLatin1String("Id")) == firstId)
                m_sheetPath = target;
            else if (type.endsWith(QLatin1String("/sharedStrings")))
                m_sharedPath = target;
            else if (type.endsWith(QLatin1String("/styles")))
                m_stylesPath = target;
        }
        rels.checkEnd();
        // Every relationship was scanned, and none had the first sheet's Id.
        if (m_sheetPath.isEmpty())
            throw ImportError(notAWorkbook(m_path, QStringLiteral("找不到第一个工作表。")));
    }

    // Which cell styles show a date: their number format is a date format.
    void readStyles()
    {
        // With no styles part there are no date styles, so every number stays a number.
        if (m_stylesPath.isEmpty())
            return;
        XmlPart styles(m_zip, m_stylesPath, m_limits.smallPartBytes, m_limits.nesting, m_path);
        if (!styles.isOpen())
            return;
        // Custom formats by id: whether each shows a date.
        QHash<int, bool> custom;
        bool inCellXfs = false;
        QXmlStreamReader::TokenType t;
        while (styles.step(t)) {
            const QStringView name = styles.xml().name();
            if (t == QXmlStreamReader::StartElement) {
                const QXmlStreamAttributes a = styles.xml().attributes();
                if (name == QLatin1String("numFmt")) {
                    custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                  xlsx::isDateFormat(a.value(QLatin1String("formatCode")).toString()));
                } else if (name == QLatin1String("cellXfs")) {
                    // Only the xf entries of cellXfs count: a cell's s attribute is their index,
                    // so m_dateStyles is filled in that order.
                    inCellXfs = true;
                } else if (inCellXfs && name == QLatin1String("xf")) {
                    const int id = a.value(QLatin1String("numFmtId")).toInt();
                    // Looks the id up among the custom formats first, then falls back to the
                    // built-in date ids.
                    m_dateStyles << custom.value(id, isBuiltinDate(id));
                }
            } else if (t == QXmlStreamReader::EndElement && name == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
        styles.checkEnd();
    }

    // Every shared string, one after another in one text.
    void readSharedStrings()
    {
        if (m_sharedPath.isEmpty())
            return;
        // Read against partBytes rather than smallPartBytes, as this part holds the sheet's text.
        XmlPart part(m_zip, m_sharedPath, m_limits.partBytes, m_limits.nesting, m_path);
        if (!part.isOpen())
            return;
        QString current;
        int itemDepth = 0;
        TextDepths text;
        QXmlStreamReader::TokenType t;
        while (part.step(t)) {
            const int depth = part.depth();
            if (t == QXmlStreamReader::StartElement) {
                const QStringView name = part.xml().name();
                // A nested <si> does not restart the item.
                if (name == QLatin1String("si") && itemDepth == 0) {
                    itemDepth = depth;
                    current.clear();
                } else {
                    text.start(name, depth, itemDepth > 0 && name == QLatin1String("t"));
                }
            } else if (t == QXmlStreamReader::Characters || t == QXmlStreamReader::EntityReference) {
                if (text.collecting())
                    current += part.xml().text();
            } else if (t == QXmlStreamReader::EndElement) {
                const int closed = depth + 1;
                text.end(closed);
                // Each item's end offset is pushed even when it is empty, so indexes stay aligned:
                // "ab", "", "cde" give m_shared "abcde" and ends 2, 2, 5.
                if (itemDepth == closed) {
                    itemDepth = 0;
                    m_shared += xlsx::decodeText(current);
                    m_sharedEnds << quint32(m_shared.size());
                }
            }
        }
        part.checkEnd();
    }

    // An index out of range gives an empty view, so the cell is dropped as empty.
    QStringView shared(int index) const
    {
        if (index < 0 || index >= m_sharedEnds.size())
            return {};
        // With ends 2, 2, 5, index 2 begins at 2 and takes 3 characters: "cde".
        const quint32 begin = index == 0 ? 0 : m_sharedEnds[index - 1];
        return QStringView(m_shared).mid(begin, m_sharedEnds[index] - begin);
    }

    void beginRow(BillRow& row, const QXmlStreamAttributes& a, int depth)
    {
        // All per-row state is reset here, so a row left unfinished cannot leak into the next.
        row.clear();
        m_rowDepth = depth;
        m_cellDepth = 0;
        m_text = TextDepths();
        m_column = 0;
        m_cellCount = 0;
        m_sorted = true;
        bool ok = false;
        const int number = a.value(QLatin1String("r")).toInt(&ok);
        row.line = ok && number >= 1 && number <= m_limits.rows
                       ? number
                       : (m_lastLine < INT_MAX ? m_lastLine + 1 : m_lastLine);
        m_lastLine = row.line;
    }

    void beginCell(BillRow& row, const QXmlStreamAttributes& a, int depth)
    {
        m_cellDepth = depth;
        // A <v> left open in an earlier cell cannot carry its collecting into this one.
        m_text.text = 0;
        m_value.clear();
        const QStringView ref = a.value(QLatin1String("r"));
        const int fromRef = xlsx::columnOfRef(ref, m_limits.columns);
        // A reference column is 1-based; 0 means none, and the cell takes the column after the
        // last. With 3 columns, cells without r get 1, 2, 3, then -1.
        const int column = fromRef != 0 ? fromRef : (m_column < m_limits.columns ? m_column + 1 : -1);
        if (column < 0 && row.problem.isEmpty())
            row.problem = m_beyond;
        // Counts every <c>, repeated columns too, so a row cannot pass the limit by repeating
        // references.
        if (++m_cellCount > m_limits.columns && row.problem.isEmpty())
            row.problem = m_tooMany;
        // Held at the limit, so later cells without r are also beyond the range.
        m_column = column < 0 ? m_limits.columns : column;
        m_cellColumn = column;
        m_type = a.value(QLatin1String("t")).toString();
        // A missing s reads as 0, style 0.
        m_style = a.value(QLatin1String("s")).toInt();
    }

    void tooLong(BillRow& row)
    {
        if (row.problem.isEmpty())
            row.problem = m_tooLong;
    }

    void endCell(BillRow& row)
    {
        m_cellDepth = m_text.text = 0;
        // Once a row has a problem, or for a cell beyond the range, cells are no longer kept.
        if (!row.problem.isEmpty() || m_cellColumn <= 0)
            return;
        // The row's width is in 1-based columns.
        row.width = qMax(row.width, m_cellColumn);
        QString text;
        QStringView view;
        if (m_type == QLatin1String("s")) {
            bool ok = false;
            const int index = QStringView(m_value).trimmed().toInt(&ok);
            if (ok)
                view = shared(index);
        } else if (m_type == QLatin1String("inlineStr") || m_type == QLatin1String("str")) {
            text = xlsx::decodeText(m_value);
            view = text;
        } else if (m_type == QLatin1String("b")) {
            // A boolean is shown as TRUE or FALSE; only "1" is true.
            view = QStringView(m_value).trimmed() == QLatin1String("1") ? u"TRUE" : u"FALSE";
        } else if ((m_type.isEmpty() || m_type == QLatin1String("n")) && m_dateStyles.value(m_style)) {
            text = serialDate(m_value.toDouble());
            view = text;
        } else {
            // Any other type keeps its raw text, such as an error value.
            view = m_value;
        }
        // Empty cells are not added.
        if (view.isEmpty())
            return;
        if (row.text.size() + view.size() > m_limits.rowChars) {
            tooLong(row);
            return;
        }
        // A cell may hold a shared string any number of times: what the rows take stays in proportion
        // to what the sheet and its strings unpack to.
        m_delivered += view.size();
        // Example: 100000 characters unpacked so far, 10000 of shared strings and a row limit of
        // 10000 allow 8 × 110000 + 10000 = 890000 characters given out.
        if (m_delivered > 8 * (m_sheet->unpacked() + m_shared.size()) + m_limits.rowChars)
            throw ImportError(QStringLiteral("文件 %1 无法作为账单导入：工作表的单元格反复引用同样的长文字，"
                                             "内容远远超过文件本身。")
                                  .arg(shownPath(m_path)));
        // A column at or before the last kept cell marks the row for sorting at its end.
        if (!row.cells.isEmpty() && row.cells.last().column >= m_cellColumn - 1)
            m_sorted = false;
        // Columns are 0-based in the row.
        row.addCell(m_cellColumn - 1, view);
    }

    // True when the row is one to hand out.
    bool endRow(BillRow& row)
    {
        // A row with a problem is handed out with only its line and problem, so the caller can
        // report it; its cells are dropped.
        if (!row.problem.isEmpty()) {
            const QString problem = row.problem;
            const int line = row.line;
            row.clear();
            row.line = line;
            row.problem = problem;
            return true;
        }
        if (!m_sorted)
            sortCells(row);
        // A row with no filled cells is not handed out.
        return row.filledCells() > 0;
    }

    // Cells given out of order, or twice: in column order, the last of a column winning.
    static void sortCells(BillRow& row)
    {
        QVector<int> order(row.cells.size());
        for (int i = 0; i < order.size(); ++i)
            order[i] = i;
        // The sort is stable, so cells of one column keep their given order. Columns 3, 1, 3 give
        // the order 1, 3, 3.
        std::stable_sort(order.begin(), order.end(),
                         [&row](int a, int b) { return row.cells[a].column < row.cells[b].column; });
        BillRow sorted;
        sorted.line = row.line;
        sorted.width = row.width;
        for (int k = 0; k < order.size(); ++k) {
            // Skips a cell when the next in the order has its column, so the last given wins.
            if (k + 1 < order.size() && row.cells[order[k + 1]].column == row.cells[order[k]].column)
                continue;
            const int i = order[k];
            // Each cell's end is an offset into row.text; its text starts where the cell before it
            // in the given order ended.
            const int begin = i == 0 ? 0 : row.cells[i - 1].end;
            sorted.addCell(row.cells[i].column, QStringView(row.text).mid(begin, row.cells[i].end - begin));
        }
        row = std::move(sorted);
    }

    QString m_path;
    QuaZip m_zip;
    BillLimits m_limits;
    Progress m_progress;
    QString m_sheetPath, m_sharedPath, m_stylesPath;
    // Indexed by a cell's s value: whether that style shows a date.
    QVector<bool> m_dateStyles;
    QString m_shared;
    // Cumulative end offsets of each shared string in m_shared.
    QVector<quint32> m_sharedEnds;
    // Made only once findParts has found the sheet's path.
    std::unique_ptr<XmlPart> m_sheet;
    bool m_ended = false;
    qint64 m_tokens = 0;
    // Characters handed out in cells so far, held against what was unpacked.
    qint64 m_delivered = 0;
    // Line of the last row begun, for rows without a usable r.
    int m_lastLine = 0;
    // The row and cell being read: the depth of their elements (0 outside), the text collected.
    int m_rowDepth = 0, m_cellDepth = 0;
    TextDepths m_text;
    // The last column taken in the row, the current cell's column (-1 beyond the range), the cells
    // counted and the cell's style.
    int m_column = 0, m_cellColumn = 0, m_cellCount = 0, m_style = 0;
    // False when a row's cells came out of column order or repeated a column.
    bool m_sorted = true;
    QString m_beyond, m_tooMany, m_tooLong; // the rows' problems, made once
    QString m_type;
    QString m_value;
};

} // namespace

// The constructor throws ImportError for a package it cannot read, so a source is returned only
// with its first sheet open.
std::unique_ptr<RowSource> openWorkbookBill(const QString& path, const BillLimits& limits,
                                            const Progress& progress)
{
    return std::make_unique<SheetBill>(path, limits, progress);
}
