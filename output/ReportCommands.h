#pragma once
// Printing and exporting what the last search found: the rankings or the record list, with the
// user, the period and its totals. Nothing is read from the ledger.
class QWidget;
class Session;

enum class ExportFormat { Xlsx, Html, Csv };

// Builds the report and opens the print preview.
void printRankings(Session& session, QWidget* parent);
void printTransactions(Session& session, QWidget* parent);

// Asks for the file (the extension is added when missing), writes it and says where it went.
void exportRankings(Session& session, QWidget* parent, ExportFormat format);
void exportTransactions(Session& session, QWidget* parent, ExportFormat format);
