#pragma once
// Excel, CSV and HTML export of the rankings and the record list: the values each column receives
// and the filling of the page templates. No widgets: the commands ask for the file and report the
// outcome. `progress` follows the rows written.
#include "core/Progress.h"
#include "output/ReportRows.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Workbooks. Rankings: 类别, 项目, 数量, 收入, 支出, 比例; record list: 日期, 项目, 收入, 支出, 备注;
// then the title and the three totals in the 项目 column. Amounts, counts and shares are number
// cells (an amount under the other type is no cell at all); dates and names are texts. The target
// is replaced whole or not at all.
void exportRankingsXlsx(const QString& templateFile, const QString& targetFile, const ReportHeader& header,
                        const QVector<CategoryTotal>& lines, const Progress& progress = {});
void exportTransactionsXlsx(const QString& templateFile, const QString& targetFile,
                            const ReportHeader& header, const RecordTable& records,
                            const Progress& progress = {});

// The same columns and rows as the workbooks, as CSV: the header row and the data rows only (no
// title, no totals); UTF-8 with a byte order mark, commas, CR LF, quotes where a field needs them,
// numbers as the lists show them. A text a spreadsheet would take for a formula is written with a
// leading apostrophe. Written row by row; the file is replaced whole or not at all.
void exportRankingsCsv(const QString& targetFile, const QVector<CategoryTotal>& lines,
                       const Progress& progress = {});
void exportTransactionsCsv(const QString& targetFile, const RecordTable& records,
                           const Progress& progress = {});
// One CSV field: a text (protected against formulas) or a number as it stands; quoted when needed.
QString csvField(const QString& value, bool isText);

// Pages from "cates.html" / "trans.html": header, one row pattern per row, footer. The template is
// read and checked before the target is touched; the page is written whole or not at all.
void exportRankingsHtml(const QString& templateFile, const QString& targetFile, const ReportHeader& header,
                        const QVector<CategoryTotal>& lines, const Progress& progress = {});
void exportTransactionsHtml(const QString& templateFile, const QString& targetFile,
                            const ReportHeader& header, const RecordTable& records,
                            const Progress& progress = {});

// A budget month's lines: the workbook and the page with 项目, 预算, 已用, 剩余, 状态 and the
// budget's totals under the rows; the CSV with the header row line, budget, spent, left, state and
// the lines only, as `zendrel-cli budget show` prints them.
void exportBudgetXlsx(const QString& templateFile, const QString& targetFile, const ReportHeader& header,
                      const QVector<BudgetReportLine>& lines);
void exportBudgetCsv(const QString& targetFile, const QVector<BudgetReportLine>& lines);
void exportBudgetHtml(const QString& templateFile, const QString& targetFile, const ReportHeader& header,
                      const QVector<BudgetReportLine>& lines);

extern const QString kTemplateMarker; // "<!-- - -->"

// Cuts `text` at each `marker` into trimmed sections (blanks and control characters removed at both
// ends); the empty piece before a leading marker or between adjacent markers is left out.
QStringList splitTemplate(const QString& text, const QString& marker);

// &, <, >, " and ' as character references; control characters other than tab and line breaks,
// which a page may not contain, as spaces.
QString htmlEscape(const QString& text);

// A template section with its placeholders found once: literal text and the slots between.
// Placeholders are matched in any letter case (A-Z); values are put in their slots as given, so a
// value that happens to contain a placeholder's text stays as it is.
class TemplateSection {
public:
    TemplateSection(const QString& section, const QStringList& placeholders);
    QString fill(const QStringList& values) const; // one value per placeholder, in their order

private:
    QStringList m_literals; // one more than slots
    QVector<int> m_slots;
};
