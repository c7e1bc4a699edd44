// A pixel memory of exactly xres_virtual x yres_virtual words between two
// guard zones, so a test sees any write outside it, with or without
// AddressSanitizer.
#pragma once

#include <linux/fb.h>

#include <cstdint>
#include <vector>

#include "canvas.h"

// The words lie as guard, pixels, guard. Canvases from canvas() point into them and must not
// outlive this object.
struct TestCanvas {
    // In words, on each side; a stray write that lands farther out is not seen.
    static constexpr std::size_t kGuard = 4096;
    static constexpr std::uint32_t kGuardWord = 0x5A5A5A5A;

    fb_var_screeninfo vinfo{};
    std::vector<std::uint32_t> words;
    CanvasWindow whole{};  // the screen as one window

    // A visible size of 0 means the same as the virtual one.
    TestCanvas(std::uint32_t width, std::uint32_t height, std::uint32_t visibleWidth = 0,
               std::uint32_t visibleHeight = 0)
    {
        vinfo.xres_virtual = width;
        vinfo.yres_virtual = height;
        vinfo.xres = visibleWidth ? visibleWidth : width;
        vinfo.yres = visibleHeight ? visibleHeight : height;
        vinfo.bits_per_pixel = 32;
        whole = {0, 0, width, height};
        // Guards and pixels are filled alike first, then the pixels alone are cleared to black.
        words.assign(static_cast<std::size_t>(width) * height + 2 * kGuard, kGuardWord);
        std::fill(pixels(), pixels() + size(), 0u);
    }

    std::uint32_t* pixels() { return words.data() + kGuard; }
    Canvas canvas() { return Canvas(pixels(), whole); }
    std::size_t size() const { return words.size() - 2 * kGuard; }
    // Rows are xres_virtual words apart; x and y are not checked and must lie inside.
    std::uint32_t at(int x, int y) const
    {
        return words[kGuard + static_cast<std::size_t>(y) * vinfo.xres_virtual + x];
    }

    bool guards_intact() const
    {
        // Walks both guards at once, the second from its far end.
        for (std::size_t i = 0; i < kGuard; ++i)
            if (words[i] != kGuardWord || words[words.size() - 1 - i] != kGuardWord)
                return false;
        return true;
    }

    // Counts exact matches among the pixels, leaving the guards out.
    std::size_t count(std::uint32_t color) const
    {
        std::size_t n = 0;
        for (std::size_t i = kGuard; i < words.size() - kGuard; ++i)
            n += words[i] == color;
        return n;
    }

    std::size_t count_nonzero() const { return size() - count(0); }
};
