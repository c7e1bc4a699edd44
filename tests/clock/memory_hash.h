// A hash of a device memory's pixels outside the top-left corner of
// skipWidth x skipHeight pixels (the system panel's, whose values move):
// the stand-in hashes what a clock wrote, a test the picture it expects.
#pragma once

#include <cstddef>
#include <cstdint>

inline std::uint64_t memory_hash(const unsigned char* memory, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t lineLength, std::uint32_t bytesPerPixel, std::uint32_t skipWidth,
                                 std::uint32_t skipHeight)
{
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::size_t from = y < skipHeight ? std::size_t{skipWidth} * bytesPerPixel : 0;
        const unsigned char* row = memory + std::size_t{y} * lineLength;
        for (std::size_t i = from; i < std::size_t{width} * bytesPerPixel; ++i)
            hash = (hash ^ row[i]) * 1099511628211ULL;
    }
    return hash;
}
