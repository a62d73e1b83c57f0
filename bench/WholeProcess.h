#pragma once
// A whole process timed as a user pays for it: from the fork to its end (loading its libraries,
// doing the work, freeing what it made), with its peak memory. The small launcher run_measured
// (beside the benchmark) starts it and reads both from wait4(): started from the benchmark itself,
// the process's peak would count the benchmark's own memory until the exec.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>

struct ProcessRun {
    double ms = 0;
    long peakKb = 0;
};

// A program built beside the benchmark.
inline QString sibling(const char* name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
}

// Runs `program` with `arguments` to its end; its output goes to `outFile` (/dev/null when empty).
// Ends the benchmark when the process fails: a figure of a failure is no figure.
inline ProcessRun wholeProcess(const QString& program, const QStringList& arguments,
                               const QString& outFile = QString())
{
    QProcess launcher;
    launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launcher.start(sibling("run_measured"),
                   QStringList{outFile.isEmpty() ? QStringLiteral("/dev/null") : outFile, program} + arguments);
    if (!launcher.waitForFinished(-1) || launcher.exitStatus() != QProcess::NormalExit ||
        launcher.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed\n", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))));
        std::exit(1);
    }
    const QList<QByteArray> figures = launcher.readAllStandardOutput().trimmed().split(' ');
    return {figures.value(0).toDouble(), figures.value(1).toLong()};
}
