#pragma once
// Printed reports as data: A4 pages of positioned labels and rules, laid out in units of 1/96 inch
// (u) for a given resolution, and the painter that puts them onto any paged device.
#include "output/ReportRows.h"

#include <QFont>
#include <QPageRanges>
#include <QPaintDevice>
#include <QPainterPath>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QVector>

class QPagedPaintDevice;
class QPainter;
// u * num / den rounded to the nearest integer, halves to even.
int roundHalfEven(qint64 num, qint64 den);

// Logical pixels per inch of the screen along one axis; 96 without a screen.
int screenDpi(Qt::Orientation axis);

// Conversions for one resolution. Every length is converted from its whole value, never
// accumulated from converted parts.
struct ReportUnits {
    int dpiX = 96;
    int dpiY = 96;

    int scaleX(int u) const { return roundHalfEven(qint64(u) * dpiX, 96); }
    int scaleY(int u) const { return roundHalfEven(qint64(u) * dpiY, 96); }
    // A4 portrait and the 190 x 277 mm band inside its 10 mm margins.
    int pageWidthPx() const { return roundHalfEven(qint64(dpiX) * 2100, 254); }
    int pageHeightPx() const { return roundHalfEven(qint64(dpiY) * 2970, 254); }
    int bandWidthPx() const { return roundHalfEven(qint64(dpiX) * 1900, 254); }
    int bandHeightPx() const { return roundHalfEven(qint64(dpiY) * 2770, 254); }

    static ReportUnits screen();
};

struct ReportFont {
    QString family;
    int pointSize = 8;
    bool bold = false;
};

// The font of report items: the family asked for, then the fallbacks that show every character a
// user can store (rare name characters, emoji).
QFont reportFont(const ReportFont& font);

// A paint device that only answers its resolution, for laying out text as it prints at that dpi.
class ResolutionDevice : public QPaintDevice {
public:
    ResolutionDevice(int dpiX, int dpiY) : m_dpiX(dpiX), m_dpiY(dpiY) {}
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    int m_dpiX;
    int m_dpiY;
};

// One label or one black filled rectangle; the rectangle is in pixels relative to the band's
// top left corner (a label is exactly as large as its text).
struct ReportItem {
    enum Kind : quint8 { Label, Rule };
    Kind kind = Label;
    quint8 font = 0; // index into ReportPages::fonts
    QRect rect;
    QString text;
};

// An outline filled or drawn in a colour (the slices, bars and lines of charts); coordinates in
// pixels relative to the band, as the items'.
struct ReportShape {
    enum Kind : quint8 { Fill, Stroke };
    Kind kind = Fill;
    QRgb colour = 0xff000000;
    qreal width = 1; // of a stroke's line, in pixels
    QPainterPath path;
};

struct ReportPage {
    int number = 0; // counting from 1
    QVector<ReportItem> items;
    QVector<ReportShape> shapes; // painted under the items, in their order
};

struct ReportPages {
    ReportUnits units;
    QVector<ReportFont> fonts;
    QVector<ReportPage> pages;

    const ReportFont& fontOf(const ReportItem& item) const { return fonts[item.font]; }
};

constexpr int kRowsPerPage = 52;

// Builds the pages of one report row by row: a new page (with the frame and the column captions)
// every 52 rows. A cell wider than its column, and a title wider than its room left of the totals,
// is shortened with "…" at the edge, so nothing runs into the next column or off the paper.
class ReportBuilder {
public:
    ReportBuilder(ReportKind kind, const ReportHeader& header, const ReportUnits& units);
    ~ReportBuilder();
    ReportBuilder(const ReportBuilder&) = delete;
    ReportBuilder& operator=(const ReportBuilder&) = delete;

    // One ranking line (a rankings report), one record (a transactions report) or one budget line.
    void add(const CategoryTotal& line);
    void add(const Record& record);
    void add(const BudgetReportLine& line);
    // The pages built; a report without rows still gets its first page, frame only.
    ReportPages finish();

private:
    struct Impl;
    Impl* d;
};

// The rankings report prints the lines in their order (income first, then expense).
ReportPages buildRankingsReport(const ReportHeader& header, const QVector<CategoryTotal>& lines,
                                const ReportUnits& units);
ReportPages buildTransactionsReport(const ReportHeader& header, const RecordTable& records,
                                    const ReportUnits& units);
// A budget month's lines in their order (the total first).
ReportPages buildBudgetReport(const ReportHeader& header, const QVector<BudgetReportLine>& lines,
                              const ReportUnits& units);

// The text as a label shows it on one line: line breaks and other control characters as spaces.
QString oneLineText(const QString& text);

// Paints the shapes in their order, in the painter's current coordinates.
void paintReportShapes(QPainter& painter, const QVector<ReportShape>& shapes);

// Paints one page's items; the painter's origin is the band's top left corner, in the device's
// own pixels. The pages' resolution is mapped to the device's.
void paintReportPage(QPainter& painter, const ReportPages& doc, int pageIndex);

// The indexes of the pages in `ranges` (numbers counting from 1; empty: all). Throws AppError when
// the range holds no page.
QVector<int> pagesToPrint(const ReportPages& doc, const QPageRanges& ranges);

// Prints the pages on A4 portrait with 10 mm margins, whatever the device was set to, honouring
// the device's page ranges (numbers counting from 1) and printing the range `copies` times.
// Throws FileError when the device cannot be painted on.
void printReport(QPagedPaintDevice& device, const ReportPages& doc, int copies = 1);
