// The clock's cycle, which composes only around the chunks whose content
// changed and writes those, against the full composer: through hundreds of
// frames of steps, jumps, a countdown, lost times and changing panels, on
// screens whose sides are no multiple of a tile and in two pixel formats,
// the device must hold exactly the whole frame's conversion after every
// cycle, and the cycle must write little more than what differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "canvas_screen.h"
#include "frame.h"
#include "pixel_format.h"
#include "present.h"
#include "repaint.h"
#include "screen_geometry.h"

namespace {

const char* const kLabels[] = {"host", "linux", "up", "load", "mem", "ip", "temp"};

struct Random {
    std::uint32_t seed;
    std::uint32_t next() { return (seed = seed * 1103515245u + 12345u) >> 8; }
};

// A panel like a machine's: values change a few at a time; now and then a
// line comes or goes, or a value grows or shrinks.
void change_panel(Panel* panel, Random* random)
{
    if (random->next() % 8 == 0)
        panel->count = static_cast<int>(random->next() % 8);
    for (int i = 0; i < panel->count; ++i) {
        PanelLine& line = panel->lines[i];
        line.label = kLabels[(i + (random->next() % 16 == 0 ? 1 : 0)) % 7];
        if (random->next() % 3 != 0 && line.value[0] != '\0')
            continue;
        const std::size_t length = random->next() % sizeof line.value;
        for (std::size_t k = 0; k < length; ++k)
            line.value[k] = static_cast<char>(' ' + random->next() % 95);
        line.value[length] = '\0';
    }
}

// The device memory a whole frame, composed at once, converts to.
struct WholeFrame {
    std::vector<std::uint32_t> canvas;
    std::vector<unsigned char> device;

    const std::vector<unsigned char>& of(const FrameContent& content, const fb_var_screeninfo& vinfo,
                                         const PixelFormat& format, std::size_t stride)
    {
        canvas.resize(std::size_t{vinfo.xres_virtual} * vinfo.yres_virtual);
        device.resize(stride * vinfo.yres_virtual);
        draw_frame(canvas.data(), content, vinfo);
        present_window({&format, device.data(), stride, vinfo.yres_virtual, vinfo.xres_virtual}, canvas.data(), 0, 0,
                       vinfo.xres_virtual, vinfo.yres_virtual);
        return device;
    }
};

// The bytes of the 16-pixel chunks of each row in which two device images differ.
std::size_t differing_chunks(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                             std::size_t stride, const fb_var_screeninfo& vinfo, std::size_t bpp)
{
    std::size_t bytes = 0;
    for (std::uint32_t y = 0; y < vinfo.yres_virtual; ++y)
        for (std::uint32_t x = 0; x < vinfo.xres_virtual; x += kChunkPixels) {
            const std::size_t at = y * stride + x * bpp;
            const std::size_t n = std::min(kChunkPixels, vinfo.xres_virtual - x) * bpp;
            if (std::memcmp(&a[at], &b[at], n) != 0)
                bytes += n;
        }
    return bytes;
}

TEST(Repaint, EveryCycleLeavesTheDeviceEqualToTheWholeFrame)
{
    for (const Geometry& g : {xrgb8888(800, 600), rgb565(1000, 707), xrgb8888(333, 517), xrgb8888(1283, 731)}) {
        SCOPED_TRACE(std::to_string(g.vinfo.xres_virtual) + "x" + std::to_string(g.vinfo.yres_virtual) + "x" +
                     std::to_string(g.vinfo.bits_per_pixel));
        PixelFormat format;
        char why[128];
        ASSERT_TRUE(pick_pixel_format(g.vinfo, g.finfo, &format, why, sizeof why));
        const fb_var_screeninfo vinfo = canvas_screen(g.vinfo.xres_virtual, g.vinfo.yres_virtual);
        const std::size_t stride = g.finfo.line_length;
        std::vector<unsigned char> device(stride * vinfo.yres_virtual, 0xEE);
        const DeviceMemory memory{&format, device.data(), stride, vinfo.yres_virtual, vinfo.xres_virtual};
        Repaint repaint;
        size_repaint(&repaint, vinfo);
        WholeFrame whole;

        Random random{g.vinfo.xres_virtual};
        std::time_t second = 1798538910;  // 2026-12-22 10:08:30 UTC
        FrameContent shown{};
        shown.countdown = 60;
        repaint_whole(&repaint, memory, shown, vinfo);
        ASSERT_EQ(device, whole.of(shown, vinfo, format, stride));
        std::vector<unsigned char> was = device;
        std::size_t allWritten = 0, allNeeded = 0;
        for (int cycle = 0; cycle < 300; ++cycle) {
            FrameContent next = shown;
            const std::uint32_t event = random.next() % 40;
            // Mostly a second on; now and then the clock set by minutes,
            // hours or years either way, or the same second again.
            second += event == 0   ? -static_cast<std::time_t>(random.next() % 100000000)
                      : event == 1 ? static_cast<std::time_t>(random.next() % 100000000)
                      : event == 2 ? static_cast<std::time_t>(random.next() % 7200) - 3600
                      : event == 3 ? 0
                                   : 1;
            gmtime_r(&second, &next.local);
            next.known = event != 4;  // a time that could not be converted
            if (event != 3 && next.countdown > 0)
                --next.countdown;
            if (event == 5)
                next.countdown = static_cast<int>(random.next() % 61);
            change_panel(&next.panel, &random);
            std::size_t written = 0;
            if (event == 6)
                repaint_whole(&repaint, memory, next, vinfo);
            else
                written = repaint_changes(&repaint, memory, shown, next, vinfo);
            shown = next;
            ASSERT_EQ(device, whole.of(shown, vinfo, format, stride)) << "cycle " << cycle;
            if (event != 6) {
                // What the marks cost in writes: little beyond the chunks that differ.
                const std::size_t needed = differing_chunks(was, device, stride, vinfo, format.bytesPerPixel);
                EXPECT_LE(written, 2 * needed) << "cycle " << cycle;
                allWritten += written;
                allNeeded += needed;
            }
            was = device;
        }
        EXPECT_LE(static_cast<double>(allWritten), 1.1 * static_cast<double>(allNeeded));
    }
}

}  // namespace
