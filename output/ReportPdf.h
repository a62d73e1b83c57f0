#pragma once
// A report's pages as a PDF file: exactly what printing them on A4 paper puts on the paper.
#include "output/ReportPages.h"

// Writes the pages through a temporary file that replaces `fileName` only when complete; throws
// FileError when the file cannot be written.
void writeReportPdf(const ReportPages& doc, const QString& fileName);
