// Bringing the device from one frame to the next a window at a time: no
// buffer of the screen's size exists, and a steady cycle composes only the
// tiles that hold chunks whose content changed, and writes only those
// chunks, which do not grow with the screen.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "changes.h"
#include "frame.h"
#include "present.h"

// Windows are composed in tiles of kTileSize rows of one chunk each. A
// window is at most kWindowColumns pixels wide and holds at most
// kWindowColumns x kTileSize words; a whole repaint's are one row of tiles
// high, a cycle's may be taller and narrower.
inline constexpr std::uint32_t kTileSize = kChunkPixels;
inline constexpr std::uint32_t kWindowColumns = 512;

// The most words a cycle keeps before writing: more than a time step that
// moves the hands, the date and the time at once needs.
inline constexpr std::size_t kStagedWords = 65536;

// Rows of the screen that a cycle writes again whatever changed, so that
// what another writer put there is the clock's picture again.
struct RowShare {
    std::uint32_t top, count;
};

// Every row of the screen is in a share at least once in this many cycles:
// pixels another writer changed are the picture's again within that many
// seconds, and one more for the cycle under way.
inline constexpr std::uint32_t kHealCycles = 9;

// The share of a screen of that many rows from row *top, which moves on to
// the next share's first row (back to 0 past the last).
RowShare next_share(std::uint32_t* top, std::uint32_t rows);

struct Repaint {
    std::vector<std::uint32_t> fresh;  // one window of the frame being shown
    ChangedChunks changed;
    std::vector<CanvasWindow> windows;      // this cycle's
    StagedRuns staged;                      // what they change, written once all are composed
    std::vector<unsigned char> black;       // a row of the device's black pixels
    std::vector<std::uint64_t> shareMarks;  // the share's rows of marks, kept while the changes are written
};

// Sizes it for the screen that vinfo describes, on that device. May throw
// std::bad_alloc.
void size_repaint(Repaint* repaint, const DeviceMemory& device, const fb_var_screeninfo& vinfo);

// Writes the whole frame: at the start, and whenever the device may not
// hold the frame shown before. Returns the bytes written.
std::size_t repaint_whole(Repaint* repaint, const DeviceMemory& device, const FrameContent& frame,
                          fb_var_screeninfo vinfo);

// Brings the device from the frame it holds (before) to the next (now):
// composes the next in every tile that holds a chunk whose pixels may
// differ and writes those chunks, all of them after the composing (unless
// they pass kStagedWords). Then the rows of the share are written whole,
// but for the chunks just written, as they are composed (the device holds
// them already, but for another writer's pixels): their part of the
// picture, composed only in the chunks the frame's ink holds and black in
// the rest, then the black beyond it. Returns the bytes written.
std::size_t repaint_changes(Repaint* repaint, const DeviceMemory& device, const FrameContent& before,
                            const FrameContent& now, RowShare share, fb_var_screeninfo vinfo);
