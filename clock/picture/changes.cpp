/*
 * Sizes, clears and marks a bitmap of one bit per chunk; sizing comes first, because it sets the
 * row stride and the limits that marking clips to.
 */
#include "changes.h"

void size_changed_chunks(ChangedChunks* chunks, const fb_var_screeninfo& vinfo)
{
    // Rounded up so a partial last chunk counts: 1366 pixels give 86 chunks, hence 2 words a row.
    chunks->columns = (vinfo.xres_virtual + kChunkPixels - 1) / kChunkPixels;
    chunks->rows = vinfo.yres_virtual;
    chunks->rowWords = (chunks->columns + 63) / 64;
    chunks->bits.assign(std::size_t{chunks->rowWords} * chunks->rows, 0);
    chunks->firstRow = chunks->firstWord = UINT32_MAX;
    chunks->endRow = chunks->endWord = 0;
}

void clear_changed_chunks(ChangedChunks* chunks)
{
    // With nothing marked, firstRow is above endRow and the loop does not run.
    for (std::uint32_t row = chunks->firstRow; row < chunks->endRow; ++row)
        for (std::uint32_t word = chunks->firstWord; word < chunks->endWord; ++word)
            chunks->bits[std::size_t{row} * chunks->rowWords + word] = 0;
    chunks->firstRow = chunks->firstWord = UINT32_MAX;
    chunks->endRow = chunks->endWord = 0;
}

void mark_changed(ChangedChunks* chunks, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom)
{
    const std::int64_t size = kChunkPixels;
    const std::int64_t c0 = std::max<std::int64_t>(left, 0) / size, r0 = std::max<std::int64_t>(top, 0);
    // Rounds the right edge up: left 10 and right 40 mark chunks 0 to 2.
    const std::int64_t c1 = std::min<std::int64_t>((right + size - 1) / size, chunks->columns);
    const std::int64_t r1 = std::min<std::int64_t>(bottom, chunks->rows);
    for (std::int64_t r = r0; r < r1; ++r)
        for (std::int64_t c = c0; c < c1; ++c)
            mark_chunk(chunks, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r));
}
