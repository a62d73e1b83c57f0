/*
 * Lays report pages out as lists of positioned items at a chosen resolution, then paints or prints
 * them. ReportBuilder's Impl measures text with fonts bound to a ResolutionDevice at the pages'
 * dpi, so widths agree with the layout's pixels. It builds the frame (title, period, totals, rule,
 * column captions) once; each add starts a page every kRowsPerPage rows by copying that frame,
 * then places the row's cells, shortened to their column's room. finish returns at least one page.
 * paintReportPage scales from the pages' dpi to the painter's device, and printReport forces A4
 * portrait, picks pages from the device's ranges and paints each copy.
 */
#include "output/ReportPages.h"

#include "core/Errors.h"
#include "core/Fonts.h"

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>

// Divides and rounds to nearest with ties to even: 5/2 gives 2, 7/2 gives 4, -5/2 gives -2, 3/4
// gives 1. The result is narrowed to int.
int roundHalfEven(qint64 num, qint64 den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    qint64 q = num / den;
    qint64 r = num % den;
    // C++ division truncates toward zero; for -5/2 it gives q -2, r -1, which becomes q -3, r 1
    // before rounding.
    if (r < 0) { // floor division, so the remainder lies in 0..den-1
        --q;
        r += den;
    }
    if (2 * r > den || (2 * r == den && (q & 1)))
        ++q;
    return int(q);
}

QFont reportFont(const ReportFont& f)
{
    QFont font(f.family);
    // The named family first, then the fallbacks for characters it lacks.
    font.setFamilies(QStringList{f.family} + fallbackFamilies());
    font.setPointSize(f.pointSize);
    font.setBold(f.bold);
    return font;
}

int ResolutionDevice::metric(PaintDeviceMetric metric) const
{
    // Only the dpi values matter for font measuring; width and height report an 8 by 11 inch sheet
    // at that dpi.
    switch (metric) {
    case PdmDpiX:
    case PdmPhysicalDpiX: return m_dpiX;
    case PdmDpiY:
    case PdmPhysicalDpiY: return m_dpiY;
    case PdmWidth: return m_dpiX * 8;
    case PdmHeight: return m_dpiY * 11;
    case PdmDepth: return 32;
    case PdmNumColors: return INT_MAX;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return 0;
    }
}

int screenDpi(Qt::Orientation axis)
{
    // Without a GUI application, or without a screen or a positive dpi, the layout uses 96 dpi.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    const qreal dpi = axis == Qt::Horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    return dpi > 0 ? qRound(dpi) : 96;
}

ReportUnits ReportUnits::screen()
{
    return {screenDpi(Qt::Horizontal), screenDpi(Qt::Vertical)};
}

namespace {

// Indexes doc.fonts: 0 the 8 pt regular, 1 the 14 pt bold title, the order Impl stores them in.
enum FontIndex : quint8 { Regular = 0, Title = 1 };

// Left starts the text at u, Right ends it at u, RightOfBand ends it at the band's right edge and
// ignores u.
enum class Anchor { Left, Right, RightOfBand };

// A column's caption and anchor, and the room its cells have: from `from` to `to` (u; -1 for the
// band's right edge). The room ends a little short of the next column.
struct Column {
    QString caption;
    Anchor anchor;
    int u;
    int from;
    int to;
};

// Room kept free between a title and the totals beside it.
constexpr int kTitleGapU = 8;

// A label shows one line: line breaks and other control characters become spaces.
QString oneLine(const QString& text)
{
    bool clean = true;
    for (const QChar c : text) {
        // Also catches U+2028 and U+2029, the Unicode line and paragraph separators.
        if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029) {
            clean = false;
            break;
        }
    }
    // Text with nothing to replace is returned as it is, without copying.
    if (clean)
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // So "a\r\nb" becomes "a b", while "a\n\nb" keeps two spaces.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue; // CR LF is one break
        if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            result += QLatin1Char(' ');
        else
            result += c;
    }
    return result;
}

} // namespace

struct ReportBuilder::Impl {
    ReportKind kind;
    ReportHeader header;
    ReportPages doc;
    ResolutionDevice device;
    // Declared after device, so device is built first and both metrics measure at the pages' dpi.
    QFontMetrics regular;
    QFontMetrics title;
    QVector<Column> columns;
    QVector<ReportItem> frameItems; // the same on every page but the page number
    // Rows added so far over all pages; pos % kRowsPerPage is the row's slot on its page.
    qsizetype pos = 0;

