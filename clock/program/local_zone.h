// The system's time zone as it is now, not as it was when the clock
// started: the C library reads its zone file once, and a running clock must
// show the new zone's time once an administrator sets another one
// (timedatectl points /etc/localtime at another file).
#pragma once

#include <sys/stat.h>

#include <string>

// The zone file the C library reads, and what it was when last looked at.
struct ZoneFile {
    std::string path;  // TZ's file, or /etc/localtime where TZ is unset
    bool exists = false;
    struct stat seen = {};
    int fd = -1;  // the file the C library reads, through /proc/self/fd
};

// The file of the process's zone: the one TZ names (a path, or a name under
// TZDIR or /usr/share/zoneinfo), or /etc/localtime where TZ is unset. A TZ
// that names no file (a rule such as "CET-1CEST") is looked for all the
// same, and never found.
ZoneFile zone_file();

// True when the file has been replaced, changed, made or removed since the
// last call (or since zone_file); one stat of it, which follows links.
bool zone_changed(ZoneFile* zone);

// Has the C library read the zone again, so that local-time conversions
// from now on follow the file as it is. Only a regular file is read, and
// through the descriptor it was checked on, so that no file renamed over
// the name can make the clock wait; anything else (a FIFO, a terminal, a
// device, a directory, which it could wait on for ever or read without end)
// gives UTC, as the C library shows a zone it cannot read. Called once
// before the first conversion, then whenever zone_changed.
void reload_zone(ZoneFile* zone);
