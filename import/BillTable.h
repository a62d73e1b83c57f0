#pragma once
// A bill file read into a table: the payment apps' and banks' CSV exports (UTF-8 with or without a
// byte order mark, GB18030, UTF-16 with a byte order mark; comma, semicolon or tab separated; lines
// of text before the table) and the first sheet of an xlsx workbook. Nothing here knows what a column
// means beyond finding the header row.
//
// The readers stream: a bill is read in pieces, never whole, and what is kept of it is bounded. A
// CSV bill's table takes at most about 9 times the file's size in memory, a workbook's at most about
// 8 times its unpacked sheet and shared strings; reading takes time in proportion to the same sizes.
// Beyond the bounds below a bill is refused, or a row is a bad row, with a message that says which.
#include "core/Errors.h"
#include "core/Progress.h"

#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

// A file that cannot be read as a bill at all: nothing of it is imported.
class ImportError : public AppError {
public:
    using AppError::AppError;
};

// The bounds of what a bill may hold.
struct BillLimits {
    qint64 fileBytes = 1LL << 30;     // the file on disk
    qint64 sheetBytes = 1LL << 30;    // a workbook's first sheet, unpacked
    qint64 partBytes = 256LL << 20;   // a workbook's shared strings, unpacked
    qint64 smallPartBytes = 16 << 20; // a workbook's other parts (workbook, relationships, styles)
    int rows = 1 << 20;               // rows with text, good or bad (a sheet's own limit)
    int columns = 1 << 14;            // cells of a row (a sheet's own limit, column XFD)
    int rowChars = 1 << 18;           // characters of a row
    int nesting = 64;                 // depth of a workbook part's XML elements
};

// One line of a bill: the file's line it starts on (a CSV field may run over several lines), or the
// sheet's row number; its cells that hold text, by column, one after another in `text`. A line that
// cannot be taken has a `problem` and no cells.
struct BillRow {
    struct Cell {
        int column;
        int end; // in `text`
    };
    int line = 0;
    int width = 0; // cells the line has, empty ones included
    QString text;
    QVector<Cell> cells; // ascending columns
    QString problem;

    // A cell's text; empty for a column without one.
    QStringView cell(int column) const;
    // Every cell up to the width, empty ones included.
    QStringList cellList() const;
    // Cells of the line that are not only blanks, and the width without blank cells at the end.
    int filledCells() const;
    int filledWidth() const;

    void clear();
    void addCell(int column, QStringView cellText);
};

// A line of the table that could not be taken, and why.
struct BillProblem {
    int line = 0;
    QString reason;
};

// Rows of a table, kept compactly: the cells' texts in one string, a few integers per cell and row.
class BillRows {
public:
    int size() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int line(int row) const { return m_rows.at(row).line; }
    QStringView cell(int row, int column) const;
    // Every cell of a row up to `width`, empty ones included.
    QStringList cells(int row, int width) const;
    BillRow at(int row, int width) const;

    // Keeps the row's cells left of `width`.
    void append(const BillRow& row, int width);
    qsizetype textSize() const { return m_text.size(); }

    // A row as the import's rules read it.
    struct View {
        const BillRows* rows;
        int index;
        int lineNumber() const { return rows->line(index); }
        QStringView cell(int column) const { return rows->cell(index, column); }
    };
    View view(int row) const { return View{this, row}; }

private:
    struct Entry {
        qint32 line;
        quint32 firstCell;
    };
    struct Cell {
        quint32 end;
        quint32 column;
    };
    QVector<Entry> m_rows;
    QVector<Cell> m_cells;
    QString m_text;
};

// The lines a table could not take, kept compactly (a reason is kept once however often it comes).
class BillProblems {
public:
    int size() const { return int(m_lines.size()); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    BillProblem at(int i) const { return BillProblem{m_lines.at(i), m_reasons.at(m_reasonOf.at(i))}; }
    void append(int line, const QString& reason);

private:
    QVector<qint32> m_lines;
    QVector<qint32> m_reasonOf;
    QStringList m_reasons;
    QHash<QString, int> m_reasonIndex;
};

struct BillTable {
    QString fileName;
    QString format;  // "UTF-8", "GB18030", "xlsx", ...: how the file was read
    QChar separator; // of a CSV file
    int headerLine = 0;
    QStringList headers;
    BillRows rows;         // rows with the header's columns
    BillProblems problems; // rows that do not fit the header, or could not be read, by line
    int summaryLines = 0;  // footer and total lines ("合计", "共 7 笔记录", "------") left out
};

// A bill read one row at a time: the header first, then the rows below it and the lines that could
// not be taken, in the file's order. Opening reads up to the header and throws ImportError with a
// message that names the file: missing, empty, too large, binary, not a workbook, no table in it.
// Reading on throws ImportError at a bound the whole bill is over (too many rows, a sheet too large).
class BillReader {
public:
    explicit BillReader(const QString& path, const Progress& progress = {}, const BillLimits& limits = {});
    ~BillReader();
    BillReader(const BillReader&) = delete;
    BillReader& operator=(const BillReader&) = delete;

    const QString& fileName() const;
    const QString& format() const;
    QChar separator() const;
    int headerLine() const;
    const QStringList& headers() const;

    // The next row of the table (its cells left of the header's width) or the next line that could
    // not be taken (with its problem); false at the end.
    bool next(BillRow& row);
    // Footer and total lines below the header left out so far: they are no rows of the bill.
    int summaryLines() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Reads a CSV or xlsx bill (told apart by content, not by name) whole: the rows of its table below the
// header, and the lines that do not fit. The header is the first row among the first 200 with at least
// two recognised bill headers, one of them a date or an amount; else the first row of two or more
// cells. Blank rows, lines after the table that fill less than half a row, and footer and total lines
// (their first text "合计", "总计", "共 7 笔", "已收入:", a line of dashes, ...) are dropped.
BillTable readBillFile(const QString& path, const Progress& progress = {}, const BillLimits& limits = {});