    Impl(ReportKind k, const ReportHeader& h, const ReportUnits& units)
        : kind(k), header(h), device(units.dpiX, units.dpiY), regular(makeFont(8, false), &device),
          title(makeFont(14, true), &device)
    {
        doc.units = units;
        // The order must match FontIndex and the sizes must match makeFont, since labels are
        // measured with one and painted with the other.
        doc.fonts = {{QStringLiteral("Tahoma"), 8, false}, {QStringLiteral("Tahoma"), 14, true}};
        if (kind == ReportKind::Rankings) {
            // Each right-anchored column's room runs from 4 u past the previous column's end up to
            // its anchor, e.g. 数量 from 326 to 418 after 项目 ends at 322.
            columns = {{QStringLiteral("类别"), Anchor::Left, 0, 0, 74},
                       {QStringLiteral("项目"), Anchor::Left, 78, 78, 322},
                       {QStringLiteral("数量"), Anchor::Right, 418, 326, 418},
                       {QStringLiteral("收入"), Anchor::Right, 510, 422, 510},
                       {QStringLiteral("支出"), Anchor::Right, 602, 514, 602},
                       {QStringLiteral("0 - 100%"), Anchor::RightOfBand, 0, 606, -1}};
        } else if (kind == ReportKind::Budget) {
            columns = {{QStringLiteral("项目"), Anchor::Left, 0, 0, 296},
                       {QStringLiteral("预算"), Anchor::Right, 392, 300, 392},
                       {QStringLiteral("已用"), Anchor::Right, 484, 396, 484},
                       {QStringLiteral("剩余"), Anchor::Right, 576, 488, 576},
                       {QStringLiteral("状态"), Anchor::Left, 592, 592, -1}};
        } else {
            columns = {{QStringLiteral("日期"), Anchor::Left, 0, 0, 74},
                       {QStringLiteral("项目"), Anchor::Left, 78, 78, 298},
                       {QStringLiteral("收入"), Anchor::Right, 394, 302, 394},
                       {QStringLiteral("支出"), Anchor::Right, 486, 398, 486},
                       {QStringLiteral("备注"), Anchor::Left, 494, 494, -1}};
        }
        // Last, because the frame needs the columns and both metrics.
        buildFrame();
    }

    static QFont makeFont(int pointSize, bool bold)
    {
        return reportFont({QStringLiteral("Tahoma"), pointSize, bold});
    }

    const ReportUnits& units() const { return doc.units; }

    // A label of the text on one line; wider than `room` pixels (when given) it ends in "…" there.
    ReportItem label(const QString& text, FontIndex font, int room = -1) const
    {
        ReportItem item;
        item.kind = ReportItem::Label;
        item.font = font;
        item.text = oneLine(text);
        const QFontMetrics& fm = font == Title ? title : regular;
        // An empty text has width 0 without being measured.
        int width = item.text.isEmpty() ? 0 : fm.horizontalAdvance(item.text);
        if (room >= 0 && width > room) {
            // Qt cuts between whole characters, never inside a surrogate pair or a cluster.
            item.text = fm.elidedText(item.text, Qt::ElideRight, room);
            width = item.text.isEmpty() ? 0 : fm.horizontalAdvance(item.text);
        }
        // The height is the font's line height even for an empty label.
        item.rect.setSize(QSize(width, fm.height()));
        return item;
    }

    int roomOf(const Column& column) const
    {
        // A column ending at -1 reaches the band's right edge, e.g. 备注 from 494 u to the end of
        // the band.
        const int right = column.to < 0 ? units().bandWidthPx() : units().scaleX(column.to);
        return right - units().scaleX(column.from);
    }

    // Positions are computed after the text is set, so alignment uses the final width.
    int leftFor(const ReportItem& item, Anchor anchor, int u) const
    {
        switch (anchor) {
        case Anchor::Left: return units().scaleX(u);
        case Anchor::Right: return units().scaleX(u) - item.rect.width();
        case Anchor::RightOfBand: return units().bandWidthPx() - item.rect.width();
        }
        return 0;
    }

    // Centred in 0..span; the halving truncates toward zero, a negative left is kept.
    static int centred(int span, const ReportItem& item) { return (span - item.rect.width()) / 2; }

    void place(ReportItem& item, int left, int top) const { item.rect.moveTo(left, top); }

