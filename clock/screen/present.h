// Presenting a canvas: its words converted to device pixels, and only the
// parts that changed written. Pure: device memory is a pointer and a stride.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel_format.h"

// Pixels compared and written together: small enough that a changed digit
// costs little more than itself, large enough that memcmp runs at speed.
inline constexpr std::uint32_t kChunkPixels = 16;

// Writes a canvas of columns x rows words into device memory at the given
// row stride, converting the pixel format where it differs: all of it when
// whole is set, else only the runs of kChunkPixels-pixel chunks of each row
// that differ from shown, the canvas presented last. Afterwards shown
// equals the canvas. Returns the bytes written to device memory.
std::size_t present_rows(const PixelFormat& format, const std::uint32_t* canvas, std::uint32_t* shown,
                         unsigned char* pixels, std::size_t stride, std::uint32_t rows, std::uint32_t columns,
                         bool whole);
