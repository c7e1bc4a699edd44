#include "local_zone.h"

#include <time.h>

#include <cstdlib>
#include <cstring>

namespace {

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

ZoneFile zone_file()
{
    ZoneFile zone;
    const char* tz = std::getenv("TZ");
    if (tz == nullptr) {
        zone.path = "/etc/localtime";
    } else {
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

bool zone_readable(const ZoneFile& zone)
{
    return !zone.exists || S_ISREG(zone.seen.st_mode);
}

void reload_zone(const ZoneFile& zone)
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
    if (!zone_readable(zone))
        return;
    if (given != nullptr)
        ::setenv("TZ", given, 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
