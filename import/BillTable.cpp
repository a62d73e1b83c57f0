/*
 * Reads a bill file into a compact table and supplies the row types that hold it. A BillRow packs
 * its non-empty cells' texts into one string, and each cell records its column and where its text
 * ends. BillRows packs many rows the same way, with text offsets shared across all rows, and
 * BillProblems stores each distinct reason once. BillReader checks the file, picks a text or
 * workbook source by the file's first bytes, and buffers lines until it finds the header. Its
 * next() then streams the rows below the header, dropping blank and summary lines and holding back
 * short rows until it knows whether the table goes on. readBillFile drains a reader into a
 * BillTable.
 */
#include "import/BillTable.h"

#include "core/Text.h"
#include "import/BillMapping.h"
#include "import/BillSources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>

namespace {

bool hasText(QStringView text)
{
    // Any code above the space counts as text, so tabs, line breaks and NUL are blanks, while
    // every non-ASCII character counts as text.
    for (const QChar c : text)
        if (c.unicode() > ' ')
            return true;
    return false;
}

// A footer or total line: its first text says so. Only the first character is looked at for most
// rows (a date or a name).
bool isSummaryLine(const BillRow& row)
{
    // A cell's text runs from the previous cell's end to its own end. The loop stops at the first
    // cell that holds more than blanks.
    QStringView first;
    for (int i = 0; i < row.cells.size() && first.isEmpty(); ++i) {
        const int begin = i == 0 ? 0 : row.cells[i - 1].end;
        const QStringView cell = QStringView(row.text).mid(begin, row.cells[i].end - begin);
        if (hasText(cell))
            first = cell;
    }
    while (!first.isEmpty() && first.front().unicode() <= ' ')
        first = first.mid(1);
    if (first.isEmpty())
        return false;
    // Holds the first character of every mark below, plus the one that starts a count line. A row
    // whose first text starts with anything else is rejected after a single lookup.
    static const QString starts = QStringLiteral("合总小累汇本共笔已待收支交导注温-—=＝");
    if (!starts.contains(first.front()))
        return false;
    static const QStringList marks = {
        QStringLiteral("合计"),     QStringLiteral("总计"),     QStringLiteral("小计"),
        QStringLiteral("累计"),     QStringLiteral("汇总"),     QStringLiteral("本页"),
        QStringLiteral("本期合计"), QStringLiteral("笔数"),     QStringLiteral("总笔数"),
        QStringLiteral("已收入"),   QStringLiteral("已支出"),   QStringLiteral("待收入"),
        QStringLiteral("待支出"),   QStringLiteral("收入合计"), QStringLiteral("支出合计"),
        QStringLiteral("总收入"),   QStringLiteral("总支出"),   QStringLiteral("交易合计"),
        QStringLiteral("导出时间"), QStringLiteral("注："),     QStringLiteral("温馨提示"),
        QStringLiteral("---"),      QStringLiteral("———"),      QStringLiteral("——"),
        QStringLiteral("==="),      QStringLiteral("＝＝＝")};
    for (const QString& m : marks)
        if (first.startsWith(m))
            return true;
    // "共7笔记录", "共 12 笔"
    if (first.front() == QChar(0x5171)) {
        // For example, "共 12 笔" skips the ASCII spaces and finds the digit '1', so it is a summary
        // line; a word that only shares the first character is not.
        QStringView rest = first.mid(1);
        while (!rest.isEmpty() && rest.front() == QLatin1Char(' '))
            rest = rest.mid(1);
        return !rest.isEmpty() && rest.front().isDigit();
    }
    return false;
}

QString cellHeader(QStringView cell)
{
    return trimBlanks(cell.toString());
}

} // namespace

QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

int headerScore(const BillRow& row)
{
    // For example, three recognised cells with one Date among them score 3; two recognised cells
    // with neither Date nor Amount score 0, as does a lone Date.
    int recognised = 0;
    bool key = false;
    for (int i = 0; i < row.cells.size(); ++i) {
        const int begin = i == 0 ? 0 : row.cells[i - 1].end;
        const BillField field =
            recogniseHeader(QStringView(row.text).mid(begin, row.cells[i].end - begin).toString());
        if (field == BillField::Ignore)
            continue;
        ++recognised;
        key = key || field == BillField::Date || field == BillField::Amount;
    }
    return recognised >= 2 && key ? recognised : 0;
}

