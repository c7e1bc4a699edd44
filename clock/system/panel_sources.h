// The system-information panel's values, read from the kernel: the host
// name and release, the uptime, the load, the memory, the first IPv4
// address and the temperature. The picture draws them (system_info.h).
#pragma once

#include <linux/fb.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "canvas.h"
#include "system_info.h"

// The panel's sources, the kernel's files under root ("" for the running
// system) and a socket for the address list, each opened once, without
// blocking (a FIFO in their place gives nothing), and read again from its
// start each cycle. One that is missing or fails is opened again the next
// time: a thermal zone that comes later is shown.
struct PanelSources {
    const char* root;
    int uptime = -1, loadavg = -1, meminfo = -1, temperature = -1, socket = -1;
};

// The running system's sources, kept open for the life of the process.
PanelSources* system_sources();

// Closes the sources' descriptors, for a test that made its own.
void close_panel_sources(PanelSources* sources);

// Reads the panel's sources.
Panel read_panel(PanelSources* sources);

// An entry of the interface list: its address family, its flags (IFF_UP,
// IFF_LOOPBACK, ...) and, for IPv4, its address.
struct InterfaceAddress {
    int family;
    unsigned flags;
    in_addr address;
};

// The panel's address: the first IPv4 address of an interface that is up
// and not loopback, as text; false when there is none.
bool pick_ipv4(const InterfaceAddress* list, std::size_t count, char* text, std::size_t size);

// Parsers of the kernel's files. Each returns false, and leaves its outputs
// alone, for content that is missing, truncated or out of any sane range.
bool parse_uptime(const char* text, double* seconds);
bool parse_loadavg(const char* text, double load[3]);
bool parse_meminfo(const char* text, std::uint64_t* totalKiB, std::uint64_t* availableKiB);
bool parse_millidegrees(const char* text, long* millidegrees);

// Reads the running system's panel and draws it.
void update_system_info(Canvas fb, fb_var_screeninfo vinfo);
