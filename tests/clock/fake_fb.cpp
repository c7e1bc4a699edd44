// A stand-in for "/dev/fb0", the virtual terminal and the wall clock,
// preloaded into the unchanged clock binary: it answers the open, the
// screen-information and display requests and the mapping from a memory
// file, plays a virtual terminal on standard input, and runs a virtual clock
// whose waits return at once (its monotonic clock runs with it, and does not
// take the wall clock's steps). Like Linux it has a coarse clock beside
// CLOCK_REALTIME: time() and CLOCK_REALTIME_COARSE lag it by up to a tick
// (4 ms), so just after a second's boundary they still give the previous
// second. A cycle is a conversion to local time. Driven by environment
// variables:
//   FAKE_FB_DEVICE     memory file standing for the device, or "absent" / "denied"
//   FAKE_FB_INFO       file holding a fb_var_screeninfo, then a fb_fix_screeninfo
//   FAKE_FB_FAIL       "vinfo", "finfo", "mmap", "cmap", "graphics", "switching"
//                      (VT_SETMODE refused, graphics mode granted), "vtstate"
//                      (VT_GETSTATE answers EIO), "recheck" (every screen
//                      description after the first answers EIO) or "setmode"
//                      (FBIOPUT_VSCREENINFO answers EINVAL): that step fails
//   FAKE_FB_LOG        file that gets a line per mapping, close, display and
//                      terminal request, second drawn ("draw N") and tzset
//   FAKE_FB_CYCLES     exit with status 0 at the first wait after that many cycles
//   FAKE_FB_CYCLE_ENDS with FAKE_CLOCK_REAL, file that gets, when FAKE_FB_CYCLES
//                      ends the run, a line per wait: the microseconds after
//                      the wall clock's second at which it began (a cycle's
//                      work done), kept in memory until then
//   FAKE_FB_SNAPSHOTS  comma-separated cycles after which DEVICE.N copies the memory,
//                      or "all": after every cycle
//   FAKE_FB_SAMPLES, FAKE_FB_SAMPLED  a file of seconds, one a line in
//                      increasing order, and the file that gets, after each
//                      of them is drawn, "SECOND HASH RSS_KIB DESCRIPTORS
//                      MAPPINGS": memory_hash of the device memory outside
//                      the panel's corner (FAKE_FB_SAMPLE_SKIP, WIDTHxHEIGHT)
//                      and what the process holds
//   FAKE_CLOCK_REAL    the real clocks (through the C library, as the clock
//                      reads them), the real local time and real waits
//                      instead, for measuring the running clock's CPU time
//                      (the benchmark)
//   FAKE_SCRIBBLE      comma-separated OFFSET+LENGTH byte ranges of the device
//                      memory that "scribble" sets to 0xA5, as another writer
//   FAKE_CLOCK_START   virtual wall-clock start, seconds since the epoch (fraction allowed)
//   FAKE_CLOCK_READ_NS virtual nanoseconds each clock reading costs (drawing time)
//   FAKE_CLOCK_LATE_NS virtual nanoseconds each sleep overshoots
//   FAKE_VT            standard input is this virtual terminal, shown at the start
//   FAKE_VT_SHOWN      the terminal shown at the start instead (another one)
//   FAKE_TTY0          standard input is /dev/tty0, "whichever terminal is shown":
//                      every terminal request on it is logged
//   FAKE_VT_HELD       that other terminal holds the screen: VT_ACTIVATE of the
//                      clock's terminal is accepted and changes nothing
//   FAKE_FB_DEVICE2, FAKE_FB_INFO2  the device that "plug" brings, and the
//                      description that "mode" gives the present one
//   FAKE_LOCAL_TIME    "zone": local time in the process's own time zone (TZ),
//                      instead of UTC whatever TZ says
//   FAKE_ZONE_LINK, FAKE_ZONE_NEXT  a symbolic link, and the zone file that
//                      "zone" points it at, replaced as timedatectl does
//   FAKE_SCRIPT        comma-separated events, each at the start of the wait of
//                      that number (from 1): "K:release" and "K:acquire" switch
//                      away from the clock's terminal and back, "K:+S" and "K:-S"
//                      set the wall clock S seconds (a fraction allowed) forward or back, and "K:N"
//                      sends signal N; "K:unplug" unregisters the device (its
//                      descriptor answers ENODEV, its mapping becomes
//                      inaccessible, "/dev/fb0" is absent), "K:plug" registers
//                      FAKE_FB_DEVICE2 as "/dev/fb0", "K:mode" sets the
//                      present device to FAKE_FB_INFO2, "K:zone=PATH" points
//                      FAKE_ZONE_LINK at PATH, "K:scribble" writes
//                      the FAKE_SCRIBBLE ranges, "K:resume" is a suspend of 5 ms
//                      and the resume (the wall and boot clocks gain 5 ms on the
//                      monotonic one, too little for a wall-clock step, and the
//                      device memory is all 0xA5, lost as some drivers lose
//                      it), "K:zone" points
//                      FAKE_ZONE_LINK at FAKE_ZONE_NEXT, "K:ctrl-c" types Ctrl-C on
//                      the clock's terminal (SIGINT where the line has ISIG set,
//                      else a queued key). A wait without a time limit jumps to the
//                      next event, or exits with status 0 when there is none.
//                      While another terminal is shown its console paints the
//                      screen with 0xEE bytes and the device memory is read-only: a write
//                      kills the clock.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "memory_hash.h"

