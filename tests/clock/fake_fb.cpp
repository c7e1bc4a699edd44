// A stand-in for "/dev/fb0" and the wall clock, preloaded into the unchanged
// clock binary: it answers the open, the two screen-information requests
// and the mapping from a memory file, and runs a virtual clock whose sleeps
// return at once. Driven by environment variables:
//   FAKE_FB_DEVICE     memory file standing for the device, or "absent" / "denied"
//   FAKE_FB_INFO       file holding a fb_var_screeninfo, then a fb_fix_screeninfo
//   FAKE_FB_FAIL       "vinfo", "finfo" or "mmap": that step fails
//   FAKE_FB_LOG        file that gets a line per mapping, close and clock reading
//   FAKE_FB_CYCLES     exit with status 0 at the first sleep after that many cycles
//   FAKE_FB_SNAPSHOTS  comma-separated cycles after which DEVICE.N copies the memory
//   FAKE_CLOCK_START   virtual wall-clock start, seconds since the epoch (fraction allowed)
//   FAKE_CLOCK_READ_NS virtual nanoseconds each clock reading costs (drawing time)
//   FAKE_CLOCK_LATE_NS virtual nanoseconds each sleep overshoots
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int fakeFd = -1;
long long virtualNs = -1;
long long cycles = 0;  // time() readings: one per clock cycle

const char* env(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

bool failing(const char* step)
{
    return std::strcmp(env("FAKE_FB_FAIL"), step) == 0;
}

void log_line(const char* format, ...)
{
    if (*env("FAKE_FB_LOG") == '\0')
        return;
    std::FILE* f = std::fopen(env("FAKE_FB_LOG"), "a");
    if (f == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}

long long& now_ns()
{
    if (virtualNs < 0)
        virtualNs = static_cast<long long>(std::strtod(env("FAKE_CLOCK_START"), nullptr) * 1e9);
    return virtualNs;
}

long long read_clock()
{
    now_ns() += std::atoll(env("FAKE_CLOCK_READ_NS"));
    return virtualNs;
}

int real_open(const char* path, int flags, mode_t mode)
{
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

int open_device(const char* path, int flags, mode_t mode)
{
    if (std::strcmp(path, "/dev/fb0") != 0)
        return real_open(path, flags, mode);
    const char* device = env("FAKE_FB_DEVICE");
    if (std::strcmp(device, "absent") == 0 || *device == '\0') {
        errno = ENOENT;
        return -1;
    }
    if (std::strcmp(device, "denied") == 0) {
        errno = EACCES;
        return -1;
    }
    fakeFd = real_open(device, flags & ~O_CREAT, 0);
    return fakeFd;
}

void snapshot(long long cycle)
{
    char list[1024], wanted[32], to[4096];
    std::snprintf(list, sizeof list, ",%s,", env("FAKE_FB_SNAPSHOTS"));
    std::snprintf(wanted, sizeof wanted, ",%lld,", cycle);
    if (std::strstr(list, wanted) == nullptr)
        return;
    std::snprintf(to, sizeof to, "%s.%lld", env("FAKE_FB_DEVICE"), cycle);
    std::FILE* in = std::fopen(env("FAKE_FB_DEVICE"), "rb");
    std::FILE* out = std::fopen(to, "wb");
    char buffer[1 << 16];
    for (std::size_t n; in && out && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        std::fwrite(buffer, 1, n, out);
    if (in)
        std::fclose(in);
    if (out)
        std::fclose(out);
}

// The end of a cycle: the clock is about to sleep.
void sleeping(long long ns)
{
    static long long snapshotted = 0;
    if (cycles > snapshotted) {
        snapshot(cycles);
        snapshotted = cycles;
    }
    const long long limit = std::atoll(env("FAKE_FB_CYCLES"));
    if (limit > 0 && cycles >= limit)
        _exit(0);
    now_ns() += ns + std::atoll(env("FAKE_CLOCK_LATE_NS"));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return open_device(path, flags, mode);
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dirfd, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (path[0] == '/')
        return open_device(path, flags, mode);
    return static_cast<int>(syscall(SYS_openat, dirfd, path, flags, mode));
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (fd != fakeFd || fd < 0)
        return static_cast<int>(syscall(SYS_ioctl, fd, request, argument));

    fb_var_screeninfo vinfo;
    fb_fix_screeninfo finfo;
    std::FILE* info = std::fopen(env("FAKE_FB_INFO"), "rb");
    const bool ok = info != nullptr && std::fread(&vinfo, sizeof vinfo, 1, info) == 1 &&
                    std::fread(&finfo, sizeof finfo, 1, info) == 1;
    if (info != nullptr)
        std::fclose(info);
    if (ok && request == FBIOGET_VSCREENINFO && !failing("vinfo")) {
        std::memcpy(argument, &vinfo, sizeof vinfo);
        return 0;
    }
    if (ok && request == FBIOGET_FSCREENINFO && !failing("finfo")) {
        std::memcpy(argument, &finfo, sizeof finfo);
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    if (fd >= 0 && fd == fakeFd) {
        log_line("mmap %zu %lld", length, static_cast<long long>(offset));
        if (failing("mmap")) {
            errno = ENOMEM;
            return MAP_FAILED;
        }
    }
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset)
    __attribute__((alias("mmap")));

int close(int fd)
{
    if (fd >= 0 && fd == fakeFd) {
        log_line("close");
        fakeFd = -1;
    }
    return static_cast<int>(syscall(SYS_close, fd));
}

time_t time(time_t* out)
{
    const time_t t = static_cast<time_t>(read_clock() / 1000000000LL);
    ++cycles;
    log_line("time %lld", static_cast<long long>(t));
    if (out != nullptr)
        *out = t;
    return t;
}

int clock_gettime(clockid_t clock, struct timespec* ts)
{
    if (clock != CLOCK_REALTIME && clock != CLOCK_REALTIME_COARSE)
        return static_cast<int>(syscall(SYS_clock_gettime, clock, ts));
    const long long ns = read_clock();
    ts->tv_sec = static_cast<time_t>(ns / 1000000000LL);
    ts->tv_nsec = static_cast<long>(ns % 1000000000LL);
    return 0;
}

int gettimeofday(struct timeval* tv, void*)
{
    const long long ns = read_clock();
    tv->tv_sec = static_cast<time_t>(ns / 1000000000LL);
    tv->tv_usec = static_cast<suseconds_t>(ns % 1000000000LL / 1000);
    return 0;
}

int nanosleep(const struct timespec* request, struct timespec* remaining)
{
    sleeping(request->tv_sec * 1000000000LL + request->tv_nsec);
    if (remaining != nullptr)
        *remaining = {0, 0};
    return 0;
}

int clock_nanosleep(clockid_t, int flags, const struct timespec* request, struct timespec* remaining)
{
    const long long ns = request->tv_sec * 1000000000LL + request->tv_nsec;
    sleeping(flags & TIMER_ABSTIME ? (ns > now_ns() ? ns - now_ns() : 0) : ns);
    if (remaining != nullptr && !(flags & TIMER_ABSTIME))
        *remaining = {0, 0};
    return 0;
}

unsigned sleep(unsigned seconds)
{
    sleeping(seconds * 1000000000LL);
    return 0;
}

}  // extern "C"
