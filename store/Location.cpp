#include "store/Location.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

bool isServerLocation(const QString& location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString withoutPassword(const QString& uri)
{
    // user:password@host -> user@host. As libpq reads it, the credentials end at the first '@'
    // before any '/': a '?' or a ':' may stand in the password.
    static const QRegularExpression inAuthority(QStringLiteral("^(postgres(?:ql)?://[^:/@]*):[^@/]*@"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString shown = uri;
    shown.replace(inAuthority, QStringLiteral("\\1@"));
    // A password=... parameter goes too, also when its name is percent-encoded (libpq decodes it).
    const qsizetype query = shown.indexOf(QLatin1Char('?'), shown.indexOf(QLatin1String("://")) + 3);
    if (query < 0)
        return shown;
    QStringList kept;
    for (const QString& part : shown.mid(query + 1).split(QLatin1Char('&'))) {
        const QString key = QUrl::fromPercentEncoding(part.section(QLatin1Char('='), 0, 0).toUtf8());
        if (key.trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) != 0 && !part.isEmpty())
            kept << part;
    }
    return shown.left(query) + (kept.isEmpty() ? QString() : QLatin1Char('?') + kept.join(QLatin1Char('&')));
}

QString shownLocation(const QString& location)
{
    return isServerLocation(location) ? withoutPassword(location) : QDir::toNativeSeparators(location);
}
