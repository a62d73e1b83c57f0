#pragma once
// Files for tests: a fresh ledger from the template, whole-file bytes, folder listings.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fixtures {
// Copies the empty ledger template to `dir`/`name` and returns its path.
QString freshLedger(const QString& dir, const QString& name = QStringLiteral("db.zendb"));

// Whole-file bytes (empty when unreadable), writing them, and a folder's file names (hidden included).
QByteArray bytesOf(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);
QStringList listing(const QString& dir);

// What a program (pdftotext, pdfinfo) writes to its standard output when run to its end; a text
// saying it failed otherwise.
QString programOutput(const QString& program, const QStringList& args);
} // namespace fixtures
