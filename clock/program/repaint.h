// Bringing the device from one frame to the next a window at a time: no
// buffer of the screen's size exists, and a steady cycle composes and
// compares only the tiles whose content changed, which do not grow with
// the screen.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "changes.h"
#include "frame.h"
#include "present.h"

// A window is at most kWindowColumns pixels wide and holds at most
// kWindowColumns x kTileSize words; a whole repaint's are one row of tiles
// high, a cycle's may be taller and narrower.
inline constexpr std::uint32_t kWindowColumns = 512;

// The most words a cycle keeps before writing: more than a time step that
// moves the hands, the date and the time at once needs.
inline constexpr std::size_t kStagedWords = 65536;

struct Repaint {
    // One window of the frame being shown and of the frame shown before.
    std::vector<std::uint32_t> fresh, last;
    ChangedTiles changed;
    std::vector<CanvasWindow> windows;  // this cycle's
    StagedRuns staged;                  // what they change, written once all are composed
};

// Sizes it for the screen that vinfo describes. May throw std::bad_alloc.
void size_repaint(Repaint* repaint, const fb_var_screeninfo& vinfo);

// Writes the whole frame: at the start, and whenever the device may not
// hold the frame shown before. Returns the bytes written.
std::size_t repaint_whole(Repaint* repaint, const DeviceMemory& device, const FrameContent& frame,
                          fb_var_screeninfo vinfo);

// Brings the device from the frame it holds (before) to the next (now):
// composes both in every tile whose pixels may differ and writes what
// does, all of it after the composing (unless it passes kStagedWords).
// Returns the bytes written.
std::size_t repaint_changes(Repaint* repaint, const DeviceMemory& device, const FrameContent& before,
                            const FrameContent& now, fb_var_screeninfo vinfo);
