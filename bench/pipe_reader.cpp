// Reads a fixed number of bytes from standard input, then exits: the far end
// of the pipe in the throughput benchmark. With --pipe-size N it first sets
// the pipe's size, so that every writer measured has the same pipe; with
// --splice it moves the bytes to /dev/null with splice(2), a reader that
// costs nothing, instead of reading them.
// Usage: pipe-reader [--pipe-size N] [--splice] BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    long pipeSize = 0;
    bool splicing = false;
    int i = 1;
    for (; i < argc - 1; ++i) {
        if (std::strcmp(argv[i], "--pipe-size") == 0 && i + 1 < argc - 1)
            pipeSize = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--splice") == 0)
            splicing = true;
        else
            break;
    }
    if (i != argc - 1) {
        std::fprintf(stderr, "usage: %s [--pipe-size N] [--splice] BYTES\n", argv[0]);
        return 2;
    }
    long long left = std::atoll(argv[i]);
    if (pipeSize > 0 && ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, static_cast<int>(pipeSize)) < 0) {
        std::perror("pipe-reader: F_SETPIPE_SZ");
        return 1;
    }
    if (splicing) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        while (left > 0) {
            const ssize_t n = ::splice(STDIN_FILENO, nullptr, null, nullptr,
                                       static_cast<std::size_t>(left < (1 << 20) ? left : (1 << 20)), SPLICE_F_MOVE);
            if (n <= 0)
                return 1;
            left -= n;
        }
        return 0;
    }
    static char buffer[1 << 20];
    while (left > 0) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, left < (1 << 20) ? left : (1 << 20));
        if (n <= 0)
            return 1;
        left -= n;
    }
    return 0;
}
