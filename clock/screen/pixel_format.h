// How canvas words become the device's pixels, and where in the device's
// memory they go: worked out from the screen description alone, with no
// system call, so every case can be tested.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>

// How canvas words become device pixels.
struct PixelFormat {
    unsigned bytesPerPixel;
    bool canvasWordIsDevicePixel;  // 32-bit 0x00RRGGBB: rows are copied unchanged
    // Device bits for each 8-bit channel value, by channel (red, green, blue).
    std::uint32_t channel[3][256];
};

// Whether the device's pixels can be written from canvas words; if not,
// names the reason in why (a short text for an error message).
bool pick_pixel_format(const fb_var_screeninfo& vinfo, const fb_fix_screeninfo& finfo, PixelFormat* format, char* why,
                       std::size_t whySize);

// The mapping's size and where in it the pixels start: the stride from
// line_length, never more than smem_len, plus smem_start's offset into its page.
struct MappingPlan {
    std::uint64_t pageOffset;
    std::uint64_t length;  // pageOffset included
    std::uint64_t stride;
    std::uint32_t rows, columns;
};
MappingPlan plan_mapping(const fb_var_screeninfo& vinfo, const fb_fix_screeninfo& finfo, unsigned bytesPerPixel,
                         std::uint64_t pageSize);

// Whether two descriptions of a device draw alike: the same geometry, depth,
// pixel layout, visual, row stride and memory, all that the pixel format
// and the mapping are worked out from. Panning offsets do not count.
bool same_mode(const fb_var_screeninfo& a, const fb_fix_screeninfo& af, const fb_var_screeninfo& b,
               const fb_fix_screeninfo& bf);
