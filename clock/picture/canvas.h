// What a drawing routine draws into: a window of the virtual screen, held
// row by row. A composer draws the picture a window at a time (the clock a
// tile or a row of tiles, the preview a band of rows, a test the whole
// screen as one window), so that no buffer of the screen's size need exist,
// and every drawing routine clips to the window: a pixel comes out the same
// whatever window it is drawn in.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>

struct CanvasWindow {
    std::uint32_t left, top, width, height;
};

struct Canvas {
    std::uint32_t* words;
    const CanvasWindow* window;

    Canvas(std::uint32_t* part, const CanvasWindow& window) : words(part), window(&window) {}
};

// The pixels a drawing routine may write, [left, right) x [top, bottom) in
// screen coordinates, and the canvas's row length in words.
struct CanvasArea {
    std::int64_t left, top, right, bottom;
    std::size_t stride;
};

inline CanvasArea canvas_area(const Canvas& fb, const fb_var_screeninfo& vinfo)
{
    const std::int64_t width = vinfo.xres_virtual, height = vinfo.yres_virtual;
    const CanvasWindow& w = *fb.window;
    const std::int64_t right = std::int64_t{w.left} + w.width, bottom = std::int64_t{w.top} + w.height;
    return {w.left, w.top, right < width ? right : width, bottom < height ? bottom : height, w.width};
}

// The words a canvas holds, beyond the screen's edge included.
inline std::size_t canvas_words(const Canvas& fb)
{
    return std::size_t{fb.window->width} * fb.window->height;
}

inline bool inside(const CanvasArea& area, std::int64_t x, std::int64_t y)
{
    return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// The word of screen pixel (x, y), which must lie inside the area.
inline std::uint32_t& canvas_word(const Canvas& fb, const CanvasArea& area, std::int64_t x, std::int64_t y)
{
    return fb.words[static_cast<std::size_t>(y - area.top) * area.stride + static_cast<std::size_t>(x - area.left)];
}
