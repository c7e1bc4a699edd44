/*
 * Builds a panel of labelled text lines from uname, four kernel files and an IPv4 interface query,
 * then passes it to draw_panel. Each file is read into one buffer, parsed into locals and only
 * then added as a line, so a source that fails costs its own line and no other. Descriptors stay
 * in PanelSources from one call to the next, -1 meaning not open. The interface request buffer is
 * static and shared by all calls, so reads belong on one thread at a time.
 */
#include "panel_sources.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reads at most size - 1 bytes of a small file from its start and ends them
// with a NUL, opening it first where it is not open; a file that cannot be
// read is closed, to be opened again the next time.
bool read_small_file(const char* root, const char* path, int* fd, char* buffer, std::size_t size)
{
    if (*fd < 0) {
        char full[512];
        // snprintf returns the length it needed, so 512 or more means the path was cut and would
        // name another file.
        if (std::snprintf(full, sizeof full, "%s%s", root, path) >= static_cast<int>(sizeof full))
            return false;
        *fd = ::open(full, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (*fd < 0)
            return false;
    }
    std::size_t used = 0;
    ssize_t n = 0;
    // pread takes its offset explicitly, so a descriptor kept open is read from the start each
    // time without a seek. A short read continues at used, and one byte stays free for the NUL.
    while (used + 1 < size) {
        n = ::pread(*fd, buffer + used, size - 1 - used, static_cast<off_t>(used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    // End of file leaves n at 0 and keeps the descriptor; only an error closes it. Bytes that
    // arrived before the error still count as a result.
    if (n < 0) {
        ::close(*fd);
        *fd = -1;
    }
    buffer[used] = '\0';
    return used > 0;
}

// A decimal number in [low, high) at *text, which then points past it.
bool parse_number(const char*& text, double low, double high, double* value)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    // strtod would also take "inf", "nan" and hexadecimal: the kernel writes
    // none of them, so such text is garbage.
    if (!(*text >= '0' && *text <= '9'))
        return false;
    char* end;
    errno = 0;
    const double v = std::strtod(text, &end);
    // ERANGE catches overflow. Neither text nor value has been touched yet, so a failure leaves
    // both as they were, apart from skipped blanks.
    if (errno != 0 || !std::isfinite(v) || v < low || v >= high)
        return false;
    text = end;
    *value = v;
    return true;
}

// The value of a "Name:   12345 kB" line of /proc/meminfo.
bool meminfo_field(const char* text, const char* name, std::uint64_t* kib)
{
    const std::size_t nameLength = std::strlen(name);
    for (const char* line = text; line != nullptr && *line != '\0';) {
        if (std::strncmp(line, name, nameLength) == 0) {
            const char* p = line + nameLength;
            double v;
            // Limits below 2^53 keep a whole number exact in a double, so the cast to an integer
            // loses nothing. The unit must follow, which also rejects a line cut off after its
            // digits.
            if (!parse_number(p, 0, 1e15, &v) || std::strncmp(p, " kB", 3) != 0)
                return false;
            *kib = static_cast<std::uint64_t>(v);
            return true;
        }
        line = std::strchr(line, '\n');
        if (line != nullptr)
            ++line;
    }
    return false;
}

__attribute__((format(printf, 3, 4))) void add_line(Panel& panel, const char* label, const char* format, ...)
{
    // Takes the next slot without checking for room: Panel must hold the seven lines read_panel
    // can add, and another source needs another slot. A value too long for its field is cut by
    // vsnprintf.
    PanelLine& line = panel.lines[panel.count++];
    line.label = label;
    va_list values;
    va_start(values, format);
    std::vsnprintf(line.value, sizeof line.value, format, values);
    va_end(values);
}

// SIOCGIFCONF lists the IPv4 addresses alone, in one cheap request: a full
// interface dump through getifaddrs costs more than the rest of the cycle.
// The list is asked for again in a larger buffer until it fits.
bool first_ipv4(int* socketFd, char* text, std::size_t size)
{
    if (*socketFd < 0)
        *socketFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int fd = *socketFd;
    if (fd < 0)
        return false;
    // Static, so a size once grown to is kept and later calls normally need one request.
    static std::vector<ifreq> requests(32);
    ifconf list{};
    for (;;) {
        // The request overwrites ifc_len with the bytes it filled, so the capacity is set again on
        // each pass. With 32 entries all filled, the next pass offers 64; at 65536 the list is
        // taken as it is.
        list.ifc_len = static_cast<int>(requests.size() * sizeof(ifreq));
        list.ifc_req = requests.data();
        if (::ioctl(fd, SIOCGIFCONF, &list) != 0)
            return false;
        // A full buffer may have cut the list short.
        if (static_cast<std::size_t>(list.ifc_len) < requests.size() * sizeof(ifreq) || requests.size() >= 65536)
            break;
        requests.resize(requests.size() * 2);
    }
    std::vector<InterfaceAddress> addresses;
    for (int i = 0; i < list.ifc_len / static_cast<int>(sizeof(ifreq)); ++i) {
        InterfaceAddress a{};
        a.family = requests[i].ifr_addr.sa_family;
        if (a.family == AF_INET) {
            a.address = reinterpret_cast<const sockaddr_in*>(&requests[i].ifr_addr)->sin_addr;
            // Works on a copy because the flags come back in the same union that holds the
            // address. If the request fails, flags stay 0 and pick_ipv4 passes the entry over as
            // not up.
            ifreq flags = requests[i];
            if (::ioctl(fd, SIOCGIFFLAGS, &flags) == 0)
                a.flags = static_cast<unsigned short>(flags.ifr_flags);
        }
        addresses.push_back(a);
    }
    return pick_ipv4(addresses.data(), addresses.size(), text, size);
}

}  // namespace

bool pick_ipv4(const InterfaceAddress* list, std::size_t count, char* text, std::size_t size)
{
    for (std::size_t i = 0; i < count; ++i) {
        const InterfaceAddress& a = list[i];
        if (a.family == AF_INET && (a.flags & IFF_UP) && !(a.flags & IFF_LOOPBACK))
            return ::inet_ntop(AF_INET, &a.address, text, static_cast<socklen_t>(size)) != nullptr;
    }
    return false;
}

bool parse_uptime(const char* text, double* seconds)
{
    double v;
    if (!parse_number(text, 0, 1e11, &v))
        return false;
    *seconds = v;
    return true;
}

bool parse_loadavg(const char* text, double load[3])
{
    double v[3];
    for (double& x : v)
        if (!parse_number(text, 0, 1e6, &x))
            return false;
    // Copied only once all three numbers have parsed, so a bad third one leaves load unchanged.
    std::memcpy(load, v, sizeof v);
    return true;
}

bool parse_meminfo(const char* text, std::uint64_t* totalKiB, std::uint64_t* availableKiB)
{
    std::uint64_t total, available;
    // Rejecting available above total keeps the unsigned subtraction in read_panel from wrapping.
    if (!meminfo_field(text, "MemTotal:", &total) || !meminfo_field(text, "MemAvailable:", &available) || total == 0 ||
        available > total)
        return false;
    *totalKiB = total;
    *availableKiB = available;
    return true;
}

bool parse_millidegrees(const char* text, long* millidegrees)
{
    // A whole number, as the thermal zones write it, and a sane temperature.
    const char* digits = text + (*text == '-');
    // strtol would accept leading blanks or a plus sign; this check does not.
    if (*digits < '0' || *digits > '9')
        return false;
    char* end;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // The range runs from -273.15 C to just under 1000 C. "45000\n" passes, while "45.0" stops at
    // the point and fails.
    if (errno != 0 || (*end != '\0' && *end != '\n') || v < -273150 || v >= 1000000)
        return false;
    *millidegrees = v;
    return true;
}

PanelSources* system_sources()
{
    static PanelSources sources{""};
    return &sources;
}

void close_panel_sources(PanelSources* sources)
{
    // Resetting to -1 makes a second close harmless and lets the next read open the sources again.
    for (int* fd : {&sources->uptime, &sources->loadavg, &sources->meminfo, &sources->temperature, &sources->socket})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

Panel read_panel(PanelSources* sources)
{
    const char* root = sources->root;
    Panel panel{};
    utsname names;
    if (::uname(&names) == 0) {
        add_line(panel, "host", "%s", names.nodename);
        add_line(panel, "linux", "%s", names.release);
    }

    char text[2048];
    double seconds;
    if (read_small_file(root, "/proc/uptime", &sources->uptime, text, sizeof text) && parse_uptime(text, &seconds)) {
        const auto total = static_cast<unsigned long long>(seconds);
        // For 93784 seconds: 1 day, 26 % 24 = 2 hours and 1563 % 60 = 3 minutes, shown as "1d
        // 02:03".
        const unsigned long long days = total / 86400;
        const unsigned hours = total / 3600 % 24, minutes = total / 60 % 60;
        if (days > 0)
            add_line(panel, "up", "%llud %02u:%02u", days, hours, minutes);
        else
            add_line(panel, "up", "%02u:%02u", hours, minutes);
    }

    double load[3];
    if (read_small_file(root, "/proc/loadavg", &sources->loadavg, text, sizeof text) && parse_loadavg(text, load))
        add_line(panel, "load", "%.2f %.2f %.2f", load[0], load[1], load[2]);

    std::uint64_t total, available;
    if (read_small_file(root, "/proc/meminfo", &sources->meminfo, text, sizeof text) &&
        parse_meminfo(text, &total, &available)) {
        const std::uint64_t used = total - available;
        // The limit is 10 GiB counted in KiB. Below it whole MiB are shown, rounded down; from it
        // on, GiB with one decimal, so 4194304 of 16777216 KiB reads "4.0/16.0 GiB".
        if (total < 10 * 1024 * 1024)
            add_line(panel, "mem", "%llu/%llu MiB", static_cast<unsigned long long>(used / 1024),
                     static_cast<unsigned long long>(total / 1024));
        else
            add_line(panel, "mem", "%.1f/%.1f GiB", static_cast<double>(used) / 1048576,
                     static_cast<double>(total) / 1048576);
    }

    char address[INET_ADDRSTRLEN];
    if (first_ipv4(&sources->socket, address, sizeof address))
        add_line(panel, "ip", "%s", address);

    long milli;
    // A reading of 45678 becomes "45.7 C".
    if (read_small_file(root, "/sys/class/thermal/thermal_zone0/temp", &sources->temperature, text, sizeof text) &&
        parse_millidegrees(text, &milli))
        add_line(panel, "temp", "%.1f C", static_cast<double>(milli) / 1000);
    return panel;
}

void update_system_info(Canvas fb, fb_var_screeninfo vinfo)
{
    draw_panel(fb, read_panel(system_sources()), vinfo);
}
