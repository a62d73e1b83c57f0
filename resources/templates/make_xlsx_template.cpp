// Makes the export workbooks "cates.xlsx", "trans.xlsx" and "budget.xlsx": one sheet, Sheet1, with the column
// names in its first row (bold, frozen) and nothing else, and the cell styles the exported numbers
// use: amounts "0.00", counts "0", shares "0.00%" (built-in number formats 2, 1 and 10).
//   make_xlsx_template cates|trans <output file>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QVector>
#include <cstdio>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

// The header text of one column, and the width written into its col element.
struct Column {
    QString name;
    int width;
};

// The namespaces shared by the workbook, sheet, styles and shared-strings parts.
const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Escapes markup characters in a column name so it can sit inside a t element of the shared
// strings.
QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Each PartName here must match an entry path in the parts list in main, so renaming a part means
// changing both places.
QByteArray contentTypes()
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
           R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
           R"(<Default Extension="xml" ContentType="application/xml"/>)"
           R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
           R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
           R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
           R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
           R"(</Types>)";
}

// The package's root relationship, which leads a reader to xl/workbook.xml.
QByteArray packageRels()
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
           R"(</Relationships>)";
}

// The single sheet refers to rId1, and workbookRels resolves that id to worksheets/sheet1.xml.
QByteArray workbook()
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns=")") +
           kMain + R"(" xmlns:r=")" + kRel + R"(">)" +
           R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
}

// rId1 must stay the worksheet because workbook() names it; rId2 and rId3 attach the styles and
// the shared strings.
QByteArray workbookRels()
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
           R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
           R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
           R"(</Relationships>)";
}

// A cell's s attribute is an index into cellXfs: 0 is plain, 1 is bold (the header row uses it), 2
// is "0.00", 3 is "0" and 4 is "0.00%". Reordering these entries changes the style of every cell
// that names them.
QByteArray styles()
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns=")") +
           kMain + R"(">)" +
           R"(<fonts count="2"><font><sz val="10"/><name val="Tahoma"/></font>)"
           R"(<font><b/><sz val="10"/><name val="Tahoma"/></font></fonts>)"
           R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
           R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
           R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
           R"(<cellXfs count="5"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
           R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)"
           R"(<xf numFmtId="2" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
           R"(<xf numFmtId="1" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
           R"(<xf numFmtId="10" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>)"
           R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
           R"(</styleSheet>)";
}

// Gives a single letter only: index 0 is A and 5 is F, which is as far as the longest column list
// here goes.
QByteArray letter(int index)
{
    return QByteArray(1, char('A' + index));
}

QByteArray sheet(const QVector<Column>& columns)
{
    QByteArray xml = QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns=")") +
                     kMain + R"(" xmlns:r=")" + kRel + R"(">)";
    // The used range is just the header row: six columns give "A1:F1" and five give "A1:E1".
    xml += "<dimension ref=\"A1:" + letter(int(columns.size()) - 1) + "1\"/>";
    // The frozen pane splits below row 1 and starts the scrolling part at A2, so the header stays
    // in view.
    xml += R"(<sheetViews><sheetView workbookViewId="0">)"
           R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"
           R"(</sheetView></sheetViews><sheetFormatPr defaultRowHeight="15"/><cols>)";
    // col min and max are 1-based while i is 0-based: i = 0 writes min="1" max="1".
    for (int i = 0; i < columns.size(); ++i)
        xml += "<col min=\"" + QByteArray::number(i + 1) + "\" max=\"" + QByteArray::number(i + 1) +
               "\" width=\"" + QByteArray::number(columns[i].width) + "\" customWidth=\"1\"/>";
    xml += "</cols><sheetData><row r=\"1\">";
    for (int i = 0; i < columns.size(); ++i)
        xml += "<c r=\"" + letter(i) + "1\" s=\"1\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c>";
    xml += "</row></sheetData></worksheet>";
    return xml;
}

QByteArray sharedStrings(const QVector<Column>& columns)
{
    // Both counts are the number of columns, since each name is used exactly once.
    const QByteArray n = QByteArray::number(columns.size());
    QByteArray xml = QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns=")") + kMain +
                     "\" count=\"" + n + "\" uniqueCount=\"" + n + "\">";
    for (const Column& c : columns)
        xml += "<si><t>" + escaped(c.name) + "</t></si>";
    xml += "</sst>";
    return xml;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString kind = args.value(1);
    // The arguments include the program name, so exactly three mean kind and output. Any other
    // count, or an unknown kind, exits with code 2.
    if (args.size() != 3 || (kind != QLatin1String("cates") && kind != QLatin1String("trans") &&
                             kind != QLatin1String("budget"))) {
        std::fprintf(stderr, "usage: make_xlsx_template cates|trans|budget <output file>\n");
        return 2;
    }
    QVector<Column> columns;
    if (kind == QLatin1String("cates"))
        columns = {{QStringLiteral("类别"), 8},  {QStringLiteral("项目"), 30}, {QStringLiteral("数量"), 8},
                   {QStringLiteral("收入"), 12}, {QStringLiteral("支出"), 12}, {QStringLiteral("比例"), 10}};
    else if (kind == QLatin1String("trans"))
        columns = {{QStringLiteral("日期"), 12}, {QStringLiteral("项目"), 30}, {QStringLiteral("收入"), 12},
                   {QStringLiteral("支出"), 12}, {QStringLiteral("备注"), 40}};
    else
        columns = {{QStringLiteral("项目"), 30}, {QStringLiteral("预算"), 12}, {QStringLiteral("已用"), 12},
                   {QStringLiteral("剩余"), 12}, {QStringLiteral("状态"), 10}};
    const QString output = args[2];
    // Any file already at the output path is removed before the archive is created.
    QFile::remove(output);
    QuaZip zip(output);
    if (!zip.open(QuaZip::mdCreate)) {
        std::fprintf(stderr, "make_xlsx_template: cannot create %s\n", qPrintable(output));
        return 1;
    }
    // The archive entries in the order they are written, [Content_Types].xml first.
    const QVector<QPair<QString, QByteArray>> parts = {
        {QStringLiteral("[Content_Types].xml"), contentTypes()},
        {QStringLiteral("_rels/.rels"), packageRels()},
        {QStringLiteral("xl/workbook.xml"), workbook()},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels()},
        {QStringLiteral("xl/styles.xml"), styles()},
        {QStringLiteral("xl/sharedStrings.xml"), sharedStrings(columns)},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet(columns)},
    };
    for (const auto& part : parts) {
        QuaZipFile file(&zip);
        // Fails when the entry cannot be opened or fewer bytes are written than the part holds,
        // and exits with code 1.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(part.first)) ||
            file.write(part.second) != part.second.size()) {
            std::fprintf(stderr, "make_xlsx_template: cannot write %s\n", qPrintable(part.first));
            return 1;
        }
        file.close();
    }
    zip.close();
    // Errors from closing the archive only show up in the exit code.
    return zip.getZipError() == 0 ? 0 : 1;
}
