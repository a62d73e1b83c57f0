/*
 * Shows one period's charts in a dialog whose scrollable ChartView paints a ChartSheet laid out
 * for the viewport's width. ChartWindow builds the ChartSet once from the period with
 * describeCharts and gives the view a reference to it, so the set lives in the window and the view
 * only lays it out again. The window watches the viewport's resize events and calls fitWidth
 * whenever the widths differ. The view then fixes its own size to the sheet plus margins, and that
 * size is what the scroll area scrolls over. Printing and the PDF use A4 pages from chartPages at
 * screen units, and the PNG comes from chartPicture.
 */
#include "charts/ChartWindow.h"

#include "core/Errors.h"
#include "core/Files.h"
#include "output/PrintPreview.h"
#include "output/ReportPdf.h"
#include "output/ReportRows.h"
#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

// The set is held by reference, so it must outlive the view; ChartWindow passes its own m_set. The
// widget is marked opaque because paintEvent fills its whole rectangle with white before anything
// else, so Qt need not erase it first.
ChartView::ChartView(const ChartSet& set, const QString& userName, QWidget* parent)
    : QWidget(parent), m_set(set), m_userName(userName)
{
    setObjectName(QStringLiteral("chartView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The sheet gets the given width less a scaled 16-pixel margin on each side, but never less than a
// scaled 320 pixels. For example, where scaling leaves values unchanged, a 900-pixel viewport
// gives an 868-pixel sheet and a 900-pixel-wide widget, whose height is the sheet's height plus
// 32.
void ChartView::fitWidth(int width)
{
    const ReportUnits units = ReportUnits::screen();
    const int margin = units.scaleX(16);
    m_sheet = chartSheet(m_set, m_userName, units, std::max(units.scaleX(320), width - 2 * margin));
    setFixedSize(m_sheet.size.width() + 2 * margin, m_sheet.size.height() + 2 * margin);
    update();
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Until fitWidth has run the sheet has no page, and the widget stays plain white.
    if (m_sheet.doc.pages.isEmpty())
        return;
    // The margin is worked out again from the laid-out document's units and has to match the one
    // fitWidth reserved, or the sheet would be shifted or cut off at the right.
    const int margin = m_sheet.doc.units.scaleX(16);
    painter.translate(margin, margin);
    paintReportPage(painter, m_sheet.doc, 0);
}

ChartWindow::ChartWindow(const PeriodSummary& period, const QString& userName, Prompts& prompts,
                         QWidget* parent)
    : QDialog(parent), m_set(describeCharts(period)), m_userName(userName), m_prompts(prompts)
{
    setObjectName(QStringLiteral("chartWindow"));
    setFont(windowFont());
    // The period text comes from a ReportHeader built only for this title, with its last two
    // fields left empty.
    setWindowTitle(QStringLiteral("收支图表 - %1 %2")
                       .arg(userName, ReportHeader{userName, period.from, period.to, {}, {}}.periodText()));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* bar = new QHBoxLayout;
    auto button = [this, bar](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Auto-default is off so that focusing a button does not make it the dialog's default for
        // the Enter key.
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    m_ui.print = button(QStringLiteral("printButton"), QStringLiteral("打印(&P)..."));
    m_ui.picture = button(QStringLiteral("pngButton"), QStringLiteral("保存为图片(&G)..."));
    m_ui.pdf = button(QStringLiteral("pdfButton"), QStringLiteral("保存为PDF(&D)..."));
    bar->addStretch(1);
    auto* close = m_ui.close = button(QStringLiteral("closeButton"), QStringLiteral("关闭"));
    layout->addLayout(bar);

    m_ui.scroll = new QScrollArea(this);
    m_ui.scroll->setObjectName(QStringLiteral("chartsScroll"));
    // The horizontal bar stays off because the view is always laid out to the viewport's width.
    // The vertical bar stays on, so the viewport keeps its width when the sheet grows taller or
    // shorter than the window, and no extra layout is set off by a bar appearing.
    m_ui.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ui.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_ui.scroll->setBackgroundRole(QPalette::Base);
    m_ui.view = new ChartView(m_set, m_userName, m_ui.scroll);
    m_ui.scroll->setWidget(m_ui.view);
    m_ui.scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_ui.scroll, 1);

    connect(m_ui.print, &QPushButton::clicked, this, guardedSlot([this] { print(); }));
    connect(m_ui.picture, &QPushButton::clicked, this, guardedSlot([this] { savePicture(); }));
    connect(m_ui.pdf, &QPushButton::clicked, this, guardedSlot([this] { savePdf(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // As wide as a printed page on the screen and as high as the screen allows.
    const ReportUnits units = ReportUnits::screen();
    // The window is the band's width plus both margins and 40 more pixels wide, and a scaled 760
    // pixels high. It is then shrunk to 95% of the available area of the parent's screen or,
    // without a parent, of the primary screen.
    QSize size(units.bandWidthPx() + units.scaleX(16) * 2 + 40, units.scaleY(760));
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(size);
    // This first layout uses whatever width the viewport has before the dialog is shown. When the
    // layout later gives the viewport its real width, the event filter lays the sheet out again.
    m_ui.view->fitWidth(m_ui.scroll->viewport()->width());
}

bool ChartWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The sheet is rebuilt only when the widths differ, so a resize that changes only the height
    // costs nothing. The event is always passed on to QDialog.
    if (watched == m_ui.scroll->viewport() && event->type() == QEvent::Resize &&
        m_ui.view->width() != m_ui.scroll->viewport()->width())
        m_ui.view->fitWidth(m_ui.scroll->viewport()->width());
    return QDialog::eventFilter(watched, event);
}

void ChartWindow::print()
{
    ReportPages pages;
    {
        // The pages are built in their own block, so the BusyGuard on the print button is
        // destroyed before the preview dialog opens.
        BusyGuard busy(m_ui.print);
        pages = chartPages(m_set, m_userName, ReportUnits::screen());
    }
    showPrintPreview(pages, m_prompts, this);
}

QString ChartWindow::chooseFile(const QString& extension)
{
    // For ".png" the filter reads "*.png (*.png)". An empty answer means the dialog was cancelled
    // and is passed on as an empty string. Otherwise the extension is added when missing and the
    // path is made absolute.
    const QString pattern = QLatin1Char('*') + extension;
    const QString chosen = m_prompts.saveFileName(this, QStringLiteral("%1 (%1)").arg(pattern));
    if (chosen.isEmpty())
        return {};
    return QFileInfo(withExtension(chosen, extension)).absoluteFilePath();
}

void ChartWindow::reportSaved(const QString& fileName)
{
    m_prompts.message(this, Prompts::Icon::Information, QStringLiteral("Zendrel"),
                      QStringLiteral("成功！\r\n\r\n") + QDir::toNativeSeparators(fileName));
}

void ChartWindow::savePicture()
{
    const QString target = chooseFile(QStringLiteral(".png"));
    if (target.isEmpty())
        return;
    {
        BusyGuard busy(m_ui.picture);
        // chartPicture runs at its default of 192 dots per inch. The open, save and commit steps
        // short-circuit, so the first one that fails stops the rest, and the OutputFile's error
        // text goes into the FileError.
        const QImage picture = chartPicture(m_set, m_userName);
        OutputFile file(target);
        if (!file.open() || !picture.save(file.device(), "PNG") || !file.commit())
            throw FileError(QStringLiteral("无法保存图片 %1：%2")
                                .arg(QDir::toNativeSeparators(target), file.errorString()));
    }
    // The success message comes after the block, so it is never shown once an error has been
    // thrown.
    reportSaved(target);
}

void ChartWindow::savePdf()
{
    const QString target = chooseFile(QStringLiteral(".pdf"));
    if (target.isEmpty())
        return;
    {
        BusyGuard busy(m_ui.pdf);
        // The PDF is written from the same A4 pages as the print preview, with the window's title
        // passed to writeReportPdf.
        writeReportPdf(target, chartPages(m_set, m_userName, ReportUnits::screen()), {}, 1, windowTitle());
    }
    reportSaved(target);
}

void showCharts(Session& session, QWidget* parent)
{
    // The window's constructor lays out the charts once. It is built under a BusyGuard in its own
    // block, so the guard is gone before the modal run through the prompts starts. The unique_ptr
    // deletes the window after that run returns.
    std::unique_ptr<ChartWindow> window;
    {
        BusyGuard busy;
        window = std::make_unique<ChartWindow>(session.period(), session.user(), session.prompts(), parent);
    }
    session.prompts().exec(window.get());
}
