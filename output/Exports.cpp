/*
 * Writes the category rankings, transaction records and budget lines out as xlsx workbooks, CSV
 * tables or HTML pages. Each format has one generic writer (writeWorkbook, writeCsv, writePage).
 * It walks the rows through `rowAt` and hands each row to a cell or value function, reporting
 * progress after every row. CSV and HTML output goes through PieceWriter, which buffers the text
 * and makes the file take the target's place only on commit. HTML templates are cut at
 * kTemplateMarker into a head, a row pattern and a foot, and their placeholders are filled for
 * each row; csvField and htmlEscape guard every text placed in the output.
 */
#include "output/Exports.h"

#include "core/Dates.h"
#include "core/Errors.h"
#include "core/Files.h"
#include "core/Text.h"
#include "output/XlsxWriter.h"

#include <QDir>

// Separates a page template's sections; readTemplate needs at least three non-empty pieces between
// these markers.
const QString kTemplateMarker = QStringLiteral("<!-- - -->");

namespace {

const QString kNbsp = QStringLiteral("&nbsp;");

// The order of each column list must match the order of the cells its row function builds;
// writeWorkbook finds the 项目 column by name to place the totals under it.
const QStringList kRankingColumns = {QStringLiteral("类别"), QStringLiteral("项目"), QStringLiteral("数量"),
                                     QStringLiteral("收入"), QStringLiteral("支出"), QStringLiteral("比例")};
const QStringList kRecordColumns = {QStringLiteral("日期"), QStringLiteral("项目"), QStringLiteral("收入"),
                                    QStringLiteral("支出"), QStringLiteral("备注")};
const QStringList kBudgetColumns = {QStringLiteral("项目"), QStringLiteral("预算"), QStringLiteral("已用"),
                                    QStringLiteral("剩余"), QStringLiteral("状态")};
// A budget's table for other programs has the columns `zendrel-cli budget show` prints.
const QStringList kBudgetCsvColumns = {QStringLiteral("line"), QStringLiteral("budget"), QStringLiteral("spent"),
                                       QStringLiteral("left"), QStringLiteral("state")};

// The title and the totals, each alone in the 项目 column below the rows.
QStringList totalTexts(const ReportHeader& header)
{
    // Each total's caption and value are joined with no separator, so any spacing must be in the
    // texts themselves.
    QStringList texts{header.title()};
    for (const ReportHeader::Total& t : header.totals())
        texts << t.caption + t.value;
    return texts;
}

// The cells of one ranking line and of one record, in the columns above.
QVector<XlsxCell> rankingRow(const CategoryTotal& line)
{
    // The sum fills the 收入 column for an income and the 支出 column for any other type; the other
    // column gets an empty cell.
    const bool income = line.type == RecordType::Income;
    const XlsxCell sum = XlsxCell::amount(line.sum);
    return {XlsxCell::text(typeText(line.type)), XlsxCell::text(line.category),
            XlsxCell::count(line.count),         income ? sum : XlsxCell(),
            income ? XlsxCell() : sum,           XlsxCell::share(line.shareHundredths)};
}

QVector<XlsxCell> recordRow(const Record& record)
{
    const bool income = record.type == RecordType::Income;
    const XlsxCell amount = XlsxCell::amount(record.amount);
    return {XlsxCell::text(formatYmd(record.date)), XlsxCell::text(record.category),
            income ? amount : XlsxCell(), income ? XlsxCell() : amount, XlsxCell::text(record.note)};
}

QVector<XlsxCell> budgetRow(const BudgetReportLine& line)
{
    return {XlsxCell::text(line.name), XlsxCell::amount(line.budget), XlsxCell::amount(line.spent),
            XlsxCell::amount(line.left), XlsxCell::text(line.state)};
}

// Row i of the lines or records being written; a record is made from the table only when written.
template <typename Line> const Line& rowAt(const QVector<Line>& lines, qsizetype i)
{
    return lines.at(i);
}

Record rowAt(const RecordTable& records, qsizetype i)
{
    return records.record(i);
}

template <typename Rows, typename Cells>
void writeWorkbook(const QString& templateFile, const QString& targetFile, const QStringList& columns,
                   const ReportHeader& header, const Rows& rows, Cells cells, const Progress& progress)
{
    const QStringList totals = totalTexts(header);
    // The writer is told the data rows plus the title and totals lines, e.g. 40 records and a
    // title with two totals give 43.
    XlsxWriter writer(templateFile, targetFile, columns, rows.size() + totals.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        writer.appendRow(cells(rowAt(rows, i)));
        // Progress is counted from 1, so the last call reports rows.size() of rows.size().
        reportProgress(progress, i + 1, rows.size());
    }
    // Each workbook column list here contains 项目, so indexOf does not return -1 for the calls in
    // this file.
    const int nameColumn = int(columns.indexOf(QStringLiteral("项目")));
    for (const QString& text : totals)
        writer.appendCell(nameColumn, text);
    // Nothing is committed if a row throws first.
    writer.commit();
}

// A CSV line of the cells: texts protected and quoted as needed, numbers as they are.
QString csvLine(const QVector<XlsxCell>& cells)
{
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        const XlsxCell& c = cells.at(i);
        // Only text cells go through the formula guard; a share is formatted by formatShare, and
        // an empty cell leaves nothing between its commas.
        if (c.kind() == XlsxCell::Kind::Text)
            line += csvField(c.textValue(), true);
        else if (c.kind() == XlsxCell::Kind::Share)
            line += formatShare(c.number());
        else if (c.kind() != XlsxCell::Kind::Empty)
            line += c.numberValue();
    }
    // Every line ends in CRLF, the header row included.
    return line + QStringLiteral("\r\n");
}

