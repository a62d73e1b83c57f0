/*
 * Lays out the charts of a ChartSet as labels and painter paths in device pixels. layOutCharts
 * measures the chart fonts at the units' resolution and builds a heading block, a block with both
 * pies, a month bar block and, when there are days, a day bar block, each with its own top at 0.
 * chartSheet stacks the blocks on one tall page, chartPages breaks them into numbered pages that
 * fit the band, and chartPicture paints the sheet onto an image with a white margin.
 */
#include "charts/ChartSheet.h"

#include "charts/ChartColours.h"
#include "core/Dates.h"
#include "output/ReportRows.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace {

// Lengths in u (1/96 inch), converted for the resolution where they are used.
constexpr int kBlockGapU = 18;
constexpr int kPieColumnGapU = 28;
constexpr int kPieLargestU = 190;
constexpr int kLegendRowU = 16;
constexpr int kSwatchU = 10;
constexpr int kPlotHeightU = 190;
// A count of scale parts, not a length in u.
constexpr int kTickTarget = 5;
constexpr int kWidestBarU = 40;

const QRgb kGrid = qRgb(0xdd, 0xdd, 0xdd);
const QRgb kAxis = qRgb(0x40, 0x40, 0x40);
const QRgb kSwatchEdge = qRgb(0x80, 0x80, 0x80);
const QRgb kWhite = qRgb(0xff, 0xff, 0xff);

enum class Align { Left, Centre, Right };

// Builds one block: labels measured at the resolution, shapes in its colours.
class BlockBuilder {
public:
    // Keeps references to the units and metrics, which must outlive the builder. The block
    // functions take it by value, so each copy starts with an empty block of its own.
    BlockBuilder(const ReportUnits& units, const QVector<QFontMetrics>& metrics)
        : m_units(units), m_metrics(metrics)
    {
    }

    // Rounds to whole u before scaling, so 2.5 u and 3 u give the same pixels.
    int x(double u) const { return m_units.scaleX(int(std::lround(u))); }
    int y(double u) const { return m_units.scaleY(int(std::lround(u))); }
    int lineHeight(ChartFont font) const { return m_metrics[font].height(); }
    int widthOf(const QString& text, ChartFont font) const
    {
        return text.isEmpty() ? 0 : m_metrics[font].horizontalAdvance(text);
    }

    // A label whose left, centre or right lies at `at`, its top at `top`; wider than `room` (when
    // given) it ends in "…". Returns its width.
    int text(const QString& text, ChartFont font, int at, int top, Align align = Align::Left, int room = -1)
    {
        ReportItem item;
        item.kind = ReportItem::Label;
        item.font = font;
        // The text is made one line before it is measured, so the width and the elision fit what
        // is drawn.
        item.text = oneLineText(text);
        const QFontMetrics& fm = m_metrics[font];
        int width = widthOf(item.text, font);
        // A room of -1 means no limit; only a given room can shorten the text to an ellipsis.
        if (room >= 0 && width > room) {
            item.text = fm.elidedText(item.text, Qt::ElideRight, room);
            width = widthOf(item.text, font);
        }
        // Centred text starts half its width left of `at`, rounded down for odd widths.
        const int left = align == Align::Left ? at : align == Align::Right ? at - width : at - width / 2;
        item.rect = QRect(left, top, width, fm.height());
        m_block.items << item;
        return width;
    }
    void fill(const QPainterPath& path, QRgb colour)
    {
        m_block.shapes << ReportShape{ReportShape::Fill, colour, 1, path};
    }
    void fillRect(const QRectF& rect, QRgb colour)
    {
        QPainterPath path;
        path.addRect(rect);
        fill(path, colour);
    }
    void stroke(const QPainterPath& path, QRgb colour, double widthU)
    {
        // Widths are in u, so 0.5 u becomes 1 px at 192 dpi.
        m_block.shapes << ReportShape{ReportShape::Stroke, colour, m_units.dpiX * widthU / 96.0, path};
    }
    void line(QPointF from, QPointF to, QRgb colour, double widthU = 1)
    {
        QPainterPath path(from);
        path.lineTo(to);
        stroke(path, colour, widthU);
    }
    // A colour square with a thin edge, its top left corner at the point.
    void swatch(int left, int top, QRgb colour)
    {
        const QRectF box(left, top, x(kSwatchU), y(kSwatchU));
        fillRect(box, colour);
        QPainterPath edge;
        edge.addRect(box);
        stroke(edge, kSwatchEdge, 0.5);
    }
    ChartBlock finish(int height)
    {
        m_block.height = height;
        // Moves the block out, so finish is the builder's last call.
        return std::move(m_block);
    }

private:
    const ReportUnits& m_units;
    const QVector<QFontMetrics>& m_metrics;
    ChartBlock m_block;
};

