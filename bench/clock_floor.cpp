// The floor of what the running clock must do each second, and nothing
// else, done the cheapest way: wake at the second, convert it to local
// time, read the system information the panel shows (the clock's own
// reading code, its sources kept open), write into the mapped device only
// the pixels that change from one second to the next, without drawing,
// and (unless --no-heal) write a ninth of the screen's rows again, as the
// clock does so that another writer's pixels do not stay: their part of
// the picture copied from a copy kept of it, the black beyond from one
// black row. Which pixels change, second by second, comes from a running
// clock's device memory (changed-pixels); the first second writes the
// whole screen, as the clock's does. Started like the clock: on "/dev/fb0"
// of the test stand-in, until it ends it.
// Usage: clock-floor [--no-heal] CHANGES
#include <fcntl.h>
#include <linux/fb.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "panel_sources.h"
#include "present.h"

namespace {

// Second by second: where each run of changed pixels starts in the file.
std::vector<std::size_t> seconds_in(const std::vector<std::uint32_t>& changes)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < changes.size();) {
        starts.push_back(at);
        const std::uint32_t runs = changes[at++];
        for (std::uint32_t r = 0; r < runs && at + 3 <= changes.size(); ++r)
            at += 3 + changes[at + 2];
    }
    return starts;
}

volatile int kept;

}  // namespace

int main(int argc, char** argv)
{
    const bool heal = !(argc == 3 && std::strcmp(argv[1], "--no-heal") == 0);
    if (argc != (heal ? 2 : 3)) {
        std::fprintf(stderr, "usage: clock-floor [--no-heal] CHANGES\n");
        return 2;
    }
    const char* changesFile = argv[argc - 1];
    std::vector<std::uint32_t> changes;
    if (std::FILE* f = std::fopen(changesFile, "rb")) {
        std::uint32_t buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 4, 4096, f)) > 0;)
            changes.insert(changes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    const std::vector<std::size_t> seconds = seconds_in(changes);
    if (seconds.empty()) {
        std::fprintf(stderr, "clock-floor: no changes in %s\n", changesFile);
        return 1;
    }

    const int fd = ::open("/dev/fb0", O_RDWR | O_CLOEXEC);
    fb_var_screeninfo vinfo{};
    fb_fix_screeninfo finfo{};
    if (fd < 0 || ::ioctl(fd, FBIOGET_VSCREENINFO, &vinfo) != 0 || ::ioctl(fd, FBIOGET_FSCREENINFO, &finfo) != 0) {
        std::perror("clock-floor: /dev/fb0");
        return 1;
    }
    void* mapped = ::mmap(nullptr, finfo.smem_len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        std::perror("clock-floor: mmap");
        return 1;
    }
    auto* pixels = static_cast<unsigned char*>(mapped);
    const std::size_t bpp = vinfo.bits_per_pixel / 8, stride = finfo.line_length;
    const std::uint32_t pictureRows = std::min(vinfo.yres, 600u), pictureColumns = std::min(vinfo.xres, 800u);
    const std::size_t pictureRow = pictureColumns * bpp;
    std::vector<unsigned char> picture, black(vinfo.xres * bpp, 0);
    const std::uint32_t shareRows = (vinfo.yres + 8) / 9;
    std::uint32_t shareTop = 0;

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    for (std::size_t cycle = 0;; ++cycle) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        std::tm local;
        localtime_r(&now.tv_sec, &local);
        const Panel panel = read_panel(system_sources());
        kept = panel.count + local.tm_sec;  // read, not thrown away
        if (cycle == 0) {
            std::memset(pixels, 0x40, std::min<std::size_t>(stride * vinfo.yres, finfo.smem_len));
            for (std::uint32_t y = 0; y < pictureRows; ++y)
                picture.insert(picture.end(), pixels + y * stride, pixels + y * stride + pictureRow);
        } else {
            // The seconds recorded, over and over.
            std::size_t at = seconds[1 + (cycle - 1) % (seconds.size() > 1 ? seconds.size() - 1 : 1)];
            const std::uint32_t runs = at < changes.size() ? changes[at++] : 0;
            for (std::uint32_t r = 0; r < runs; ++r) {
                const std::uint32_t x = changes[at], y = changes[at + 1], n = changes[at + 2];
                at += 3;
                if (y < vinfo.yres && x + n <= vinfo.xres)
                    std::memcpy(pixels + y * stride + x * bpp, &changes[at], n * bpp);
                at += n;
            }
            for (std::uint32_t y = shareTop; heal && y < std::min(shareTop + shareRows, vinfo.yres); ++y) {
                unsigned char* row = pixels + y * stride;
                const std::size_t from = y < pictureRows ? pictureRow : 0;
                if (from > 0)
                    std::memcpy(row, &picture[y * pictureRow], pictureRow);
                copy_to_device(row + from, black.data(), vinfo.xres * bpp - from);
            }
            shareTop = shareTop + shareRows < vinfo.yres ? shareTop + shareRows : 0;
        }
        const timespec rest = now.tv_nsec > 0 ? timespec{0, 1000000000L - now.tv_nsec} : timespec{1, 0};
        siginfo_t info;
        if (sigtimedwait(&signals, &info, &rest) == SIGTERM)
            return 0;
    }
}
