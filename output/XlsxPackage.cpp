/*
 * Opens an .xlsx zip for reading and locates the first sheet, the shared strings and the styles
 * through the workbook's relationships, then decodes those parts on request. The constructor reads
 * xl/workbook.xml for the relationship id of the first sheet element, then matches that id and the
 * two part types in the relationship file to paths under xl/. Every read goes through part(),
 * which caps how many bytes a part may unpack to. sharedStrings() and cellFormats() parse their
 * parts as streaming XML and return empty lists when the part does not exist.
 */
#include "output/XlsxPackage.h"

#include "core/Errors.h"
#include "output/XlsxWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

// A relationship target relative to the part that names it, as a path inside the package.
QString resolveTarget(const QString& base, const QString& target)
{
    // A leading slash names a path from the package root; it is dropped because entry names in the
    // zip have none.
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    // `base` must end in a slash. cleanPath folds "..": "xl/" + "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml", and "xl/" + "../docProps/app.xml" gives "docProps/app.xml".
    return QDir::cleanPath(base + target);
}

// The built-in number formats a workbook may use without listing them.
QString builtinFormat(int id)
{
    static const QHash<int, QString> codes = {
        {0, QStringLiteral("General")},        {1, QStringLiteral("0")},
        {2, QStringLiteral("0.00")},           {3, QStringLiteral("#,##0")},
        {4, QStringLiteral("#,##0.00")},       {9, QStringLiteral("0%")},
        {10, QStringLiteral("0.00%")},         {11, QStringLiteral("0.00E+00")},
        {12, QStringLiteral("# ?/?")},         {14, QStringLiteral("yyyy-mm-dd")},
        {15, QStringLiteral("d-mmm-yy")},      {16, QStringLiteral("d-mmm")},
        {17, QStringLiteral("mmm-yy")},        {18, QStringLiteral("h:mm AM/PM")},
        {19, QStringLiteral("h:mm:ss AM/PM")}, {20, QStringLiteral("h:mm")},
        {21, QStringLiteral("h:mm:ss")},       {22, QStringLiteral("yyyy-mm-dd h:mm")},
        {45, QStringLiteral("mm:ss")},         {46, QStringLiteral("[h]:mm:ss")},
        {47, QStringLiteral("mm:ss.0")},       {49, QStringLiteral("@")},
    };
    // East Asian built-ins (27-36, 50-58) are all dates.
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return QStringLiteral("yyyy-mm-dd");
    // An id that is neither in the table nor in the date ranges falls back to "General".
    return codes.value(id, QStringLiteral("General"));
}

} // namespace

struct XlsxPackage::Impl {
    // Mutable because selecting and reading an entry changes QuaZip's current-file state, and the
    // readers of this class are const.
    mutable QuaZip zip;
    explicit Impl(const QString& file) : zip(file) {}
};