QString totalsText(Money income, Money expense)
{
    // The balance is income minus expense, negative when more was spent.
    return QStringLiteral("收入合计：%1    支出合计：%2    结余合计：%3")
        .arg(income.toString(), expense.toString(), (income - expense).toString());
}

ChartBlock headingBlock(BlockBuilder b, const ChartSet& set, const QString& userName, int width)
{
    // Built only for its period text.
    const ReportHeader header{userName, set.period.from, set.period.to, set.period.income,
                              set.period.expense};
    int top = 0;
    b.text(QStringLiteral("%1 收支图表").arg(userName), ChartHeading, width / 2, top, Align::Centre, width);
    top += b.lineHeight(ChartHeading) + b.y(4);
    b.text(header.periodText(), ChartText, width / 2, top, Align::Centre, width);
    top += b.lineHeight(ChartText) + b.y(4);
    b.text(totalsText(set.period.income, set.period.expense), ChartText, width / 2, top, Align::Centre,
           width);
    top += b.lineHeight(ChartText) + b.y(6);
    // A 1 u rule under the titles, and the block's height includes it.
    b.fillRect(QRectF(0, top, width, b.y(1)), balanceColour());
    return b.finish(top + b.y(1));
}

// One pie with its legend in the column from `left`, `width` wide; returns the height used.
int layOutPie(BlockBuilder& b, const PieChart& pie, int left, int width)
{
    const QString name = pie.type == RecordType::Income ? QStringLiteral("收入") : QStringLiteral("支出");
    int top = 0;
    b.text(QStringLiteral("%1构成（合计 %2）").arg(name, pie.total.toString()), ChartTitle, left, top,
           Align::Left, width);
    top += b.lineHeight(ChartTitle) + b.y(8);
    // At least 40 u and at most 190 u, otherwise 20 u narrower than the column. At 96 dpi a 300 px
    // column gets 190.
    const int diameter = std::max(b.x(40), std::min(width - b.x(20), b.x(kPieLargestU)));
    // An empty pie keeps the circle's height with a centred message, so the two columns line up.
    if (pie.slices.isEmpty()) {
        b.text(QStringLiteral("这段时间没有%1记录").arg(name), ChartText, left + width / 2,
               top + diameter / 2 - b.lineHeight(ChartText) / 2, Align::Centre, width);
        return top + diameter;
    }
    const QRectF circle(left + (width - diameter) / 2.0, top, diameter, diameter);
    for (const PieSlice& slice : pie.slices) {
        QPainterPath path(circle.center());
        // Qt counts degrees counter-clockwise from three o'clock.
        path.arcTo(circle, 90.0 - slice.startDegrees, -slice.spanDegrees);
        path.closeSubpath();
        b.fill(path, slice.colour);
        // A single slice is a whole circle; a white edge would draw a seam from the centre to the
        // top.
        if (pie.slices.size() > 1)
            b.stroke(path, kWhite, 1);
    }
    top += diameter + b.y(12);

    // Legend: swatch, category, amount and share, in the slices' order (clockwise from the top).
    int amountWidth = 0, shareWidth = 0;
    // The widest amount and share set two right-aligned columns, so figures line up whatever the
    // labels.
    for (const PieSlice& slice : pie.slices) {
        amountWidth = std::max(amountWidth, b.widthOf(slice.sum.toString(), ChartText));
        shareWidth = std::max(shareWidth, b.widthOf(formatShare(slice.shareHundredths), ChartText));
    }
    const int gap = b.x(10);
    const int textLeft = left + b.x(kSwatchU) + b.x(6);
    const int shareRight = left + width;
    const int amountRight = shareRight - shareWidth - gap;
    // The label gets what is left left of the amount column and is elided to fit. The room never
    // falls below 0, however narrow the column.
    const int room = std::max(0, amountRight - amountWidth - gap - textLeft);
    // At least 16 u, but never less than a text line plus 2 u, so large fonts do not overlap.
    const int row = std::max(b.y(kLegendRowU), b.lineHeight(ChartText) + b.y(2));
    for (const PieSlice& slice : pie.slices) {
        const int textTop = top + (row - b.lineHeight(ChartText)) / 2;
        b.swatch(left, top + (row - b.y(kSwatchU)) / 2, slice.colour);
        // The gathered slice shows its count only when it holds more than one category.
        const QString label = slice.gathered > 1
                                  ? QStringLiteral("%1（%2 项）").arg(slice.category).arg(slice.gathered)
                                  : slice.category;
        b.text(label, ChartText, textLeft, textTop, Align::Left, room);
        b.text(slice.sum.toString(), ChartText, amountRight, textTop, Align::Right);
        b.text(formatShare(slice.shareHundredths), ChartText, shareRight, textTop, Align::Right);
        top += row;
    }
    return top;
}

