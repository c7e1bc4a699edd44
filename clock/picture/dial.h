// The dial: the cleared screen, the white ring, the orange countdown ring
// and the countdown number.
#pragma once

#include <linux/fb.h>

#include <cstdint>

// Refresh cycles left, 60 down to 0; lowered once per cycle by update_time.
extern int countdown;

void draw_static_ring(std::uint32_t* fb, fb_var_screeninfo vinfo);
void draw_dynamic_ring(std::uint32_t* fb, fb_var_screeninfo vinfo);
void draw_countdown_timer(std::uint32_t* fb, fb_var_screeninfo vinfo);
void draw_clock_face(std::uint32_t* fb, fb_var_screeninfo vinfo);
