#include "text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "blend.h"
#include "canvas.h"
#include "font.h"

namespace {

int glyph_index(unsigned char c)
{
    return c >= 32 && c < 127 ? c - 32 : font::kReplacement;
}

const font::Glyph& glyph_of(unsigned char c, int size)
{
    return font::kGlyph[std::min(size, font::kNativeSizes) - 1][glyph_index(c)];
}

// The pixels [left, right) x [top, bottom) that a glyph drawn in the cell at
// (cellX, cellY) may cover: its drawing and the marking of what it covers
// take the same box.
struct GlyphBox {
    std::int64_t left, top, right, bottom;
};

GlyphBox glyph_box(const font::Glyph& g, std::int64_t cellX, std::int64_t cellY, int size)
{
    if (size <= font::kNativeSizes)
        return {cellX + g.left, cellY + g.top, cellX + g.left + g.width, cellY + g.top + g.height};
    // Scaled, a source pixel wider on every side for the interpolation,
    // clipped to the cell.
    const double scale = static_cast<double>(size) / font::kNativeSizes;
    const auto scaled = [scale](int v) { return static_cast<std::int64_t>(std::floor(v * scale)); };
    return {std::max(cellX + scaled(g.left - 1), cellX), std::max(cellY + scaled(g.top - 1), cellY),
            std::min(cellX + scaled(g.left + g.width + 2), cellX + std::int64_t{font::kCellWidth} * size),
            std::min(cellY + scaled(g.top + g.height + 2), cellY + std::int64_t{font::kCellHeight} * size)};
}

void draw_native_glyph(Canvas fb, const font::Glyph& g, std::int64_t cellX, std::int64_t cellY, std::uint32_t color,
                       const fb_var_screeninfo& vinfo)
{
    // Only the rows and columns inside the canvas: in a small window most
    // glyphs have none.
    const CanvasArea area = canvas_area(fb, vinfo);
    const std::int64_t x = cellX + g.left, y = cellY + g.top;
    const std::int64_t col0 = std::max<std::int64_t>(0, area.left - x),
                       col1 = std::min<std::int64_t>(g.width, area.right - x);
    const std::int64_t row0 = std::max<std::int64_t>(0, area.top - y),
                       row1 = std::min<std::int64_t>(g.height, area.bottom - y);
    for (std::int64_t row = row0; row < row1; ++row)
        for (std::int64_t col = col0; col < col1; ++col)
            blend_word(canvas_word(fb, area, x + col, y + row), color, g.coverage[row * g.width + col]);
}

// Beyond the native sizes the largest rendering is scaled up with bilinear
// sampling, so big text stays smooth rather than blocky.
void draw_scaled_glyph(Canvas fb, const font::Glyph& g, std::int64_t cellX, std::int64_t cellY, int size,
                       std::uint32_t color, const fb_var_screeninfo& vinfo)
{
    const double scale = static_cast<double>(size) / font::kNativeSizes;
    const std::uint8_t* coverage = g.coverage;
    auto at = [&](std::int64_t col, std::int64_t row) -> double {
        if (col < 0 || row < 0 || col >= g.width || row >= g.height)
            return 0;
        return coverage[row * g.width + col];
    };
    const GlyphBox box = glyph_box(g, cellX, cellY, size);
    const CanvasArea area = canvas_area(fb, vinfo);
    const std::int64_t x0 = std::max(box.left, area.left), y0 = std::max(box.top, area.top);
    const std::int64_t x1 = std::min(box.right, area.right), y1 = std::min(box.bottom, area.bottom);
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

void draw_text(Canvas fb, const char* text, int x, int y, int size, std::uint32_t color, fb_var_screeninfo vinfo)
{
    if (text == nullptr || size < 1)
        return;
    const std::int64_t cellWidth = std::int64_t{font::kCellWidth} * size;
    const std::int64_t cellHeight = std::int64_t{font::kCellHeight} * size;
    // Every glyph lies inside its cell: cells outside the canvas are passed over.
    const CanvasArea area = canvas_area(fb, vinfo);
    if (y >= area.bottom || y + cellHeight <= area.top)
        return;
    std::int64_t cellX = x;
    for (const char* p = text; *p != '\0'; ++p, cellX += cellWidth) {
        if (cellX >= area.right)
            break;  // this cell and all after it lie right of the canvas
        if (cellX + cellWidth <= area.left)
            continue;
        const font::Glyph& g = glyph_of(static_cast<unsigned char>(*p), size);
        if (size <= font::kNativeSizes)
            draw_native_glyph(fb, g, cellX, y, color, vinfo);
        else
            draw_scaled_glyph(fb, g, cellX, y, size, color, vinfo);
    }
}

bool text_rows_meet(int y, int size, std::int64_t top, std::int64_t bottom)
{
    return size >= 1 && y < bottom && std::int64_t{y} + std::int64_t{font::kCellHeight} * size > top;
}

bool text_rows_meet(const Canvas& fb, int y, int size, const fb_var_screeninfo& vinfo)
{
    const CanvasArea area = canvas_area(fb, vinfo);
    return text_rows_meet(y, size, area.top, area.bottom);
}

InkChunks text_ink(const char* text, int x, int y, int size, std::int64_t top, std::int64_t bottom)
{
    if (text == nullptr || !text_rows_meet(y, size, top, bottom))
        return 0;
    const auto cells = static_cast<std::int64_t>(std::strlen(text));
    return ink_span(x, x + cells * font::kCellWidth * size);
}

void mark_text_changes(ChangedChunks* chunks, const char* from, const char* to, int x, int y, int size)
{
    if (size < 1)
        return;
    from = from != nullptr ? from : "";
    to = to != nullptr ? to : "";
    const std::int64_t cellWidth = std::int64_t{font::kCellWidth} * size;
    std::int64_t cellX = x;
    // Past the end of one text its byte reads as the end (0), so every cell
    // of the longer one counts: the glyph that was there, the one that is.
    for (; *from != '\0' || *to != '\0'; cellX += cellWidth) {
        if (*from != *to)
            for (const char c : {*from, *to}) {
                if (c == '\0')
                    continue;
                const GlyphBox box = glyph_box(glyph_of(static_cast<unsigned char>(c), size), cellX, y, size);
                mark_changed(chunks, box.left, box.top, box.right, box.bottom);
            }
        from += *from != '\0';
        to += *to != '\0';
    }
}
