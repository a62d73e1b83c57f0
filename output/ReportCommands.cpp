/*
 * Connects the session's last search to the output modules without reading the ledger. The print
 * commands build pages at screen resolution and open the preview; the export commands go through
 * runExport, which asks for a target file, hands it to a writer chosen by format and installed
 * template, and then reports success. A cancelled save dialog ends a command with nothing written.
 * An error thrown by a writer leaves runExport before the success message, so that message appears
 * only after a completed write.
 */
#include "output/ReportCommands.h"

#include "core/Files.h"
#include "core/Paths.h"
#include "output/Exports.h"
#include "output/PrintPreview.h"
#include "output/ReportPdf.h"
#include "ui/ErrorReport.h"
#include "ui/Prompts.h"
#include "ui/Session.h"

#include <QDir>
#include <QFileInfo>

namespace {

ReportHeader headerOf(const Session& session)
{
    return ReportHeader::of(session.period(), session.user());
}

// Income ranking first, then the expense ranking.
QVector<CategoryTotal> rankingLines(const Session& session)
{
    // Concatenation of two vectors, so the income lines come first in every report and export.
    return session.period().incomeRanking + session.period().expenseRanking;
}

QString extensionOf(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xlsx: return QStringLiteral(".xlsx");
    case ExportFormat::Csv: return QStringLiteral(".csv");
    case ExportFormat::Pdf: return QStringLiteral(".pdf");
    // Html breaks out to the final return, which also serves any value outside the listed cases.
    case ExportFormat::Html: break;
    }
    return QStringLiteral(".html");
}

// The file to write, or empty when the save dialog was cancelled.
QString chooseTarget(Session& session, QWidget* parent, const QString& extension)
{
    // Gives a filter such as "*.csv (*.csv)".
    const QString pattern = QLatin1Char('*') + extension;
    const QString chosen = session.prompts().saveFileName(parent, QStringLiteral("%1 (%1)").arg(pattern));
    if (chosen.isEmpty())
        return {};
    // The extension is appended when missing, and the path is made absolute so the success message
    // shows the full location.
    return QFileInfo(withExtension(chosen, extension)).absoluteFilePath();
}

template <typename Write> void runExport(Session& session, QWidget* parent, ExportFormat format, Write write)
{
    BusyGuard busy;
    const QString target = chooseTarget(session, parent, extensionOf(format));
    if (target.isEmpty())
        return;
    // If the writer throws, the exception leaves here and neither release nor the success message
    // runs.
    write(target);
    // The busy state ends before the modal success message rather than lasting while it is open.
    busy.release();
    session.prompts().message(parent, Prompts::Icon::Information, QStringLiteral("Zendrel"),
                              QStringLiteral("成功！\r\n\r\n") + QDir::toNativeSeparators(target));
}

} // namespace

void printRankings(Session& session, QWidget* parent)
{
    const ReportPages pages =
        buildRankingsReport(headerOf(session), rankingLines(session), ReportUnits::screen());
    showPrintPreview(pages, session.prompts(), parent);
}

void printTransactions(Session& session, QWidget* parent)
{
    const ReportPages pages =
        buildTransactionsReport(headerOf(session), session.period().records, ReportUnits::screen());
    showPrintPreview(pages, session.prompts(), parent);
}

void exportRankings(Session& session, QWidget* parent, ExportFormat format)
{
    runExport(session, parent, format, [&](const QString& target) {
        // Xlsx and HTML fill an installed template for the rankings; CSV is written without one.
        if (format == ExportFormat::Xlsx)
            exportRankingsXlsx(installedFile(QStringLiteral("cates.xlsx")), target, headerOf(session),
                               rankingLines(session));
        else if (format == ExportFormat::Csv)
            exportRankingsCsv(target, rankingLines(session));
        else
            exportRankingsHtml(installedFile(QStringLiteral("cates.html")), target, headerOf(session),
                               rankingLines(session));
    });
}

void exportTransactions(Session& session, QWidget* parent, ExportFormat format)
{
    runExport(session, parent, format, [&](const QString& target) {
        if (format == ExportFormat::Xlsx)
            exportTransactionsXlsx(installedFile(QStringLiteral("trans.xlsx")), target, headerOf(session),
                                   session.period().records);
        else if (format == ExportFormat::Csv)
            exportTransactionsCsv(target, session.period().records);
        else
            exportTransactionsHtml(installedFile(QStringLiteral("trans.html")), target, headerOf(session),
                                   session.period().records);
    });
}

void printBudget(Session& session, QWidget* parent, const ReportHeader& header,
                 const QVector<BudgetReportLine>& lines)
{
    const ReportPages pages = buildBudgetReport(header, lines, ReportUnits::screen());
    showPrintPreview(pages, session.prompts(), parent);
}

void exportBudget(Session& session, QWidget* parent, ExportFormat format, const ReportHeader& header,
                  const QVector<BudgetReportLine>& lines)
{
    runExport(session, parent, format, [&](const QString& target) {
        // Pdf builds the budget pages at screen units and writes them directly: no page ranges,
        // one copy, titled by the header's title.
        switch (format) {
        case ExportFormat::Xlsx:
            exportBudgetXlsx(installedFile(QStringLiteral("budget.xlsx")), target, header, lines);
            break;
        case ExportFormat::Csv: exportBudgetCsv(target, lines); break;
        case ExportFormat::Html:
            exportBudgetHtml(installedFile(QStringLiteral("budget.html")), target, header, lines);
            break;
        case ExportFormat::Pdf:
            writeReportPdf(target, buildBudgetReport(header, lines, ReportUnits::screen()), {}, 1, header.title());
            break;
        }
    });
}
