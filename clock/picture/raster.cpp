#include "raster.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

// The ring's 360 sines and cosines, computed once exactly as each sample
// would compute them.
struct DegreeTable {
    double cosine[360];
    double sine[360];
};

DegreeTable make_degree_table()
{
    DegreeTable t;
    for (int d = 0; d < 360; ++d) {
        const double a = (kPi * d) / 180;
        t.cosine[d] = std::cos(a);
        t.sine[d] = std::sin(a);
    }
    return t;
}

const DegreeTable degrees = make_degree_table();

}  // namespace

void set_pixel(std::uint32_t* fb, int x, int y, std::uint32_t color, fb_var_screeninfo vinfo)
{
    if (x < 0 || static_cast<std::uint32_t>(x) >= vinfo.xres_virtual || y < 0 ||
        static_cast<std::uint32_t>(y) >= vinfo.yres_virtual)
        return;
    const std::uint32_t index = static_cast<std::uint32_t>(y) * vinfo.xres_virtual + static_cast<std::uint32_t>(x);
    fb[index] = color;
}

void draw_ring(std::uint32_t* fb, int cx, int cy, int radius, int thickness, std::uint32_t color,
               fb_var_screeninfo vinfo)
{
    const int half = thickness / 2;
    // 64-bit bounds and sums: a ring near the ends of the int range must
    // neither loop for ever nor wrap a sample onto the screen.
    for (std::int64_t r = std::int64_t{radius} - half; r <= std::int64_t{radius} + half; ++r) {
        for (int d = 0; d < 360; ++d) {
            const std::int64_t px = cx + static_cast<std::int64_t>(degrees.cosine[d] * static_cast<double>(r));
            const std::int64_t py = cy + static_cast<std::int64_t>(degrees.sine[d] * static_cast<double>(r));
            if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX)
                continue;
            set_pixel(fb, static_cast<int>(px), static_cast<int>(py), color, vinfo);
        }
    }
}
