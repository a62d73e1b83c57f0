/* Runs a program to its end and prints its wall milliseconds (from the fork to its end) and its
 * peak resident memory in KiB. A process's peak counts the memory of the one that started it
 * until the exec, so the benchmarks start every measured program from this small one, never from
 * themselves.
 * Usage: run_measured OUTPUT PROGRAM [ARG ...]   (the program's standard output goes to OUTPUT) */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fputs("usage: run_measured OUTPUT PROGRAM [ARG ...]\n", stderr);
        return 2;
    }
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 1;
    }
    if (pid == 0) {
        const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) {
            perror(argv[1]);
            _exit(127);
        }
        execv(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    const double ms = nowMs() - start;
    printf("%.3f %ld\n", ms, usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
