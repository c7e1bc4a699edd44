// The one place that composes the clock's picture: every caller (the clock,
// the preview, the benchmarks and the tests) draws through it.
#pragma once

#include <linux/fb.h>

#include <cstdint>
#include <ctime>

#include "canvas.h"
#include "changes.h"
#include "system_info.h"

// Everything a frame draws lies inside [0, kPictureWidth) x [0,
// kPictureHeight): beyond, whatever the screen's size, it is black.
inline constexpr std::uint32_t kPictureWidth = 800;
inline constexpr std::uint32_t kPictureHeight = 600;

// Everything a frame is drawn from.
struct FrameContent {
    bool known;  // local holds the time shown (false: its conversion failed)
    std::tm local;
    int countdown;  // the value shown, 0 to 60
    Panel panel;
};

// The content of a frame for a local time (nullptr when the time could not
// be converted), countdown value and panel.
FrameContent frame_content(const std::tm* local, int shownCountdown, const Panel& panel);

// Draws the part of the frame inside the canvas's window, which it clears
// first, and leaves the global countdown one step below the value shown,
// never below 0, as a cycle of the clock does.
void draw_frame(Canvas canvas, const FrameContent& content, fb_var_screeninfo vinfo);

// The chunk columns in which the frame may draw anything but black within
// rows [top, bottom).
InkChunks frame_ink(const FrameContent& content, std::int64_t top, std::int64_t bottom);

// Marks every chunk whose pixels may differ between two frames.
void mark_frame_changes(ChangedChunks* chunks, const FrameContent& from, const FrameContent& to);

// The countdown value the clock's next frame shows: where the last
// frame drawn (or ended, end_frame) left it, 60 before the first.
int next_countdown();

// Leaves the countdown where drawing the frame would, for a cycle that
// showed it without drawing all of it.
void end_frame(const FrameContent& shown);
