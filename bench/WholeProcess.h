#pragma once
// A whole process timed as a user pays for it: from the fork to its end (loading its libraries,
// doing the work, freeing what it made), with its peak memory, read by the parent from wait4().
#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct ProcessRun {
    double ms = 0;
    long peakKb = 0;
    QByteArray out; // what it printed, when asked for
};

// Runs `program` with `arguments` to its end; its output goes to `outFile` (nothing read back when
// empty, /dev/null then). Ends the benchmark when the process fails: a figure of a failure is no figure.
inline ProcessRun wholeProcess(const QString& program, const QStringList& arguments,
                               const QString& outFile = QString())
{
    std::vector<QByteArray> owned;
    owned.push_back(program.toLocal8Bit());
    for (const QString& a : arguments)
        owned.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const QByteArray target = outFile.isEmpty() ? QByteArray("/dev/null") : outFile.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, target.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    ProcessRun run;
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s failed\n", argv[0], qPrintable(arguments.join(QLatin1Char(' '))));
        std::exit(1);
    }
    return run;
}
