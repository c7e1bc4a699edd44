// The limit of a correct zero-copy writer into a pipe, a yardstick of the
// throughput benchmark: fresh 2 MiB huge-page regions, each filled with
// memset and handed to the pipe with vmsplice in 256 KiB calls, then
// unmapped, never written again. What the cube does, without producing
// its text (the cube drops a region's pages in place instead of unmapping
// it, a little cheaper; the yardstick keeps to the plain form).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

int main()
{
    constexpr std::size_t kRegion = 2 * 1024 * 1024, kPiece = 256 * 1024;
    for (;;) {
        void* m = ::mmap(nullptr, 2 * kRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            return 1;
        const auto start = reinterpret_cast<std::uintptr_t>(m);
        const std::uintptr_t aligned = (start + kRegion - 1) & ~(kRegion - 1);
        if (aligned > start)
            ::munmap(m, aligned - start);
        ::munmap(reinterpret_cast<void*>(aligned + kRegion), start + kRegion - aligned);
        char* region = reinterpret_cast<char*>(aligned);
        ::madvise(region, kRegion, MADV_HUGEPAGE);
        std::memset(region, 'x', kRegion);
        for (std::size_t done = 0; done < kRegion;) {
            iovec piece{region + done, kRegion - done < kPiece ? kRegion - done : kPiece};
            const ssize_t n = ::vmsplice(STDOUT_FILENO, &piece, 1, 0);
            if (n <= 0)
                return 0;  // the reader is done
            done += static_cast<std::size_t>(n);
        }
        ::munmap(region, kRegion);
    }
}