// --- Rows ----------------------------------------------------------------------------------------

QStringView BillRow::cell(int column) const
{
    // Cells are stored by ascending column, so a binary search finds the cell. A column without a
    // stored cell gives an empty view.
    const auto it = std::lower_bound(cells.cbegin(), cells.cend(), column,
                                     [](const Cell& c, int col) { return c.column < col; });
    if (it == cells.cend() || it->column != column)
        return {};
    const int begin = it == cells.cbegin() ? 0 : (it - 1)->end;
    return QStringView(text).mid(begin, it->end - begin);
}

QStringList BillRow::cellList() const
{
    QStringList list;
    // Holds exactly `width` entries; columns without a cell become empty strings.
    list.reserve(width);
    for (int c = 0; c < width; ++c)
        list << cell(c).toString();
    return list;
}

int BillRow::filledCells() const
{
    int filled = 0;
    for (int i = 0; i < cells.size(); ++i) {
        const int begin = i == 0 ? 0 : cells[i - 1].end;
        if (hasText(QStringView(text).mid(begin, cells[i].end - begin)))
            ++filled;
    }
    return filled;
}

int BillRow::filledWidth() const
{
    // Scans back from the last stored cell. For cells at columns 0, 2 and 5, where column 5 holds
    // only spaces, the result is 3.
    for (int i = int(cells.size()) - 1; i >= 0; --i) {
        const int begin = i == 0 ? 0 : cells[i - 1].end;
        if (hasText(QStringView(text).mid(begin, cells[i].end - begin)))
            return cells[i].column + 1;
    }
    return 0;
}

void BillRow::clear()
{
    // The row is read into again and again: its memory stays.
    line = 0;
    width = 0;
    text.resize(0);
    cells.resize(0);
    problem.clear();
}

void BillRow::addCell(int column, QStringView cellText)
{
    // Callers must add columns in ascending order for cell()'s search to work. An empty cellText
    // still adds a cell of zero length.
    text.append(cellText);
    cells.append(Cell{column, int(text.size())});
    width = qMax(width, column + 1);
}

QStringView BillRows::cell(int row, int column) const
{
    // A row's cells run from its firstCell to the next row's firstCell, or to the end of m_cells
    // for the last row.
    const quint32 first = m_rows.at(row).firstCell;
    const quint32 last = row + 1 < m_rows.size() ? m_rows.at(row + 1).firstCell : quint32(m_cells.size());
    const auto begin = m_cells.cbegin() + first, end = m_cells.cbegin() + last;
    const auto it = std::lower_bound(begin, end, quint32(column),
                                     [](const Cell& c, quint32 col) { return c.column < col; });
    if (it == end || it->column != quint32(column))
        return {};
    // Offsets are global across rows, so a row's first cell starts at the previous row's last end.
    // Only the very first cell of the table starts at 0.
    const quint32 textBegin = it == m_cells.cbegin() ? 0 : (it - 1)->end;
    return QStringView(m_text).mid(textBegin, it->end - textBegin);
}

QStringList BillRows::cells(int row, int width) const
{
    QStringList list;
    list.reserve(width);
    for (int c = 0; c < width; ++c)
        list << cell(row, c).toString();
    return list;
}

BillRow BillRows::at(int row, int width) const
{
    BillRow out;
    out.line = line(row);
    const quint32 first = m_rows.at(row).firstCell;
    const quint32 last = row + 1 < m_rows.size() ? m_rows.at(row + 1).firstCell : quint32(m_cells.size());
    for (quint32 i = first; i < last; ++i) {
        const quint32 begin = i == 0 ? 0 : m_cells[i - 1].end;
        out.addCell(int(m_cells[i].column), QStringView(m_text).mid(begin, m_cells[i].end - begin));
    }
    // Replaces the width that addCell derived from the highest column with the width the caller
    // asks for.
    out.width = width;
    return out;
}

