// Which pixels may differ between two frames, in chunks of kChunkPixels
// pixels of one row: the drawing modules mark what each of their elements
// covers before and after, and the composer draws the frame only around
// the chunks marked and writes just those.
#pragma once

#include <linux/fb.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Small enough that a ring's edge or a changed digit costs little more than
// itself, large enough that a chunk is written at speed.
inline constexpr std::uint32_t kChunkPixels = 16;

struct ChangedChunks {
    std::uint32_t columns = 0, rows = 0;  // chunks across, pixel rows down the screen
    std::uint32_t rowWords = 0;           // 64-chunk words per row
    std::vector<std::uint64_t> bits;      // row by row
    // The rows and words that hold marks (first above end: none), all a
    // clear has to touch, so that a cycle's cost follows what it marks, not
    // the screen's size.
    std::uint32_t firstRow = UINT32_MAX, endRow = 0, firstWord = UINT32_MAX, endWord = 0;
};

// Sizes the chunks for the virtual screen, none marked. May throw std::bad_alloc.
void size_changed_chunks(ChangedChunks* chunks, const fb_var_screeninfo& vinfo);
void clear_changed_chunks(ChangedChunks* chunks);

// Marks the chunks that meet pixels [left, right) x [top, bottom); what lies
// beyond the screen is left out.
void mark_changed(ChangedChunks* chunks, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);

// The word of 64 chunks from chunk column word * 64 in a row.
inline std::uint64_t changed_word(const ChangedChunks& chunks, std::uint32_t row, std::uint32_t word)
{
    return chunks.bits[std::size_t{row} * chunks.rowWords + word];
}

inline bool changed_chunk(const ChangedChunks& chunks, std::uint32_t column, std::uint32_t row)
{
    return changed_word(chunks, row, column / 64) >> (column % 64) & 1;
}

// Marks one chunk, which must lie on the screen.
inline void mark_chunk(ChangedChunks* chunks, std::uint32_t column, std::uint32_t row)
{
    const std::uint32_t word = column / 64;
    chunks->bits[std::size_t{row} * chunks->rowWords + word] |= std::uint64_t{1} << (column % 64);
    chunks->firstRow = std::min(chunks->firstRow, row);
    chunks->endRow = std::max(chunks->endRow, row + 1);
    chunks->firstWord = std::min(chunks->firstWord, word);
    chunks->endWord = std::max(chunks->endWord, word + 1);
}

// Takes the mark of one chunk away, for a composer that has written it.
inline void unmark_chunk(ChangedChunks* chunks, std::uint32_t column, std::uint32_t row)
{
    chunks->bits[std::size_t{row} * chunks->rowWords + column / 64] &= ~(std::uint64_t{1} << (column % 64));
}

// What a frame draws in a band of rows, as the chunk columns 0 to 63 that
// may hold anything but black (bit c: pixels [16c, 16c + 16)): all a share
// of the screen has to compose there, the rest of its chunks being black.
// The picture's columns fit in one such word.
using InkChunks = std::uint64_t;

// The chunk columns that meet pixels [left, right), those among the first 64.
inline InkChunks ink_span(std::int64_t left, std::int64_t right)
{
    const std::int64_t first = std::max<std::int64_t>(left, 0) / kChunkPixels;
    const std::int64_t end =
        std::min<std::int64_t>((std::max<std::int64_t>(right, 0) + kChunkPixels - 1) / kChunkPixels, 64);
    if (first >= end)
        return 0;
    const InkChunks upToEnd = end == 64 ? ~InkChunks{0} : (InkChunks{1} << end) - 1;
    return upToEnd & ~((InkChunks{1} << first) - 1);
}

// Marks the chunks that hold the pixels that points(mark) gives by calling
// mark(x, y) for each, those on the screen; a caller that knows all of
// them to lie on the screen passes OnScreen = true and spares each its
// check. The bounds are kept in locals until the end: through the struct,
// each mark would wait on the store of the one before.
template <bool OnScreen = false, typename Points>
void mark_pixels(ChangedChunks* chunks, Points points)
{
    std::uint32_t firstRow = chunks->firstRow, endRow = chunks->endRow;
    std::uint32_t firstWord = chunks->firstWord, endWord = chunks->endWord;
    std::uint64_t* const bits = chunks->bits.data();
    const std::uint32_t columns = chunks->columns, rows = chunks->rows, rowWords = chunks->rowWords;
    points([&](std::int64_t x, std::int64_t y) {
        if constexpr (!OnScreen) {
            if (x < 0 || y < 0 || x / kChunkPixels >= columns || y >= rows)
                return;
        }
        const auto column = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) / kChunkPixels);
        const auto row = static_cast<std::uint32_t>(y);
        const std::uint32_t word = column / 64;
        bits[std::size_t{row} * rowWords + word] |= std::uint64_t{1} << (column % 64);
        firstRow = std::min(firstRow, row);
        endRow = std::max(endRow, row + 1);
        firstWord = std::min(firstWord, word);
        endWord = std::max(endWord, word + 1);
    });
    chunks->firstRow = firstRow;
    chunks->endRow = endRow;
    chunks->firstWord = firstWord;
    chunks->endWord = endWord;
}
