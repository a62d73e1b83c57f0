#pragma once
// Files for tests: a fresh ledger from the template, ledgers of older formats, whole-file bytes,
// folder listings.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fixtures {
// Copies the empty ledger template to `dir`/`name` and returns its path.
QString freshLedger(const QString& dir, const QString& name = QStringLiteral("db.zendb"));
// A ledger file at `target` made from an SQL dump of one (schema and rows); returns `target`.
QString ledgerFromDump(const QString& dump, const QString& target);
// A ledger of format 1 or 2 as the program wrote it (tests/store/fixtures/upgrade): the accounts
// 爸爸, Anna and 𠮷野 😀 (passwords pw1, pw2, pw3) with their category lists and 18 records
// (ids 1 to 20: 爸爸 14, Anna 3, 𠮷野 😀 1); format 2 adds two drafts, two records in the bin and
// settings. Returns `target`.
QString oldLedger(int format, const QString& target);

// Whole-file bytes (empty when unreadable), writing them, and a folder's file names (hidden included).
QByteArray bytesOf(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);
QStringList listing(const QString& dir);

// What a program (pdftotext, pdfinfo) writes to its standard output when run to its end; a text
// saying it failed otherwise.
QString programOutput(const QString& program, const QStringList& args);
} // namespace fixtures
