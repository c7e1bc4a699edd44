// Runs a program and reports what it alone used: CPU time to the
// microsecond, its peak resident memory and its peak anonymous memory. A
// measuring process of its own size (a Python one, say) would count in the
// child's peak: the kernel carries the memory a child had before it
// replaced itself into its peak, so the wrapper must be small. This one is
// about 1 MiB, which bench/empty-program measured the same way shows.
// Usage: usage-of [--after SECONDS [--then SECONDS] [--until SECONDS]]
// PROGRAM [ARGS...]; prints "USER_S SYSTEM_S PEAK_KIB ANON_KIB LATER_S
// [THEN_S]" (anonymous memory from /proc/PID/smaps_rollup, sampled every
// 20 ms; LATER_S the CPU seconds spent after the first SECONDS of the run,
// which leaves its start out, from the CPU time /proc/PID/schedstat gives
// then; THEN_S the same after the --then mark, so that two parts of a run
// can be told apart; with --until, both end at that mark instead of at the
// end, which leaves out the program's exit: tearing down its memory, which
// the kernel counts to it, is no part of a steady second)
// alone on standard output: the program's own standard output goes to its
// standard error.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Nanoseconds of CPU the process has run, or -1.
long long cpu_ns(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr)
        return -1;
    long long ns = -1;
    if (std::fscanf(f, "%lld", &ns) != 1)
        ns = -1;
    std::fclose(f);
    return ns;
}

long anonymous_kib(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/smaps_rollup", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "Anonymous: %ld kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib;
}

}  // namespace

int main(int argc, char** argv)
{
    double after = 0, then = -1, until = -1;
    if (argc >= 3 && std::strcmp(argv[1], "--after") == 0) {
        after = std::atof(argv[2]);
        argv += 2;
        argc -= 2;
        if (argc >= 3 && std::strcmp(argv[1], "--then") == 0) {
            then = std::atof(argv[2]);
            argv += 2;
            argc -= 2;
        }
        if (argc >= 3 && std::strcmp(argv[1], "--until") == 0) {
            until = std::atof(argv[2]);
            argv += 2;
            argc -= 2;
        }
    }
    if (argc < 2 || (then >= 0 && then < after) || (until >= 0 && until < std::max(after, then))) {
        std::fprintf(
            stderr,
            "usage: usage-of [--after SECONDS [--then LATER_SECONDS] [--until LAST_SECONDS]] PROGRAM [ARGS...]\n");
        return 2;
    }
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execv(argv[1], argv + 1);
        std::perror("usage-of: exec");
        ::_exit(127);
    }
    if (pid < 0) {
        std::perror("usage-of: fork");
        return 1;
    }
    long anonymous = 0;
    long long atMark = after > 0 ? -1 : 0, atThen = -1, atUntil = -1;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        const double elapsed = static_cast<double>(t.tv_sec - start.tv_sec) + (t.tv_nsec - start.tv_nsec) * 1e-9;
        if (atMark < 0 && elapsed >= after)
            atMark = cpu_ns(pid);
        if (then >= 0 && atThen < 0 && elapsed >= then)
            atThen = cpu_ns(pid);
        if (until >= 0 && atUntil < 0 && elapsed >= until)
            atUntil = cpu_ns(pid);
        const long now = anonymous_kib(pid);
        anonymous = now > anonymous ? now : anonymous;
        const timespec pause{0, 20000000};
        ::nanosleep(&pause, nullptr);
    }
    // The whole run's CPU time, to the microsecond, is what the kernel
    // accounts the same way as schedstat's.
    const double total = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    const double end = atUntil >= 0 ? static_cast<double>(atUntil) * 1e-9 : total;
    const auto since = [end](long long mark) { return mark < 0 ? 0 : end - static_cast<double>(mark) * 1e-9; };
    std::printf("%ld.%06ld %ld.%06ld %ld %ld %.6f", static_cast<long>(usage.ru_utime.tv_sec),
                static_cast<long>(usage.ru_utime.tv_usec), static_cast<long>(usage.ru_stime.tv_sec),
                static_cast<long>(usage.ru_stime.tv_usec), usage.ru_maxrss, anonymous, since(atMark));
    if (then >= 0)
        std::printf(" %.6f", since(atThen));
    std::printf("\n");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
