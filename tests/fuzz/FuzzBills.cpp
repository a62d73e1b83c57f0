// The bill readers' fuzz target: the fuzzer's bytes become a bill file, which is read whole and row
// by row, planned and summarised. The first byte says what the rest is:
//   0  CSV text
//   1  the rows of a sheet (<row> elements), then after a NUL byte its shared strings (<si> elements)
//   2  a whole sheet, then after a NUL byte a whole styles part
//   3  a whole xlsx file
// Both ways of reading must come to the same rows; anything but ImportError is a fault.
#include "import/ImportPlan.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
}

void writeWorkbook(const QString& path, const QByteArray& sheet, const QByteArray& shared,
                   const QByteArray& styles)
{
    const QList<QPair<QString, QByteArray>> parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
             "\"><sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             kRel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" +
             kRel +
             "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"" +
             kRel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/sharedStrings.xml", shared},
        {"xl/styles.xml", styles},
    };
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        std::abort();
    for (const auto& part : parts) {
        QuaZipFile f(&zip);
        // Stored, not deflated: the fuzzer's time goes to the reader.
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(part.first), nullptr, 0, 0))
            std::abort();
        f.write(part.second);
        f.close();
    }
    zip.close();
}

// The file the bytes stand for.
QString billFile(const QTemporaryDir& dir, const uint8_t* data, size_t size)
{
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype nul = rest.indexOf('\0');
    const QByteArray first = nul < 0 ? rest : rest.left(nul);
    const QByteArray second = nul < 0 ? QByteArray() : rest.mid(nul + 1);
    switch (data[0] % 4) {
    case 0: {
        const QString path = dir.filePath(QStringLiteral("bill.csv"));
        writeFile(path, rest);
        return path;
    }
    case 1: {
        const QString path = dir.filePath(QStringLiteral("rows.xlsx"));
        writeWorkbook(
            path, "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + first + "</sheetData></worksheet>",
            "<sst xmlns=\"" + kMain + "\">" + second + "</sst>",
            "<styleSheet xmlns=\"" + kMain +
                "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy/m/d "
                "h:mm\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/>"
                "</cellXfs></styleSheet>");
        return path;
    }
    case 2: {
        const QString path = dir.filePath(QStringLiteral("sheet.xlsx"));
        writeWorkbook(path, first, QByteArray(), second);
        return path;
    }
    default: {
        const QString path = dir.filePath(QStringLiteral("raw.xlsx"));
        writeFile(path, rest);
        return path;
    }
    }
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const QTemporaryDir dir;
    const QString path = billFile(dir, data, size);
    // Small bounds, so that a run reaches them often.
    BillLimits limits;
    limits.rows = 3000;
    limits.rowChars = 4096;
    limits.sheetBytes = limits.partBytes = limits.smallPartBytes = 1 << 20;
    ImportPlan whole;
    try {
        const BillTable table = readBillFile(path, {}, limits);
        const int width = int(table.headers.size());
        check(width >= 1 && table.headerLine >= 1);
        for (int r = 0; r < table.rows.size(); ++r)
            check(table.rows.cells(r, width).size() == width && table.rows.line(r) >= 1);
        for (int p = 0; p < table.problems.size(); ++p)
            check(table.problems.at(p).line >= 1 && !table.problems.at(p).reason.isEmpty());
        whole = planImport(table, BillMapping::recognise(table.headers));
        markDuplicates(whole, whole.records(false));
        check(!importSummary(whole, true, ImportTarget::DryRun).isEmpty());
    } catch (const ImportError& e) {
        check(!e.message().isEmpty());
        return 0;
    }
    // Row by row, the bill comes to the same rows (a sheet's rows may come in any order of their numbers).
    BillReader reader(path, {}, limits);
    const ImportPlan streamed = planImport(reader, BillMapping::recognise(reader.headers()));
    const auto outcome = [](const ImportPlan& plan) {
        QVector<QPair<int, bool>> rows;
        for (const ImportRow& row : plan.rows)
            rows.append({row.line, row.status == ImportRow::Status::Bad});
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    check(outcome(streamed) == outcome(whole));
    return 0;
}
