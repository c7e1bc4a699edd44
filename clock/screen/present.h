// Presenting a canvas window: its words converted to device pixels, and
// only the parts that changed written. Pure: device memory is a pointer and a stride.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixel_format.h"

// Device memory as the clock writes it: its first pixel, the bytes from
// one row to the next, the rows and columns inside the mapping, and how
// canvas words become its pixels.
struct DeviceMemory {
    const PixelFormat* format;
    unsigned char* pixels;
    std::size_t stride;
    std::uint32_t rows, columns;
};

// Writes a window of canvas words, width x height of them row by row, to
// the device's pixels from (left, top), converting the pixel format where
// it differs; what lies beyond the device is left out. Returns the bytes
// written to device memory.
std::size_t present_window(const DeviceMemory& device, const std::uint32_t* fresh, std::uint32_t left,
                           std::uint32_t top, std::uint32_t width, std::uint32_t height);

// The runs of canvas words a cycle writes, kept until all its windows are
// composed and then written in one pass, so that the screen moves from one
// picture to the next at once rather than while the next is being drawn.
struct StagedRuns {
    struct Run {
        std::uint32_t x, y, count;
        std::size_t at;  // its first word in words
    };
    std::vector<Run> runs;
    std::vector<std::uint32_t> words;
};

// Writes count words to the device's pixels from (x, y) on, what lies
// beyond the device left out. Returns the bytes written.
std::size_t write_run(const DeviceMemory& device, const std::uint32_t* words, std::uint32_t x, std::uint32_t y,
                      std::uint32_t count);

// Adds count words for the device's pixels from (x, y) on, what lies beyond
// the device left out.
void stage_run(const DeviceMemory& device, const std::uint32_t* words, std::uint32_t x, std::uint32_t y,
               std::uint32_t count, StagedRuns* staged);

// Adds the rows that present_window would write for the window.
void stage_window(const DeviceMemory& device, const std::uint32_t* fresh, std::uint32_t left, std::uint32_t top,
                  std::uint32_t width, std::uint32_t height, StagedRuns* staged);

// Writes the staged runs to the device and empties them. Returns the bytes
// written.
std::size_t write_staged(const DeviceMemory& device, StagedRuns* staged);

// Copies bytes to device memory that the clock will not read or write again
// soon (a share of the screen written again), past the caches where the
// processor can (x86-64's streaming stores): on system memory, a driver's
// shadow or the stand-in, the copy then neither reads each line in first
// nor pushes the cycle's own data out of the caches. Elsewhere, memcpy.
void copy_to_device(unsigned char* target, const unsigned char* source, std::size_t bytes);
