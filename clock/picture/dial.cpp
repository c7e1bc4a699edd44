#include "dial.h"

#include <cstdio>
#include <cstring>

#include "raster.h"
#include "text.h"

int countdown = 60;

void draw_static_ring(std::uint32_t* fb, fb_var_screeninfo vinfo)
{
    draw_ring(fb, 400, 300, 200, 5, 0xFFFFFF, vinfo);
}

void draw_dynamic_ring(std::uint32_t* fb, fb_var_screeninfo vinfo)
{
    const int radius = (countdown * 200) / 60;
    draw_ring(fb, 400, 300, radius, 3, 0xFFA500, vinfo);
}

void draw_countdown_timer(std::uint32_t* fb, fb_var_screeninfo vinfo)
{
    char text[10];
    std::snprintf(text, sizeof text, "%d", countdown);
    draw_text(fb, text, 390, 290, 3, 0xFFA500, vinfo);
}

void draw_clock_face(std::uint32_t* fb, fb_var_screeninfo vinfo)
{
    const std::uint32_t pixels = vinfo.xres_virtual * vinfo.yres_virtual;
    std::memset(fb, 0, static_cast<std::size_t>(pixels) * 4);
    draw_static_ring(fb, vinfo);
    draw_dynamic_ring(fb, vinfo);
    draw_countdown_timer(fb, vinfo);
}