XlsxPackage::XlsxPackage(const QString& file) : d(std::make_unique<Impl>(file))
{
    if (!QFileInfo(file).isFile())
        throw FileError(QStringLiteral("文件不存在。"));
    if (!d->zip.open(QuaZip::mdUnzip))
        throw FileError(QStringLiteral("不是有效的 Excel 工作簿（.xlsx）。"));
    // A missing workbook.xml comes back empty from part() rather than throwing, so the emptiness
    // check below reports it.
    const QByteArray workbook = part(QStringLiteral("xl/workbook.xml"));
    if (workbook.isEmpty())
        throw FileError(QStringLiteral("缺少 xl/workbook.xml。"));
    QString firstId;
    QXmlStreamReader wb(workbook);
    // The loop stops at the first sheet element that carries an id. Attributes are matched by
    // local name, so a prefixed r:id matches too.
    while (!wb.atEnd() && firstId.isEmpty()) {
        if (wb.readNext() == QXmlStreamReader::StartElement && wb.name() == QLatin1String("sheet")) {
            for (const QXmlStreamAttribute& a : wb.attributes())
                if (a.name() == QLatin1String("id"))
                    firstId = a.value().toString();
        }
    }
    if (firstId.isEmpty())
        throw FileError(QStringLiteral("工作簿中没有工作表。"));
    // When the relationship part is missing the reader sees no data, m_sheet stays empty and the
    // constructor throws below.
    QXmlStreamReader rr(part(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!rr.atEnd()) {
        if (rr.readNext() != QXmlStreamReader::StartElement || rr.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes a = rr.attributes();
        // Targets are resolved against xl/ because these relationships belong to xl/workbook.xml.
        const QString target =
            resolveTarget(QStringLiteral("xl/"), a.value(QLatin1String("Target")).toString());
        const QStringView type = a.value(QLatin1String("Type"));
        // The id is tested first, so the sheet's own relationship is never taken for the shared
        // strings or the styles. A later relationship of either type overwrites an earlier one.
        if (a.value(QLatin1String("Id")) == firstId)
            m_sheet = target;
        else if (type.endsWith(QLatin1String("/sharedStrings")))
            m_sharedStrings = target;
        else if (type.endsWith(QLatin1String("/styles")))
            m_styles = target;
    }
    if (m_sheet.isEmpty())
        throw FileError(QStringLiteral("找不到第一个工作表。"));
}

XlsxPackage::~XlsxPackage() = default;

QStringList XlsxPackage::partNames() const
{
    return d->zip.getFileNameList();
}

QByteArray XlsxPackage::part(const QString& name, qint64 limit, bool* ok) const
{
    // `ok` is cleared first so that every early return reports failure.
    if (ok)
        *ok = false;
    if (!d->zip.setCurrentFile(name))
        return {};
    QuaZipFileInfo64 info;
    // The size recorded in the zip directory is checked before anything is unpacked. When that
    // record cannot be read, only the running count in the loop guards the limit. The message
    // gives whole megabytes (size shifted right by 20).
    if (d->zip.getCurrentFileInfo(&info) && qint64(info.uncompressedSize) > limit)
        throw FileError(QStringLiteral("%1 太大（%2 MB）。").arg(name).arg(info.uncompressedSize >> 20));
    QuaZipFile file(&d->zip);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes;
    // Reads in 64 KiB chunks on the stack, so memory grows only with what the entry actually
    // yields.
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        // The size in the directory may lie; what comes out counts.
        if (bytes.size() + n > limit)
            throw FileError(QStringLiteral("%1 太大。").arg(name));
        bytes.append(buffer, n);
    }
    file.close();
    // An error reported when the entry is closed yields empty bytes with ok false, never a partial
    // part.
    if (file.getZipError() != UNZ_OK)
        return {};
    if (ok)
        *ok = true;
    return bytes;
}

QStringList XlsxPackage::sharedStrings() const
{
    QStringList strings;
    if (m_sharedStrings.isEmpty())
        return strings;
    QXmlStreamReader r(part(m_sharedStrings));
    QString current;
    // inItem keeps t elements outside an si from being collected. `current` joins all the t runs
    // of one rich-text item.
    bool inItem = false;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (r.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (r.name() == QLatin1String("rPh")) {
                r.skipCurrentElement(); // reading aids, not part of the text
            } else if (inItem && r.name() == QLatin1String("t")) {
                current += r.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement && r.name() == QLatin1String("si")) {
            // Every si adds exactly one entry, even an empty one, so list indexes match the
            // sheet's shared-string indexes.
            strings << xlsx::decodeText(current);
            inItem = false;
        }
    }
    return strings;
}

QStringList XlsxPackage::cellFormats() const
{
    QStringList formats;
    if (m_styles.isEmpty())
        return formats;
    // Custom format codes keyed by numFmtId. A numFmt met after an xf that uses it does not affect
    // that xf, which then gets the built-in code.
    QHash<int, QString> custom;
    QXmlStreamReader r(part(m_styles));
    bool inCellXfs = false;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes a = r.attributes();
            if (r.name() == QLatin1String("numFmt")) {
                custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                              a.value(QLatin1String("formatCode")).toString());
            } else if (r.name() == QLatin1String("cellXfs")) {
                // Only xf elements inside cellXfs count; the xf entries of other lists would
                // otherwise shift the style indexes.
                inCellXfs = true;
            } else if (inCellXfs && r.name() == QLatin1String("xf")) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                // A missing numFmtId reads as 0 and gives "General".
                formats << custom.value(id, builtinFormat(id));
            }
        } else if (token == QXmlStreamReader::EndElement && r.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return formats;
}

// Examples: "yyyy-mm-dd" and "[h]:mm" are dates; "0.00%", "General" and "@" are not, and neither
// is "\"d\"0", because its d is quoted.
bool xlsx::isDateFormat(const QString& code)
{
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == QLatin1Char('\\')) {
            ++i; // an escaped character is shown as it is
        } else if (c == QLatin1Char('[')) {
            // [h] and [mm] are elapsed times; colours and locales are not.
            const qsizetype end = code.indexOf(QLatin1Char(']'), i);
            // A bracket counts as a time only when it holds one letter repeated, and that letter
            // is h, m or s: "[h]" and "[mm]" do. "[Red]" does not, because its letters differ.
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            if (!inside.isEmpty() && inside.count(inside.at(0)) == inside.size() &&
                QStringLiteral("hms").contains(inside.at(0)))
                return true;
            // Skips to the closing bracket; an unclosed bracket ends the scan.
            i = end < 0 ? code.size() : end;
        } else {
            // The test ignores case, so "YYYY" counts as well.
            const char16_t u = c.toLower().unicode();
            if (u == 'd' || u == 'm' || u == 'y' || u == 'h' || u == 's')
                return true;
        }
    }
    return false;
}
