// The tiles a cycle composed of the frame it brought the device to, kept
// for the next cycle: most of what changes in one second changes in the
// next as well (the countdown's digits and ring, the seconds, the panel's
// values), and where the next cycle composes a tile again, the frame the
// device holds there is copied from here instead of drawn a second time.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas_window.h"

// Slots for more tiles than the countdown's busiest second changes.
inline constexpr std::size_t kKeptTiles = 256;

struct KeptTiles {
    std::uint32_t columns = 0, rows = 0;  // tiles across and down the screen
    std::vector<std::uint32_t> words;     // kKeptTiles slots of kTileSize x kTileSize words
    std::vector<std::int16_t> slotOf;     // per tile, row by row; -1 when not kept
    std::vector<std::uint32_t> kept;      // the tiles that hold a slot, in slot order
};

// Sizes it for the screen vinfo describes, nothing kept. May throw std::bad_alloc.
void size_kept_tiles(KeptTiles* tiles, const fb_var_screeninfo& vinfo);
void forget_kept_tiles(KeptTiles* tiles);

// Whether every tile the window meets is kept. Windows start at a tile's
// corner; only at the screen's right and bottom edges do they end inside one.
bool window_kept(const KeptTiles& tiles, const CanvasWindow& window);

// Fills a canvas of the window's size from the kept tiles (window_kept
// must hold).
void copy_kept(const KeptTiles& tiles, const CanvasWindow& window, std::uint32_t* canvas);

// Keeps the tiles of a composed window, as many as slots are left for.
void keep_window(KeptTiles* tiles, const CanvasWindow& window, const std::uint32_t* canvas);