namespace {

// The kernel's calls behind the C library's, for this processor and these
// types: a 32-bit processor built with 64-bit times (armhf) has calls of
// their own for them, and maps files with mmap2, in 4096-byte units.
#if defined(__USE_TIME_BITS64) && defined(SYS_clock_gettime64)
constexpr long kClockGettimeCall = SYS_clock_gettime64;
constexpr long kSigtimedwaitCall = SYS_rt_sigtimedwait_time64;
#else
constexpr long kClockGettimeCall = SYS_clock_gettime;
constexpr long kSigtimedwaitCall = SYS_rt_sigtimedwait;
#endif

void* kernel_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
#if defined(SYS_mmap2)
    return reinterpret_cast<void*>(syscall(SYS_mmap2, address, length, protection, flags, fd, offset / 4096));
#else
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
#endif
}

constexpr long long kSecond = 1000000000LL;
constexpr long long kTick = 4000000;       // the coarse clock's resolution
constexpr long long kTickPhase = 2500000;  // its ticks fall 2.5 ms after whole seconds

int fakeFd = -1;
long long lastDrawn = 0;  // the second converted last
void* mapping = nullptr;
std::size_t mappingLength = 0;
long long virtualNs = -1;
long long cycles = 0;  // conversions to local time: one per frame drawn
long long waits = 0;

// The virtual terminal on standard input.
unsigned vtActive = 0;       // the terminal shown
bool releasing = false;      // a switch away waits for the clock's answer
unsigned releaseTarget = 0;  // the terminal it goes to
vt_mode vtMode{};

// The line settings of the clock's terminal, cooked as a getty leaves
// them, and the keys typed and not yet read.
termios line = [] {
    termios t{};
    t.c_lflag = ISIG | ICANON | ECHO | IEXTEN;
    t.c_iflag = ICRNL | IXON;
    return t;
}();
int queuedKeys = 0;

// The device: 0 the first one, 1 the one "plug" brought; unplugged between.
int generation = 0;
bool unplugged = false;
bool modeChanged = false;

