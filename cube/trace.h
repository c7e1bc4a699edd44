// The text trace of the cube's twelve edges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model.h"

// Room for one frame's text, twelve lines of four numbers each, plus the
// slack that lets short pieces be copied in fixed-size moves.
inline constexpr std::size_t kMaxFrameBytes = 12 * (32 + 4 * 47 + 8) + 64;

// Writes one frame's twelve lines into out (room for kMaxFrameBytes) and
// returns the number of bytes of text written.
std::size_t format_frame(const Point3D* corners, char* out);

// Appends one frame to standard output. Output goes out in large blocks,
// or frame by frame when standard output is a terminal.
void draw_cube(const Point3D* corners, const std::int32_t* area);
