// Everything on the clock that follows the wall-clock time.
#pragma once

#include <linux/fb.h>

#include <cstdint>
#include <ctime>

struct HandAngles {
    float hourDegrees;
    float hourRadians;
    float minuteDegrees;
    float minuteRadians;
};

// The hands' angles for a broken-down time, in single precision.
HandAngles hand_angles(const std::tm& local);

// Draws the hands, the date and time, the system panel and the countdown
// number for the given local time, then lowers the countdown.
void draw_time(std::uint32_t* fb, const std::tm& local, fb_var_screeninfo vinfo);

// draw_time for the current local time.
void update_time(std::uint32_t* fb, fb_var_screeninfo vinfo);
