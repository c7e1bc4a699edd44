/*
 * Caches composed pixels by screen tile in a fixed pool of slots. slotOf leads from a tile to its
 * slot and kept from a slot back to its tile, so slotOf[kept[i]] is i for each slot in use. After
 * size_kept_tiles, keep_window fills slots, and window_kept must return true before copy_kept
 * reads them. A tile already kept is not stored again, so forget_kept_tiles has to run before
 * tiles of a different frame are kept.
 */
#include "kept_tiles.h"

#include <algorithm>
#include <cstring>

#include "changes.h"

void size_kept_tiles(KeptTiles* tiles, const fb_var_screeninfo& vinfo)
{
    // Rounds up, so a strip narrower than a tile at the edge still gets a column.
    tiles->columns = (vinfo.xres_virtual + kTileSize - 1) / kTileSize;
    tiles->rows = (vinfo.yres_virtual + kTileSize - 1) / kTileSize;
    tiles->words.assign(kKeptTiles * kTileSize * kTileSize, 0);
    tiles->slotOf.assign(std::size_t{tiles->columns} * tiles->rows, -1);
    tiles->kept.clear();
    tiles->kept.reserve(kKeptTiles);
}

void forget_kept_tiles(KeptTiles* tiles)
{
    // Resets just the tiles in use, not the whole map; their old words stay, but no tile leads to
    // them.
    for (std::uint32_t tile : tiles->kept)
        tiles->slotOf[tile] = -1;
    tiles->kept.clear();
}

namespace {

// Calls visit(tile, x, y, columns, rows) for each tile the window meets:
// its index, where it lies in the window, and how much of it does.
template <typename Visit>
void each_tile(const KeptTiles& tiles, const CanvasWindow& window, Visit visit)
{
    for (std::uint32_t y = 0; y < window.height; y += kTileSize) {
        const std::uint32_t row = (window.top + y) / kTileSize;
        for (std::uint32_t x = 0; x < window.width; x += kTileSize) {
            const std::uint32_t column = (window.left + x) / kTileSize;
            // A visit that returns false ends the whole walk, not just this row.
            if (!visit(std::size_t{row} * tiles.columns + column, x, y, std::min(kTileSize, window.width - x),
                       std::min(kTileSize, window.height - y)))
                return;
        }
    }
}

}  // namespace

bool window_kept(const KeptTiles& tiles, const CanvasWindow& window)
{
    bool all = true;
    each_tile(tiles, window, [&](std::size_t tile, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
        // The walk stops at the first missing tile, so a later one cannot turn this back to true.
        all = tiles.slotOf[tile] >= 0;
        return all;
    });
    return all;
}

void copy_kept(const KeptTiles& tiles, const CanvasWindow& window, std::uint32_t* canvas)
{
    each_tile(tiles, window,
              [&](std::size_t tile, std::uint32_t x, std::uint32_t y, std::uint32_t columns, std::uint32_t rows) {
                  const std::uint32_t* slot =
                      tiles.words.data() + static_cast<std::size_t>(tiles.slotOf[tile]) * kTileSize * kTileSize;
                  // Canvas rows lie window.width words apart but slot rows kTileSize, even for a
                  // tile cut by the screen's edge.
                  for (std::uint32_t r = 0; r < rows; ++r)
                      std::memcpy(canvas + std::size_t{y + r} * window.width + x, slot + r * kTileSize,
                                  std::size_t{columns} * 4);
                  return true;
              });
}

void keep_window(KeptTiles* tiles, const CanvasWindow& window, const std::uint32_t* canvas)
{
    each_tile(*tiles, window,
              [&](std::size_t tile, std::uint32_t x, std::uint32_t y, std::uint32_t columns, std::uint32_t rows) {
                  if (tiles->slotOf[tile] >= 0)  // also in a window before, the same pixels
                      return true;
                  if (tiles->kept.size() == kKeptTiles)
                      return false;
                  // The count before push_back is the new slot's number: with 5 tiles kept, the
                  // next takes slot 5. The slot's address is worked out before the push for the
                  // same reason.
                  tiles->slotOf[tile] = static_cast<std::int16_t>(tiles->kept.size());
                  std::uint32_t* slot = tiles->words.data() + tiles->kept.size() * kTileSize * kTileSize;
                  tiles->kept.push_back(static_cast<std::uint32_t>(tile));
                  for (std::uint32_t r = 0; r < rows; ++r)
                      std::memcpy(slot + r * kTileSize, canvas + std::size_t{y + r} * window.width + x,
                                  std::size_t{columns} * 4);
                  return true;
              });
}
