// Anti-aliased drawing: one pixel word blended over what is already there,
// clipped to the virtual screen (and the canvas's window) like set_pixel.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>

#include "canvas.h"

// coverage 0 leaves the pixel, 255 stores color; between, each byte of the
// word moves that far from the old value towards color.
inline void blend_pixel(Canvas fb, std::int64_t x, std::int64_t y, std::uint32_t color, unsigned coverage,
                        const fb_var_screeninfo& vinfo)
{
    const CanvasArea area = canvas_area(fb, vinfo);
    if (coverage == 0 || !inside(area, x, y))
        return;
    std::uint32_t& pixel = canvas_word(fb, area, x, y);
    if (coverage >= 255) {
        pixel = color;
        return;
    }
    // Two bytes at a time in 16-bit lanes; (v + 128 + (v + 128) / 256) / 256
    // rounds v / 255 exactly for every v a lane can hold here.
    const std::uint32_t keep = 255 - coverage;
    auto mix = [&](std::uint32_t s, std::uint32_t d) {
        std::uint32_t v = s * coverage + d * keep + 0x00800080;
        return ((v + (v >> 8 & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    };
    const std::uint32_t mixed =
        mix(color & 0x00FF00FF, pixel & 0x00FF00FF) | mix(color >> 8 & 0x00FF00FF, pixel >> 8 & 0x00FF00FF) << 8;
    pixel = mixed;
}
