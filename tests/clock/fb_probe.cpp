// Watches a running clock from outside, in the guest of the qemu test: reads
// the countdown number's and the time text's pixels from /dev/fb0 every few
// milliseconds for the given seconds, and checks that every new countdown
// number arrives together with a new time text. A second shown twice shows
// as a number that changes while the time text stays.
// Usage: fb_probe SECONDS   Prints its findings; status 0 when none is wrong.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

std::uint64_t hash_region(int fd, const fb_fix_screeninfo& finfo, unsigned bytesPerPixel, const Region& r)
{
    std::vector<unsigned char> row(std::size_t{r.width} * bytesPerPixel);
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned y = r.y; y < r.y + r.height; ++y) {
        const off_t at = static_cast<off_t>(y) * finfo.line_length + static_cast<off_t>(r.x) * bytesPerPixel;
        if (pread(fd, row.data(), row.size(), at) != static_cast<ssize_t>(row.size()))
            return 0;
        for (unsigned char b : row)
            h = (h ^ b) * 1099511628211ULL;
    }
    return h;
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 45;
    const int fd = open("/dev/fb0", O_RDONLY);
    fb_var_screeninfo vinfo;
    fb_fix_screeninfo finfo;
    if (fd < 0 || ioctl(fd, FBIOGET_VSCREENINFO, &vinfo) != 0 || ioctl(fd, FBIOGET_FSCREENINFO, &finfo) != 0) {
        std::perror("fb_probe: /dev/fb0");
        return 2;
    }
    const unsigned bpp = vinfo.bits_per_pixel / 8;

    // A state counts once the reads have agreed for 60 ms: a read in the
    // middle of the clock's copy to the screen is not a state. (Under an
    // emulated processor of another kind, the page faults by which a DRM
    // driver's fbdev emulation tracks the written pages draw one copy out
    // to some 30 ms; a second shown twice stays for a second.)
    constexpr double kSettled = 0.06;
    std::uint64_t lastNumber = 0, lastTime = 0, candidateNumber = 0, candidateTime = 0;
    double candidateSince = 0;
    int changes = 0, wrong = 0;
    const double start = now_seconds();
    while (now_seconds() - start < seconds) {
        const std::uint64_t number = hash_region(fd, finfo, bpp, kNumber);
        const std::uint64_t time = hash_region(fd, finfo, bpp, kTime);
        if (number != candidateNumber || time != candidateTime)
            candidateSince = now_seconds();
        if (number == candidateNumber && time == candidateTime && now_seconds() - candidateSince >= kSettled &&
            (number != lastNumber || time != lastTime)) {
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
        candidateNumber = number;
        candidateTime = time;
        const timespec pause{0, 5000000};
        nanosleep(&pause, nullptr);
    }
    std::printf("fb_probe: %d changes in %.0f s, %d wrong\n", changes, seconds, wrong);
    // A clock that stopped drawing would pass the pairing check: demand the changes too.
    const bool ok = wrong == 0 && changes >= static_cast<int>(seconds) - 3;
    std::printf("fb_probe: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