// A file (a page, a CSV table) written in pieces as its rows are made; it takes the target's place
// only when it is complete (a device or a pipe is written in place, see OutputFile).
class PieceWriter {
public:
    explicit PieceWriter(const QString& fileName) : m_file(fileName), m_name(fileName)
    {
        // A target that cannot be opened throws at once, before any row is made.
        if (!m_file.open())
            fail();
    }
    void write(const QString& text)
    {
        m_buffer += text;
        // The buffer counts UTF-16 code units, so memory stays near 256 Ki characters however many
        // rows are written.
        if (m_buffer.size() >= 256 * 1024)
            flush();
    }
    void commit()
    {
        // The last partial buffer must be written before commit, or the tail of the file would be
        // lost.
        flush();
        if (!m_file.commit())
            fail();
    }

private:
    void flush()
    {
        const QByteArray bytes = m_buffer.toUtf8();
        m_buffer.clear();
        // A short write counts as a failure and throws FileError with the path.
        if (m_file.device()->write(bytes) != bytes.size())
            fail();
    }
    [[noreturn]] void fail()
    {
        throw FileError(QStringLiteral("无法写入文件 %1：%2")
                            .arg(QDir::toNativeSeparators(m_name), m_file.errorString()));
    }

    OutputFile m_file;
    QString m_name;
    QString m_buffer;
};

// A table for other programs: the header row and one row per line or record, nothing else, so a
// spreadsheet's sums and filters and a re-import see data only. The title and totals are in the
// workbook, the page and the print.
template <typename Rows, typename Cells>
void writeCsv(const QString& targetFile, const QStringList& columns, const Rows& rows, Cells cells,
              const Progress& progress)
{
    PieceWriter file(targetFile);
    // A UTF-8 byte-order mark comes first, ahead of the header row.
    file.write(QString(QChar(0xFEFF)));
    // Column names pass through csvField like any text, so they are quoted when needed.
    QVector<XlsxCell> heading;
    for (const QString& column : columns)
        heading << XlsxCell::text(column);
    file.write(csvLine(heading));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        file.write(csvLine(cells(rowAt(rows, i))));
        reportProgress(progress, i + 1, rows.size());
    }
    file.commit();
}

// Compares the text at `at` with an already lowercased pattern, folding only A to Z: "#TOP"
// matches "#top", and other characters must be equal. A pattern running past the end never
// matches.
bool lowerAsciiEquals(QStringView text, qsizetype at, QStringView lowered)
{
    if (at + lowered.size() > text.size())
        return false;
    for (qsizetype k = 0; k < lowered.size(); ++k) {
        char16_t c = text.at(at + k).unicode();
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c + ('a' - 'A'));
        if (c != lowered.at(k).unicode())
            return false;
    }
    return true;
}

// The template read and cut into its page header, row pattern and footer.
struct PageTemplate {
    TemplateSection head;
    TemplateSection row;
    TemplateSection foot;
};

PageTemplate readTemplate(const QString& templateFile, const QStringList& rowPlaceholders)
{
    // splitTemplate drops empty pieces, so markers standing next to each other do not add a
    // section; sections after the third are ignored.
    const QStringList sections = splitTemplate(QString::fromUtf8(readFile(templateFile)), kTemplateMarker);
    if (sections.size() < 3)
        throw FileError(
            QStringLiteral("模板文件 %1 不完整：它应由“%2”分成页头、行和页尾至少三个部分，现在只有 %3 个。")
                .arg(QDir::toNativeSeparators(templateFile), kTemplateMarker)
                .arg(sections.size()));
    // The head takes only #top (the escaped title) and the foot only #bottom (the joined totals).
    return {TemplateSection(sections.at(0), {QStringLiteral("#top")}),
            TemplateSection(sections.at(1), rowPlaceholders),
            TemplateSection(sections.at(2), {QStringLiteral("#bottom")})};
}

