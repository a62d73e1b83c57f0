/*
 * Shows a built report one page at a time in a dialog that covers the screen's work area, with a
 * bar of paging and print buttons above and a "第 n 页 / 共 m 页" status line below. PageView holds
 * only a reference to the caller's ReportPages and a page index; it sizes itself to the printed
 * page at the screen's logical dpi and draws through paintReportPage after a 10 mm offset. The
 * dialog drives the view through showPage, which takes only numbers in 1..pageCount and refreshes
 * the status every time. print asks for printer settings through Prompts, then either writes a PDF
 * itself or hands the printer to printReport.
 */
#include "output/PrintPreview.h"

#include "output/ReportPdf.h"

#include "ui/ErrorReport.h"
#include "ui/FormKit.h"
#include "ui/Prompts.h"

#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// Tenths of a millimetre, so one inch is 254; at 96 dpi the offset is 96 * 100 / 254 = 37.8,
// rounded to 38 px.
constexpr int kMarginMmTenths = 100; // 10 mm around the band
} // namespace

// m_doc is a reference, so the pages must outlive the view; the scroll area keeps the widget's own
// size, which is why the view is resized to the page here.
PageView::PageView(const ReportPages& doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("pageView"));
    // paintEvent fills the whole rect itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(sizeHint());
}

void PageView::setPageIndex(int index)
{
    // No range check here; paintEvent draws an empty sheet for an index outside the pages.
    m_index = index;
    update();
}

QSize PageView::sizeHint() const
{
    // The page at its printed size on this screen (zoom 100).
    const ReportUnits& u = m_doc.units;
    // Converts page pixels at the pages' dpi to this screen's dpi, e.g. 800 px laid out at 96 dpi
    // on a 120 dpi screen gives 800 * 120 / 96 = 1000.
    return {roundHalfEven(qint64(u.pageWidthPx()) * logicalDpiX(), u.dpiX),
            roundHalfEven(qint64(u.pageHeightPx()) * logicalDpiY(), u.dpiY)};
}

void PageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(128, 128, 128));
    // With a one-pixel pen the rect's inclusive right and bottom edges would fall outside the
    // widget, hence the -1 adjustment.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_index < 0 || m_index >= m_doc.pages.size())
        return;
    // Only the margin is applied here; paintReportPage adds the scale from the pages' dpi to this
    // widget's dpi inside this translation.
    painter.translate(roundHalfEven(qint64(logicalDpiX()) * kMarginMmTenths, 254),
                      roundHalfEven(qint64(logicalDpiY()) * kMarginMmTenths, 254));
    paintReportPage(painter, m_doc, m_index);
}

