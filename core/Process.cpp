/*
 * Starts a program without waiting for it: quotes are stripped from the path, parameters are split
 * by Qt's shell-like rules, and the working folder falls back to the current one.
 */
#include "core/Process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

bool startProgram(const QString& program, const QString& parameters, const QString& workingDir)
{
    QString path = program;
    path.remove(QLatin1Char('"'));
    const QStringList args = QProcess::splitCommand(parameters);
    const QString dir = !workingDir.isEmpty() && QFileInfo(workingDir).isDir() ? workingDir : QDir::currentPath();
    return QProcess::startDetached(path, args, dir);
}
