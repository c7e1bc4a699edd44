// Anti-aliased drawing: one pixel word blended over what is already there,
// clipped to the virtual screen (and the canvas's window) like set_pixel.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>

#include "canvas.h"

// coverage 0 leaves the pixel, 255 stores color; between, each byte of the
// word moves that far from the old value towards color.
inline void blend_word(std::uint32_t& pixel, std::uint32_t color, unsigned coverage)
{
    if (coverage == 0)
        return;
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

// The same for screen pixel (x, y), clipped to the canvas. A caller that
// blends many pixels clips them once and blends the words: the canvas's
// window is read again after every store otherwise, which could change it.
inline void blend_pixel(Canvas fb, std::int64_t x, std::int64_t y, std::uint32_t color, unsigned coverage,
                        const fb_var_screeninfo& vinfo)
{
    const CanvasArea area = canvas_area(fb, vinfo);
    if (inside(area, x, y))
        blend_word(canvas_word(fb, area, x, y), color, coverage);
}