PrintPreviewDialog::PrintPreviewDialog(const ReportPages& pages, Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_pages(pages), m_prompts(prompts)
{
    setObjectName(QStringLiteral("printPreview"));
    setWindowTitle(QStringLiteral("打印"));
    setFont(windowFont());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("toolBar"));
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setFrameShadow(QFrame::Raised);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    auto* buttons = new QWidget(bar);
    buttons->setObjectName(QStringLiteral("pageButtons"));
    // Five buttons of 78 by 23 px placed by absolute geometry inside this fixed-size strip, not by
    // a layout.
    buttons->setFixedSize(5 * 78, 23);
    barLayout->addWidget(buttons);
    barLayout->addStretch(1);

    auto button = [this, buttons](const QString& name, const QString& text, int index,
                                  QStyle::StandardPixmap icon, const QKeySequence& key) {
        auto* b = new QToolButton(buttons);
        b->setObjectName(name);
        b->setText(text);
        b->setAutoRaise(true);
        b->setGeometry(78 * index, 0, 78, 23);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(16, 16));
        // SP_CustomBase marks "no standard icon"; the print button gets a theme icon afterwards
        // when one exists.
        if (icon != QStyle::SP_CustomBase)
            b->setIcon(style()->standardIcon(icon));
        // Keeps keyboard focus on the scroll area, so arrow keys keep scrolling the page.
        b->setFocusPolicy(Qt::NoFocus);
        // A shortcut of its own: a button's shortcut clicks only after its press animation.
        b->setToolTip(QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText)));
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, b, &QToolButton::click);
        return b;
    };
    auto* first = m_ui.firstPage = button(QStringLiteral("firstPageButton"), QStringLiteral("最前页"), 0,
                                          QStyle::SP_MediaSkipBackward, QKeySequence(Qt::Key_Home));
    auto* previous = m_ui.previousPage =
        button(QStringLiteral("previousPageButton"), QStringLiteral("上一页"), 1, QStyle::SP_ArrowLeft,
               QKeySequence(Qt::Key_PageUp));
    auto* next = m_ui.nextPage = button(QStringLiteral("nextPageButton"), QStringLiteral("下一页"), 2,
                                        QStyle::SP_ArrowRight, QKeySequence(Qt::Key_PageDown));
    auto* last = m_ui.lastPage = button(QStringLiteral("lastPageButton"), QStringLiteral("最后页"), 3,
                                        QStyle::SP_MediaSkipForward, QKeySequence(Qt::Key_End));
    m_ui.print = button(QStringLiteral("printButton"), QStringLiteral("打印 (A4)"), 4, QStyle::SP_CustomBase,
                        QKeySequence(QKeySequence::Print));
    const QIcon printIcon = QIcon::fromTheme(QStringLiteral("document-print"));
    if (!printIcon.isNull())
        m_ui.print->setIcon(printIcon);
    // showPage ignores numbers outside 1..count, so "previous" on page 1 or "next" on the last
    // page only refreshes the status.
    connect(first, &QToolButton::clicked, this, [this] { showPage(1); });
    connect(previous, &QToolButton::clicked, this, [this] { showPage(currentPage() - 1); });
    connect(next, &QToolButton::clicked, this, [this] { showPage(currentPage() + 1); });
    connect(last, &QToolButton::clicked, this, [this] { showPage(pageCount()); });
    connect(m_ui.print, &QToolButton::clicked, this, guardedSlot([this] { print(); }));
    layout->addWidget(bar);

    m_ui.scroll = new QScrollArea(this);
    m_ui.scroll->setObjectName(QStringLiteral("pageScroll"));
    m_ui.scroll->setBackgroundRole(QPalette::Dark);
    m_ui.scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_ui.page = new PageView(m_pages, m_ui.scroll);
    m_ui.scroll->setWidget(m_ui.page);
    m_ui.scroll->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_ui.scroll, 1);

    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setFixedHeight(21);
    statusBar->setSizeGripEnabled(false);
    // The placeholder text stays until showStatus runs when the dialog is shown.
    m_ui.status = new QLabel(QStringLiteral("#"), statusBar);
    m_ui.status->setObjectName(QStringLiteral("statusLabel"));
    statusBar->addWidget(m_ui.status, 1); // the one panel spans the bar
    layout->addWidget(statusBar);

    // A first guess at the size before the window exists; showEvent corrects it for the window
    // frame.
    fillWorkArea();
}

void PrintPreviewDialog::fillWorkArea()
{
    // Over the desktop work area of the screen the main window is on.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(screen->availableGeometry());
}

int PrintPreviewDialog::currentPage() const
{
    // The view counts from 0, the dialog from 1.
    return m_ui.page->pageIndex() + 1;
}

int PrintPreviewDialog::pageCount() const
{
    return int(m_pages.pages.size());
}

void PrintPreviewDialog::showPage(int number)
{
    if (number >= 1 && number <= pageCount()) {
        m_ui.page->setPageIndex(number - 1);
        // Scrolls back to the top-left so a new page starts at its header.
        m_ui.scroll->ensureVisible(0, 0);
    }
    showStatus();
}

void PrintPreviewDialog::showStatus()
{
    m_ui.status->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(currentPage()).arg(pageCount()));
}

void PrintPreviewDialog::print()
{
    BusyGuard busy(m_ui.print);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Zendrel"));
    // The same 10 mm margins the preview offsets by and printReport sets again.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("printDialog"));
    // Limits the range the user can enter to the existing page numbers.
    dialog.setMinMax(1, pageCount());
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    if (m_prompts.exec(&dialog) != QDialog::Accepted)
        return;
    // Whatever paper or orientation was picked, the report is laid out for A4 portrait.
    const int copies = printer.supportsMultipleCopies() ? 1 : printer.copyCount();
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // A file of our own making, so its text reads back whole (rare name characters, emoji).
        writeReportPdf(printer.outputFileName(), m_pages, printer.pageRanges(), printer.copyCount(),
                       printer.docName());
        return;
    }
    try {
        printReport(printer, m_pages, copies);
    } catch (const FileError&) {
        // Printing to a printer rethrows the error unchanged; printing to a file names the file in
        // the message.
        if (printer.outputFileName().isEmpty())
            throw;
        throw FileError(
            QStringLiteral("无法打印到文件 %1。").arg(QDir::toNativeSeparators(printer.outputFileName())));
    }
}

void PrintPreviewDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Now that the window exists its frame is known: the frame, not only the inside, fills the area.
    const QScreen* screen = this->screen();
    if (screen && windowHandle())
        setGeometry(screen->availableGeometry().marginsRemoved(windowHandle()->frameMargins()));
    showStatus();
}

void showPrintPreview(const ReportPages& pages, Prompts& prompts, QWidget* parent)
{
    // The dialog lives on the stack, so the caller's pages stay valid for the whole modal run.
    PrintPreviewDialog dialog(pages, prompts, parent);
    prompts.exec(&dialog);
}