const char* env(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

bool failing(const char* step)
{
    return std::strcmp(env("FAKE_FB_FAIL"), step) == 0;
}

unsigned vt_number()
{
    return static_cast<unsigned>(std::atoi(env("FAKE_VT")));
}

unsigned shown_at_start()
{
    return *env("FAKE_VT_SHOWN") != '\0' ? static_cast<unsigned>(std::atoi(env("FAKE_VT_SHOWN"))) : vt_number();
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

// The wall clock's scripted steps, which the monotonic clock does not take,
// and the time suspended, which only the boot clock counts besides.
long long steppedNs = 0;
long long suspendedNs = 0;

long long read_clock()
{
    now_ns() += std::atoll(env("FAKE_CLOCK_READ_NS"));
    return virtualNs;
}

long long read_coarse_clock()
{
    const long long ns = read_clock() - kTickPhase;
    return ns - ((ns % kTick) + kTick) % kTick + kTickPhase;
}

int real_open(const char* path, int flags, mode_t mode)
{
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

// Sets bytes [offset, offset + length) of the device memory to 0xA5.
void scribble(long long offset, long long length)
{
    const int fd = real_open(env("FAKE_FB_DEVICE"), O_WRONLY, 0);
    char bytes[4096];
    std::memset(bytes, 0xA5, sizeof bytes);
    for (long long done = 0; fd >= 0 && done < length;) {
        const long long n = length - done < 4096 ? length - done : 4096;
        if (pwrite(fd, bytes, static_cast<size_t>(n), offset + done) != n)
            break;
        done += n;
    }
    if (fd >= 0)
        syscall(SYS_close, fd);
}

int open_device(const char* path, int flags, mode_t mode)
{
    // No controlling terminal: the clock never reaches a real one from a test.
    if (std::strcmp(path, "/dev/tty") == 0) {
        errno = ENXIO;
        return -1;
    }
    if (std::strcmp(path, "/dev/fb0") != 0)
        return real_open(path, flags, mode);
    const char* device = unplugged ? "absent" : generation == 1 ? env("FAKE_FB_DEVICE2") : env("FAKE_FB_DEVICE");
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

// How many lines a file of the process's own has (/proc/self/maps).
long count_lines(const char* path)
{
    const int fd = real_open(path, O_RDONLY, 0);
    char buffer[1 << 16];
    long lines = 0;
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
        lines += std::count(buffer, buffer + n, '\n');
    if (fd >= 0)
        syscall(SYS_close, fd);
    return lines;
}

// The sample of the second drawn last, if it is the next one asked for.
void sample()
{
    static std::FILE* wanted = nullptr;
    static long long next = -1;
    if (*env("FAKE_FB_SAMPLES") == '\0' || mapping == nullptr)
        return;
    if (wanted == nullptr) {
        wanted = std::fopen(env("FAKE_FB_SAMPLES"), "r");
        if (wanted == nullptr || std::fscanf(wanted, "%lld", &next) != 1)
            next = -1;
    }
    if (next < 0 || lastDrawn != next)
        return;
    if (std::fscanf(wanted, "%lld", &next) != 1)
        next = -1;
    fb_var_screeninfo v{};
    fb_fix_screeninfo f{};
    std::FILE* info = std::fopen(env("FAKE_FB_INFO"), "rb");
    const bool described =
        info != nullptr && std::fread(&v, sizeof v, 1, info) == 1 && std::fread(&f, sizeof f, 1, info) == 1;
    if (info != nullptr)
        std::fclose(info);
    unsigned skipWidth = 0, skipHeight = 0;
    std::sscanf(env("FAKE_FB_SAMPLE_SKIP"), "%ux%u", &skipWidth, &skipHeight);
    const std::uint64_t hash =
        described ? memory_hash(static_cast<const unsigned char*>(mapping), v.xres_virtual, v.yres_virtual,
                                f.line_length, v.bits_per_pixel / 8, skipWidth, skipHeight)
                  : 0;
    long rss = 0;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    for (char line[256]; status != nullptr && std::fgets(line, sizeof line, status) != nullptr;)
        std::sscanf(line, "VmRSS: %ld", &rss);
    if (status != nullptr)
        std::fclose(status);
    long descriptors = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            ++descriptors;
        closedir(d);
        descriptors -= 3;  // ".", ".." and the listing's own
    }
    std::FILE* out = std::fopen(env("FAKE_FB_SAMPLED"), "a");
    if (out != nullptr) {
        std::fprintf(out, "%lld %016llx %ld %ld %ld\n", lastDrawn, static_cast<unsigned long long>(hash), rss,
                     descriptors, count_lines("/proc/self/maps"));
        std::fclose(out);
    }
}

void snapshot(long long cycle)
{
    char list[1024], wanted[32], to[4096];
    std::snprintf(list, sizeof list, ",%s,", env("FAKE_FB_SNAPSHOTS"));
    std::snprintf(wanted, sizeof wanted, ",%lld,", cycle);
    if (std::strcmp(list, ",all,") != 0 && std::strstr(list, wanted) == nullptr)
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

void protect_device(bool writable)
{
    if (mapping != nullptr)
        syscall(SYS_mprotect, mapping, mappingLength, writable ? PROT_READ | PROT_WRITE : PROT_READ);
}

// Another terminal's console takes the screen: it paints it, and the clock
// must not write.
void console_takes_screen()
{
    if (mapping != nullptr)
        std::memset(mapping, 0xEE, mappingLength);  // the tests' filler, which no picture holds
    protect_device(false);
}

// The switch to the clock's terminal completes: the screen is its own
// again, and in process mode it is told so (its acknowledgement changes
// nothing, as with Linux).
void switch_to_clock()
{
    releasing = false;
    vtActive = vt_number();
    protect_device(true);
    if (vtMode.mode == VT_PROCESS)
        kill(getpid(), vtMode.acqsig);
}

// The event of FAKE_SCRIPT at the given wait, "" if none.
bool script_event(long long wait, char* event, std::size_t size)
{
    char wanted[32];
    const int n = std::snprintf(wanted, sizeof wanted, "%lld:", wait);
    for (const char* p = env("FAKE_SCRIPT"); *p != '\0';) {
        const char* end = std::strchr(p, ',');
        const std::size_t length = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (std::strncmp(p, wanted, static_cast<std::size_t>(n)) == 0 && length - n < size) {
            std::memcpy(event, p + n, length - n);
            event[length - n] = '\0';
            return true;
        }
        p += length + (end != nullptr);
    }
    return false;
}

// The last wait number that has an event, 0 if none.
long long last_script_wait()
{
    long long last = 0;
    for (const char* p = env("FAKE_SCRIPT"); *p != '\0';) {
        const long long k = std::atoll(p);
        last = k > last ? k : last;
        const char* end = std::strchr(p, ',');
        if (end == nullptr)
            break;
        p = end + 1;
    }
    return last;
}

void play(const char* event)
{
    log_line("event %s", event);
    if (std::strcmp(event, "release") == 0) {
        releasing = true;
        releaseTarget = vt_number() + 1;
        if (vtMode.mode == VT_PROCESS) {
            kill(getpid(), vtMode.relsig);
        } else {
            vtActive = vt_number() + 1;  // automatic switching does not ask
            console_takes_screen();
        }
    } else if (std::strcmp(event, "acquire") == 0) {
        switch_to_clock();
    } else if (std::strcmp(event, "unplug") == 0) {
        unplugged = true;
        if (mapping != nullptr)
            syscall(SYS_mprotect, mapping, mappingLength, PROT_NONE);
    } else if (std::strcmp(event, "plug") == 0) {
        unplugged = false;
        generation = 1;
    } else if (std::strcmp(event, "ctrl-c") == 0) {
        if (line.c_lflag & ISIG)
            kill(getpid(), SIGINT);
        else
            ++queuedKeys;
    } else if (std::strcmp(event, "mode") == 0) {
        modeChanged = true;
    } else if (std::strcmp(event, "zone") == 0 || std::strncmp(event, "zone=", 5) == 0) {
        // A new link beside the old one, renamed over it: never a moment
        // without a link.
        char next[4096];
        std::snprintf(next, sizeof next, "%s.next", env("FAKE_ZONE_LINK"));
        const char* target = event[4] == '=' ? event + 5 : env("FAKE_ZONE_NEXT");
        if (symlink(target, next) != 0 || rename(next, env("FAKE_ZONE_LINK")) != 0)
            log_line("zone not replaced: %s", std::strerror(errno));
    } else if (std::strcmp(event, "scribble") == 0) {
        for (const char* p = env("FAKE_SCRIBBLE"); *p != '\0';) {
            char* end;
            const long long offset = std::strtoll(p, &end, 10);
            const long long length = *end == '+' ? std::strtoll(end + 1, &end, 10) : 0;
            scribble(offset, length);
            p = *end == ',' ? end + 1 : end;
            if (*end != ',' && *end != '\0')
                break;
        }
    } else if (std::strcmp(event, "resume") == 0) {
        const long long suspended = 5000000;
        now_ns() += suspended;
        steppedNs += suspended;
        suspendedNs += suspended;
        scribble(0, mappingLength > 0 ? static_cast<long long>(mappingLength) : 0);
    } else if (event[0] == '+' || event[0] == '-') {
        const auto step = static_cast<long long>(std::strtod(event, nullptr) * 1e9);
        now_ns() += step;
        steppedNs += step;
    } else {
        kill(getpid(), std::atoi(event));
    }
}

// The wall clock's microseconds into its second at each wait, and the file
// they go to when the run ends: no system call while the clock runs.
struct CycleEnds {
    long microseconds[1 << 16];
    std::size_t count = 0;
};
CycleEnds cycleEnds;

void record_cycle_end()
{
    if (*env("FAKE_FB_CYCLE_ENDS") == '\0' || *env("FAKE_CLOCK_REAL") == '\0' ||
        cycleEnds.count == std::size(cycleEnds.microseconds))
        return;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);  // the real one, with FAKE_CLOCK_REAL
    cycleEnds.microseconds[cycleEnds.count++] = now.tv_nsec / 1000;
}

void write_cycle_ends()
{
    if (*env("FAKE_FB_CYCLE_ENDS") == '\0')
        return;
    std::FILE* f = std::fopen(env("FAKE_FB_CYCLE_ENDS"), "w");
    if (f == nullptr)
        return;
    for (std::size_t i = 0; i < cycleEnds.count; ++i)
        std::fprintf(f, "%ld\n", cycleEnds.microseconds[i]);
    std::fclose(f);
}

// The start of every wait: snapshots, the end of the run, scripted events.
void waiting(bool limited = true)
{
    record_cycle_end();
    static long long snapshotted = 0;
    if (cycles > snapshotted) {
        snapshot(cycles);
        sample();
        snapshotted = cycles;
    }
    const long long limit = std::atoll(env("FAKE_FB_CYCLES"));
    if (limit > 0 && cycles >= limit) {
        write_cycle_ends();
        _exit(0);
    }
    log_line(limited ? "wait %lld" : "wait %lld until a signal", ++waits);
    char event[4096];
    if (script_event(waits, event, sizeof event))
        play(event);
}

// A clock that keeps asking for an invalid sleep spins for ever: end it.
void invalid_sleep()
{
    static int count = 0;
    log_line("invalid sleep");
    if (++count >= 100)
        _exit(70);
}

void sleeping(long long ns)
{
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

// Where files have 64-bit offsets by default (64-bit processors) the
// program may call either name; elsewhere the build makes every open an
// open64, so the definition above is that one already.
#ifndef __USE_FILE_OFFSET64
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
#endif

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
    const auto value = reinterpret_cast<unsigned long>(argument);

    if (fd == STDIN_FILENO && *env("FAKE_TTY0") != '\0') {
        if (request == TIOCGDEV) {
            *static_cast<unsigned*>(argument) = static_cast<unsigned>(makedev(4, 0));
            return 0;
        }
        log_line("tty0 request %#lx", request);
        errno = EPERM;
        return -1;
    }
    if (fd == STDIN_FILENO && vt_number() != 0) {
        if (vtActive == 0)
            vtActive = shown_at_start();
        switch (request) {
            case TIOCGDEV:
                *static_cast<unsigned*>(argument) = static_cast<unsigned>(makedev(4, vt_number()));
                return 0;
            case KDSETMODE:
                if (failing("graphics")) {
                    errno = EPERM;
                    return -1;
                }
                log_line("KDSETMODE %s", value == KD_GRAPHICS ? "graphics" : "text");
                return 0;
            case VT_SETMODE:
                if (failing("switching")) {
                    errno = EPERM;
                    return -1;
                }
                std::memcpy(&vtMode, argument, sizeof vtMode);
                log_line("VT_SETMODE %s %d %d", vtMode.mode == VT_PROCESS ? "process" : "auto", vtMode.relsig,
                         vtMode.acqsig);
                return 0;
            case VT_GETSTATE:
                if (failing("vtstate")) {
                    errno = EIO;
                    return -1;
                }
                static_cast<vt_stat*>(argument)->v_active = static_cast<unsigned short>(vtActive);
                return 0;
            case VT_RELDISP:
                // As Linux answers it: only in process mode; with no switch
                // away pending an acknowledgement is ignored and anything
                // else refused; with one pending, 0 refuses it and any other
                // value lets it go ahead.
                if (vtMode.mode != VT_PROCESS) {
                    errno = EINVAL;
                    return -1;
                }
                if (!releasing) {
                    if (value != VT_ACKACQ) {
                        errno = EINVAL;
                        return -1;
                    }
                    log_line("VT_RELDISP acquired");
                    return 0;
                }
                releasing = false;
                if (value == 0) {
                    log_line("VT_RELDISP refused");
                    return 0;
                }
                vtActive = releaseTarget;
                log_line("VT_RELDISP released");
                console_takes_screen();
                return 0;
            case VT_ACTIVATE:
                if (value == 0 || value > MAX_NR_CONSOLES) {
                    errno = ENXIO;
                    return -1;
                }
                log_line("VT_ACTIVATE %lu", value);
                if (value == vtActive)
                    return 0;
                if (value == vt_number()) {
                    if (*env("FAKE_VT_HELD") == '\0')
                        switch_to_clock();
                } else if (vtMode.mode == VT_PROCESS) {
                    releasing = true;  // asks the clock first
                    releaseTarget = static_cast<unsigned>(value);
                    kill(getpid(), vtMode.relsig);
                } else {
                    vtActive = static_cast<unsigned>(value);
                    console_takes_screen();
                }
                return 0;
            default:
                break;
        }
    }
    if (fd != fakeFd || fd < 0)
        return static_cast<int>(syscall(SYS_ioctl, fd, request, argument));

    if (unplugged) {
        errno = ENODEV;
        return -1;
    }
    // Read once for each description, as a driver answers from memory: a
    // file read for every request would make the clock's cycles look dearer.
    static const char* read = nullptr;
    static fb_var_screeninfo vinfo;
    static fb_fix_screeninfo finfo;
    static bool ok = false;
    const char* which = env(generation == 1 || modeChanged ? "FAKE_FB_INFO2" : "FAKE_FB_INFO");
    if (which != read) {
        read = which;
        std::FILE* info = std::fopen(which, "rb");
        ok = info != nullptr && std::fread(&vinfo, sizeof vinfo, 1, info) == 1 &&
             std::fread(&finfo, sizeof finfo, 1, info) == 1;
        if (info != nullptr)
            std::fclose(info);
    }
    static int descriptions = 0;
    if (request == FBIOGET_VSCREENINFO && failing("recheck") && ++descriptions > 1) {
        errno = EIO;
        return -1;
    }
    if (ok && request == FBIOGET_VSCREENINFO && !failing("vinfo")) {
        std::memcpy(argument, &vinfo, sizeof vinfo);
        return 0;
    }
    if (ok && request == FBIOGET_FSCREENINFO && !failing("finfo")) {
        std::memcpy(argument, &finfo, sizeof finfo);
        return 0;
    }
    if (ok && request == FBIOPUT_VSCREENINFO && failing("setmode")) {
        errno = EINVAL;
        return -1;
    }
    if (ok && request == FBIOPUT_VSCREENINFO) {
        const auto* mode = static_cast<const fb_var_screeninfo*>(argument);
        log_line("FBIOPUT_VSCREENINFO %ux%u activate %u", mode->xres_virtual, mode->yres_virtual, mode->activate);
        return 0;
    }
    if (ok && request == FBIOBLANK) {
        log_line("FBIOBLANK %lu", value);
        return 0;
    }
    if (ok && request == FBIOPAN_DISPLAY) {
        const auto* pan = static_cast<const fb_var_screeninfo*>(argument);
        log_line("FBIOPAN_DISPLAY %u %u", pan->xoffset, pan->yoffset);
        return 0;
    }
    if (ok && request == FBIOPUTCMAP && !failing("cmap")) {
        const auto* map = static_cast<const fb_cmap*>(argument);
        const unsigned last = map->len - 1;
        log_line("FBIOPUTCMAP %u %u %u %u", map->len, map->red[last], map->green[last], map->blue[last]);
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
        void* m = kernel_mmap(address, length, protection, flags, fd, offset);
        if (m != MAP_FAILED) {
            mapping = m;
            mappingLength = length;
            if (vt_number() != 0 && shown_at_start() != vt_number())
                console_takes_screen();
        }
        return m;
    }
    return kernel_mmap(address, length, protection, flags, fd, offset);
}

#ifndef __USE_FILE_OFFSET64
void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset)
    __attribute__((alias("mmap")));
#endif

int tcgetattr(int fd, termios* t)
{
    if (fd != STDIN_FILENO || vt_number() == 0)
        return static_cast<int>(syscall(SYS_ioctl, fd, TCGETS, t));
    *t = line;
    return 0;
}

int tcsetattr(int fd, int, const termios* t)
{
    if (fd != STDIN_FILENO || vt_number() == 0)
        return static_cast<int>(syscall(SYS_ioctl, fd, TCSETS, t));
    line = *t;
    log_line("termios isig %d icanon %d echo %d", (t->c_lflag & ISIG) != 0, (t->c_lflag & ICANON) != 0,
             (t->c_lflag & ECHO) != 0);
    return 0;
}

int tcflush(int fd, int queue)
{
    if (fd != STDIN_FILENO || vt_number() == 0)
        return static_cast<int>(syscall(SYS_ioctl, fd, TCFLSH, queue));
    if (queue == TCIFLUSH || queue == TCIOFLUSH)
        queuedKeys = 0;
    log_line("tcflush, %d keys queued", queuedKeys);
    return 0;
}

int munmap(void* address, size_t length)
{
    if (address != nullptr && address == mapping) {
        log_line("munmap");
        mapping = nullptr;
    }
    return static_cast<int>(syscall(SYS_munmap, address, length));
}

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
    const time_t t = static_cast<time_t>(read_coarse_clock() / kSecond);
    if (out != nullptr)
        *out = t;
    return t;
}

int clock_gettime(clockid_t clock, struct timespec* ts)
{
    if (*env("FAKE_CLOCK_REAL") != '\0') {
        using Reading = int (*)(clockid_t, struct timespec*);
        static const auto real = reinterpret_cast<Reading>(dlsym(RTLD_NEXT, "clock_gettime"));
        return real(clock, ts);
    }
    long long ns;
    if (clock == CLOCK_REALTIME)
        ns = read_clock();
    else if (clock == CLOCK_REALTIME_COARSE)
        ns = read_coarse_clock();
    else if (clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_COARSE)
        ns = read_clock() - steppedNs;
    else if (clock == CLOCK_BOOTTIME)
        ns = read_clock() - steppedNs + suspendedNs;
    else
        return static_cast<int>(syscall(kClockGettimeCall, clock, ts));
    ts->tv_sec = static_cast<time_t>(ns / kSecond);
    ts->tv_nsec = static_cast<long>(ns % kSecond);
    return 0;
}

int gettimeofday(struct timeval* tv, void*)
{
    const long long ns = read_clock();
    tv->tv_sec = static_cast<time_t>(ns / kSecond);
    tv->tv_usec = static_cast<suseconds_t>(ns % kSecond / 1000);
    return 0;
}

struct tm* localtime_r(const time_t* t, struct tm* result)
{
    ++cycles;
    lastDrawn = static_cast<long long>(*t);
    log_line("draw %lld", lastDrawn);
    if (std::strcmp(env("FAKE_LOCAL_TIME"), "zone") == 0 || *env("FAKE_CLOCK_REAL") != '\0') {
        using Conversion = struct tm* (*)(const time_t*, struct tm*);
        static const auto real = reinterpret_cast<Conversion>(dlsym(RTLD_NEXT, "localtime_r"));
        return real(t, result);
    }
    return gmtime_r(t, result);  // the tests run in UTC
}

// Logged, so that a test sees how often the zone is read.
void tzset()
{
    log_line("tzset");
    static const auto real = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "tzset"));
    real();
}

