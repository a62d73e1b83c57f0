#pragma once
// Excel and HTML export of the rankings and the record list: the values each column receives and
// the filling of the page templates. No widgets: the commands ask for the file and report the outcome.
#include "output/ReportRows.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Workbooks. Rankings: 类别, 项目, 数量, 收入, 支出, 比例; record list: 日期, 项目, 收入, 支出, 备注;
// then the title and the three totals in the 项目 column. The target is replaced whole or not at all.
void exportRankingsXlsx(const QString& templateFile, const QString& targetFile, const ReportHeader& header,
                        const QVector<CategoryTotal>& lines);
void exportTransactionsXlsx(const QString& templateFile, const QString& targetFile,
                            const ReportHeader& header, const QVector<Record>& records);

// Pages from "cates.html" / "trans.html": header, one row pattern per row, footer. The template is
// read and checked before the target is touched; the page is written whole or not at all.
void exportRankingsHtml(const QString& templateFile, const QString& targetFile, const ReportHeader& header,
                        const QVector<CategoryTotal>& lines);
void exportTransactionsHtml(const QString& templateFile, const QString& targetFile,
                            const ReportHeader& header, const QVector<Record>& records);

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
