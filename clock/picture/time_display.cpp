/*
 * Turns a local time into two hand angles and two texts, then draws them with the panel and the
 * countdown, bounds their ink or marks what changed between two times. Drawing, bounding and
 * marking share the angle and text helpers and the position constants, so a change to one place or
 * length reaches all three. Only drawing touches the global countdown.
 */
#include "time_display.h"

#include <numbers>

#include "dial.h"
#include "hand.h"
#include "text.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2;
constexpr int kHourLength = 100, kMinuteLength = 150;
constexpr int kTextSize = 3;
constexpr int kDateX = 300, kDateY = 500;
constexpr int kTimeX = 320, kTimeY = 550;

float to_radians(float degrees)
{
    // Clock degrees run clockwise from 12 o'clock, hand angles the other way from 3 o'clock: 90
    // degrees gives pi/2 - pi/2 = 0.
    return static_cast<float>(kHalfPi - (static_cast<double>(degrees) * kPi) / 180);
}

struct TimeTexts {
    char date[80];
    char time[80];
};

TimeTexts time_texts(const std::tm& local)
{
    TimeTexts t;
    // A zero result leaves an empty text rather than undefined bytes.
    if (std::strftime(t.date, sizeof t.date, "%Y-%m-%d", &local) == 0)
        t.date[0] = '\0';
    if (std::strftime(t.time, sizeof t.time, "%H:%M:%S", &local) == 0)
        t.time[0] = '\0';
    return t;
}

}  // namespace

HandAngles hand_angles(const std::tm& local)
{
    HandAngles a;
    // The hour hand creeps half a degree a minute: 15:30 gives 3 * 30 + 15 = 105 degrees.
    a.hourDegrees = static_cast<float>((local.tm_hour % 12) * 30 + local.tm_min * 0.5);
    a.hourRadians = to_radians(a.hourDegrees);
    // Seconds are left out, so both hands stand still within a minute and mark_time_changes can
    // skip them.
    a.minuteDegrees = static_cast<float>(local.tm_min * 6);
    a.minuteRadians = to_radians(a.minuteDegrees);
    return a;
}

void update_time(Canvas fb, const std::tm* local, const Panel& panel, fb_var_screeninfo vinfo)
{
    if (local != nullptr) {
        const HandAngles angles = hand_angles(*local);
        draw_hand(fb, static_cast<double>(angles.hourRadians), kHourLength, 0xFFFFFF, vinfo);
        draw_hand(fb, static_cast<double>(angles.minuteRadians), kMinuteLength, 0xFFFFFF, vinfo);
        // The date covers rows 500 to 547 and the time 550 to 597; a window that meets neither is
        // spared the formatting.
        if (text_rows_meet(fb, kDateY, kTextSize, vinfo) || text_rows_meet(fb, kTimeY, kTextSize, vinfo)) {
            const TimeTexts texts = time_texts(*local);
            draw_text(fb, texts.date, kDateX, kDateY, kTextSize, 0xFFFFFF, vinfo);
            draw_text(fb, texts.time, kTimeX, kTimeY, kTextSize, 0xFFFFFF, vinfo);
        }
    }
    draw_panel(fb, panel, vinfo);
    draw_countdown_timer(fb, vinfo);
    // Stepped after the draw, so the timer is drawn with the value before the step. It happens on
    // every call, even without a time or when the window shows none of the timer.
    if (countdown > 0)
        --countdown;
}

// Counts the hands and the two texts only, not the panel or the countdown that update_time also
// draws.
InkChunks time_ink(const std::tm* local, std::int64_t top, std::int64_t bottom)
{
    if (local == nullptr)
        return 0;
    const HandAngles angles = hand_angles(*local);
    InkChunks ink = hand_ink(static_cast<double>(angles.hourRadians), kHourLength, top, bottom) |
                    hand_ink(static_cast<double>(angles.minuteRadians), kMinuteLength, top, bottom);
    if (text_rows_meet(kDateY, kTextSize, top, bottom) || text_rows_meet(kTimeY, kTextSize, top, bottom)) {
        const TimeTexts texts = time_texts(*local);
        ink |= text_ink(texts.date, kDateX, kDateY, kTextSize, top, bottom) |
               text_ink(texts.time, kTimeX, kTimeY, kTextSize, top, bottom);
    }
    return ink;
}

void mark_time_changes(ChangedChunks* chunks, const std::tm* from, const std::tm* to)
{
    const HandAngles before = from != nullptr ? hand_angles(*from) : HandAngles{};
    const HandAngles after = to != nullptr ? hand_angles(*to) : HandAngles{};
    const bool both = from != nullptr && to != nullptr;
    // A hand that moved needs its old place marked as well as its new one, or the old one would
    // stay on the screen. With only one time given, that time's hands are marked.
    if (!both || before.hourRadians != after.hourRadians || before.minuteRadians != after.minuteRadians) {
        for (const auto& [local, angles] : {std::pair{from, before}, std::pair{to, after}}) {
            if (local == nullptr)
                continue;
            mark_hand(chunks, static_cast<double>(angles.hourRadians), kHourLength);
            mark_hand(chunks, static_cast<double>(angles.minuteRadians), kMinuteLength);
        }
    }
    // A missing time gives empty texts, so every cell of the other one is marked. From 12:34:59 to
    // 12:35:00 only three cells differ.
    const TimeTexts a = from != nullptr ? time_texts(*from) : TimeTexts{};
    const TimeTexts b = to != nullptr ? time_texts(*to) : TimeTexts{};
    mark_text_changes(chunks, a.date, b.date, kDateX, kDateY, kTextSize);
    mark_text_changes(chunks, a.time, b.time, kTimeX, kTimeY, kTextSize);
}
