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
    DbError(const QString& message, int code = 0) : AppError(message), m_code(code) {}
    // SQLite's extended result code, 0 when the error did not come from SQLite.
    int code() const { return m_code; }

private:
    int m_code;
};
