#include "text.h"

#include <algorithm>
#include <cmath>

#include "blend.h"
#include "font.h"

namespace {

int glyph_index(unsigned char c)
{
    return c >= 32 && c < 127 ? c - 32 : font::kReplacement;
}

void draw_native_glyph(std::uint32_t* fb, const font::Glyph& g, std::int64_t cellX, std::int64_t cellY,
                       std::uint32_t color, const fb_var_screeninfo& vinfo)
{
    const std::uint8_t* coverage = g.coverage;
    for (int row = 0; row < g.height; ++row)
        for (int col = 0; col < g.width; ++col)
            blend_pixel(fb, cellX + g.left + col, cellY + g.top + row, color, coverage[row * g.width + col], vinfo);
}

// Beyond the native sizes the largest rendering is scaled up with bilinear
// sampling, so big text stays smooth rather than blocky.
void draw_scaled_glyph(std::uint32_t* fb, const font::Glyph& g, std::int64_t cellX, std::int64_t cellY, int size,
                       std::uint32_t color, const fb_var_screeninfo& vinfo)
{
    const double scale = static_cast<double>(size) / font::kNativeSizes;
    const std::uint8_t* coverage = g.coverage;
    auto at = [&](std::int64_t col, std::int64_t row) -> double {
        if (col < 0 || row < 0 || col >= g.width || row >= g.height)
            return 0;
        return coverage[row * g.width + col];
    };
    // The glyph box in the scaled cell, a source pixel wider on every side
    // for the interpolation, clipped to the cell and the screen.
    const auto scaled = [scale](int v) { return static_cast<std::int64_t>(std::floor(v * scale)); };
    const std::int64_t x0 = std::max({cellX + scaled(g.left - 1), cellX, std::int64_t{0}});
    const std::int64_t y0 = std::max({cellY + scaled(g.top - 1), cellY, std::int64_t{0}});
    const std::int64_t x1 = std::min({cellX + scaled(g.left + g.width + 2),
                                      cellX + std::int64_t{font::kCellWidth} * size, std::int64_t{vinfo.xres_virtual}});
    const std::int64_t y1 =
        std::min({cellY + scaled(g.top + g.height + 2), cellY + std::int64_t{font::kCellHeight} * size,
                  std::int64_t{vinfo.yres_virtual}});
    for (std::int64_t y = y0; y < y1; ++y) {
        const double sy = (static_cast<double>(y - cellY) + 0.5) / scale - 0.5 - g.top;
        const auto row = static_cast<std::int64_t>(std::floor(sy));
        const double fy = sy - static_cast<double>(row);
        for (std::int64_t x = x0; x < x1; ++x) {
            const double sx = (static_cast<double>(x - cellX) + 0.5) / scale - 0.5 - g.left;
            const auto col = static_cast<std::int64_t>(std::floor(sx));
            const double fx = sx - static_cast<double>(col);
            const double top = at(col, row) * (1 - fx) + at(col + 1, row) * fx;
            const double bottom = at(col, row + 1) * (1 - fx) + at(col + 1, row + 1) * fx;
            blend_pixel(fb, x, y, color, static_cast<unsigned>(top * (1 - fy) + bottom * fy + 0.5), vinfo);
        }
    }
}

}  // namespace

void draw_text(std::uint32_t* fb, const char* text, int x, int y, int size, std::uint32_t color,
               fb_var_screeninfo vinfo)
{
    if (text == nullptr || size < 1)
        return;
    const std::int64_t cellWidth = std::int64_t{font::kCellWidth} * size;
    const std::int64_t cellHeight = std::int64_t{font::kCellHeight} * size;
    if (y >= std::int64_t{vinfo.yres_virtual} || y + cellHeight <= 0)
        return;
    const int native = std::min(size, font::kNativeSizes);
    std::int64_t cellX = x;
    for (const char* p = text; *p != '\0'; ++p, cellX += cellWidth) {
        if (cellX >= std::int64_t{vinfo.xres_virtual})
            break;  // this cell and all after it lie right of the screen
        if (cellX + cellWidth <= 0)
            continue;
        const font::Glyph& g = font::kGlyph[native - 1][glyph_index(static_cast<unsigned char>(*p))];
        if (size <= font::kNativeSizes)
            draw_native_glyph(fb, g, cellX, y, color, vinfo);
        else
            draw_scaled_glyph(fb, g, cellX, y, size, color, vinfo);
    }
}
