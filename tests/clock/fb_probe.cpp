// Watches a running clock from outside, in the guest of the qemu test: reads
// the countdown number's and the time text's pixels from /dev/fb0 every few
// milliseconds for the given seconds, and checks that every new countdown
// number arrives together with a new time text. A second shown twice shows
// as a number that changes while the time text stays; a cycle that rested
// with half its writes done, as one that changes alone.
//
// Only what the screen shows while the clock rests counts: read while the
// clock sleeps, and it slept throughout the reads. Time cannot tell a state
// from a copy in progress here: a guest emulated on a loaded host is
// stopped for a tenth of a second or more at any point, the clock's copy to
// the screen included, and the probe, woken first, then reads the same
// half-done copy again and again.
// Usage: fb_probe SECONDS CLOCK_PID   Prints its findings; status 0 when none is wrong.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct Region {
    unsigned x, y, width, height;
};

// The countdown number (two cells of 24 x 48 from (390, 290)) and the time
// text (eight cells from (320, 550)), as the clock lays them out.
constexpr Region kNumber{390, 290, 48, 48};
constexpr Region kTime{320, 550, 192, 48};

double now_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Read from the mapped memory: no system call per row, so that a probe on
// an emulated processor still looks many times a second.
std::uint64_t hash_region(const unsigned char* screen, const fb_fix_screeninfo& finfo, unsigned bytesPerPixel,
                          const Region& r)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned y = r.y; y < r.y + r.height; ++y) {
        const unsigned char* row = screen + std::size_t{y} * finfo.line_length + std::size_t{r.x} * bytesPerPixel;
        for (std::size_t i = 0; i < std::size_t{r.width} * bytesPerPixel; ++i)
            h = (h ^ row[i]) * 1099511628211ULL;
    }
    return h;
}

// The clock's scheduling state: whether it sleeps, and how often it has
// left the processor. Two equal sleeping readings mean it did not run
// between them.
struct Rest {
    bool sleeping = false;
    std::string switches;
};

Rest read_rest(int statusFd)
{
    Rest r;
    char text[4096];
    const ssize_t n = pread(statusFd, text, sizeof text - 1, 0);
    if (n <= 0)
        return r;
    text[n] = '\0';
    for (const char* line = text; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const std::string_view l(line, end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line));
        if (l.starts_with("State:"))
            r.sleeping = l.find("(sleeping)") != std::string_view::npos;
        else if (l.find("ctxt_switches:") != std::string_view::npos)
            r.switches += l;
        line = end != nullptr ? end + 1 : line + l.size();
    }
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fb_probe SECONDS CLOCK_PID\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const int statusFd = open((std::string("/proc/") + argv[2] + "/status").c_str(), O_RDONLY);
    const int fd = open("/dev/fb0", O_RDONLY);
    fb_var_screeninfo vinfo;
    fb_fix_screeninfo finfo;
    if (fd < 0 || ioctl(fd, FBIOGET_VSCREENINFO, &vinfo) != 0 || ioctl(fd, FBIOGET_FSCREENINFO, &finfo) != 0) {
        std::perror("fb_probe: /dev/fb0");
        return 2;
    }
    for (const Region& r : {kNumber, kTime})
        if (r.x + r.width > vinfo.xres || r.y + r.height > vinfo.yres ||
            std::size_t{r.y + r.height} * finfo.line_length > finfo.smem_len) {
            std::fprintf(stderr, "fb_probe: the clock's texts lie outside a %ux%u screen of %u bytes\n", vinfo.xres,
                         vinfo.yres, finfo.smem_len);
            return 2;
        }
    const unsigned bpp = vinfo.bits_per_pixel / 8;
    void* mapped = mmap(nullptr, finfo.smem_len, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        std::perror("fb_probe: mapping /dev/fb0");
        return 2;
    }
    const auto* screen = static_cast<const unsigned char*>(mapped);
    if (statusFd < 0 || read_rest(statusFd).switches.empty()) {
        std::fprintf(stderr, "fb_probe: no clock with process %s\n", argv[2]);
        return 2;
    }

    std::uint64_t lastNumber = 0, lastTime = 0;
    int changes = 0, wrong = 0, resting = 0;
    const double start = now_seconds();
    while (now_seconds() - start < seconds) {
        const Rest before = read_rest(statusFd);
        const std::uint64_t number = hash_region(screen, finfo, bpp, kNumber);
        const std::uint64_t time = hash_region(screen, finfo, bpp, kTime);
        const Rest after = read_rest(statusFd);
        if (before.sleeping && after.sleeping && before.switches == after.switches) {
            ++resting;
            if (number != lastNumber || time != lastTime) {
                if (lastNumber != 0) {
                    ++changes;
                    if (number == lastNumber || time == lastTime) {
                        ++wrong;
                        std::printf("fb_probe: at %.3f s the %s changed alone\n", now_seconds() - start,
                                    number == lastNumber ? "time text" : "countdown number");
                    }
                }
                lastNumber = number;
                lastTime = time;
            }
        }
        const timespec pause{0, 5000000};
        nanosleep(&pause, nullptr);
    }
    std::printf("fb_probe: %d changes in %.0f s, %d wrong, %d readings at rest\n", changes, seconds, wrong, resting);
    // A clock that stopped drawing would pass the pairing check: demand the
    // changes too. Not one for every second: a guest stopped for longer than
    // a second by a loaded host skips one, as any clock would.
    const bool ok = wrong == 0 && changes >= static_cast<int>(seconds * 2 / 3);
    std::printf("fb_probe: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
