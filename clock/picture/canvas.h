// What a drawing routine draws into: a whole canvas of the virtual screen,
// pixel (x, y) at word y * xres_virtual + x, or a window of it. A composer
// that draws the picture a piece at a time (so that no buffer of the
// screen's size exists) passes the window with the canvas: the canvas then
// holds only that rectangle, row by row, and every drawing routine clips to
// it. The drawing is the same code either way, so a pixel comes out the
// same in a window as in a whole canvas.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>

struct CanvasWindow {
    std::uint32_t left, top, width, height;
};

struct Canvas {
    std::uint32_t* words;
    const CanvasWindow* window;  // nullptr: the whole virtual screen

    // Not explicit: the words of a whole canvas are a canvas, as the
    // drawing routines have always taken them.
    Canvas(std::uint32_t* whole) : words(whole), window(nullptr) {}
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
    if (fb.window == nullptr)
        return {0, 0, width, height, vinfo.xres_virtual};
    const CanvasWindow& w = *fb.window;
    const std::int64_t right = std::int64_t{w.left} + w.width, bottom = std::int64_t{w.top} + w.height;
    return {w.left, w.top, right < width ? right : width, bottom < height ? bottom : height, w.width};
}

// The words a canvas holds, beyond the screen's edge included.
inline std::size_t canvas_words(const Canvas& fb, const fb_var_screeninfo& vinfo)
{
    return fb.window != nullptr ? std::size_t{fb.window->width} * fb.window->height
                                : std::size_t{vinfo.xres_virtual} * vinfo.yres_virtual;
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
