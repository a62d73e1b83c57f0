#pragma once
// What the screens and the command line need to know of a ledger's location, without the server's
// connection classes: whether it names a server, how to show it, and what a server database holds.
#include <QString>

// Whether `location` names a server ledger (a postgresql:// or postgres:// URI) rather than a file.
bool isServerLocation(const QString& location);
// The URI as it may be shown or kept: without a password, should one have been typed into it.
QString withoutPassword(const QString& uri);
// A location as messages show it: a server's URI without its password, a file in the system's way.
QString shownLocation(const QString& location);

// The server and database a URI names, in words for messages ("服务器 host 上的数据库 name"),
// without connecting.
QString describeServerLocation(const QString& uri);

enum class ServerLedgerState {
    Ledger, // a ledger of this program, of a format it reads
    Empty,  // a database without any tables: it can become a ledger
};
// Connects and looks at what the database holds. Throws DbError naming the server and the
// database when it cannot connect, when the database holds something else, or a ledger of another
// format.
ServerLedgerState inspectServerLedger(const QString& uri);
// Makes an empty database a ledger: our tables and the format mark, in one transaction.
void createServerLedger(const QString& uri);
