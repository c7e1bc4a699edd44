#include "repaint.h"

#include <algorithm>
#include <bit>
#include <cstring>

void size_repaint(Repaint* repaint, const DeviceMemory& device, const fb_var_screeninfo& vinfo)
{
    const std::size_t words = std::size_t{kWindowColumns} * kTileSize;
    repaint->fresh.assign(words, 0);
    // Black as the device has it (a pixel format may set bits that no
    // colour uses), converted once.
    const std::vector<std::uint32_t> blackWords(device.columns, 0);
    repaint->black.assign(std::size_t{device.columns} * device.format->bytesPerPixel, 0);
    present_window({device.format, repaint->black.data(), repaint->black.size(), 1, device.columns}, blackWords.data(),
                   0, 0, device.columns, 1);
    size_changed_chunks(&repaint->changed, vinfo);
    // Everything the clock draws lies within the picture's 800 x 600 pixels:
    // at most 38 rows of tiles with 25 windows each; a staged run holds whole
    // chunks, but for one a row cut at the screen's right edge. So a cycle
    // never allocates.
    repaint->windows.reserve(1024);
    repaint->staged.runs.reserve(kStagedWords / kChunkPixels + 600);
    repaint->staged.words.reserve(kStagedWords);
    // A share's rows of the picture, at most: every row while the picture
    // is taller than a share.
    repaint->shareMarks.reserve(std::size_t{std::min(kPictureHeight, vinfo.yres_virtual)} * repaint->changed.rowWords);
}

RowShare next_share(std::uint32_t* top, std::uint32_t rows)
{
    const std::uint32_t count = (rows + kHealCycles - 1) / kHealCycles;
    const RowShare share{*top < rows ? *top : 0, count};
    *top = share.top + count < rows ? share.top + count : 0;
    return share;
}

std::size_t repaint_whole(Repaint* repaint, const DeviceMemory& device, const FrameContent& frame,
                          fb_var_screeninfo vinfo)
{
    std::size_t written = 0;
    for (std::uint32_t top = 0; top < vinfo.yres_virtual; top += kTileSize)
        for (std::uint32_t left = 0; left < vinfo.xres_virtual; left += kWindowColumns) {
            const CanvasWindow window{left, top, std::min(kWindowColumns, vinfo.xres_virtual - left),
                                      std::min(kTileSize, vinfo.yres_virtual - top)};
            draw_frame(Canvas(repaint->fresh.data(), window), frame, vinfo);
            // Written window by window: a whole screen staged would need memory of its size.
            stage_window(device, repaint->fresh.data(), window.left, window.top, window.width, window.height,
                         &repaint->staged);
            written += write_staged(device, &repaint->staged);
        }
    return written;
}

