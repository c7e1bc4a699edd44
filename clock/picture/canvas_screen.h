// The screen description of an off-screen picture: width x height pixels
// of 32-bit 0x00RRGGBB words, all of it visible.
#pragma once

#include <linux/fb.h>

#include <cstdint>

inline fb_var_screeninfo canvas_screen(std::uint32_t width, std::uint32_t height)
{
    fb_var_screeninfo vinfo{};
    vinfo.xres = vinfo.xres_virtual = width;
    vinfo.yres = vinfo.yres_virtual = height;
    vinfo.bits_per_pixel = 32;
    vinfo.red = {16, 8, 0};
    vinfo.green = {8, 8, 0};
    vinfo.blue = {0, 8, 0};
    return vinfo;
}
