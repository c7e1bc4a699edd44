/*
 * Picks between a whole repaint and a partial one, and remembers the frame that was written.
 * show_second hands the stored frame and the new one to the repaint code, then stores the new one
 * as the base of the next comparison. size_screen runs first and clears fits, which forces the
 * next picture to be written whole. screen_maybe_lost compares clock offsets with those of its
 * previous call and leaves any repainting to its caller.
 */
#include "screen_state.h"

#include <time.h>

#include "panel_sources.h"

namespace {

long long ns_of(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Ten milliseconds for the three readings, and what slewing can move the
// wall clock in the time between (at most 0.5 ms a second).
bool moved(long long before, long long now, long long elapsed)
{
    const long long by = now > before ? now - before : before - now;
    // One second apart, the limit is 10 ms + 1 ms = 11 ms: a shift of exactly 11 ms still counts
    // as slewing, a larger one as a set clock.
    return by > 10000000LL + elapsed / 1000;
}

ClockOffsets read_clock_offsets()
{
    const long long monotonic = ns_of(CLOCK_MONOTONIC);
    return {monotonic, ns_of(CLOCK_BOOTTIME) - monotonic, ns_of(CLOCK_REALTIME) - monotonic};
}

}  // namespace

void size_screen(ScreenState* screen, const DeviceMemory& device, const fb_var_screeninfo& vinfo)
{
    size_repaint(&screen->repaint, device, vinfo);
    screen->fits = false;
    screen->healTop = 0;
}

bool second_due(const ScreenState& screen, const std::timespec& now)
{
    return !screen.fits || now.tv_sec != screen.second;
}

void show_second(ScreenState* screen, const DeviceMemory& device, const fb_var_screeninfo& vinfo,
                 const std::timespec& now, bool whole)
{
    // The same second composed again shows the same countdown.
    const bool again = screen->any && now.tv_sec == screen->second;
    const int shownCountdown = again ? screen->content.countdown : next_countdown();
    if (zone_changed(&screen->zone))
        reload_zone(&screen->zone);
    std::tm local;
    const bool known = localtime_r(&now.tv_sec, &local) != nullptr;
    const FrameContent content = frame_content(known ? &local : nullptr, shownCountdown, read_panel(system_sources()));
    if (whole || !screen->fits) {
        repaint_whole(&screen->repaint, device, content, vinfo);
    } else {
        // The comparison needs the old screen->content, so that is replaced only after the write.
        // With 1080 rows a share is 120 rows: tops run 0, 120, up to 960, then 0 again.
        repaint_changes(&screen->repaint, device, screen->content, content, next_share(&screen->healTop, device.rows),
                        vinfo);
    }
    end_frame(content);
    screen->fits = screen->any = true;
    screen->second = now.tv_sec;
    screen->content = content;
}

void show_again(ScreenState* screen, const DeviceMemory& device, const fb_var_screeninfo& vinfo)
{
    repaint_whole(&screen->repaint, device, screen->content, vinfo);
    end_frame(screen->content);
}

bool screen_maybe_lost(ScreenState* screen)
{
    const ClockOffsets was = screen->offsets, now = read_clock_offsets();
    screen->offsets = now;
    // The offsets start at zero, so the first call only stores a baseline.
    if (was.monotonic == 0)
        return false;
    return now.boot - was.boot > 1000000LL || moved(was.wall, now.wall, now.monotonic - was.monotonic);
}
