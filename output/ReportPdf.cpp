#include "output/ReportPdf.h"

#include "core/Errors.h"
#include "core/Files.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QGlyphRun>
#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace {

// A4 in points and the 10 mm margin.
constexpr double kPageWidthPt = 595.2756;
constexpr double kPageHeightPt = 841.8898;
constexpr double kMarginPt = 28.3465;
// Glyph outlines are stored at 1000 units to the em; a Type 3 font holds glyphs at codes 1..254.
constexpr int kUnitsPerEm = 1000;
constexpr int kCodesPerFont = 254;
// Text extraction (poppler, for one) guesses a Type 3 font's scale from the width of a glyph named
// "m", taking 0.6 em as usual. Every font carries an unused, empty "m" of that width at this code,
// so words read back at their real size and stay on their line.
constexpr int kScaleHintCode = 255;
constexpr int kScaleHintWidth = 600;
// The stroke that thickens a face that has no bold of its own, in units of the em.
constexpr int kEmboldenUnits = 30;

QByteArray num(double value)
{
    QByteArray text = QByteArray::number(value, 'f', 3);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

QByteArray utf16Hex(const QString& text)
{
    QByteArray hex;
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex;
}

QByteArray textString(const QString& text)
{
    return "<FEFF" + utf16Hex(text) + ">";
}

// One glyph of a label: its face, its index there, where its origin lies on the label (pixels of
// the pages' resolution, y on the baseline) and the text it stands for.
struct PlacedGlyph {
    QRawFont font;
    quint32 glyph = 0;
    QPointF position;
    QString text;
};

// The glyphs of one line of text as Qt lays it out at the pages' resolution. The text of each
// glyph comes from the grapheme cluster it was shaped from; a glyph shaped from several clusters
// (a ligature) stands for all of them.
QVector<PlacedGlyph> layOut(const QString& text, const QFont& font, const QPaintDevice* device)
{
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition(QPointF(0, 0));
    layout.endLayout();

    QVector<PlacedGlyph> glyphs;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    int from = 0;
    while (from < text.size()) {
        int to = int(clusters.toNextBoundary());
        if (to <= from)
            to = int(text.size());
        const QString cluster = text.mid(from, to - from);
        for (const QGlyphRun& run : layout.glyphRuns(from, to - from)) {
            const QVector<quint32> indexes = run.glyphIndexes();
            const QVector<QPointF> positions = run.positions();
            for (int i = 0; i < indexes.size(); ++i) {
                bool shared = false;
                for (PlacedGlyph& earlier : glyphs) {
                    if (earlier.glyph == indexes[i] && earlier.position == positions[i] &&
                        earlier.font == run.rawFont()) {
                        if (!earlier.text.endsWith(cluster))
                            earlier.text += cluster;
                        shared = true;
                        break;
                    }
                }
                if (!shared)
                    glyphs.push_back({run.rawFont(), indexes[i], positions[i], cluster});
            }
        }
        from = to;
    }
    return glyphs;
}

// The PDF file being made: numbered objects written in order with a cross-reference table.
class PdfObjects {
public:
    int reserve()
    {
        m_bodies.push_back(QByteArray());
        return int(m_bodies.size());
    }
    void set(int id, const QByteArray& body) { m_bodies[id - 1] = body; }
    int add(const QByteArray& body)
    {
        const int id = reserve();
        set(id, body);
        return id;
    }
    int addStream(const QByteArray& data, const QByteArray& extra = QByteArray())
    {
        const QByteArray packed = qCompress(data, 9).mid(4); // zlib data without Qt's length prefix
        return add("<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode" + extra +
                   " >>\nstream\n" + packed + "\nendstream");
    }
    QByteArray file(int catalog, int info) const
    {
        QByteArray out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
        QVector<qint64> offsets;
        for (int i = 0; i < m_bodies.size(); ++i) {
            offsets << out.size();
            out += QByteArray::number(i + 1) + " 0 obj\n" + m_bodies[i] + "\nendobj\n";
        }
        const qint64 xref = out.size();
        out += "xref\n0 " + QByteArray::number(m_bodies.size() + 1) + "\n0000000000 65535 f \n";
        for (qint64 offset : offsets)
            out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(m_bodies.size() + 1) + " /Root " +
               QByteArray::number(catalog) + " 0 R /Info " + QByteArray::number(info) +
               " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    QVector<QByteArray> m_bodies;
};

// One glyph as a Type 3 character: its outline in units of the em (y up) and its advance.
struct Type3Glyph {
    QByteArray procedure;
    double advance = 0;
    QString text;
    QRectF box; // y up; empty for a glyph without outline
};

// The glyphs used from one face, in Type 3 fonts of up to 255 characters each.
struct FaceGlyphs {
    QRawFont outlines; // the face at kUnitsPerEm pixels
    bool embolden = false;
    QHash<quint32, int> codeOf; // glyph index -> running number, font = n / 255, code = n % 255 + 1
    QVector<Type3Glyph> glyphs;
    QVector<int> fontIds; // resource number of each of its Type 3 fonts
};

// The weight class the face file itself declares (400 regular, 700 bold), whatever was asked for.
int faceWeight(const QRawFont& font)
{
    const QByteArray os2 = font.fontTable("OS/2");
    if (os2.size() < 6)
        return 400;
    return (quint8(os2[4]) << 8) | quint8(os2[5]);
}

QByteArray outlineOf(const QPainterPath& path)
{
    QByteArray ops;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (i > 0)
                ops += "h\n";
            ops += num(e.x) + ' ' + num(-e.y) + " m\n";
        } else if (e.isLineTo()) {
            ops += num(e.x) + ' ' + num(-e.y) + " l\n";
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            ops += num(e.x) + ' ' + num(-e.y) + ' ' + num(c2.x) + ' ' + num(-c2.y) + ' ' + num(end.x) + ' ' +
                   num(-end.y) + " c\n";
            i += 2;
        }
    }
    if (!ops.isEmpty())
        ops += "h\n";
    return ops;
}

