// Writes one static 64 KiB buffer to standard output for ever: the limit of
// write(2) into a pipe, a yardstick of the throughput benchmark.
#include <unistd.h>

int main()
{
    static char buffer[64 * 1024];
    for (char& c : buffer)
        c = 'x';
    while (::write(STDOUT_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
