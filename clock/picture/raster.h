// The clock's raster primitives: one clipped pixel and a ring sampled once
// per whole degree, into 32-bit pixel words in rows of xres_virtual (or of
// the canvas's window, canvas.h).
#pragma once

#include <linux/fb.h>

#include <cstdint>

#include "canvas.h"
#include "changes.h"

void set_pixel(Canvas fb, int x, int y, std::uint32_t color, fb_var_screeninfo vinfo);
void draw_ring(Canvas fb, int cx, int cy, int radius, int thickness, std::uint32_t color, fb_var_screeninfo vinfo);

// The chunk columns in which the ring's samples may fall within rows [top,
// bottom): a bound worked out from the ring's radii, not from its samples.
InkChunks ring_ink(int cx, int cy, int radius, int thickness, std::int64_t top, std::int64_t bottom);

// Marks the chunks that the ring's samples fall in.
void mark_ring(ChangedChunks* chunks, int cx, int cy, int radius, int thickness);
