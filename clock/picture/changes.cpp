#include "changes.h"

#include <algorithm>

void size_changed_tiles(ChangedTiles* tiles, const fb_var_screeninfo& vinfo)
{
    tiles->columns = (vinfo.xres_virtual + kTileSize - 1) / kTileSize;
    tiles->rows = (vinfo.yres_virtual + kTileSize - 1) / kTileSize;
    tiles->rowWords = (tiles->columns + 63) / 64;
    tiles->bits.assign(std::size_t{tiles->rowWords} * tiles->rows, 0);
}

void clear_changed_tiles(ChangedTiles* tiles)
{
    std::fill(tiles->bits.begin(), tiles->bits.end(), 0);
}

void mark_changed(ChangedTiles* tiles, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom)
{
    const std::int64_t size = kTileSize;
    const std::int64_t c0 = std::max<std::int64_t>(left, 0) / size, r0 = std::max<std::int64_t>(top, 0) / size;
    const std::int64_t c1 = std::min<std::int64_t>((right + size - 1) / size, tiles->columns);
    const std::int64_t r1 = std::min<std::int64_t>((bottom + size - 1) / size, tiles->rows);
    for (std::int64_t r = r0; r < r1; ++r)
        for (std::int64_t c = c0; c < c1; ++c)
            mark_tile(tiles, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r));
}

bool changed_tile(const ChangedTiles& tiles, std::uint32_t column, std::uint32_t row)
{
    return tiles.bits[std::size_t{row} * tiles.rowWords + column / 64] >> (column % 64) & 1;
}
