// The dial: the cleared screen, the white ring, the orange countdown ring
// and the countdown number.
#pragma once

#include <linux/fb.h>

#include <cstdint>

#include "canvas.h"
#include "changes.h"

// Refresh cycles left, 60 down to 0; lowered once per cycle by update_time.
extern int countdown;

void draw_static_ring(Canvas fb, fb_var_screeninfo vinfo);
void draw_dynamic_ring(Canvas fb, fb_var_screeninfo vinfo);
void draw_countdown_timer(Canvas fb, fb_var_screeninfo vinfo);
void draw_clock_face(Canvas fb, fb_var_screeninfo vinfo);

// What the dial showing that countdown value draws within rows [top,
// bottom): both rings and the number.
InkChunks dial_ink(int shownCountdown, std::int64_t top, std::int64_t bottom);

// Marks what differs between the dial showing one countdown value and
// another: both countdown rings and the number's changed digits.
void mark_countdown_changes(ChangedChunks* chunks, int from, int to);
