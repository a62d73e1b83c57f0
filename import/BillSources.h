#pragma once
// The two kinds of bill file, read line by line for BillReader: CSV text and a workbook's first sheet.
// Each keeps only the piece of the file it is reading.
#include "import/BillTable.h"

#include <memory>

class RowSource {
public:
    virtual ~RowSource() = default;
    // The next line that holds text, in the file's order: its cells, or a problem and no cells. Lines of
    // blanks only are left out. False at the end.
    virtual bool next(BillRow& row) = 0;

    QString format;      // "UTF-8", "GB18030", "UTF-16LE", "UTF-16BE", "xlsx"
    QChar separator;     // of CSV text
    bool sparse = false; // a sheet leaves out empty cells: a row's width says nothing
};

// The file as the messages name it.
QString shownPath(const QString& path);

// Both throw ImportError for a file that is no bill of their kind, with a message that names it.
std::unique_ptr<RowSource> openTextBill(const QString& path, const BillLimits& limits,
                                        const Progress& progress);
std::unique_ptr<RowSource> openWorkbookBill(const QString& path, const BillLimits& limits,
                                            const Progress& progress);

// How many of the cells are recognised bill headers (0 unless two are, a date or an amount among them).
int headerScore(const BillRow& row);
