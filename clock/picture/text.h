// Anti-aliased text in DejaVu Sans Mono.
#pragma once

#include <linux/fb.h>

#include <cstdint>

#include "canvas.h"
#include "changes.h"

// Draws text with size factor size (cells of 8 x size by 16 x size pixels),
// the first cell's top-left corner at (x, y), blended over the picture and
// clipped to the virtual screen. Bytes outside printable ASCII draw a box.
// A size below 1 draws nothing.
void draw_text(Canvas fb, const char* text, int x, int y, int size, std::uint32_t color, fb_var_screeninfo vinfo);

// Whether text of that size at row y can meet rows [top, bottom), or the
// canvas at all: a caller need not format a text that lies wholly outside
// a canvas window or a band.
bool text_rows_meet(int y, int size, std::int64_t top, std::int64_t bottom);
bool text_rows_meet(const Canvas& fb, int y, int size, const fb_var_screeninfo& vinfo);

// The chunk columns that the text's cells cover within rows [top, bottom):
// every glyph lies inside its cell.
InkChunks text_ink(const char* text, int x, int y, int size, std::int64_t top, std::int64_t bottom);

// Marks what the glyphs cover, the one before and the one after, in each
// cell whose bytes differ between two texts drawn at the same place and
// size (nullptr: no text).
void mark_text_changes(ChangedChunks* chunks, const char* from, const char* to, int x, int y, int size);
