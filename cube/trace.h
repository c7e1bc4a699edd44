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

// Writes two frames, first then second, into out (room for twice
// kMaxFrameBytes) and returns the number of bytes written. The wide
// formatter works out two frames' numbers side by side, faster than one
// after the other.
std::size_t format_frames(const Point3D* first, const Point3D* second, char* out);

// Pairs frames for format_frames: keeps a copy of corners and returns null,
// or, every other call, returns the copy kept the call before, the first
// frame of the pair that corners completes.
const Point3D* pair_with(const Point3D* corners);

// Appends one frame to standard output. Output goes out in large blocks,
// formatted two frames at a time, or frame by frame when standard output
// is a terminal.
void draw_cube(const Point3D* corners, const std::int32_t* area);
