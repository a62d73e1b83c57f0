#pragma once
// A bill file read into a table: the payment apps' and banks' CSV exports (UTF-8 with or without a
// byte order mark, GB18030; comma, semicolon or tab separated; lines of text before the table) and
// the first sheet of an xlsx workbook. Nothing here knows what a column means beyond finding the
// header row.
#include "core/Errors.h"
#include "core/Progress.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

// A file that cannot be read as a bill at all: nothing of it is imported.
class ImportError : public AppError {
public:
    using AppError::AppError;
};

// One line of the table and where it stands: the file's line it starts on (a CSV field may run over
// several lines), or the sheet's row number.
struct BillRow {
    int line = 0;
    QStringList cells;
};

// A line of the table that could not be taken, and why.
struct BillProblem {
    int line = 0;
    QString reason;
};

struct BillTable {
    QString fileName;
    QString format;  // "UTF-8", "GB18030", "xlsx", ...: how the file was read
    QChar separator; // of a CSV file
    int headerLine = 0;
    QStringList headers;
    QVector<BillRow> rows;         // rows with the header's columns
    QVector<BillProblem> problems; // rows that do not fit the header (ragged rows)
};

// A bill file larger than this is refused before it is read.
constexpr qint64 kMaxBillFileSize = 64LL * 1024 * 1024;

// Reads a CSV or xlsx bill (told apart by content, not by name). Throws ImportError with a message
// that names the file: missing, empty, too large, binary, not a workbook, no table in it.
BillTable readBillFile(const QString& path, const Progress& progress = {});

// The steps, for tests and other sources.
// CSV bytes as text: a byte order mark decides; else UTF-8 when the bytes are valid UTF-8; else
// GB18030. Throws ImportError for bytes that are no text (NUL bytes, control characters).
QString decodeBillText(const QByteArray& bytes, QString* encoding = nullptr);
// The records of a CSV text (RFC 4180: quoted fields with "" and line breaks), with their lines. A
// quote that is never closed loses only its own line, which is added to `problems`.
QVector<BillRow> parseCsv(const QString& text, QChar separator, QVector<BillProblem>* problems = nullptr,
                          const Progress& progress = {});
// The separator (comma, semicolon or tab) under which the first lines form the most regular table.
QChar detectSeparator(const QString& text);
// Finds the header among the first rows (the first with at least two recognised bill headers, one
// of them a date or an amount; else the first row of two or more cells) and keeps the rows below
// it that fit its columns. Blank rows, and lines after the table that fill less than half a row, are
// dropped; other rows of another width are problems. Throws ImportError when no row could be the header.
BillTable tableFromRows(QVector<BillRow> rows, const QString& fileName);
