// Runs a program and reports what it alone used: CPU time to the
// microsecond, its peak resident memory and its peak anonymous memory. A
// measuring process of its own size (a Python one, say) would count in the
// child's peak: the kernel carries the memory a child had before it
// replaced itself into its peak, so the wrapper must be small. This one is
// about 1 MiB, which bench/empty-program measured the same way shows.
// Usage: usage-of PROGRAM [ARGS...]; prints "USER_S SYSTEM_S PEAK_KIB ANON_KIB"
// (anonymous memory from /proc/PID/smaps_rollup, sampled every 20 ms) alone
// on standard output: the program's own standard output goes to its
// standard error.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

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
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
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
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        const long now = anonymous_kib(pid);
        anonymous = now > anonymous ? now : anonymous;
        const timespec pause{0, 20000000};
        ::nanosleep(&pause, nullptr);
    }
    std::printf("%ld.%06ld %ld.%06ld %ld %ld\n", static_cast<long>(usage.ru_utime.tv_sec),
                static_cast<long>(usage.ru_utime.tv_usec), static_cast<long>(usage.ru_stime.tv_sec),
                static_cast<long>(usage.ru_stime.tv_usec), usage.ru_maxrss, anonymous);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