void BillRows::append(const BillRow& row, int width)
{
    // The entry is added before its cells, so a row without cells still counts and reads back as
    // empty.
    m_rows.append(Entry{row.line, quint32(m_cells.size())});
    int begin = 0;
    for (const BillRow::Cell& c : row.cells) {
        // Cells ascend by column, so the first cell at or past `width` ends the row.
        if (c.column >= width)
            break;
        m_text.append(QStringView(row.text).mid(begin, c.end - begin));
        // The end is an offset into the shared m_text kept as 32 bits, which is why readBillFile
        // checks the text size before appending.
        m_cells.append(Cell{quint32(m_text.size()), quint32(c.column)});
        begin = c.end;
    }
}

void BillProblems::append(int line, const QString& reason)
{
    // For example, a thousand ragged rows of the same width add a thousand line numbers but only
    // one reason string.
    auto it = m_reasonIndex.constFind(reason);
    if (it == m_reasonIndex.constEnd()) {
        it = m_reasonIndex.insert(reason, int(m_reasons.size()));
        m_reasons << reason;
    }
    m_lines << line;
    m_reasonOf << *it;
}

// --- Reader --------------------------------------------------------------------------------------

struct BillReader::Impl {
    QString path;
    BillLimits limits;
    std::unique_ptr<RowSource> source;
    // Fields filled by findHeader; width is the header's filled width and the length of headers.
    int headerLine = 0;
    QStringList headers;
    int width = 0;
    int linesRead = 0;
    int summaryLines = 0;

    // Lines read while looking for the header, handed out after it.
    QVector<BillRow> early;
    int earlyAt = 0;

    // Lines after the last row that fills at least half of the header's width: dropped at the end
    // unless such a row follows. Problems among them are kept either way.
    enum Pending : char { ShortRow = 'r', RaggedRow = 's', Problem = 'p' };
    BillRows pendingRows;
    BillProblems pendingProblems;
    // The kinds of held-back lines in file order. ShortRow entries index pendingRows; RaggedRow
    // and Problem entries both index pendingProblems. flushAt is -1 when no flush is under way.
    QVector<char> pendingOrder;
    int flushAt = -1, flushRow = 0, flushProblem = 0;
    bool keepProblemsOnly = false;
    // A full-width row that ended a pending run. It is handed out after the run is flushed.
    BillRow held;
    bool holding = false;
    bool ended = false;

    // The next line below the header, counted against the bound on rows.
    bool pull(BillRow& row)
    {
        // Header-search lines come out first and their memory is freed once used up. They were
        // already counted against the row bound when read.
        if (earlyAt < early.size()) {
            row = std::move(early[earlyAt++]);
            if (earlyAt == early.size())
                early = {};
            return true;
        }
        if (!readLine(row))
            return false;
        return true;
    }

    bool readLine(BillRow& row)
    {
        if (!source->next(row))
            return false;
        // Counts every line the source yields, bad ones and those above the header included.
        // Reading the (rows + 1)th line throws.
        if (++linesRead > limits.rows)
            throw ImportError(QStringLiteral("文件 %1 超过 %2 行：账单最多 %2 行，请把它分成几个文件再导入。")
                                  .arg(shownPath(path))
                                  .arg(limits.rows));
        return true;
    }

    // The header is the first of the first 200 rows with recognised bill headers, else the first row
    // of two or more cells.
    void findHeader()
    {
        int header = -1, good = 0;
        BillRow row;
        // The search stops after 200 readable lines, or 10000 lines in all when most are bad, or
        // at the end of the file.
        while (good < 200 && early.size() < 10000 && readLine(row)) {
            if (row.problem.isEmpty())
                ++good;
            early << std::move(row);
            row = BillRow();
        }
        for (int i = 0; i < early.size() && header < 0; ++i)
            if (early[i].problem.isEmpty() && headerScore(early[i]) > 0)
                header = i;
        // The fallback applies only when no line scores as a header.
        for (int i = 0; i < early.size() && header < 0; ++i)
            if (early[i].problem.isEmpty() && early[i].filledCells() >= 2)
                header = i;
        if (header < 0)
            throw ImportError(
                QStringLiteral("文件 %1 中找不到表格：没有一行含有两个以上的列。").arg(shownPath(path)));
        const BillRow& h = early[header];
        headerLine = h.line;
        // Trailing blank header cells do not count: a header of "日期,金额,," gives a width of 2.
        width = h.filledWidth();
        for (int c = 0; c < width; ++c)
            headers << cellHeader(h.cell(c));
        // Lines above the header are never handed out.
        earlyAt = header + 1;
    }

