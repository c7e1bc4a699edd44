/*
 * Watches the zone file through its stat data and makes the C library read it again. zone_file
 * picks the path once; zone_changed compares and then stores what it saw, so one change is
 * reported once, and the caller then runs reload_zone.
 */
#include "local_zone.h"

#include <time.h>

#include <cstdlib>

namespace {

bool same_file(const struct stat& a, const struct stat& b)
{
    // Device and inode show a file swapped for another, size and times one rewritten in place.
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

void reload_zone()
{
    // tzset reads a TZ again only when its text differs from the one it
    // read last: another zone first makes it read the file whatever it is.
    const char* tz = std::getenv("TZ");
    // Copied, because setenv may overwrite the text tz points to.
    const std::string value = tz != nullptr ? tz : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // An unset TZ must end up unset again: an empty one would mean UTC, not /etc/localtime.
    if (tz != nullptr)
        ::setenv("TZ", value.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
