#include "frame.h"

#include "dial.h"
#include "time_display.h"

void draw_frame(std::uint32_t* canvas, const std::tm* local, int shownCountdown, fb_var_screeninfo vinfo)
{
    countdown = shownCountdown;
    draw_clock_face(canvas, vinfo);
    update_time(canvas, local, vinfo);
}

int next_countdown()
{
    return countdown;
}
