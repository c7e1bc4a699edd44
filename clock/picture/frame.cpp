#include "frame.h"

#include "dial.h"
#include "time_display.h"

// A frame is drawn in this order, each step over the ones before it:
//   1. the canvas cleared to black (draw_clock_face)
//   2. the white dial ring
//   3. the orange countdown ring, its radius from the countdown
//   4. the countdown number
//   5. the hour and minute hands (update_time)
//   6. the date and the time as text
//   7. the system-information panel
//   8. the countdown number again, over the hands
//   9. the countdown lowered by one, never below 0, for the next frame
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
