#pragma once
// Errors that stop a command. Each carries a text a user can read; the program shows it in one
// place and goes on.
#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A text that is not a valid date or amount in the expected form.
class ConversionError : public AppError {
public:
    using AppError::AppError;
};

// A file that cannot be read or written.
class FileError : public AppError {
public:
    using AppError::AppError;
};

// A ledger operation that failed: the file or the server said no, or what was to be stored was not fit.
class DbError : public AppError {
public:
    DbError(const QString& message, int code = 0, const QString& sqlState = QString())
        : AppError(message), m_code(code), m_sqlState(sqlState)
    {
    }
    // SQLite's extended result code, 0 when the error did not come from SQLite.
    int code() const { return m_code; }
    // PostgreSQL's SQLSTATE ("23505"), empty when the error did not come from the server.
    const QString& sqlState() const { return m_sqlState; }
    // A row the ledger's keys and checks refuse: a name taken, a row of nobody, a value out of bounds.
    bool isConstraint() const { return (m_code & 0xff) == 19 || m_sqlState.startsWith(QLatin1String("23")); }
    // Another row holds that key already.
    // The connection to the server went: what the statement did is not known from here.
    bool isConnectionLost() const { return m_sqlState.startsWith(QLatin1String("08")); }
    bool isUniqueViolation() const
    {
        return m_code == 2067 || m_code == 1555 || m_sqlState == QLatin1String("23505");
    }

private:
    int m_code;
    QString m_sqlState;
};