class PdfReportWriter {
public:
    PdfReportWriter(const ReportPages& doc) : m_doc(doc), m_device(doc.units.dpiX, doc.units.dpiY)
    {
        for (const ReportFont& f : doc.fonts)
            m_fonts << reportFont(f);
        m_resources = m_objects.reserve();
        m_pageTree = m_objects.reserve();
    }

    void addPage(const ReportPage& page)
    {
        QByteArray content = shapesOf(page.shapes) + "0 g\n";
        for (const ReportItem& item : page.items) {
            if (item.kind == ReportItem::Rule) {
                const QRectF r(x(item.rect.left()), y(item.rect.top() + item.rect.height()),
                               item.rect.width() * 72.0 / m_doc.units.dpiX,
                               item.rect.height() * 72.0 / m_doc.units.dpiY);
                content +=
                    num(r.x()) + ' ' + num(r.y()) + ' ' + num(r.width()) + ' ' + num(r.height()) + " re f\n";
            } else if (!item.text.isEmpty()) {
                content += textOf(item);
            }
        }
        const int contents = m_objects.addStream(content);
        m_pages << m_objects.add("<< /Type /Page /Parent " + ref(m_pageTree) + " /MediaBox [0 0 " +
                                 num(kPageWidthPt) + ' ' + num(kPageHeightPt) + "] /Resources " +
                                 ref(m_resources) + " /Contents " + ref(contents) + " >>");
    }

    QByteArray finish(const QString& title)
    {
        QByteArray fonts;
        for (FaceGlyphs& face : m_faces) {
            for (int f = 0; f < face.fontIds.size(); ++f)
                fonts += "/T" + QByteArray::number(face.fontIds[f]) + ' ' + ref(writeFont(face, f)) + ' ';
        }
        m_objects.set(m_resources, "<< /Font << " + fonts + ">> >>");
        QByteArray kids;
        for (int page : m_pages)
            kids += ref(page) + ' ';
        m_objects.set(m_pageTree, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                      QByteArray::number(m_pages.size()) + " >>");
        const int catalog = m_objects.add("<< /Type /Catalog /Pages " + ref(m_pageTree) + " >>");
        const QByteArray date =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
        const int info =
            m_objects.add("<< /Title " + textString(title) + " /Producer " +
                          textString(QStringLiteral("Zendrel")) + " /CreationDate (D:" + date + "Z) >>");
        return m_objects.file(catalog, info);
    }

private:
    static QByteArray ref(int id) { return QByteArray::number(id) + " 0 R"; }
    double x(double px) const { return kMarginPt + px * 72.0 / m_doc.units.dpiX; }
    double y(double px) const { return kPageHeightPt - kMarginPt - px * 72.0 / m_doc.units.dpiY; }

