#include "output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void write_error(int error)
{
    const char* reason = std::strerror(error);
    const char prefix[] = "cube: write error: ";
    // Standard error may be gone too: nothing more can be done then.
    [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    ignored = ::write(STDERR_FILENO, reason, std::strlen(reason));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    std::_Exit(1);
}

// A non-blocking output: wait until it takes more, rather than spin or drop.
void wait_writable()
{
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    ::poll(&out, 1, -1);
}

// Writes all of it or ends the process: a trace with a gap would be
// silently corrupt, and an output that fails once (closed, full, a reader
// gone while SIGPIPE is ignored) will not take the rest either. A closed
// pipe still ends the process through SIGPIPE where that is not ignored.
// Here and below, what is done only now and then is kept out of line: the
// calls made for every pair of frames then save no registers.
[[gnu::noinline]] void write_all(const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, p, n);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                wait_writable();
                continue;
            }
            write_error(errno);
        }
        p += written;
        n -= static_cast<std::size_t>(written);
    }
}

// Blocks: one pipe's worth, a reader is woken once per full pipe buffer.
constexpr std::size_t kBlockBytes = 64 * 1024;

// Handing pages over. write(2) into a pipe allocates, charges and fills a
// fresh page for every 4 KiB: several times a memcpy. vmsplice instead
// lends the pipe the pages the trace was formatted in. Each region is
// written once, handed over page by page once its pages are complete, and
// its pages let go when full, so no page is written after the pipe has it:
// a reader that splices the pages onward never sees them change. A region
// is one transparent huge page: fresh 4 KiB pages would cost a fault each.
constexpr std::size_t kRegionBytes = 2 * 1024 * 1024;
constexpr std::size_t kPageBytes = 4096;
constexpr int kPipeBytes = 1024 * 1024;

enum class Mode { undecided, terminal, pages, blocks };

// All the output's state: the way out, chosen at the first frame, and what
// that way holds.
struct Output {
    Mode mode = Mode::undecided;
    char block[kBlockBytes];  // terminal and blocks: the text not yet written
    std::size_t blockUsed = 0;
    char* region = nullptr;         // pages: the region being formatted in
    char* previous = nullptr;       // pages: the region before it, all handed to the pipe
    std::size_t regionUsed = 0;     // bytes of it formatted
    std::size_t regionHanded = 0;   // bytes of it the pipe has
    std::size_t handOverBytes = 0;  // pages: what one vmsplice call hands over
};
Output out;

bool huge_pages_available()
{
    const int fd = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 && std::strstr(text, "[never]") == nullptr;
}

char* new_region()
{
    // Twice the size, so that an aligned huge page lies inside.
    void* m = ::mmap(nullptr, 2 * kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(m);
    const std::uintptr_t aligned = (start + kRegionBytes - 1) & ~(kRegionBytes - 1);
    if (aligned > start)
        ::munmap(m, aligned - start);
    ::munmap(reinterpret_cast<void*>(aligned + kRegionBytes), start + kRegionBytes - aligned);
    char* r = reinterpret_cast<char*>(aligned);
    ::madvise(r, kRegionBytes, MADV_HUGEPAGE);
    return r;
}

void decide_mode()
{
    struct stat st;
    if (::isatty(STDOUT_FILENO) == 1) {
        out.mode = Mode::terminal;
    } else if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode) && huge_pages_available() &&
               (out.region = new_region()) != nullptr) {
        out.mode = Mode::pages;
        // A larger pipe holds more pages in flight: fewer waits for the reader.
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kPipeBytes);
        // Each call wakes a reader that waits for more, which costs more
        // than the call itself: hand over a whole pipe's worth at a time,
        // however large the pipe turned out (the reader may have sized it).
        const int size = ::fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
        out.handOverBytes = size > 0 ? static_cast<std::size_t>(size) : kPageBytes;
    } else {
        out.mode = Mode::blocks;
    }
}

