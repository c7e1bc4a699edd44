#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "angle.h"
#include "canvas.h"

namespace {

constexpr double kPi = std::numbers::pi;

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

std::int64_t offset(double unit, std::int64_t r)
{
    return static_cast<std::int64_t>(unit * static_cast<double>(r));
}

// Whole degrees first, first + 1, ... (modulo 360), count of them.
struct DegreeRange {
    int first, count;
};

// The degrees whose samples between radii inner and outer may fall inside
// the area: none where the ring passes it by, else those whose exact points
// (within a pixel of a sample, which drops the fraction) lie in the area
// grown by a pixel, as seen from the centre, a degree to spare on each side.
DegreeRange degrees_meeting(const CanvasArea& area, std::int64_t cx, std::int64_t cy, std::int64_t inner,
                            std::int64_t outer)
{
    constexpr DegreeRange all{0, 360};
    const double left = static_cast<double>(area.left - cx) - 1, right = static_cast<double>(area.right - cx) + 1;
    const double top = static_cast<double>(area.top - cy) - 1, bottom = static_cast<double>(area.bottom - cy) + 1;
    if (left >= right || top >= bottom)
        return {0, 0};
    const double nearX = left > 0 ? left : right < 0 ? right : 0, nearY = top > 0 ? top : bottom < 0 ? bottom : 0;
    const double farX = std::max(-left, right), farY = std::max(-top, bottom);
    const double reach = static_cast<double>(std::max(std::llabs(inner), std::llabs(outer)));
    const double least = inner > 0 ? static_cast<double>(inner) : outer < 0 ? static_cast<double>(-outer) : 0;
    if (std::hypot(nearX, nearY) > reach + 1 || std::hypot(farX, farY) < least - 1)
        return {0, 0};
    // Samples of negative radii lie opposite their degree; the area holding
    // the centre sees every degree.
    if (inner <= 0 || (nearX == 0 && nearY == 0))
        return all;
    const double middle = angle_of(top + bottom, left + right);
    double low = 0, high = 0;
    for (const double x : {left, right})
        for (const double y : {top, bottom}) {
            double a = angle_of(y, x) - middle;
            a = a > kPi ? a - 2 * kPi : a < -kPi ? a + 2 * kPi : a;
            low = std::min(low, a);
            high = std::max(high, a);
        }
    const double toDegrees = 180 / kPi;
    const int first = static_cast<int>(std::floor((middle + low) * toDegrees)) - 1;
    const int last = static_cast<int>(std::ceil((middle + high) * toDegrees)) + 1;
    if (last - first >= 359)
        return all;
    return {(first % 360 + 360) % 360, last - first + 1};
}

// The samples a ring draws at degree d, from radius inner to outer: the
// ring's drawing and the marking of what it covers walk the same points.
template <typename Visit>
void ring_samples(int cx, int cy, int d, std::int64_t inner, std::int64_t outer, Visit visit)
{
    for (std::int64_t r = inner; r <= outer; ++r)
        visit(cx + offset(degrees.cosine[d], r), cy + offset(degrees.sine[d], r));
}

}  // namespace

void set_pixel(Canvas fb, int x, int y, std::uint32_t color, fb_var_screeninfo vinfo)
{
    const CanvasArea area = canvas_area(fb, vinfo);
    if (!inside(area, x, y))
        return;
    canvas_word(fb, area, x, y) = color;
}

void draw_ring(Canvas fb, int cx, int cy, int radius, int thickness, std::uint32_t color, fb_var_screeninfo vinfo)
{
    const int half = thickness / 2;
    // 64-bit bounds and sums: a ring near the ends of the int range must
    // neither loop for ever nor wrap a sample onto the screen.
    const std::int64_t inner = std::int64_t{radius} - half, outer = std::int64_t{radius} + half;
    // A canvas window holds a small part of the ring, if any: the degrees
    // whose samples may fall inside it are worked out first, and each is
    // checked (a degree's samples lie between its first and its last one,
    // the offset from the centre growing with r) before its samples are taken.
    const CanvasArea area = canvas_area(fb, vinfo);
    const DegreeRange range = degrees_meeting(area, cx, cy, inner, outer);
    for (int step = 0; step < range.count; ++step) {
        const int d = (range.first + step) % 360;
        const std::int64_t x0 = cx + offset(degrees.cosine[d], inner), x1 = cx + offset(degrees.cosine[d], outer);
        const std::int64_t y0 = cy + offset(degrees.sine[d], inner), y1 = cy + offset(degrees.sine[d], outer);
        if (std::max(x0, x1) < area.left || std::min(x0, x1) >= area.right || std::max(y0, y1) < area.top ||
            std::min(y0, y1) >= area.bottom)
            continue;
        // As set_pixel, with the area worked out once.
        ring_samples(cx, cy, d, inner, outer, [&](std::int64_t px, std::int64_t py) {
            if (inside(area, px, py))
                canvas_word(fb, area, px, py) = color;
        });
    }
}

InkChunks ring_ink(int cx, int cy, int radius, int thickness, std::int64_t top, std::int64_t bottom)
{
    if (top >= bottom)
        return 0;
    const int half = thickness / 2;
    const std::int64_t inner = std::int64_t{radius} - half, outer = std::int64_t{radius} + half;
    // A sample at radius r truncates both offsets towards the centre, by
    // less than a pixel each: it lies no farther than |r| from the centre
    // and, for r > 0, less than 1.5 pixels nearer.
    const double far = static_cast<double>(std::max(std::llabs(inner), std::llabs(outer)));
    const double near = inner > 2 ? static_cast<double>(inner - 2) : 0;
    const std::int64_t above = top - cy, below = bottom - 1 - cy;
    const double nearRow = above > 0 ? static_cast<double>(above) : below < 0 ? static_cast<double>(-below) : 0;
    const double farRow = static_cast<double>(std::max(std::llabs(above), std::llabs(below)));
    if (nearRow > far)
        return 0;
    // Across the rows, a sample's horizontal offset lies between these two.
    const auto reach = static_cast<std::int64_t>(std::sqrt(far * far - nearRow * nearRow)) + 1;
    const auto gap = near > farRow ? static_cast<std::int64_t>(std::sqrt(near * near - farRow * farRow)) - 1 : 0;
    if (gap <= 0)
        return ink_span(cx - reach, cx + reach + 1);
    return ink_span(cx - reach, cx - gap + 1) | ink_span(cx + gap, cx + reach + 1);
}

void mark_ring(ChangedChunks* chunks, int cx, int cy, int radius, int thickness)
{
    const int half = thickness / 2;
    const std::int64_t inner = std::int64_t{radius} - half, outer = std::int64_t{radius} + half;
    const auto points = [&](auto mark) {
        for (int d = 0; d < 360; ++d)
            ring_samples(cx, cy, d, inner, outer, mark);
    };
    // Every sample lies within reach of the centre. A ring wholly on the
    // screen (as on any screen of the picture's size) needs no sample's
    // bounds checked, which is most of a mark's work.
    const std::int64_t reach = std::max(std::llabs(inner), std::llabs(outer));
    if (cx - reach >= 0 && cy - reach >= 0 && (cx + reach) / kChunkPixels < chunks->columns &&
        cy + reach < chunks->rows)
        mark_pixels<true>(chunks, points);
    else
        mark_pixels(chunks, points);
}
