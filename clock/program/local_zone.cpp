#include "local_zone.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool same_file(const struct stat& a, const struct stat& b)
{
    // Device and inode show a file swapped for another, size and times one rewritten in place.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The name under which the process's own descriptor is the very file it
// opened, where /proc is mounted; empty where it is not.
std::string descriptor_name(int fd, const struct stat& file)
{
    char name[32];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    struct stat named = {};
    if (::stat(name, &named) != 0 || named.st_dev != file.st_dev || named.st_ino != file.st_ino)
        return {};
    return name;
}

}  // namespace

ZoneFile zone_file()
{
    ZoneFile zone;
    const char* tz = std::getenv("TZ");
    if (tz == nullptr) {
        zone.path = "/etc/localtime";
    } else {
        // A leading colon is dropped: ":Europe/Paris" without TZDIR gives
        // "/usr/share/zoneinfo/Europe/Paris".
        if (*tz == ':')
            ++tz;
        if (*tz == '/') {
            zone.path = tz;
        } else {
            const char* dir = std::getenv("TZDIR");
            zone.path = std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") + "/" +
                        (*tz != '\0' ? tz : "Universal");
        }
    }
    zone.exists = ::stat(zone.path.c_str(), &zone.seen) == 0;
    return zone;
}

bool zone_changed(ZoneFile* zone)
{
    struct stat now = {};
    const bool exists = ::stat(zone->path.c_str(), &now) == 0;
    const bool changed = exists != zone->exists || (exists && !same_file(now, zone->seen));
    zone->exists = exists;
    zone->seen = now;
    return changed;
}

void reload_zone(ZoneFile* zone)
{
    // The TZ the process was started with, before any of the changes below.
    static const char* const given = [] {
        const char* tz = std::getenv("TZ");
        return tz != nullptr ? ::strdup(tz) : nullptr;
    }();
    // tzset reads a TZ again only when its text differs from the one it
    // read last: another zone first makes it read the file whatever it is.
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // Opened without waiting (a FIFO's open would wait for a writer) and
    // looked at on the descriptor: the file checked is the file read,
    // whatever is renamed over the name in between.
    const int fd = ::open(zone->path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened = {};
    const bool isOpen = fd >= 0 && ::fstat(fd, &opened) == 0;
    if (isOpen) {
        // What was read from now on decides whether the next look sees a
        // change, not what the name showed before the open.
        zone->exists = true;
        zone->seen = opened;
    }
    std::string named;
    if (isOpen && S_ISREG(opened.st_mode))
        named = descriptor_name(fd, opened);
    if (!named.empty()) {
        // Kept open while TZ names it: the C library looks at the file again
        // (through mktime, say) by that name.
        ::setenv("TZ", (":" + named).c_str(), 1);
        ::tzset();
    } else if (!isOpen || S_ISREG(opened.st_mode)) {
        // No file (a TZ that is a rule, or a zone removed), or no /proc to
        // name the descriptor by: the C library is given the name itself.
        if (given != nullptr)
            ::setenv("TZ", given, 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Anything else (a FIFO, a terminal, a device, a directory) it could wait
    // on for ever, or read without end: UTC, as it shows a zone it cannot read.
    if (zone->fd >= 0)
        ::close(zone->fd);
    zone->fd = -1;
    if (!named.empty())
        zone->fd = fd;
    else if (fd >= 0)
        ::close(fd);
}
