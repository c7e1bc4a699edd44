/*
 * Checks the step from a time of day to hand angles, then to pixels. The first test compares
 * hand_angles with exact values; the second draws one whole update and probes points along the
 * hands and the areas of the two texts.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "dial.h"
#include "local_time.h"
#include "test_canvas.h"
#include "time_display.h"

namespace {

// The date is fixed, as these tests vary only the hour and minute.
std::tm at(int hour, int minute)
{
    return local_time(2026, 12, 22, hour, minute, 0);
}

// The values are floats widened to double, so equality is exact. At 9:45 the hour hand is at 9 *
// 30 + 45 / 2 = 292.5 degrees; pi / 2 less that angle in radians gives -3.534.
TEST(HandAngles, MatchTheSinglePrecisionTable)
{
    const struct {
        int hour, minute;
        double hourDegrees, hourRadians, minuteDegrees, minuteRadians;
    } table[] = {
        {0, 0, 0, 1.5707963705062866, 0, 1.5707963705062866},
        {12, 0, 0, 1.5707963705062866, 0, 1.5707963705062866},
        {3, 0, 90, 0, 0, 1.5707963705062866},
        {6, 30, 195, -1.832595705986023, 180, -1.5707963705062866},
        {9, 45, 292.5, -3.5342917442321777, 270, -3.1415927410125732},
        {15, 20, 100, -0.1745329201221466, 120, -0.5235987901687622},
        {3, 20, 100, -0.1745329201221466, 120, -0.5235987901687622},
        {23, 59, 359.5, -4.703662395477295, 354, -4.607669353485107},
    };
    for (const auto& row : table) {
        const HandAngles a = hand_angles(at(row.hour, row.minute));
        EXPECT_EQ(static_cast<double>(a.hourDegrees), row.hourDegrees) << row.hour << ":" << row.minute;
        EXPECT_EQ(static_cast<double>(a.hourRadians), row.hourRadians) << row.hour << ":" << row.minute;
        EXPECT_EQ(static_cast<double>(a.minuteDegrees), row.minuteDegrees) << row.hour << ":" << row.minute;
        EXPECT_EQ(static_cast<double>(a.minuteRadians), row.minuteRadians) << row.hour << ":" << row.minute;
    }
}

TEST(UpdateTime, DrawsTheHandsAndBothTexts)
{
    TestCanvas canvas(800, 600);
    countdown = 60;
    const std::tm t = at(3, 0);
    update_time(canvas.canvas(), &t, Panel{}, canvas.vinfo);
    countdown = 60;
    // 03:00: the hour hand points right, the minute hand up.
    EXPECT_EQ(canvas.at(470, 300), 0xFFFFFFu);
    // 130 pixels up, beyond the hour hand's length of 100.
    EXPECT_EQ(canvas.at(400, 170), 0xFFFFFFu);
    EXPECT_EQ(canvas.at(400, 430), 0u);
    // Ten cells of the date from (300, 500), eight of the time from (320, 550).
    auto inked = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += canvas.at(x, y) != 0;
        return n;
    };
    // A cell is 24 by 48 pixels, so ten end at x = 540 and eight, from 320, at 512.
    EXPECT_GT(inked(300, 500, 540, 548), 1000);
    EXPECT_GT(inked(320, 550, 512, 598), 1000);
    // Nothing may follow the tenth character of the date.
    EXPECT_EQ(inked(540, 500, 800, 548), 0);
}

}  // namespace
