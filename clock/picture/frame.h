// The one place that composes a whole picture of the clock: every caller
// (the clock, the preview, the benchmarks and the tests) draws through it.
#pragma once

#include <linux/fb.h>

#include <cstdint>
#include <ctime>

// Draws the frame that shows the given local time (nullptr when the time
// could not be converted) and countdown value, 0 to 60, into the canvas,
// which it clears first. Leaves the global countdown one step below the
// value shown, never below 0, as a cycle of the clock does.
void draw_frame(std::uint32_t* canvas, const std::tm* local, int shownCountdown, fb_var_screeninfo vinfo);

// The countdown value the clock's next frame shows: where the last
// draw_frame left it, 60 before the first.
int next_countdown();
