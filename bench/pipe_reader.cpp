// Reads a fixed number of bytes from standard input in large reads, then
// exits: the far end of the pipe in the throughput benchmark.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BYTES\n", argv[0]);
        return 2;
    }
    long long left = std::atoll(argv[1]);
    static char buffer[1 << 20];
    while (left > 0) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, left < (1 << 20) ? left : (1 << 20));
        if (n <= 0)
            return 1;
        left -= n;
    }
    return 0;
}
