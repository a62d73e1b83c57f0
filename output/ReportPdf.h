#pragma once
// Report pages written as a PDF file of the program's own making. Every glyph is stored as an
// outline in the file together with the text it stands for, so text taken out of the file (search,
// copy, pdftotext) is the text printed, characters outside the Basic Multilingual Plane included:
// rare name characters such as 𠮷 and emoji. (Qt's own PDF output maps only characters of the
// Basic Multilingual Plane back to text and loses those.)
#include "output/ReportPages.h"

#include <QString>

// Writes the pages on A4 portrait with 10 mm margins, only those in `ranges` (numbers counting
// from 1; empty: all), the whole range `copies` times. The file is replaced whole or not at all.
// Throws FileError when it cannot be written, AppError when the range holds no page.
void writeReportPdf(const QString& fileName, const ReportPages& doc, const QPageRanges& ranges = {},
                    int copies = 1, const QString& title = QString());
