#pragma once
// The charts of a period laid out as labels and shapes: the heading, the two pies with their
// legends, the month bars with the balance line and the day bars. The same layout is painted on
// screen, into a picture, in the print preview and into a PDF file; only the width and the
// resolution differ.
#include "charts/ChartData.h"
#include "output/ReportPages.h"

#include <QImage>

// One part of the sheet, laid out from its own top left corner.
struct ChartBlock {
    int height = 0; // pixels
    QVector<ReportItem> items;
    QVector<ReportShape> shapes;
};

// The fonts of chart labels (indexes into ReportPages::fonts of what is laid out here).
enum ChartFont : quint8 { ChartText = 0, ChartTitle = 1, ChartHeading = 2 };
QVector<ReportFont> chartFonts();

// The blocks for a width in pixels of the resolution: the heading (the user, the period and its
// totals), the pies, the month bars and, when the set has them, the day bars.
QVector<ChartBlock> layOutCharts(const ChartSet& set, const QString& userName, const ReportUnits& units,
                                 int width);

// All blocks one below another on one page as tall as they need (for the screen and pictures).
struct ChartSheet {
    ReportPages doc; // one page
    QSize size;      // pixels
};
ChartSheet chartSheet(const ChartSet& set, const QString& userName, const ReportUnits& units, int width);

// The blocks on A4 pages across the band, a block never split over two pages, each page numbered.
ReportPages chartPages(const ChartSet& set, const QString& userName, const ReportUnits& units);

// The sheet as a picture on white, across the A4 band's width at `dpi` dots per inch.
QImage chartPicture(const ChartSet& set, const QString& userName, int dpi = 192);