ChartBlock pieBlock(BlockBuilder b, const ChartSet& set, int width)
{
    const int gap = b.x(kPieColumnGapU);
    // The right column takes the rest, so an odd pixel of width is not lost.
    const int column = (width - gap) / 2;
    const int left = layOutPie(b, set.expense, 0, column);
    const int right = layOutPie(b, set.income, column + gap, width - column - gap);
    return b.finish(std::max(left, right));
}

// A step of 1, 2 or 5 times a power of ten cents that divides the range into about kTickTarget parts.
qint64 tickStep(qint64 range)
{
    // The range in cents over about five parts, at least 1. For 123456 that is 24691.2, the power
    // is 10000, and 1× and 2× fall short, so the step is 50000.
    const double raw = std::max(1.0, double(range) / kTickTarget);
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw)
            return std::max<qint64>(1, qint64(m * power));
    }
    return qint64(10 * power);
}

struct Series {
    QString name;
    QRgb colour;
    QVector<Money> values;
};

// Bars of one or more series per step, and optionally a line through the steps.
struct BarChart {
    QString title;
    QStringList labels;
    QVector<Series> bars;
    std::optional<Series> line;
};

ChartBlock barBlock(BlockBuilder b, const BarChart& chart, int width)
{
    const int textHeight = b.lineHeight(ChartText);
    int top = 0;
    b.text(chart.title, ChartTitle, 0, top);
    // The legend at the right of the title line.
    {
        int right = width;
        // Entries are placed right to left. Each label is right-aligned at `right`, its marker
        // goes just left of it, and `right` moves on by the marker and a gap.
        auto entry = [&](const Series& s, bool isLine) {
            const int w = b.widthOf(s.name, ChartText);
            b.text(s.name, ChartText, right, top + (b.lineHeight(ChartTitle) - textHeight) / 2, Align::Right);
            right -= w + b.x(4);
            const int mid = top + b.lineHeight(ChartTitle) / 2;
            if (isLine)
                b.line(QPointF(right - b.x(14), mid), QPointF(right, mid), s.colour, 1.5);
            else
                b.swatch(right - b.x(kSwatchU), mid - b.y(kSwatchU) / 2, s.colour);
            right -= b.x(kSwatchU + 14);
        };
        // The line's entry comes first and the bars follow in reverse, so the legend reads bars
        // then line from left to right.
        if (chart.line)
            entry(*chart.line, true);
        for (int i = int(chart.bars.size()) - 1; i >= 0; --i)
            entry(chart.bars[i], false);
    }
    top += b.lineHeight(ChartTitle) + b.y(10);

    // The value range always holds zero; an empty chart still gets a scale.
    qint64 low = 0, high = 0;
    auto widen = [&](const Series& s) {
        for (const Money m : s.values) {
            low = std::min(low, m.cents());
            high = std::max(high, m.cents());
        }
    };
    for (const Series& s : chart.bars)
        widen(s);
    if (chart.line)
        widen(*chart.line);
    // A range of zero would divide by zero in yOf; 0 to 1.00 gives a step of 20 cents and ticks 0,
    // 20, …, 100.
    if (low == high)
        high = low + 100;
    const qint64 step = tickStep(high - low);
    // The ends are widened outward to whole steps: with step 50000, a high of 123456 becomes
    // 150000.
    low = qint64(std::floor(double(low) / double(step))) * step;
    high = qint64(std::ceil(double(high) / double(step))) * step;

    int labelWidth = 0;
    for (qint64 v = low; v <= high; v += step)
        labelWidth = std::max(labelWidth, b.widthOf(Money::fromCents(v).toString(), ChartText));
    const double plotLeft = labelWidth + b.x(6);
    const double plotRight = width - b.x(2);
    // Half a text line down, so the top tick's label, centred on its line, stays below the title
    // row.
    const double plotTop = top + textHeight / 2.0;
    const double plotHeight = b.y(kPlotHeightU);
    const double plotBottom = plotTop + plotHeight;
    const auto yOf = [&](qint64 cents) {
        // low maps to the plot's bottom and high to its top.
        return plotBottom - plotHeight * double(cents - low) / double(high - low);
    };

    for (qint64 v = low; v <= high; v += step) {
        const double at = yOf(v);
        // The zero line is drawn darker and thicker as the axis; the others are light grid lines.
        b.line(QPointF(plotLeft, at), QPointF(plotRight, at), v == 0 ? kAxis : kGrid, v == 0 ? 1 : 0.5);
        b.text(Money::fromCents(v).toString(), ChartText, int(plotLeft) - b.x(6), int(at - textHeight / 2.0),
               Align::Right);
    }
    b.line(QPointF(plotLeft, plotTop), QPointF(plotLeft, plotBottom), kAxis, 0.5);

    const int steps = int(chart.labels.size());
    const double group = steps > 0 ? (plotRight - plotLeft) / steps : 0;
    const int seriesCount = int(chart.bars.size());
    // Bars take 70 % of a step together (up to a widest bar), the rest is space between the steps.
    const double barWidth = std::clamp(group * 0.7 / std::max(1, seriesCount), 1.0, double(b.x(kWidestBarU)));
    const double zero = yOf(0);
    for (int i = 0; i < steps; ++i) {
        // The group of bars is centred in its step: (50 - 35) / 2 puts the first bar 7.5 px in.
        const double left = plotLeft + group * i + (group - barWidth * seriesCount) / 2;
        for (int s = 0; s < seriesCount; ++s) {
            // A series shorter than the labels reads as zero there.
            const double top2 = yOf(chart.bars[s].values.value(i).cents());
            // A zero value has no height and draws nothing. A negative one runs down from the zero
            // line, as the rectangle spans min to max.
            if (top2 != zero)
                b.fillRect(QRectF(QPointF(left + barWidth * s, std::min(top2, zero)),
                                  QPointF(left + barWidth * (s + 1), std::max(top2, zero))),
                           chart.bars[s].colour);
        }
    }
    if (chart.line && steps > 0) {
        QPainterPath path;
        for (int i = 0; i < steps; ++i) {
            // Line points sit at the centre of each step, above the middle of its bars.
            const QPointF at(plotLeft + group * (i + 0.5), yOf(chart.line->values.value(i).cents()));
            if (i == 0)
                path.moveTo(at);
            else
                path.lineTo(at);
        }
        b.stroke(path, chart.line->colour, 1.5);
        // Points only where the steps are wide enough to tell them apart.
        if (group >= b.x(8)) {
            const double r = b.x(2);
            for (int i = 0; i < steps; ++i) {
                QPainterPath dot;
                dot.addEllipse(
                    QPointF(plotLeft + group * (i + 0.5), yOf(chart.line->values.value(i).cents())), r, r);
                b.fill(dot, chart.line->colour);
            }
        }
    }

    // Step labels under the plot, every so many so that they never touch.
    const double labelTop = plotBottom + b.y(4);
    int widest = 0;
    for (const QString& label : chart.labels)
        widest = std::max(widest, b.widthOf(label, ChartText));
    // Labels are shown every so many steps so that the widest label plus 8 u fits. A widest label
    // of 50 px, 8 u of 8 px and a 20 px step give every third step.
    const int every = group > 0 ? std::max(1, int(std::ceil((widest + b.x(8)) / group))) : 1;
    int lastRight = INT_MIN;
    for (int i = 0; i < steps; i += every) {
        const double centre = plotLeft + group * (i + 0.5);
        const int half = b.widthOf(chart.labels[i], ChartText) / 2;
        // Kept under the plot; a label pushed onto its neighbour by that is left out.
        const int at = int(std::clamp(centre, plotLeft + half, plotRight - half));
        // A label within 6 u of the last one drawn is skipped.
        if (at - half < lastRight + b.x(6))
            continue;
        b.text(chart.labels[i], ChartText, at, int(labelTop), Align::Centre);
        lastRight = at + half;
    }
    // The block ends under the step labels.
    return b.finish(int(std::ceil(labelTop)) + textHeight);
}

