#include "repaint.h"

#include <algorithm>
#include <bit>

void size_repaint(Repaint* repaint, const fb_var_screeninfo& vinfo)
{
    const std::size_t words = std::size_t{kWindowColumns} * kTileSize;
    repaint->fresh.assign(words, 0);
    repaint->last.assign(words, 0);
    size_changed_tiles(&repaint->changed, vinfo);
    // Everything the clock draws lies within 800 x 600 pixels: at most 38
    // rows of tiles with 25 runs each, so a cycle never allocates.
    repaint->windows.reserve(1024);
    repaint->staged.runs.reserve(4096);
    repaint->staged.words.reserve(kStagedWords);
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
            // Written window by window: a whole screen staged would need memory of its size.
            stage_window(device, repaint->fresh.data(), nullptr, window.left, window.top, window.width, window.height,
                         &repaint->staged);
            written += write_staged(device, &repaint->staged);
        }
    return written;
}

namespace {

// The windows that cover the changed tiles: each run of them in a row of
// tiles, as wide as a window may be, joined to a window ending just above
// that holds it or that it holds (the sides of a ring, a column of text),
// as long as the window's words fit. Fewer windows, each drawn twice, for
// a few more tiles.
void cover_changes(const ChangedTiles& changed, std::vector<CanvasWindow>* windows, const fb_var_screeninfo& vinfo)
{
    windows->clear();
    const std::uint32_t capacity = kWindowColumns * kTileSize;
    for (std::uint32_t row = 0; row < changed.rows; ++row) {
        const std::uint32_t top = row * kTileSize;
        for (std::uint32_t column = 0; column < changed.columns;) {
            // Most of a row is unchanged: 64 tiles at a time are passed over.
            const std::uint64_t ahead =
                changed.bits[std::size_t{row} * changed.rowWords + column / 64] >> (column % 64);
            if (ahead == 0) {
                column = (column / 64 + 1) * 64;
                continue;
            }
            column += static_cast<std::uint32_t>(std::countr_zero(ahead));
            std::uint32_t end = column + 1;
            while (end < changed.columns && (end - column) * kTileSize < kWindowColumns &&
                   changed_tile(changed, end, row))
                ++end;
            const std::uint32_t left = column * kTileSize, width = (end - column) * kTileSize;
            column = end;
            bool joined = false;
            for (CanvasWindow& w : *windows) {
                const std::uint32_t from = std::min(w.left, left), to = std::max(w.left + w.width, left + width);
                if (w.top + w.height == top && to - from == std::max(w.width, width) &&
                    (to - from) * (w.height + kTileSize) <= capacity) {
                    w.left = from;
                    w.width = to - from;
                    w.height += kTileSize;
                    joined = true;
                    break;
                }
            }
            if (!joined)
                windows->push_back({left, top, width, kTileSize});
        }
    }
    for (CanvasWindow& w : *windows) {
        w.width = std::min(w.width, vinfo.xres_virtual - w.left);
        w.height = std::min(w.height, vinfo.yres_virtual - w.top);
    }
}

}  // namespace

std::size_t repaint_changes(Repaint* repaint, const DeviceMemory& device, const FrameContent& before,
                            const FrameContent& now, fb_var_screeninfo vinfo)
{
    clear_changed_tiles(&repaint->changed);
    mark_frame_changes(&repaint->changed, before, now);
    cover_changes(repaint->changed, &repaint->windows, vinfo);
    std::size_t written = 0;
    for (const CanvasWindow& window : repaint->windows) {
        draw_window(repaint->last.data(), before, window, vinfo);
        draw_window(repaint->fresh.data(), now, window, vinfo);
        if (repaint->staged.words.size() + std::size_t{window.width} * window.height > kStagedWords)
            written += write_staged(device, &repaint->staged);
        stage_window(device, repaint->fresh.data(), repaint->last.data(), window.left, window.top, window.width,
                     window.height, &repaint->staged);
    }
    return written + write_staged(device, &repaint->staged);
}
