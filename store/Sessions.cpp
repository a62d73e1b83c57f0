#include "store/Sessions.h"

#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <unistd.h>

namespace {

QMutex& registryLock()
{
    static QMutex lock;
    return lock;
}

QSet<QString>& registry()
{
    static QSet<QString> sessions;
    return sessions;
}

// This run of the computer: the same until it is started again.
QString bootId()
{
    static const QString id = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
    }();
    return id;
}

// When the process started, in clock ticks since boot; empty when there is no such process. With the
// id it tells a process from a later one that got the same id.
QString startTimeOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray stat = file.readAll();
    // The name in parentheses may hold anything; the fields after its closing one are plain.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return QString();
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 22 of the file, the 20th after the name.
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

} // namespace

QString startLocalSession()
{
    const qint64 pid = ::getpid();
    const QString session = QStringLiteral("file:%1:%2:%3:%4")
                                .arg(bootId())
                                .arg(pid)
                                .arg(startTimeOf(pid))
                                .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    QMutexLocker locked(&registryLock());
    registry().insert(session);
    return session;
}

void endLocalSession(const QString& session)
{
    QMutexLocker locked(&registryLock());
    registry().remove(session);
}

QString processMark()
{
    const qint64 pid = ::getpid();
    return QStringLiteral("%1_%2_%3").arg(bootId()).arg(pid).arg(startTimeOf(pid));
}

bool processMarkAlive(const QString& mark)
{
    const QStringList parts = mark.split(QLatin1Char('_'));
    if (parts.size() != 3 || parts[0].isEmpty() || parts[0] != bootId())
        return false;
    bool ok = false;
    const qint64 pid = parts[1].toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    const QString started = startTimeOf(pid);
    return !started.isEmpty() && started == parts[2];
}

bool localSessionAlive(const QString& session)
{
    const QStringList parts = session.split(QLatin1Char(':'));
    if (parts.size() != 5 || parts[0] != QLatin1String("file") || parts[1].isEmpty() || parts[1] != bootId())
        return false;
    bool ok = false;
    const qint64 pid = parts[2].toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    if (pid == ::getpid()) {
        QMutexLocker locked(&registryLock());
        return registry().contains(session);
    }
    const QString started = startTimeOf(pid);
    return !started.isEmpty() && started == parts[3];
}