// An amount, count or note that is blank shows a non-breaking space so the cell keeps its shape.
QString orNbsp(const QString& value)
{
    // The blank test trims, but a non-blank value is escaped untrimmed.
    return trimBlanks(value).isEmpty() ? kNbsp : htmlEscape(value);
}

template <typename Rows, typename Values>
void writePage(const PageTemplate& tpl, const QString& targetFile, const ReportHeader& header,
               const Rows& rows, Values values, const Progress& progress)
{
    PieceWriter page(targetFile);
    page.write(tpl.head.fill({htmlEscape(header.title())}));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        page.write(tpl.row.fill(values(rowAt(rows, i))));
        reportProgress(progress, i + 1, rows.size());
    }
    QStringList totals;
    for (const ReportHeader::Total& t : header.totals())
        totals << htmlEscape(t.caption + t.value);
    // The totals are joined by two non-breaking spaces into the single #bottom value.
    page.write(tpl.foot.fill({totals.join(QStringLiteral("&nbsp;&nbsp;"))}));
    page.commit();
}

} // namespace

void exportRankingsXlsx(const QString& templateFile, const QString& targetFile, const ReportHeader& header,
                        const QVector<CategoryTotal>& lines, const Progress& progress)
{
    writeWorkbook(templateFile, targetFile, kRankingColumns, header, lines, rankingRow, progress);
}

void exportTransactionsXlsx(const QString& templateFile, const QString& targetFile,
                            const ReportHeader& header, const RecordTable& records, const Progress& progress)
{
    writeWorkbook(templateFile, targetFile, kRecordColumns, header, records, recordRow, progress);
}

void exportBudgetXlsx(const QString& templateFile, const QString& targetFile, const ReportHeader& header,
                      const QVector<BudgetReportLine>& lines)
{
    writeWorkbook(templateFile, targetFile, kBudgetColumns, header, lines, budgetRow, {});
}

void exportBudgetCsv(const QString& targetFile, const QVector<BudgetReportLine>& lines)
{
    // The budget CSV takes the English column names but the same cells as the workbook.
    writeCsv(targetFile, kBudgetCsvColumns, lines, budgetRow, {});
}

void exportRankingsCsv(const QString& targetFile, const QVector<CategoryTotal>& lines,
                       const Progress& progress)
{
    writeCsv(targetFile, kRankingColumns, lines, rankingRow, progress);
}

void exportTransactionsCsv(const QString& targetFile, const RecordTable& records, const Progress& progress)
{
    writeCsv(targetFile, kRecordColumns, records, recordRow, progress);
}

QString csvField(const QString& value, bool isText)
{
    // Only text values get the formula guard; an amount such as "-5.00" passed with isText false
    // keeps its sign unquoted.
    QString field = value;
    // A spreadsheet reads these first characters as the start of a formula.
    if (isText && !field.isEmpty()) {
        const char16_t first = field.at(0).unicode();
        if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r')
            field.prepend(QLatin1Char('\''));
    }
    // A changed size means an apostrophe was prepended, which forces quoting: "-x" becomes "'-x"
    // and is written as "\"'-x\"".
    const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                       field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n')) ||
                       field.size() != value.size();
    if (!quote)
        return field;
    // Inner quotes are doubled before the field is wrapped in quotes.
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QStringList splitTemplate(const QString& text, const QString& marker)
{
    QStringList list;
    // Blank text gives an empty list, and an empty marker gives the whole trimmed text as one
    // section.
    const QString trimmed = trimBlanks(text);
    if (trimmed.isEmpty() || marker.isEmpty()) {
        if (!trimmed.isEmpty())
            list << trimmed;
        return list;
    }
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = trimmed.indexOf(marker, start, Qt::CaseSensitive);
        const qsizetype end = at < 0 ? trimmed.size() : at;
        // An empty piece between two markers is skipped: "a<!-- - -->b<!-- - --><!-- - -->c" gives
        // ["a", "b", "c"].
        if (end > start)
            list << trimBlanks(trimmed.mid(start, end - start));
        if (at < 0)
            break;
        // The search resumes after the marker, so a marker is never matched against itself twice.
        start = at + marker.size();
    }
    return list;
}

namespace {
// Control characters other than tab and line breaks are not allowed in an HTML page; they show as
// nothing in the lists, so they become spaces.
bool isHtmlControl(char16_t c)
{
    // Covers C0 controls except tab, LF and CR, plus DEL and the C1 range up to 0x9F.
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
}
} // namespace

