#pragma once
// Which ledger the program works on. Without anything said, the local file; a family ledger on a
// PostgreSQL server is named by a postgresql:// URI on the command line ("--ledger URI"), in the
// environment (ZENDREL_LEDGER), or by the login dialog's choice, remembered in the settings. The
// first of these that is given wins. A password never goes into the settings: libpq's password file
// (~/.pgpass) and service file serve for that.
#include <QString>
#include <QStringList>

// Copies a ledger between a file and a server and ends: "--copy-ledger FROM TO [--replace]".
constexpr const char* kCopyLedgerOption = "--copy-ledger";

// The command line option; the new instance after a restart is given it too.
constexpr const char* kLedgerOption = "--ledger";

struct LedgerChoice {
    QString uri;       // the server ledger; empty for the local file
    bool fromSettings; // chosen in the login dialog earlier (so the dialog may change it)
};

// Takes "--ledger URI" (or "--ledger=URI") out of `arguments` and decides. Throws AppError when the
// option has no value or its value is no postgresql:// URI.
LedgerChoice chooseLedger(QStringList* arguments);

// What the login dialog remembers: a URI, or empty for the local file.
QString rememberedLedger();
void rememberLedger(const QString& uri);

// Checks a location typed by a person: empty (the local file) or a postgresql:// URI. Returns it
// without a password; `hadPassword` says one was taken out. Throws AppError for anything else.
QString acceptedLedgerLocation(const QString& typed, bool* hadPassword = nullptr);

// The arguments that bring a new instance to the same ledger: "--ledger URI" for a server ledger.
QString ledgerArguments(const QString& uri);
