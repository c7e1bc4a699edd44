#include "time_display.h"

#include "dial.h"
#include "hand.h"
#include "system_info.h"
#include "text.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

float to_radians(float degrees)
{
    return static_cast<float>(kHalfPi - (static_cast<double>(degrees) * kPi) / 180);
}

}  // namespace

HandAngles hand_angles(const std::tm& local)
{
    HandAngles a;
    a.hourDegrees = static_cast<float>((local.tm_hour % 12) * 30 + local.tm_min * 0.5);
    a.hourRadians = to_radians(a.hourDegrees);
    a.minuteDegrees = static_cast<float>(local.tm_min * 6);
    a.minuteRadians = to_radians(a.minuteDegrees);
    return a;
}

void update_time(std::uint32_t* fb, const std::tm* local, fb_var_screeninfo vinfo)
{
    if (local != nullptr) {
        const HandAngles angles = hand_angles(*local);
        draw_hand(fb, static_cast<double>(angles.hourRadians), 100, 0xFFFFFF, vinfo);
        draw_hand(fb, static_cast<double>(angles.minuteRadians), 150, 0xFFFFFF, vinfo);

        char date[80];
        char time[80];
        // A zero result leaves an empty text rather than undefined bytes.
        if (std::strftime(date, sizeof date, "%Y-%m-%d", local) == 0)
            date[0] = '\0';
        draw_text(fb, date, 300, 500, 3, 0xFFFFFF, vinfo);
        if (std::strftime(time, sizeof time, "%H:%M:%S", local) == 0)
            time[0] = '\0';
        draw_text(fb, time, 320, 550, 3, 0xFFFFFF, vinfo);
    }
    update_system_info(fb, vinfo);
    draw_countdown_timer(fb, vinfo);
    if (countdown > 0)
        --countdown;
}