    QByteArray textOf(const ReportItem& item)
    {
        const QFont& font = m_fonts.at(item.font);
        QByteArray ops = "BT\n";
        int current = -1;
        for (const PlacedGlyph& g : layOut(item.text, font, &m_device)) {
            const auto [fontId, code] = codeFor(g, font.bold());
            const double size = g.font.pixelSize();
            if (fontId != current) {
                ops += "/T" + QByteArray::number(fontId) + " 1 Tf\n";
                current = fontId;
            }
            ops += num(size * 72.0 / m_doc.units.dpiX) + " 0 0 " + num(size * 72.0 / m_doc.units.dpiY) + ' ' +
                   num(x(item.rect.left() + g.position.x())) + ' ' +
                   num(y(item.rect.top() + g.position.y())) + " Tm <" +
                   QByteArray::number(code, 16).rightJustified(2, '0') + "> Tj\n";
        }
        return ops + "ET\n";
    }

    // The shapes as filled or stroked paths in their colours; the state is restored after them.
    QByteArray shapesOf(const QVector<ReportShape>& shapes) const
    {
        if (shapes.isEmpty())
            return QByteArray();
        QByteArray ops = "q\n1 j\n";
        for (const ReportShape& shape : shapes) {
            const QColor c = QColor::fromRgb(shape.colour);
            const QByteArray rgb = num(c.redF()) + ' ' + num(c.greenF()) + ' ' + num(c.blueF());
            if (shape.kind == ReportShape::Fill)
                ops += rgb + " rg\n" + pathOf(shape.path) +
                       (shape.path.fillRule() == Qt::WindingFill ? "f\n" : "f*\n");
            else
                ops += rgb + " RG " + num(shape.width * 72.0 / m_doc.units.dpiX) + " w 0 J\n" +
                       pathOf(shape.path) + "S\n";
        }
        return ops + "Q\n";
    }