    QString raggedReason(int rowWidth)
    {
        // Rows of the same width share one reason string.
        if (rowWidth != lastRaggedWidth) {
            lastRaggedWidth = rowWidth;
            lastRagged = QStringLiteral("有 %1 列，与表头的 %2 列不符").arg(rowWidth).arg(width);
        }
        return lastRagged;
    }
    int lastRaggedWidth = -1;
    QString lastRagged;

    void clearPending()
    {
        pendingRows = BillRows();
        pendingProblems = BillProblems();
        pendingOrder.clear();
        flushAt = -1;
        flushRow = flushProblem = 0;
    }

    // Hands out the next held-back line; false when none is left.
    bool flushOne(BillRow& out)
    {
        while (flushAt >= 0 && flushAt < pendingOrder.size()) {
            const char kind = pendingOrder[flushAt++];
            if (kind == ShortRow) {
                // The index advances even when the row is skipped, so pendingRows stays aligned
                // with pendingOrder.
                const int index = flushRow++;
                if (keepProblemsOnly)
                    continue;
                out = pendingRows.at(index, width);
                return true;
            }
            const BillProblem p = pendingProblems.at(flushProblem++);
            // At the end of input only lines the source could not read survive; short and ragged
            // rows after the table are dropped.
            if (keepProblemsOnly && kind != Problem)
                continue;
            out.clear();
            out.line = p.line;
            out.problem = p.reason;
            return true;
        }
        // Once the run is out, the buffers reset so the next run starts empty.
        if (flushAt >= 0)
            clearPending();
        return false;
    }

    bool next(BillRow& out)
    {
        for (;;) {
            if (flushOne(out))
                return true;
            if (holding) {
                holding = false;
                std::swap(out, held);
                return true;
            }
            if (ended)
                return false;
            // The pending run turned out to be the table's tail, so it is flushed with only its
            // problems.
            if (!pull(out)) {
                ended = true;
                keepProblemsOnly = true;
                flushAt = pendingOrder.isEmpty() ? -1 : 0;
                continue;
            }
            if (!out.problem.isEmpty()) {
                // With nothing pending, a bad line goes straight out; otherwise it joins the queue
                // to keep file order.
                if (pendingOrder.isEmpty())
                    return true;
                pendingProblems.append(out.line, out.problem);
                pendingOrder << Problem;
                continue;
            }
            const int filled = out.filledWidth();
            if (filled == 0)
                continue;
            // Summary lines are counted and dropped wherever they appear, even inside the table,
            // and they neither start nor end a pending run.
            if (isSummaryLine(out)) {
                ++summaryLines;
                continue;
            }
            // A sheet leaves out empty cells: only text past the header's last column is too wide.
            const bool fits = source->sparse ? filled <= width
                                             : out.width == width || (out.width > width && filled <= width);
            // With a header width of 7, a row filling 3 columns is short (6 < 7); one filling 4 is
            // not.
            if (filled * 2 < width) {
                // Text after the table (counts, sums, a line of dashes) fills less than half of a row.
                if (fits) {
                    pendingRows.append(out, width);
                    pendingOrder << ShortRow;
                } else {
                    pendingProblems.append(out.line, raggedReason(out.width));
                    pendingOrder << RaggedRow;
                }
                continue;
            }
            // A wide row becomes a problem, but it still counts as a full row that ends a pending
            // run.
            if (!fits) {
                const int line = out.line, rowWidth = out.width;
                out.clear();
                out.line = line;
                out.problem = raggedReason(rowWidth);
            } else {
                cutToWidth(out);
            }
            if (pendingOrder.isEmpty())
                return true;
            // The full row waits in `held` while flushAt = 0 makes the loop hand out the run
            // first, with short rows kept.
            std::swap(held, out);
            holding = true;
            flushAt = 0;
        }
    }