ChartBlock monthBlock(BlockBuilder b, const ChartSet& set, int width)
{
    BarChart chart;
    chart.title = QStringLiteral("每月收支");
    Series income{QStringLiteral("收入"), incomeColour(), {}};
    Series expense{QStringLiteral("支出"), expenseColour(), {}};
    Series balance{QStringLiteral("结余"), balanceColour(), {}};
    for (const DateTotal& month : set.months) {
        chart.labels << formatYearMonth(month.date);
        income.values << month.income;
        expense.values << month.expense;
        // The balance is a line, not a bar, so it can go below zero without crowding the bars.
        balance.values << month.income - month.expense;
    }
    chart.bars = {income, expense};
    chart.line = balance;
    return barBlock(b, chart, width);
}

ChartBlock dayBlock(BlockBuilder b, const ChartSet& set, int width)
{
    BarChart chart;
    chart.title = QStringLiteral("每日支出");
    Series expense{QStringLiteral("支出"), expenseColour(), {}};
    for (const DateTotal& day : set.days) {
        // Days are labelled without the year, as a charted period holds at most 62 days.
        chart.labels << day.date.toString(QStringLiteral("MM-dd"));
        expense.values << day.expense;
    }
    chart.bars = {expense};
    return barBlock(b, chart, width);
}

