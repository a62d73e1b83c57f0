#pragma once
// Printing and exporting what the last search found: the rankings or the record list, with the
// user, the period and its totals; and a budget month as its dialog shows it. Nothing is read from
// the ledger.
#include "output/ReportRows.h"

class QWidget;
class Session;

enum class ExportFormat { Xlsx, Html, Csv, Pdf };

// Builds the report and opens the print preview.
void printRankings(Session& session, QWidget* parent);
void printTransactions(Session& session, QWidget* parent);

// Asks for the file (the extension is added when missing), writes it and says where it went.
void exportRankings(Session& session, QWidget* parent, ExportFormat format);
void exportTransactions(Session& session, QWidget* parent, ExportFormat format);

// A budget month's lines with the month in the header.
void printBudget(Session& session, QWidget* parent, const ReportHeader& header,
                 const QVector<BudgetReportLine>& lines);
void exportBudget(Session& session, QWidget* parent, ExportFormat format, const ReportHeader& header,
                  const QVector<BudgetReportLine>& lines);
