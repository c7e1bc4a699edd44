// The clock's picture for a given second (UTC) and countdown, drawn by the
// same code as clock-preview, for comparing with what a running clock shows
// outside the panel (whose values are the machine's).
#pragma once

#include <linux/fb.h>

#include <cstdint>
#include <ctime>

#include "frame.h"

// Leaves countdown one lower, as a cycle does.
inline void render_frame(std::uint32_t* canvas, const fb_var_screeninfo& vinfo, long long seconds, int shownCountdown)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local;
    gmtime_r(&t, &local);
    const CanvasWindow all{0, 0, vinfo.xres_virtual, vinfo.yres_virtual};
    draw_frame(Canvas(canvas, all), frame_content(&local, shownCountdown, Panel{}), vinfo);
}

// The system panel's corner, whose values move between two renderings.
inline bool in_panel(std::uint32_t x, std::uint32_t y)
{
    return x < 240 && y < 140;
}