QVector<QFontMetrics> metricsFor(const QPaintDevice* device)
{
    QVector<QFontMetrics> metrics;
    // One metrics per chart font, in chartFonts order, so a ChartFont value indexes the same font
    // here and in doc.fonts.
    for (const ReportFont& f : chartFonts())
        metrics << QFontMetrics(reportFont(f), device);
    return metrics;
}

void place(ReportPage& page, const ChartBlock& block, int top)
{
    for (ReportItem item : block.items) {
        // The item is a copy, so the block keeps its own tops at 0.
        item.rect.translate(0, top);
        page.items << item;
    }
    for (ReportShape shape : block.shapes) {
        shape.path.translate(0, top);
        page.shapes << shape;
    }
}

} // namespace

QVector<ReportFont> chartFonts()
{
    // The order matters: a ChartFont value selects the font by its index here.
    return {{QStringLiteral("Tahoma"), 8, false},
            {QStringLiteral("Tahoma"), 10, true},
            {QStringLiteral("Tahoma"), 14, true}};
}

QVector<ChartBlock> layOutCharts(const ChartSet& set, const QString& userName, const ReportUnits& units,
                                 int width)
{
    // Fonts are measured on a device of the units' resolution, so widths match the pixels the
    // layout uses.
    const ResolutionDevice device(units.dpiX, units.dpiY);
    const QVector<QFontMetrics> metrics = metricsFor(&device);
    const BlockBuilder b(units, metrics);
    QVector<ChartBlock> blocks{headingBlock(b, set, userName, width), pieBlock(b, set, width),
                               monthBlock(b, set, width)};
    if (!set.days.isEmpty())
        blocks << dayBlock(b, set, width);
    return blocks;
}

