// Writing a picture of 0x00RRGGBB pixel words to a PNG file, a band of rows
// at a time, so that no buffer of the picture's size exists.
#pragma once

#include <cstdint>
#include <functional>

// Fills words (rows x width, row by row) with rows [top, top + rows) of the
// picture.
using DrawBand = std::function<void(std::uint32_t* words, std::uint32_t top, std::uint32_t rows)>;

// Rows of a band: at most 4 MiB of pixel words at the widest picture.
inline constexpr std::uint32_t kBandRows = 64;

// Writes the picture to path. What is there and is not a regular file (a
// device, a FIFO, /dev/stdout) is written as it is and never removed.
// Anything else is written to a new hidden file beside it (beside the file
// a symbolic link names, so the link stays), flushed to disk and renamed
// over it only when complete, with the old file's mode, or the usual one of
// a new file: a failure leaves the old file as it was, and nothing behind
// (but for SIGKILL). On failure prints "clock-preview: cannot write PATH:
// REASON" on standard error and returns false. May throw std::bad_alloc.
bool write_png(const char* path, std::uint32_t width, std::uint32_t height, const DrawBand& draw);
