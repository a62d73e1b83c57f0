#include "app/ServerPassword.h"

#include "core/Errors.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Zendrel");

QString keyOf(const ServerAddress& a)
{
    // No password is passed, so the key never holds the secret.
    return serverUri(a);
}

// Whether a keyring can be asked at all: it is reached over the session's message bus.
bool keyringReachable()
{
    // Setting ZENDREL_KEYRING=off sends every password to the file even when a bus exists.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
           qEnvironmentVariable("ZENDREL_KEYRING") != QLatin1String("off");
}

// Runs a keyring job to its end; false when it failed (no keyring, locked, refused).
bool finish(QKeychain::Job& job)
{
    // Callers keep the job on their stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // A keyring that never answers is taken as none.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    job.start();
    // User input is held back, so no other menu action can start while the keyring is being asked.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error() == QKeychain::NoError;
}

// A field of the password file: backslash and colon are escaped.
QString pgpassField(const QString& value)
{
    // For example, "a:b\c" becomes "a\:b\\c".
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(':'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

ServerAddress serverAddress(const QString& uri)
{
    const QUrl url(uri);
    ServerAddress a;
    a.host = url.host();
    // 5432 is used when the URI names no port.
    a.port = url.port(5432);
    a.user = url.userName();
    const QString path = url.path();
    if (path.size() > 1)
        a.database = path.mid(1);
    const QUrlQuery query(url);
    // The query's host is used only when the authority has none, as with a socket folder given in
    // "?host=". Query port, dbname and user override the authority. A port that isn't a number
    // becomes 0.
    if (a.host.isEmpty() && query.hasQueryItem(QStringLiteral("host")))
        a.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("port")))
        a.port = query.queryItemValue(QStringLiteral("port")).toInt();
    if (query.hasQueryItem(QStringLiteral("dbname")))
        a.database = query.queryItemValue(QStringLiteral("dbname"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("user")))
        a.user = query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded);
    return a;
}

QString serverUri(const ServerAddress& a, const QString& password)
{
    const auto encoded = [](const QString& part) {
        return QString::fromLatin1(QUrl::toPercentEncoding(part));
    };
    QString uri = QStringLiteral("postgresql://");
    // The "user@" part is written only when there is a user or a password.
    if (!a.user.isEmpty() || !password.isEmpty()) {
        uri += encoded(a.user);
        if (!password.isEmpty())
            uri += QLatin1Char(':') + encoded(password);
        uri += QLatin1Char('@');
    }
    // A socket folder goes into the query: a URI's host part cannot hold a path.
    const bool socket = a.host.startsWith(QLatin1Char('/'));
    if (!socket) {
        // An IPv6 literal is bracketed, and other names are converted to ACE form.
        uri += a.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + a.host + QLatin1Char(']')
                                                 : QString::fromLatin1(QUrl::toAce(a.host));
        if (a.port != 5432)
            uri += QLatin1Char(':') + QString::number(a.port);
    }
    uri += QLatin1Char('/') + encoded(a.database);
    if (socket) {
        uri += QStringLiteral("?host=") + encoded(a.host);
        if (a.port != 5432)
            uri += QStringLiteral("&port=") + QString::number(a.port);
    }
    return uri;
}

QString passwordFilePath()
{
    const QString given = qEnvironmentVariable("PGPASSFILE");
    // PGPASSFILE is taken as given, without checking that it exists.
    return given.isEmpty() ? QDir::home().filePath(QStringLiteral(".pgpass")) : given;
}

void writePasswordFile(const ServerAddress& a, const QString& password)
{
    const QString path = passwordFilePath();
    // libpq names a socket folder "localhost" in the file.
    const QString host = a.host.isEmpty() || a.host.startsWith(QLatin1Char('/')) ? QStringLiteral("localhost") : a.host;
    // The prefix is "host:port:database:user:" with escaped fields. Any existing line starting
    // with it belongs to this address and is replaced.
    const QString prefix = QStringList{pgpassField(host), QString::number(a.port), pgpassField(a.database),
                                       pgpassField(a.user)}
                               .join(QLatin1Char(':')) +
                           QLatin1Char(':');
    QStringList lines;
    QFile old(path);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            throw FileError(QStringLiteral("无法读取密码文件 %1：%2").arg(QDir::toNativeSeparators(path), old.errorString()));
        // Other lines keep their order, and the new line is appended last. Trailing blank lines
        // are dropped so repeated writes don't pile them up.
        for (const QString& line : QString::fromUtf8(old.readAll()).split(QLatin1Char('\n'))) {
            if (!line.startsWith(prefix))
                lines << line;
        }
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    lines << prefix + pgpassField(password);
    // QSaveFile writes a temporary file and renames it on commit, so the old file stays intact if
    // any step fails.
    QSaveFile out(path);
    // Written owner-only from the start: libpq ignores a file others may read.
    if (!out.open(QIODevice::WriteOnly) ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0 || !out.commit())
        throw FileError(QStringLiteral("无法写入密码文件 %1：%2").arg(QDir::toNativeSeparators(path), out.errorString()));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

PasswordPlace rememberPassword(const ServerAddress& address, const QString& password)
{
    // If the keyring write fails, the password falls back to the file. writePasswordFile throws
    // FileError when that fails too.
    if (keyringReachable()) {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(keyOf(address));
        job.setTextData(password);
        if (finish(job))
            return PasswordPlace::Keyring;
    }
    writePasswordFile(address, password);
    return PasswordPlace::PasswordFile;
}

QString keyringPassword(const ServerAddress& address)
{
    if (!keyringReachable())
        return QString();
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(keyOf(address));
    // A failed read, including one for an entry that doesn't exist, gives an empty string.
    return finish(job) ? job.textData() : QString();
}

QString withRememberedPassword(const QString& uri)
{
    // A password already in the URI wins over the keyring.
    if (!QUrl(uri).password().isEmpty())
        return uri;
    const QString password = keyringPassword(serverAddress(uri));
    if (password.isEmpty())
        return uri;
    // Put into the URI as given, so whatever else it says (sslmode, ...) stays.
    const int start = uri.indexOf(QStringLiteral("://")) + 3;
    const int slash = uri.indexOf(QLatin1Char('/'), start);
    const int at = uri.indexOf(QLatin1Char('@'), start);
    const QString secret = QString::fromLatin1(QUrl::toPercentEncoding(password));
    if (at >= 0 && (slash < 0 || at < slash))
        return uri.left(at) + QLatin1Char(':') + secret + uri.mid(at);
    return uri.left(start) + QLatin1Char(':') + secret + QLatin1Char('@') + uri.mid(start);
}