    // A path in page coordinates. A closed subpath already ends where it began (the path holds the
    // closing line), so it needs no closing operator.
    QByteArray pathOf(const QPainterPath& path) const
    {
        QByteArray ops;
        const auto point = [this](const QPainterPath::Element& e) { return num(x(e.x)) + ' ' + num(y(e.y)); };
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo()) {
                ops += point(e) + " m\n";
            } else if (e.isLineTo()) {
                ops += point(e) + " l\n";
            } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
                ops += point(e) + ' ' + point(path.elementAt(i + 1)) + ' ' + point(path.elementAt(i + 2)) +
                       " c\n";
                i += 2;
            }
        }
        return ops;
    }

    // The font and code of a glyph, adding it to its face's fonts when first met.
    std::pair<int, int> codeFor(const PlacedGlyph& g, bool boldAsked)
    {
        // A face without a bold of its own is thickened, as on screen.
        const bool embolden = boldAsked && faceWeight(g.font) < 600;
        const QString key = g.font.familyName() + QLatin1Char('|') + g.font.styleName() +
                            (embolden ? QStringLiteral("|b") : QString());
        FaceGlyphs& face = m_faces[key];
        if (!face.outlines.isValid()) {
            face.outlines = g.font;
            face.outlines.setPixelSize(kUnitsPerEm);
            face.embolden = embolden;
        }
        auto found = face.codeOf.constFind(g.glyph);
        int n;
        if (found != face.codeOf.constEnd()) {
            n = found.value();
        } else {
            n = int(face.glyphs.size());
            face.codeOf.insert(g.glyph, n);
            face.glyphs << glyphOf(face, g);
            if (n % kCodesPerFont == 0)
                face.fontIds << m_nextFont++;
        }
        return {face.fontIds.at(n / kCodesPerFont), n % kCodesPerFont + 1};
    }

    static Type3Glyph glyphOf(const FaceGlyphs& face, const PlacedGlyph& g)
    {
        Type3Glyph glyph;
        glyph.text = g.text;
        const QVector<QPointF> advances = face.outlines.advancesForGlyphIndexes(QVector<quint32>{g.glyph});
        glyph.advance = advances.isEmpty() ? 0 : advances.first().x();
        const QPainterPath path = face.outlines.pathForGlyph(g.glyph);
        const QByteArray outline = outlineOf(path);
        if (outline.isEmpty()) {
            glyph.procedure = num(glyph.advance) + " 0 0 0 0 0 d1\n";
            return glyph;
        }
        const double grow = face.embolden ? kEmboldenUnits / 2.0 : 0;
        const QRectF box = path.boundingRect().adjusted(-grow, -grow, grow, grow);
        glyph.box = QRectF(QPointF(box.left(), -box.bottom()), QPointF(box.right(), -box.top()));
        glyph.procedure = num(glyph.advance) + " 0 " + num(box.left()) + ' ' + num(-box.bottom()) + ' ' +
                          num(box.right()) + ' ' + num(-box.top()) + " d1\n";
        glyph.procedure += face.embolden ? QByteArray::number(kEmboldenUnits) + " w 1 j\n" + outline + "B\n"
                                         : outline + "f\n";
        return glyph;
    }

    // Type 3 font number `index` of the face, with its characters and their text.
    int writeFont(const FaceGlyphs& face, int index)
    {
        const int first = index * kCodesPerFont;
        const int count = int(qMin<qsizetype>(kCodesPerFont, face.glyphs.size() - first));
        QByteArray procs, names, widths, map;
        int mapped = 0;
        // Text extraction takes a line's height from the font's box: the box of all its glyphs.
        QRectF bounds(0, -200, 1000, 1000);
        QByteArray block;
        for (int i = 0; i < count; ++i) {
            const Type3Glyph& glyph = face.glyphs[first + i];
            const QByteArray name = "/g" + QByteArray::number(i + 1);
            procs += name + ' ' + ref(m_objects.addStream(glyph.procedure)) + ' ';
            names += name + ' ';
            widths += num(glyph.advance) + ' ';
            if (!glyph.box.isEmpty())
                bounds = bounds.united(glyph.box);
            if (glyph.text.isEmpty())
                continue;
            block += '<' + QByteArray::number(i + 1, 16).rightJustified(2, '0').toUpper() + "> <" +
                     utf16Hex(glyph.text) + ">\n";
            if (++mapped % 100 == 0) {
                map += "100 beginbfchar\n" + block + "endbfchar\n";
                block.clear();
            }
        }
        if (mapped % 100)
            map += QByteArray::number(mapped % 100) + " beginbfchar\n" + block + "endbfchar\n";
        for (int code = count + 1; code < kScaleHintCode; ++code)
            widths += "0 ";
        widths += QByteArray::number(kScaleHintWidth);
        procs += "/m " + ref(m_objects.addStream(QByteArray::number(kScaleHintWidth) + " 0 0 0 0 0 d1\n"));
        names += QByteArray::number(kScaleHintCode) + " /m";
        const QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                                "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                                "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n" +
                                map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        const int toUnicode = m_objects.addStream(cmap);
        return m_objects.add("<< /Type /Font /Subtype /Type3 /FontBBox [" + num(bounds.left()) + ' ' +
                             num(bounds.top()) + ' ' + num(bounds.right()) + ' ' + num(bounds.bottom()) +
                             "] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << " + procs +
                             ">> /Encoding << /Type /Encoding /Differences [1 " + names +
                             "] >> /FirstChar 1 /LastChar " + QByteArray::number(kScaleHintCode) +
                             " /Widths [" + widths + "] /Resources << >> /ToUnicode " + ref(toUnicode) +
                             " >>");
    }

    const ReportPages& m_doc;
    ResolutionDevice m_device;
    QVector<QFont> m_fonts;
    PdfObjects m_objects;
    int m_resources = 0;
    int m_pageTree = 0;
    QVector<int> m_pages;
    QHash<QString, FaceGlyphs> m_faces;
    int m_nextFont = 1;
};

} // namespace

void writeReportPdf(const QString& fileName, const ReportPages& doc, const QPageRanges& ranges, int copies,
                    const QString& title)
{
    const QVector<int> chosen = pagesToPrint(doc, ranges);
    PdfReportWriter writer(doc);
    for (int copy = 0; copy < qMax(1, copies); ++copy) {
        for (int index : chosen)
            writer.addPage(doc.pages.at(index));
    }
    const QByteArray bytes = writer.finish(title);
    OutputFile file(fileName);
    if (!file.open() || file.device()->write(bytes) != bytes.size() || !file.commit())
        throw FileError(QStringLiteral("无法打印到文件 %1：%2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
}
