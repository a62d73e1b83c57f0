#pragma once
// The commands of zendrel-cli: report, import, backup and check, over the same ledger the program
// uses. Each ends with an exit code; errors go to stderr as one line, results to stdout.
#include <QStringList>

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Runs the command the arguments (without the program's name) call for.
int runCli(const QStringList& arguments);
// Whether the command paints pages (a PDF report), which needs fonts and so the GUI toolkit.
bool paintsPages(const QStringList& arguments);