ChartSheet chartSheet(const ChartSet& set, const QString& userName, const ReportUnits& units, int width)
{
    ChartSheet sheet;
    sheet.doc.units = units;
    sheet.doc.fonts = chartFonts();
    ReportPage page;
    page.number = 1;
    int top = 0;
    for (const ChartBlock& block : layOutCharts(set, userName, units, width)) {
        place(page, block, top);
        // The height ends up including a gap after the last block.
        top += block.height + units.scaleY(kBlockGapU);
    }
    sheet.doc.pages << page;
    sheet.size = QSize(width, top);
    return sheet;
}

ReportPages chartPages(const ChartSet& set, const QString& userName, const ReportUnits& units)
{
    ReportPages doc;
    doc.units = units;
    doc.fonts = chartFonts();
    const ResolutionDevice device(units.dpiX, units.dpiY);
    const QFontMetrics text(reportFont(doc.fonts[ChartText]), &device);
    // Room for the page number at the foot of the band.
    const int bottom = units.bandHeightPx() - text.height() - units.scaleY(kBlockGapU);
    int top = 0;
    for (const ChartBlock& block : layOutCharts(set, userName, units, units.bandWidthPx())) {
        // A block starts a new page when none exists yet or it would run past the bottom. One that
        // is too tall even at the top of a page stays there, as top > 0 prevents a run of empty
        // pages.
        if (doc.pages.isEmpty() || (top > 0 && top + block.height > bottom)) {
            ReportPage page;
            page.number = int(doc.pages.size()) + 1;
            doc.pages << page;
            top = 0;
        }
        place(doc.pages.last(), block, top);
        top += block.height + units.scaleY(kBlockGapU);
    }
    for (ReportPage& page : doc.pages) {
        ReportItem number;
        number.font = ChartText;
        number.text = QStringLiteral("第 %1 页").arg(page.number);
        // The number is centred in the band, below the room that bottom keeps free.
        const int width = text.horizontalAdvance(number.text);
        number.rect = QRect((units.bandWidthPx() - width) / 2, units.bandHeightPx() - text.height(), width,
                            text.height());
        page.items << number;
    }
    return doc;
}

QImage chartPicture(const ChartSet& set, const QString& userName, int dpi)
{
    // Square pixels at the given resolution; the sheet's width is the band width at that dpi.
    const ReportUnits units{dpi, dpi};
    const ChartSheet sheet = chartSheet(set, userName, units, units.bandWidthPx());
    const int margin = units.scaleX(16);
    QImage image(sheet.size + QSize(2 * margin, 2 * margin), QImage::Format_RGB32);
    // 96 dpi is about 3780 dots per metre.
    const int dotsPerMeter = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // An RGB32 image starts with undefined pixels, so the margin and background are filled white
    // before painting.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(margin, margin);
    paintReportPage(painter, sheet.doc, 0);
    return image;
}
