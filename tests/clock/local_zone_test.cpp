// Which file the zone check looks at, for every form of TZ and TZDIR the C
// library takes: the file it reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "local_zone.h"

namespace {

// Runs a table of TZ and TZDIR pairs through the process environment, asks zone_file() for its
// path after each pair, and puts TZ back as it was at the end.
TEST(ZoneFile, IsTheFileTheCLibraryReadsForEveryFormOfTzAndTzdir)
{
    // An absolute TZ is taken as it stands; a relative one is joined to TZDIR, so ":Europe/Berlin"
    // with "/x" gives "/x/Europe/Berlin".
    const struct {
        const char* tz;     // nullptr: unset
        const char* tzdir;  // nullptr: unset
        const char* path;
    } rows[] = {
        {nullptr, nullptr, "/etc/localtime"},
        {nullptr, "/x", "/etc/localtime"},
        {"/etc/localtime", nullptr, "/etc/localtime"},
        {":/etc/localtime", nullptr, "/etc/localtime"},
        {"Europe/Berlin", nullptr, "/usr/share/zoneinfo/Europe/Berlin"},
        {"Europe/Berlin", "", "/usr/share/zoneinfo/Europe/Berlin"},
        {":Europe/Berlin", "/x", "/x/Europe/Berlin"},
        {"Europe/Berlin", "/x", "/x/Europe/Berlin"},
        {"", nullptr, "/usr/share/zoneinfo/Universal"},
        {":", "/x", "/x/Universal"},
    };
    const char* tz = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv returned; afterwards tz serves only to
    // tell unset from empty.
    const std::string savedTz = tz != nullptr ? tz : "";
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("TZ=") + (row.tz ? row.tz : "(unset)") +
                     " TZDIR=" + (row.tzdir ? row.tzdir : "(unset)"));
        // Unset and empty must stay distinct: they expect /etc/localtime and Universal.
        row.tz != nullptr ? ::setenv("TZ", row.tz, 1) : ::unsetenv("TZ");
        row.tzdir != nullptr ? ::setenv("TZDIR", row.tzdir, 1) : ::unsetenv("TZDIR");
        EXPECT_EQ(zone_file().path, row.path);
    }
    tz != nullptr ? ::setenv("TZ", savedTz.c_str(), 1) : ::unsetenv("TZ");
    ::unsetenv("TZDIR");
}

}  // namespace