QString htmlEscape(const QString& text)
{
    // The first pass finds the first character needing a change; a text with none is returned as
    // it is, with no new string built.
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || isHtmlControl(c))
            break;
    }
    if (i == text.size())
        return text;
    // The unchanged prefix is copied once, and the reserve leaves room for a few entities.
    QString out = text.left(i);
    out.reserve(text.size() + 16);
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        // A control character becomes one space; every other character is copied unchanged.
        default: out += isHtmlControl(c.unicode()) ? QChar(QLatin1Char(' ')) : c;
        }
    }
    return out;
}

TemplateSection::TemplateSection(const QString& section, const QStringList& placeholders)
{
    // Placeholders are matched case-insensitively in ASCII, so the template may write "#Date" or
    // "#DATE".
    QStringList lowered;
    for (const QString& p : placeholders)
        lowered << lowerAscii(p);
    QString literal;
    for (qsizetype i = 0; i < section.size();) {
        int found = -1;
        for (int k = 0; k < lowered.size(); ++k) {
            // At each position the longest matching placeholder wins, so a short placeholder that
            // begins a longer one cannot cut it short; on equal length the earlier one in the list
            // stays.
            if (lowerAsciiEquals(section, i, lowered.at(k)) &&
                (found < 0 || lowered.at(k).size() > lowered.at(found).size()))
                found = k;
        }
        if (found < 0) {
            literal += section.at(i++);
            continue;
        }
        // The literals and slots alternate, and m_literals always holds one more entry than
        // m_slots: "<td>#in</td>" gives literals ["<td>", "</td>"] and slot [index of #in].
        m_literals << literal;
        literal.clear();
        m_slots << found;
        // Matched text is consumed whole, so placeholder text never reaches a literal.
        i += lowered.at(found).size();
    }
    // The closing literal is appended even when empty, so fill can always read m_literals.at(0).
    m_literals << literal;
}

QString TemplateSection::fill(const QStringList& values) const
{
    // A slot holds the placeholder's index in the constructor's list, so values must come in that
    // order; a missing index gives an empty string through QList::value.
    QString out = m_literals.at(0);
    for (int s = 0; s < m_slots.size(); ++s) {
        out += values.value(m_slots.at(s));
        out += m_literals.at(s + 1);
    }
    return out;
}

void exportRankingsHtml(const QString& templateFile, const QString& targetFile, const ReportHeader& header,
                        const QVector<CategoryTotal>& lines, const Progress& progress)
{
    const PageTemplate tpl = readTemplate(templateFile, {QStringLiteral("#type"), QStringLiteral("#category"),
                                                         QStringLiteral("#qty"), QStringLiteral("#in"),
                                                         QStringLiteral("#out"), QStringLiteral("#ratio")});
    writePage(
        tpl, targetFile, header, lines,
        [](const CategoryTotal& line) {
            // Only the type, category, count and share texts from rankingCells are used; the sum
            // is built from line.sum and placed by type, with &nbsp; in the other column.
            const QStringList cells = rankingCells(line);
            const bool income = line.type == RecordType::Income;
            const QString sum = htmlEscape(line.sum.toString());
            return QStringList{htmlEscape(cells[0]), htmlEscape(cells[1]), htmlEscape(cells[2]),
                               income ? sum : kNbsp, income ? kNbsp : sum, htmlEscape(cells[5])};
        },
        progress);
}

void exportTransactionsHtml(const QString& templateFile, const QString& targetFile,
                            const ReportHeader& header, const RecordTable& records, const Progress& progress)
{
    const PageTemplate tpl =
        readTemplate(templateFile, {QStringLiteral("#date"), QStringLiteral("#category"),
                                    QStringLiteral("#in"), QStringLiteral("#out"), QStringLiteral("#notes")});
    writePage(
        tpl, targetFile, header, records,
        [](const Record& record) {
            // Date and category are only escaped, while the amounts and the note fall back to
            // &nbsp; when blank.
            const QStringList cells = recordCells(record);
            return QStringList{htmlEscape(cells[0]), htmlEscape(cells[1]), orNbsp(cells[2]), orNbsp(cells[3]),
                               orNbsp(cells[4])};
        },
        progress);
}

void exportBudgetHtml(const QString& templateFile, const QString& targetFile, const ReportHeader& header,
                      const QVector<BudgetReportLine>& lines)
{
    const PageTemplate tpl =
        readTemplate(templateFile, {QStringLiteral("#category"), QStringLiteral("#budget"), QStringLiteral("#spent"),
                                    QStringLiteral("#left"), QStringLiteral("#state")});
    writePage(
        tpl, targetFile, header, lines,
        [](const BudgetReportLine& line) {
            // Every budget cell goes through orNbsp, so a blank cell keeps its shape on the page.
            QStringList cells;
            for (const QString& cell : budgetCells(line))
                cells << orNbsp(cell);
            return cells;
        },
        {});
}
