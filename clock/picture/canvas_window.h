// Where the canvas lies on the virtual screen. A whole canvas holds all of
// it, pixel (x, y) at word y * xres_virtual + x. A composer that draws the
// picture a piece at a time (so that no buffer of the screen's size exists)
// sets a window instead: the canvas then holds only that rectangle, row by
// row, and every drawing routine clips to it. The drawing is the same code
// either way, so a pixel comes out the same in a window as in a whole canvas.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>

struct CanvasWindow {
    std::uint32_t left, top, width, height;
};

// The window being drawn, or nullptr for a whole canvas. Set only for the
// length of one composition (draw_window in frame.h).
extern const CanvasWindow* canvas_window;

// The pixels a drawing routine may write, [left, right) x [top, bottom) in
// screen coordinates, and the canvas's row length in words.
struct CanvasArea {
    std::int64_t left, top, right, bottom;
    std::size_t stride;
};

inline CanvasArea canvas_area(const fb_var_screeninfo& vinfo)
{
    const std::int64_t width = vinfo.xres_virtual, height = vinfo.yres_virtual;
    if (canvas_window == nullptr)
        return {0, 0, width, height, vinfo.xres_virtual};
    const CanvasWindow& w = *canvas_window;
    const std::int64_t right = std::int64_t{w.left} + w.width, bottom = std::int64_t{w.top} + w.height;
    return {w.left, w.top, right < width ? right : width, bottom < height ? bottom : height, w.width};
}

inline bool inside(const CanvasArea& area, std::int64_t x, std::int64_t y)
{
    return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// The word of screen pixel (x, y), which must lie inside the area.
inline std::uint32_t& canvas_word(std::uint32_t* fb, const CanvasArea& area, std::int64_t x, std::int64_t y)
{
    return fb[static_cast<std::size_t>(y - area.top) * area.stride + static_cast<std::size_t>(x - area.left)];
}