    void buildFrame()
    {
        // 578 u is where the totals captions start; title and period are centred over the band to
        // its left, and the title is shortened to leave 8 u before the totals.
        const int span = units().scaleX(578);
        ReportItem t = label(header.userName, Title, span - units().scaleX(kTitleGapU));
        place(t, centred(span, t), 0);
        frameItems << t;
        ReportItem p = label(header.periodText(), Regular);
        place(p, centred(span, p), units().scaleY(36));
        frameItems << p;
        const QVector<ReportHeader::Total> totals = header.totals();
        // At most three totals, 18 u apart from the top, caption at 578 u and value ending at the
        // band's right edge.
        for (int i = 0; i < std::min<int>(3, int(totals.size())); ++i) {
            const int top = units().scaleY(18 * i);
            ReportItem c = label(totals[i].caption, Regular);
            place(c, units().scaleX(578), top);
            frameItems << c;
            ReportItem v = label(totals[i].value, Regular);
            place(v, leftFor(v, Anchor::RightOfBand, 0), top);
            frameItems << v;
        }
        ReportItem rule;
        rule.kind = ReportItem::Rule;
        // Frame rows: rule at 58 u and 1 u thick across the band, captions at 68 u, data rows from
        // 86 u.
        rule.rect = QRect(0, units().scaleY(58), units().bandWidthPx(), units().scaleY(1));
        frameItems << rule;
        const int captionTop = units().scaleY(68);
        for (const Column& column : columns) {
            ReportItem c = label(column.caption, Regular);
            place(c, leftFor(c, column.anchor, column.u), captionTop);
            frameItems << c;
        }
    }

    void startPage()
    {
        ReportPage page;
        // Page numbers count from 1; the "第 n 页" label is centred with its bottom on the band's
        // bottom edge.
        page.number = int(doc.pages.size()) + 1;
        page.items.reserve(frameItems.size() + 1 + kRowsPerPage * columns.size());
        for (const ReportItem& item : frameItems)
            page.items << item;
        ReportItem number = label(QStringLiteral("第 %1 页").arg(page.number), Regular);
        place(number, centred(units().bandWidthPx(), number), units().bandHeightPx() - number.rect.height());
        page.items << number;
        doc.pages << std::move(page);
    }

    void addCells(const QStringList& cells)
    {
        // Also true for the first row (pos 0), so the first page is started by the first add.
        if (pos % kRowsPerPage == 0)
            startPage();
        const int slot = int(pos % kRowsPerPage);
        // Each row 18 u below the previous one, e.g. slot 2 at 86 + 36 = 122 u.
        const int top = units().scaleY(86 + 18 * slot);
        QVector<ReportItem>& items = doc.pages.last().items;
        for (int c = 0; c < columns.size(); ++c) {
            // cells.value gives an empty string past the end, so a short row leaves its last
            // columns blank.
            ReportItem cell = label(cells.value(c), Regular, roomOf(columns[c]));
            place(cell, leftFor(cell, columns[c].anchor, columns[c].u), top);
            items << std::move(cell);
        }
        ++pos;
    }
};

ReportBuilder::ReportBuilder(ReportKind kind, const ReportHeader& header, const ReportUnits& units)
    : d(new Impl(kind, header, units))
{
}

ReportBuilder::~ReportBuilder()
{
    // Impl is owned through a raw pointer, released here.
    delete d;
}

void ReportBuilder::add(const CategoryTotal& line)
{
    d->addCells(rankingCells(line));
}

void ReportBuilder::add(const Record& record)
{
    d->addCells(recordCells(record));
}

void ReportBuilder::add(const BudgetReportLine& line)
{
    d->addCells(budgetCells(line));
}

ReportPages ReportBuilder::finish()
{
    // An empty report still gets one page with the frame and page number.
    if (d->doc.pages.isEmpty())
        d->startPage();
    // The pages are moved out, leaving the builder's copy moved-from.
    return std::move(d->doc);
}

ReportPages buildRankingsReport(const ReportHeader& header, const QVector<CategoryTotal>& lines,
                                const ReportUnits& units)
{
    ReportBuilder builder(ReportKind::Rankings, header, units);
    for (const CategoryTotal& line : lines)
        builder.add(line);
    return builder.finish();
}

ReportPages buildTransactionsReport(const ReportHeader& header, const RecordTable& records,
                                    const ReportUnits& units)
{
    ReportBuilder builder(ReportKind::Transactions, header, units);
    for (qsizetype i = 0; i < records.size(); ++i)
        builder.add(records.record(i));
    return builder.finish();
}

ReportPages buildBudgetReport(const ReportHeader& header, const QVector<BudgetReportLine>& lines,
                              const ReportUnits& units)
{
    ReportBuilder builder(ReportKind::Budget, header, units);
    for (const BudgetReportLine& line : lines)
        builder.add(line);
    return builder.finish();
}

