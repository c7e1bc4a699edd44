// Everything on the clock that follows the wall-clock time.
#pragma once

#include <linux/fb.h>

#include <cstdint>
#include <ctime>

#include "changes.h"
#include "system_info.h"

struct HandAngles {
    float hourDegrees;
    float hourRadians;
    float minuteDegrees;
    float minuteRadians;
};

// The hands' angles for a broken-down time, in single precision.
HandAngles hand_angles(const std::tm& local);

// Draws the hands, the date and time for the given local time, then the
// system panel and the countdown number, and lowers the countdown. The
// caller reads the clock and the panel's values: one reading of the clock
// decides both the second shown and the second waited out, and a frame
// drawn a window at a time reads the system once. Without a local time
// (nullptr: its conversion failed) the panel and the number are still
// drawn.
void update_time(Canvas fb, const std::tm* local, const Panel& panel, fb_var_screeninfo vinfo);

// What the hands, the date and the time of a local time (nullptr: none)
// draw within rows [top, bottom).
InkChunks time_ink(const std::tm* local, std::int64_t top, std::int64_t bottom);

// Marks what differs between the hands and texts of two local times
// (nullptr: none drawn).
void mark_time_changes(ChangedChunks* chunks, const std::tm* from, const std::tm* to);