namespace {

// A run of set bits of a word: its first bit and how many.
struct BitRun {
    int first, count;
};

// Takes the lowest run of set bits, at most most long, out of *bits, which
// must not be 0.
BitRun take_run(std::uint64_t* bits, int most)
{
    const int first = std::countr_zero(*bits);
    const int count = std::min(std::countr_one(*bits >> first), most);
    *bits &= count == 64 ? 0 : ~(((std::uint64_t{1} << count) - 1) << first);
    return {first, count};
}

// The windows that cover the tiles holding marked chunks: each run of
// them in a row of tiles, as wide as a window may be, joined to a window
// ending just above that holds it or that it holds (the sides of a ring, a
// column of text), as long as the window's words fit. Fewer windows for a
// few more tiles.
void cover_changes(const ChangedChunks& changed, std::vector<CanvasWindow>* windows, const fb_var_screeninfo& vinfo)
{
    windows->clear();
    const std::uint32_t capacity = kWindowColumns * kTileSize;
    const int most = kWindowColumns / kChunkPixels;  // chunks across a window
    for (std::uint32_t top = changed.firstRow / kTileSize * kTileSize; top < changed.endRow; top += kTileSize) {
        const std::uint32_t bottom = std::min(top + kTileSize, changed.rows);
        for (std::uint32_t word = changed.firstWord; word < changed.endWord; ++word) {
            // The tiles of this row of tiles that hold a marked chunk.
            std::uint64_t marked = 0;
            for (std::uint32_t y = top; y < bottom; ++y)
                marked |= changed_word(changed, y, word);
            while (marked != 0) {
                const BitRun run = take_run(&marked, most);
                const std::uint32_t left = (word * 64 + static_cast<std::uint32_t>(run.first)) * kChunkPixels;
                const std::uint32_t width = static_cast<std::uint32_t>(run.count) * kChunkPixels;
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
    }
    for (CanvasWindow& w : *windows) {
        w.width = std::min(w.width, vinfo.xres_virtual - w.left);
        w.height = std::min(w.height, vinfo.yres_virtual - w.top);
    }
}

// Stages the marked chunks of a composed window, run by run, and takes
// their marks away: windows may overlap, and a chunk is written once. For a
// share (writeRest), the marked chunks, staged already, are passed over and
// the rest written straight to the device (the device should hold them
// already: written late, they show nothing new). Returns the bytes written
// straight.
std::size_t stage_marked(const DeviceMemory& device, ChangedChunks* changed, const std::uint32_t* fresh,
                         const CanvasWindow& window, StagedRuns* staged, bool writeRest)
{
    const std::uint32_t firstChunk = window.left / kChunkPixels;
    const std::uint32_t endChunk = (window.left + window.width + kChunkPixels - 1) / kChunkPixels;
    const std::uint32_t right = window.left + window.width;
    std::size_t written = 0;
    for (std::uint32_t y = 0; y < window.height; ++y) {
        const std::uint32_t row = window.top + y;
        for (std::uint32_t chunk = firstChunk; chunk < endChunk;) {
            const bool marked = changed_chunk(*changed, chunk, row);
            std::uint32_t end = chunk + 1;
            while (end < endChunk && changed_chunk(*changed, end, row) == marked)
                ++end;
            const std::uint32_t x = chunk * kChunkPixels;
            const std::uint32_t* words = fresh + std::size_t{y} * window.width + (x - window.left);
            const std::uint32_t count = std::min(end * kChunkPixels, right) - x;
            if (writeRest) {
                if (!marked)
                    written += write_run(device, words, x, row, count);
            } else if (marked) {
                for (std::uint32_t c = chunk; c < end; ++c)
                    unmark_chunk(changed, c, row);
                stage_run(device, words, x, row, count, staged);
            }
            chunk = end;
        }
    }
    return written;
}

// Writes black to the chunks of rows [top, top + rows) in blank that are
// not marked (those were written this cycle), up to column right: where
// the frame draws nothing.
std::size_t write_blank(const DeviceMemory& device, const ChangedChunks& changed,
                        const std::vector<unsigned char>& black, InkChunks blank, std::uint32_t top, std::uint32_t rows,
                        std::uint32_t right)
{
    const std::size_t bpp = device.format->bytesPerPixel;
    right = std::min(right, device.columns);
    std::size_t written = 0;
    for (std::uint32_t row = top; row < top + rows && row < device.rows; ++row) {
        InkChunks unwritten = blank & ~changed_word(changed, row, 0);
        while (unwritten != 0) {
            const BitRun run = take_run(&unwritten, 64);
            const std::uint32_t x = static_cast<std::uint32_t>(run.first) * kChunkPixels;
            if (x >= right)
                break;
            const std::size_t bytes =
                (std::min(x + static_cast<std::uint32_t>(run.count) * kChunkPixels, right) - x) * bpp;
            // Short runs between the composed ones: plain stores, which
            // share their lines with the composed chunks' writes.
            std::memcpy(device.pixels + row * device.stride + x * bpp, black.data(), bytes);
            written += bytes;
        }
    }
    return written;
}

// Writes the share's rows beyond the picture, all black.
std::size_t write_black(const DeviceMemory& device, const std::vector<unsigned char>& black, RowShare share)
{
    const std::size_t bpp = device.format->bytesPerPixel;
    const std::uint32_t end = std::min<std::uint64_t>(std::uint64_t{share.top} + share.count, device.rows);
    std::size_t written = 0;
    for (std::uint32_t y = share.top; y < end; ++y) {
        const std::uint32_t from = y < kPictureHeight ? std::min(kPictureWidth, device.columns) : 0;
        const std::size_t bytes = (device.columns - from) * bpp;
        copy_to_device(device.pixels + y * device.stride + from * bpp, black.data(), bytes);
        written += bytes;
    }
    return written;
}

}  // namespace

std::size_t repaint_changes(Repaint* repaint, const DeviceMemory& device, const FrameContent& before,
                            const FrameContent& now, RowShare share, fb_var_screeninfo vinfo)
{
    clear_changed_chunks(&repaint->changed);
    mark_frame_changes(&repaint->changed, before, now);
    // The share's rows of the picture, and their marks as they are before
    // the changes are written (which takes the marks away).
    ChangedChunks& changed = repaint->changed;
    const std::uint32_t right = std::min(kPictureWidth, vinfo.xres_virtual);
    const std::uint32_t bottom = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({std::uint64_t{share.top} + share.count, kPictureHeight, vinfo.yres_virtual}));
    const std::size_t first = std::size_t{share.top} * changed.rowWords;
    const std::size_t words = share.top < bottom ? std::size_t{bottom - share.top} * changed.rowWords : 0;
    repaint->shareMarks.assign(changed.bits.begin() + static_cast<std::ptrdiff_t>(first),
                               changed.bits.begin() + static_cast<std::ptrdiff_t>(first + words));

    // What changed first, in one pass, so that the second's changes reach
    // the device as soon as they are composed.
    cover_changes(changed, &repaint->windows, vinfo);
    std::size_t written = 0;
    for (const CanvasWindow& window : repaint->windows) {
        draw_frame(Canvas(repaint->fresh.data(), window), now, vinfo);
        if (repaint->staged.words.size() + std::size_t{window.width} * window.height > kStagedWords)
            written += write_staged(device, &repaint->staged);
        written += stage_marked(device, &changed, repaint->fresh.data(), window, &repaint->staged, false);
    }
    written += write_staged(device, &repaint->staged);

    // Then the share: its part of the picture window by window, but for the
    // chunks just written, and the black beyond it.
    std::copy(repaint->shareMarks.begin(), repaint->shareMarks.end(),
              changed.bits.begin() + static_cast<std::ptrdiff_t>(first));
    const InkChunks picture = ink_span(0, right);
    for (std::uint32_t top = share.top; top < bottom; top += kTileSize) {
        const std::uint32_t rows = std::min(kTileSize, bottom - top);
        // Only the chunks the frame may draw in are composed.
        InkChunks ink = frame_ink(now, top, top + rows) & picture;
        const InkChunks blank = picture & ~ink;
        while (ink != 0) {
            const BitRun run = take_run(&ink, kWindowColumns / kChunkPixels);
            const std::uint32_t left = static_cast<std::uint32_t>(run.first) * kChunkPixels;
            const CanvasWindow window{
                left, top, std::min(static_cast<std::uint32_t>(run.count) * kChunkPixels, right - left), rows};
            draw_frame(Canvas(repaint->fresh.data(), window), now, vinfo);
            written += stage_marked(device, &changed, repaint->fresh.data(), window, &repaint->staged, true);
        }
        written += write_blank(device, changed, repaint->black, blank, top, rows, right);
    }
    return written + write_black(device, repaint->black, share);
}
