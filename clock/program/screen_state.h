// What the device holds of the clock's picture between two cycles, and
// what the next cycle owes it: the picture composed last (for which second,
// and whether it still fits the device), the share of the screen to be
// written again whatever changed, so that another writer's pixels do not
// stay, and the clocks' offsets by which a loss the clock is not told of
// (a resume from suspend, the wall clock set) is seen.
#pragma once

#include <linux/fb.h>

#include <cstdint>
#include <ctime>

#include "frame.h"
#include "local_zone.h"
#include "present.h"
#include "repaint.h"

// The boot and wall clocks against the monotonic clock, in nanoseconds:
// the boot clock gains while the system is suspended, the wall clock moves
// when it is set.
struct ClockOffsets {
    long long monotonic, boot, wall;
};

struct ScreenState {
    Repaint repaint;
    bool fits = false;  // the picture composed last fits the device mapped now
    bool any = false;   // a picture has been composed
    std::time_t second = 0;
    FrameContent content{};
    std::uint32_t healTop = 0;  // the first row of the next cycle's share
    ClockOffsets offsets{};
    ZoneFile zone;  // looked at once a cycle, read again only when it changed
};

// Sizes it for the device; the next picture is then composed whole. May
// throw std::bad_alloc.
void size_screen(ScreenState* screen, const DeviceMemory& device, const fb_var_screeninfo& vinfo);

// Whether the second now is not the one composed last, or that picture no
// longer fits the device.
bool second_due(const ScreenState& screen, const std::timespec& now);

// Composes the second's frame and brings the device to it: the whole
// screen where the device may not hold the picture composed last (whole),
// else what changed and the cycle's share of the screen. Reads the zone
// file, if it changed, and the panel's sources.
void show_second(ScreenState* screen, const DeviceMemory& device, const fb_var_screeninfo& vinfo,
                 const std::timespec& now, bool whole);

// Writes the picture composed last again, whole.
void show_again(ScreenState* screen, const DeviceMemory& device, const fb_var_screeninfo& vinfo);

// True when, since the last call, the system was suspended (the boot clock
// gained on the monotonic clock) or the wall clock was set (it moved
// against the monotonic clock by more than its slewing can): either may
// have cost the device its picture without a word to the clock.
bool screen_maybe_lost(ScreenState* screen);
