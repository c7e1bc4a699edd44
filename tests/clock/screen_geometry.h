// Screen descriptions as drivers report them, for the device tests.
#pragma once

#include <linux/fb.h>

#include <cmath>
#include <cstdint>

struct Geometry {
    fb_var_screeninfo vinfo{};
    fb_fix_screeninfo finfo{};
};

// width x height at the given depth, rows of lineLength bytes (0: packed),
// red, green and blue at the given offsets and lengths.
inline Geometry geometry(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t lineLength,
                         fb_bitfield red, fb_bitfield green, fb_bitfield blue)
{
    Geometry g;
    g.vinfo.xres = g.vinfo.xres_virtual = width;
    g.vinfo.yres = g.vinfo.yres_virtual = height;
    g.vinfo.bits_per_pixel = bits;
    g.vinfo.red = red;
    g.vinfo.green = green;
    g.vinfo.blue = blue;
    g.finfo.type = FB_TYPE_PACKED_PIXELS;
    g.finfo.visual = FB_VISUAL_TRUECOLOR;
    g.finfo.line_length = lineLength ? lineLength : width * bits / 8;
    g.finfo.smem_len = g.finfo.line_length * height;
    g.finfo.smem_start = 0xFD000000;
    return g;
}

inline Geometry xrgb8888(std::uint32_t width, std::uint32_t height, std::uint32_t lineLength = 0)
{
    return geometry(width, height, 32, lineLength, {16, 8, 0}, {8, 8, 0}, {0, 8, 0});
}
inline Geometry xbgr8888(std::uint32_t width, std::uint32_t height)
{
    return geometry(width, height, 32, 0, {0, 8, 0}, {8, 8, 0}, {16, 8, 0});
}
inline Geometry rgb565(std::uint32_t width, std::uint32_t height)
{
    return geometry(width, height, 16, 0, {11, 5, 0}, {5, 6, 0}, {0, 5, 0});
}
inline Geometry rgb888(std::uint32_t width, std::uint32_t height)
{
    return geometry(width, height, 24, 0, {16, 8, 0}, {8, 8, 0}, {0, 8, 0});
}

// An 8-bit screen of palette indices, which the clock does not draw on.
inline Geometry palette8(std::uint32_t width, std::uint32_t height)
{
    Geometry g = xrgb8888(width, height);
    g.vinfo.bits_per_pixel = 8;
    g.finfo.visual = FB_VISUAL_PSEUDOCOLOR;
    return g;
}

// The device pixel an 0x00RRGGBB word becomes, channel by channel.
inline std::uint32_t device_pixel(const fb_var_screeninfo& v, std::uint32_t word)
{
    // The nearest level of the channel, worked out in floating point rather
    // than with the drawing code's integer rounding, so a slip there shows.
    auto scale = [](std::uint32_t c, const fb_bitfield& f) {
        const double levels = std::ldexp(1.0, static_cast<int>(f.length)) - 1;
        return static_cast<std::uint32_t>(std::lround(c * levels / 255.0)) << f.offset;
    };
    return scale(word >> 16 & 0xFF, v.red) | scale(word >> 8 & 0xFF, v.green) | scale(word & 0xFF, v.blue);
}
