// Which parts of the screen differ between two frames, in square tiles: the
// drawing modules mark what each of their elements covers before and after,
// and the composer draws only the tiles marked.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::uint32_t kTileSize = 16;

struct ChangedTiles {
    std::uint32_t columns = 0, rows = 0;  // tiles across and down the screen
    std::uint32_t rowWords = 0;           // 64-tile words per row of tiles
    std::vector<std::uint64_t> bits;      // row by row
};

// Sizes the tiles for the virtual screen, none marked. May throw std::bad_alloc.
void size_changed_tiles(ChangedTiles* tiles, const fb_var_screeninfo& vinfo);
void clear_changed_tiles(ChangedTiles* tiles);

// Marks the tiles that meet pixels [left, right) x [top, bottom); what lies
// beyond the screen is left out.
void mark_changed(ChangedTiles* tiles, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);

bool changed_tile(const ChangedTiles& tiles, std::uint32_t column, std::uint32_t row);

// Marks one tile, which must lie on the screen.
inline void mark_tile(ChangedTiles* tiles, std::uint32_t column, std::uint32_t row)
{
    tiles->bits[std::size_t{row} * tiles->rowWords + column / 64] |= std::uint64_t{1} << (column % 64);
}

// Marks the tile that holds pixel (x, y), if it lies on the screen.
inline void mark_pixel(ChangedTiles* tiles, std::int64_t x, std::int64_t y)
{
    if (x >= 0 && y >= 0 && x / kTileSize < tiles->columns && y / kTileSize < tiles->rows)
        mark_tile(tiles, static_cast<std::uint32_t>(x / kTileSize), static_cast<std::uint32_t>(y / kTileSize));
}
