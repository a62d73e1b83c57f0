#pragma once
// A family server's address as the 账本位置 dialog shows it, and the password remembered for it:
// in the desktop's keyring where one runs, else in libpq's password file (~/.pgpass, mode 0600).
// Never in the program's settings.
#include <QString>

struct ServerAddress {
    QString host; // a name, an address, or a socket folder (starting with "/")
    int port = 5432;
    QString database = QStringLiteral("zendrel");
    QString user;

    bool operator==(const ServerAddress& o) const
    {
        return host == o.host && port == o.port && database == o.database && user == o.user;
    }
};

// The parts of a postgresql:// URI (a password in it is left out).
ServerAddress serverAddress(const QString& uri);
// The URI of the address, with `password` in it when one is given (for this session only).
QString serverUri(const ServerAddress& address, const QString& password = QString());

enum class PasswordPlace { Keyring, PasswordFile };

// Keeps the password for the address; where it went. Throws AppError when it could be kept nowhere.
PasswordPlace rememberPassword(const ServerAddress& address, const QString& password);
// The password the keyring keeps for the address; empty when there is none or no keyring runs.
// (The password file is read by libpq itself.)
QString keyringPassword(const ServerAddress& address);
// The password file: PGPASSFILE, else ~/.pgpass.
QString passwordFilePath();
// Puts the address's line into the password file (replacing the one there), mode 0600.
void writePasswordFile(const ServerAddress& address, const QString& password);

// The URI to connect with: `uri` with the keyring's password for it put in, when it has none.
QString withRememberedPassword(const QString& uri);
