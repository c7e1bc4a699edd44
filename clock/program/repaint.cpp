#include "repaint.h"

#include <algorithm>
#include <bit>

void size_repaint(Repaint* repaint, const fb_var_screeninfo& vinfo)
{
    const std::size_t words = std::size_t{kWindowColumns} * kTileSize;
    repaint->fresh.assign(words, 0);
    repaint->last.assign(words, 0);
    size_changed_tiles(&repaint->changed, vinfo);
}

std::size_t repaint_whole(Repaint* repaint, const DeviceMemory& device, const FrameContent& frame,
                          fb_var_screeninfo vinfo)
{
    std::size_t written = 0;
    for (std::uint32_t top = 0; top < vinfo.yres_virtual; top += kTileSize)
        for (std::uint32_t left = 0; left < vinfo.xres_virtual; left += kWindowColumns) {
            const CanvasWindow window{left, top, std::min(kWindowColumns, vinfo.xres_virtual - left),
                                      std::min(kTileSize, vinfo.yres_virtual - top)};
            draw_window(repaint->fresh.data(), frame, window, vinfo);
            written += present_window(device, repaint->fresh.data(), nullptr, window.left, window.top, window.width,
                                      window.height);
        }
    return written;
}

std::size_t repaint_changes(Repaint* repaint, const DeviceMemory& device, const FrameContent& before,
                            const FrameContent& now, fb_var_screeninfo vinfo)
{
    ChangedTiles& changed = repaint->changed;
    clear_changed_tiles(&changed);
    mark_frame_changes(&changed, before, now);
    std::size_t written = 0;
    for (std::uint32_t row = 0; row < changed.rows; ++row) {
        for (std::uint32_t column = 0; column < changed.columns;) {
            // Most of a row is unchanged: 64 tiles at a time are passed over.
            const std::uint64_t ahead =
                changed.bits[std::size_t{row} * changed.rowWords + column / 64] >> (column % 64);
            if (ahead == 0) {
                column = (column / 64 + 1) * 64;
                continue;
            }
            column += static_cast<std::uint32_t>(std::countr_zero(ahead));
            // A run of changed tiles, as wide as a window may be.
            std::uint32_t end = column + 1;
            while (end < changed.columns && (end - column) * kTileSize < kWindowColumns &&
                   changed_tile(changed, end, row))
                ++end;
            const std::uint32_t left = column * kTileSize, top = row * kTileSize;
            const CanvasWindow window{left, top, std::min((end - column) * kTileSize, vinfo.xres_virtual - left),
                                      std::min(kTileSize, vinfo.yres_virtual - top)};
            draw_window(repaint->last.data(), before, window, vinfo);
            draw_window(repaint->fresh.data(), now, window, vinfo);
            written += present_window(device, repaint->fresh.data(), repaint->last.data(), window.left, window.top,
                                      window.width, window.height);
            column = end;
        }
    }
    return written;
}