void paintReportPage(QPainter& painter, const ReportPages& doc, int pageIndex)
{
    // at() needs a valid index; the preview checks it before calling.
    const ReportPage& page = doc.pages.at(pageIndex);
    const QPaintDevice* device = painter.device();
    // Without a device the pages' own dpi is used, so the scale below is 1.
    const int devDpiX = device ? device->logicalDpiX() : doc.units.dpiX;
    const int devDpiY = device ? device->logicalDpiY() : doc.units.dpiY;
    painter.save();
    // E.g. pages at 96 dpi on a 1200 dpi printer are drawn 12.5 times larger.
    painter.scale(qreal(devDpiX) / doc.units.dpiX, qreal(devDpiY) / doc.units.dpiY);
    // Under that scale a font must be given at the pages' resolution to print at its size.
    QVector<QFont> fonts;
    for (const ReportFont& f : doc.fonts) {
        QFont font = reportFont(f);
        // Cancels the device scale on the font: 8 pt with pages at 96 dpi and a 1200 dpi device
        // gives 0.64 pt, which the 12.5 times scale brings back to 8 pt.
        font.setPointSizeF(qreal(f.pointSize) * doc.units.dpiY / devDpiY);
        fonts << font;
    }
    paintReportShapes(painter, page.shapes);
    painter.setPen(Qt::black);
    // -1 matches no index, so the first label always sets its font.
    int current = -1;
    for (const ReportItem& item : page.items) {
        if (item.kind == ReportItem::Rule) {
            painter.fillRect(item.rect, Qt::black);
            continue;
        }
        // Empty labels are skipped; rules are filled black rectangles.
        if (item.text.isEmpty())
            continue;
        if (item.font != current) {
            current = item.font;
            painter.setFont(fonts.value(current));
        }
        // No clipping: long cells were already shortened to their room during layout.
        painter.drawText(item.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         item.text);
    }
    painter.restore();
}

QVector<int> pagesToPrint(const ReportPages& doc, const QPageRanges& ranges)
{
    QVector<int> chosen;
    for (int i = 0; i < doc.pages.size(); ++i) {
        // Ranges count from 1; no ranges means every page.
        if (ranges.isEmpty() || ranges.contains(i + 1))
            chosen << i;
    }
    // Thrown when the range picks no existing page.
    if (chosen.isEmpty())
        throw AppError(QStringLiteral("所选的页码范围内没有可打印的页。"));
    return chosen;
}

void printReport(QPagedPaintDevice& device, const ReportPages& doc, int copies)
{
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                         QPageLayout::Millimeter);
    // setPageLayout fails when the device cannot keep 10 mm margins; then A4 portrait is set with
    // the device's own margins.
    if (!device.setPageLayout(a4)) {
        // A printer whose margins are wider than 10 mm still gets A4 portrait.
        device.setPageSize(a4.pageSize());
        device.setPageOrientation(QPageLayout::Portrait);
    }
    // Chosen before the painter begins, so an empty range throws before any output starts.
    const QVector<int> chosen = pagesToPrint(doc, device.pageRanges());
    QPainter painter;
    if (!painter.begin(&device))
        throw FileError(QStringLiteral("无法开始打印。"));
    bool first = true;
    // A copy count below 1 prints once; each copy prints all chosen pages in order, so copies come
    // out collated.
    for (int copy = 0; copy < qMax(1, copies); ++copy) {
        for (int index : chosen) {
            // Every page but the very first needs a new page; on failure the painter is ended
            // before throwing.
            if (!first && !device.newPage()) {
                painter.end();
                throw FileError(QStringLiteral("打印时出错：无法开始新的一页。"));
            }
            first = false;
            paintReportPage(painter, doc, index);
        }
    }
    // end() reports whether the output was finished, e.g. whether a file could be written.
    if (!painter.end())
        throw FileError(QStringLiteral("打印时出错。"));
}

QString oneLineText(const QString& text)
{
    return oneLine(text);
}

void paintReportShapes(QPainter& painter, const QVector<ReportShape>& shapes)
{
    // save and restore keep antialiasing from reaching the text painted after the shapes.
    if (shapes.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ReportShape& shape : shapes) {
        if (shape.kind == ReportShape::Fill) {
            painter.fillPath(shape.path, QColor::fromRgba(shape.colour));
        } else {
            // Stroked shapes use the shape's width with flat caps and round joins; fill shapes
            // only fill their path.
            QPen pen(QColor::fromRgba(shape.colour), shape.width);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.strokePath(shape.path, pen);
        }
    }
    painter.restore();
}