struct tm* localtime(const time_t* t)
{
    static struct tm result;
    return localtime_r(t, &result);
}

int nanosleep(const struct timespec* request, struct timespec* remaining)
{
    waiting();
    if (request->tv_nsec < 0 || request->tv_nsec >= kSecond) {
        invalid_sleep();
        errno = EINVAL;
        return -1;
    }
    sleeping(request->tv_sec * kSecond + request->tv_nsec);
    if (remaining != nullptr)
        *remaining = {0, 0};
    return 0;
}

int clock_nanosleep(clockid_t, int flags, const struct timespec* request, struct timespec* remaining)
{
    waiting();
    if (request->tv_nsec < 0 || request->tv_nsec >= kSecond) {
        invalid_sleep();
        return EINVAL;
    }
    const long long ns = request->tv_sec * kSecond + request->tv_nsec;
    sleeping(flags & TIMER_ABSTIME ? (ns > now_ns() ? ns - now_ns() : 0) : ns);
    if (remaining != nullptr && !(flags & TIMER_ABSTIME))
        *remaining = {0, 0};
    return 0;
}

unsigned sleep(unsigned seconds)
{
    waiting();
    sleeping(seconds * kSecond);
    return 0;
}

int sigtimedwait(const sigset_t* set, siginfo_t* info, const struct timespec* timeout)
{
    waiting(timeout != nullptr);
    if (*env("FAKE_CLOCK_REAL") != '\0')
        return static_cast<int>(syscall(kSigtimedwaitCall, set, info, timeout, _NSIG / 8));
    const timespec zero{0, 0};
    for (;;) {
        // A signal already pending, scripted or sent by the test, comes first.
        const long got = syscall(kSigtimedwaitCall, set, info, &zero, _NSIG / 8);
        if (got > 0)
            return static_cast<int>(got);
        if (timeout != nullptr) {
            if (timeout->tv_nsec < 0 || timeout->tv_nsec >= kSecond) {
                invalid_sleep();
                errno = EINVAL;
                return -1;
            }
            sleeping(timeout->tv_sec * kSecond + timeout->tv_nsec);
            errno = EAGAIN;
            return -1;
        }
        // No time limit: nothing happens until the next scripted event.
        if (waits >= last_script_wait())
            _exit(0);
        char event[4096];
        while (!script_event(++waits, event, sizeof event))
            now_ns() += kSecond;
        play(event);
    }
}

int sigwaitinfo(const sigset_t* set, siginfo_t* info)
{
    return sigtimedwait(set, info, nullptr);
}

}  // extern "C"
