// The clock's hands.
#pragma once

#include <linux/fb.h>

#include <cstdint>

#include "canvas.h"
#include "changes.h"

// Draws an anti-aliased hand with rounded ends from the dial's centre
// (400, 300), length pixels long, at angle radians: 0 points to 3 o'clock,
// pi/2 to 12 o'clock, and angles decrease clockwise. Shorter hands are drawn
// thicker, so the hour hand is the heavy one.
void draw_hand(Canvas fb, double angle, int length, std::uint32_t color, fb_var_screeninfo vinfo);

// The chunk columns the hand can cover within rows [top, bottom).
InkChunks hand_ink(double angle, int length, std::int64_t top, std::int64_t bottom);

// Marks the chunks the hand can cover, row by row.
void mark_hand(ChangedChunks* chunks, double angle, int length);