// Blocks and the terminal: the text gathers in the block, which goes out
// when the next frame might not fit, or at every frame on a terminal.
char* block_space(std::size_t max)
{
    if (kBlockBytes - out.blockUsed < max) {
        write_all(out.block, out.blockUsed);
        out.blockUsed = 0;
    }
    return out.block + out.blockUsed;
}

void block_commit(std::size_t bytes)
{
    out.blockUsed += bytes;
    if (out.mode == Mode::terminal) {
        write_all(out.block, out.blockUsed);
        out.blockUsed = 0;
    }
}

// Pages: hands region bytes [regionHanded, end) to the pipe; false if
// vmsplice is refused (the caller falls back to writes of what was not
// handed).
bool hand_over(std::size_t end)
{
    while (out.regionHanded < end) {
        iovec piece{out.region + out.regionHanded, end - out.regionHanded};
        const ssize_t n = ::vmsplice(STDOUT_FILENO, &piece, 1, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                wait_writable();
                continue;
            }
            if (errno == EINVAL || errno == ENOSYS || errno == EPERM)
                return false;
            write_error(errno);
        }
        out.regionHanded += static_cast<std::size_t>(n);
    }
    return true;
}

// vmsplice refused, or no memory for a region: what the region holds and
// the pipe does not (if there is a region) goes out by write, then blocks.
[[gnu::noinline]] void fall_back_to_blocks()
{
    if (out.region != nullptr) {
        write_all(out.region + out.regionHanded, out.regionUsed - out.regionHanded);
        ::munmap(out.region, kRegionBytes);
    }
    out.region = nullptr;
    if (out.previous != nullptr)
        ::munmap(out.previous, kRegionBytes);
    out.previous = nullptr;
    out.mode = Mode::blocks;
}

// The region is full: hand over its last pages and let it go.
[[gnu::noinline]] char* next_region(std::size_t max)
{
    if (!hand_over(out.regionUsed)) {
        fall_back_to_blocks();
        return block_space(max);
    }
    // The region before it goes now, one region late: by then the reader
    // has mostly taken its pages, so letting them go frees them rather than
    // leaving them to the pipe, and the next region's fresh memory is more
    // often still in cache when the kernel zeroes it. Its addresses are
    // formatted in next: MADV_DONTNEED drops its pages (the pipe keeps
    // those it still holds, as they are), and the next write there faults
    // in a fresh zeroed page. That spares mapping and unmapping a region
    // each time. Where the kernel refuses, the region is unmapped and a new
    // one mapped: its pages must never be written again.
    char* fresh = nullptr;
    if (out.previous != nullptr) {
        if (::madvise(out.previous, kRegionBytes, MADV_DONTNEED) == 0)
            fresh = out.previous;
        else
            ::munmap(out.previous, kRegionBytes);
    }
    out.previous = out.region;
    out.region = fresh != nullptr ? fresh : new_region();
    out.regionUsed = out.regionHanded = 0;
    if (out.region == nullptr) {
        // No memory for a region: the pipe has all of the last one, and
        // the blocks need none.
        fall_back_to_blocks();
        return block_space(max);
    }
    return out.region;
}

char* page_space(std::size_t max)
{
    if (kRegionBytes - out.regionUsed < max)
        return next_region(max);
    return out.region + out.regionUsed;
}

void page_commit(std::size_t bytes)
{
    out.regionUsed += bytes;
    // Only whole pages: the last one is still being written.
    const std::size_t complete = out.regionUsed & ~(kPageBytes - 1);
    if (complete - out.regionHanded >= out.handOverBytes && !hand_over(complete))
        fall_back_to_blocks();
}

}  // namespace

bool output_frame_by_frame()
{
    if (out.mode == Mode::undecided)
        decide_mode();
    return out.mode == Mode::terminal;
}

char* output_space(std::size_t max)
{
    if (out.mode == Mode::undecided)
        decide_mode();
    return out.mode == Mode::pages ? page_space(max) : block_space(max);
}

void output_commit(std::size_t bytes)
{
    if (out.mode == Mode::pages)
        page_commit(bytes);
    else
        block_commit(bytes);
}