    // The row's cells left of the header's width only.
    void cutToWidth(BillRow& row) const
    {
        // Cells ascend by column, so trimming from the back removes exactly those past the width;
        // the text is then cut at the last kept end.
        while (!row.cells.isEmpty() && row.cells.last().column >= width)
            row.cells.removeLast();
        row.text.truncate(row.cells.isEmpty() ? 0 : row.cells.last().end);
        row.width = width;
    }
};

// Checks run in order: exists, non-empty, within the byte bound, readable, then the first bytes.
// The file is opened only to peek; the sources open it again.
BillReader::BillReader(const QString& path, const Progress& progress, const BillLimits& limits)
    : d(std::make_unique<Impl>())
{
    d->path = path;
    d->limits = limits;
    const QFileInfo info(path);
    if (!info.isFile())
        throw ImportError(QStringLiteral("找不到文件 %1。").arg(shownPath(path)));
    if (info.size() == 0)
        throw ImportError(QStringLiteral("文件 %1 是空的。").arg(shownPath(path)));
    if (info.size() > limits.fileBytes)
        throw ImportError(QStringLiteral("文件 %1 太大（%2 MB）：账单文件最大 %3 MB。")
                              .arg(shownPath(path))
                              .arg(double(info.size()) / (1024 * 1024), 0, 'f', 1)
                              .arg(limits.fileBytes / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(
            QStringLiteral("无法读取文件 %1。（详情：%2）").arg(shownPath(path), file.errorString()));
    const QByteArray head = file.peek(8);
    file.close();
    const bool workbookName = path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ||
                              path.endsWith(QLatin1String(".xlsm"), Qt::CaseInsensitive);
    // Content decides the reader: a file starting with the zip signature goes to the workbook
    // reader whatever its name. A name alone only rejects a non-zip .xlsx or .xlsm.
    if (head.startsWith("PK\x03\x04")) {
        d->source = openWorkbookBill(path, limits, progress);
    } else if (head.startsWith("\xD0\xCF\x11\xE0")) {
        throw ImportError(
            QStringLiteral("文件 %1 是旧版 Excel 工作簿（.xls），无法读取：请另存为 xlsx 或 CSV 后再导入。")
                .arg(shownPath(path)));
    } else if (workbookName) {
        throw ImportError(QStringLiteral("文件 %1 不是有效的 Excel 工作簿。").arg(shownPath(path)));
    } else {
        d->source = openTextBill(path, limits, progress);
    }
    // Throws when the first lines hold no table, so a constructed reader always has a header.
    d->findHeader();
}

BillReader::~BillReader() = default;

const QString& BillReader::fileName() const
{
    return d->path;
}

const QString& BillReader::format() const
{
    return d->source->format;
}

QChar BillReader::separator() const
{
    return d->source->separator;
}

int BillReader::headerLine() const
{
    return d->headerLine;
}

int BillReader::summaryLines() const
{
    return d->summaryLines;
}

const QStringList& BillReader::headers() const
{
    return d->headers;
}

bool BillReader::next(BillRow& row)
{
    return d->next(row);
}

BillTable readBillFile(const QString& path, const Progress& progress, const BillLimits& limits)
{
    BillReader reader(path, progress, limits);
    BillTable table;
    table.fileName = path;
    table.format = reader.format();
    table.separator = reader.separator();
    table.headerLine = reader.headerLine();
    table.headers = reader.headers();
    const int width = int(table.headers.size());
    BillRow row;
    while (reader.next(row)) {
        // The table keeps places in its text as 32-bit numbers.
        if (table.rows.textSize() + row.text.size() > INT_MAX)
            throw ImportError(QStringLiteral("文件 %1 的文字太多，无法一次导入：请把它分成几个文件再导入。")
                                  .arg(shownPath(path)));
        if (row.problem.isEmpty())
            table.rows.append(row, width);
        else
            table.problems.append(row.line, row.problem);
    }
    // Read after the loop, since the count grows while rows are read.
    table.summaryLines = reader.summaryLines();
    return table;
}
