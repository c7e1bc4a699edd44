/*
 * Checks how a framebuffer description becomes a pixel format and a mapping plan, when two
 * descriptions count as the same mode, and how canvas words reach device memory. Format, plan and
 * mode cases run as tables whose row name or change text labels a failure. The drawing tests first
 * pick a format, then pass it with a buffer, stride and size to present_window. Whole conversions
 * are checked against device_pixel, and partial windows against whole conversions, so the second
 * check rests on the first. Buffers are prefilled with 0xEE so that a stray write shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pixel_format.h"
#include "present.h"
#include "screen_geometry.h"

namespace {

// Red and green where xrgb8888 has them, blue in the top byte: its canvas
// words are not its pixels, though red and green fall in place.
Geometry blue_at_24(std::uint32_t width, std::uint32_t height)
{
    // The channels are red, green and blue, each as offset, length and msb_right. Canvas word
    // 0x123456 becomes 0x56123400: red 0x12 at bit 16, green 0x34 at bit 8, blue 0x56 at bit 24. A
    // check that looked at red and green alone would wrongly take this layout for the canvas's
    // own.
    return geometry(width, height, 32, 0, {16, 8, 0}, {8, 8, 0}, {24, 8, 0});
}

TEST(PickPixelFormat, AcceptsTruecolorPackedPixels)
{
    const struct {
        const char* name;
        Geometry g;
        unsigned bytes;
        // True where a canvas word can be stored unchanged. Four bytes per pixel are not enough
        // for that: xbgr8888 and the layout with blue at bit 24 have them too, yet need
        // converting.
        bool canvasWordIsDevicePixel;
    } table[] = {
        {"xrgb8888", xrgb8888(800, 600), 4, true},
        {"xbgr8888", xbgr8888(800, 600), 4, false},
        {"rgb888", rgb888(800, 600), 3, false},
        {"rgb565", rgb565(800, 600), 2, false},
        {"32 bits, blue at bit 24", blue_at_24(800, 600), 4, false},
    };
    for (const auto& row : table) {
        PixelFormat format;
        char why[128];
        // An assertion, not an expectation: format has no initial value, so its fields must not be
        // read after a refusal.
        ASSERT_TRUE(pick_pixel_format(row.g.vinfo, row.g.finfo, &format, why, sizeof why)) << row.name;
        EXPECT_EQ(format.bytesPerPixel, row.bytes) << row.name;
        EXPECT_EQ(format.canvasWordIsDevicePixel, row.canvasWordIsDevicePixel) << row.name;
    }
}

TEST(PickPixelFormat, RefusesOtherVisualsAndNamesThem)
{
    const Geometry palette = palette8(640, 480);
    Geometry mono = xrgb8888(640, 480);
    mono.vinfo.bits_per_pixel = 1;
    mono.finfo.visual = FB_VISUAL_MONO01;
    Geometry planar = xrgb8888(640, 480);
    planar.finfo.type = FB_TYPE_PLANES;
    Geometry overlapping = xrgb8888(640, 480);
    // 28 + 8 = 36, so the top four bits of red would fall outside the pixel.
    overlapping.vinfo.red = {28, 8, 0};  // past the pixel's 32 bits
    // Offsets whose 32-bit sum with the length wraps round to a small value.
    Geometry wrapping = xrgb8888(640, 480);
    // 0xFFFFFFF8 + 8 is 2^32, which is 0 in 32 bits and would pass a test for at most 32. The sum
    // has to be taken in a wider type or the offset checked by itself.
    wrapping.vinfo.red = {0xFFFFFFF8, 8, 0};
    Geometry wrappingBit = xrgb8888(640, 480);
    // The same wrap to 0 with a channel of one bit, the shortest that can reach it from the
    // largest offset.
    wrappingBit.vinfo.red = {0xFFFFFFFF, 1, 0};
    Geometry nonstandard = xrgb8888(640, 480);
    nonstandard.vinfo.nonstd = 1;
    // The expected text is compared whole. A channel that does not fit adds nothing to it, so
    // those three rows read like a plain truecolor screen, while the wrong type and the
    // non-standard layout each add a phrase.
    const struct {
        Geometry g;
        const char* why;
    } table[] = {{palette, "8 bits per pixel, pseudocolor visual"},
                 {mono, "1 bits per pixel, mono01 visual"},
                 {planar, "32 bits per pixel, truecolor visual, not packed pixels"},
                 {overlapping, "32 bits per pixel, truecolor visual"},
                 {wrapping, "32 bits per pixel, truecolor visual"},
                 {wrappingBit, "32 bits per pixel, truecolor visual"},
                 {nonstandard, "32 bits per pixel, truecolor visual, non-standard layout"}};
    for (const auto& row : table) {
        PixelFormat format;
        char why[128];
        EXPECT_FALSE(pick_pixel_format(row.g.vinfo, row.g.finfo, &format, why, sizeof why));
        EXPECT_STREQ(why, row.why);
    }
}

TEST(PlanMapping, UsesTheLineLengthAndThePageOffset)
{
    const struct {
        const char* name;
        Geometry g;
        std::uint64_t smemStart;
        std::uint32_t smemLen;
        // The length counts from the page boundary, so it is the page offset plus the smaller of
        // the memory and stride times rows. For "vesafb" 3200 * 600 = 1920000 bytes are mapped of
        // 3840000; for "unaligned start" 0x200 is added, the remainder of 0xFD000200 by 4096.
        std::uint64_t length, offset, stride;
        // What really fits, not what the mode claims. "short memory" holds 100 whole rows and 5
        // bytes, so 100 rows; "huge" has 0xFFFFFFFF / 262144, rounded down to 16383; a line of 1
        // byte holds no 4-byte pixel, so 0 columns.
        std::uint32_t rows, columns;
    } table[] = {
        {"vesafb", xrgb8888(800, 600), 0xFD000000, 3840000, 1920000, 0, 3200, 600, 800},
        {"ramfb padded rows", xrgb8888(800, 600, 4096), 0xFD000000, 4096 * 600, 4096 * 600, 0, 4096, 600, 800},
        {"unaligned start", xrgb8888(800, 600), 0xFD000200, 1920000, 1920000 + 0x200, 0x200, 3200, 600, 800},
        {"short memory", xrgb8888(800, 600), 0xFD000000, 3200 * 100 + 5, 3200 * 100 + 5, 0, 3200, 100, 800},
        {"rgb565", rgb565(1024, 768), 0, 1024 * 768 * 2, 1024 * 768 * 2, 0, 2048, 768, 1024},
        // 65536 x 32768 x 4 wraps a 32-bit product to 0; 64 bits do not.
        {"huge", xrgb8888(65536, 32768), 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 262144, 16383, 65536},
        // Geometries that leave nothing to show: no row or no pixel fits.
        {"below one row", xrgb8888(800, 600), 0, 1000, 1000, 0, 3200, 0, 800},
        {"line_length 1", xrgb8888(800, 600, 1), 0, 600, 600, 0, 1, 600, 0},
        {"no rows", xrgb8888(800, 0), 0x340, 3840000, 0x340, 0x340, 3200, 0, 800},
        {"no columns", xrgb8888(0, 600, 3200), 0, 3840000, 1920000, 0, 3200, 600, 0},
    };
    for (const auto& row : table) {
        Geometry g = row.g;
        // The table's start and length replace the helper's, so that a row can pair a mode with
        // too little, too much or unaligned memory.
        g.finfo.smem_start = row.smemStart;
        g.finfo.smem_len = row.smemLen;
        const MappingPlan plan = plan_mapping(g.vinfo, g.finfo, g.vinfo.bits_per_pixel / 8, 4096);
        EXPECT_EQ(plan.length, row.length) << row.name;
        EXPECT_EQ(plan.pageOffset, row.offset) << row.name;
        EXPECT_EQ(plan.stride, row.stride) << row.name;
        EXPECT_EQ(plan.rows, row.rows) << row.name;
        EXPECT_EQ(plan.columns, row.columns) << row.name;
    }
}

TEST(PlanMapping, PacksRowsWhenTheDriverGivesNoLineLength)
{
    Geometry g = xrgb8888(640, 480);
    // With a line length of 0 the stride comes from the virtual width: 640 * 4 = 2560 bytes.
    g.finfo.line_length = 0;
    const MappingPlan plan = plan_mapping(g.vinfo, g.finfo, 4, 4096);
    EXPECT_EQ(plan.stride, 2560u);
    EXPECT_EQ(plan.rows, 480u);
    // Nor a width to pack: nothing to show, and no division by zero.
    g.vinfo.xres_virtual = 0;
    const MappingPlan empty = plan_mapping(g.vinfo, g.finfo, 4, 4096);
    EXPECT_EQ(empty.rows, 0u);
    EXPECT_EQ(empty.columns, 0u);
}

// Device memory as a whole conversion of the canvas writes it, padding 0xEE.
std::vector<unsigned char> converted(const PixelFormat& format, const std::vector<std::uint32_t>& canvas,
                                     std::size_t stride, std::uint32_t rows, std::uint32_t columns)
{
    // The 8 bytes past the last row are guards: they stay 0xEE unless a conversion runs over the
    // end. Callers that compare whole buffers must allocate the same 8.
    std::vector<unsigned char> device(stride * rows + 8, 0xEE);
    present_window({&format, device.data(), stride, rows, columns}, canvas.data(), 0, 0, columns, rows);
    return device;
}

TEST(SameMode, EveryFieldTheDrawingDependsOnCountsAndPanningDoesNot)
{
    const Geometry base = xrgb8888(800, 600);
    const struct {
        const char* change;
        // Makes one change to a fresh copy of the base mode, so a wrong answer points at a single
        // field.
        void (*apply)(Geometry&);
        bool same;
    } table[] = {
        // clang-format off
        {"nothing", [](Geometry&) {}, true},
        {"panned", [](Geometry& g) { g.vinfo.xoffset = 8; g.vinfo.yoffset = 600; }, true},
        {"another activate and timing", [](Geometry& g) { g.vinfo.activate = FB_ACTIVATE_NOW; g.vinfo.pixclock = 39721; }, true},
        {"xres", [](Geometry& g) { g.vinfo.xres = 640; }, false},
        {"yres", [](Geometry& g) { g.vinfo.yres = 480; }, false},
        {"xres_virtual", [](Geometry& g) { g.vinfo.xres_virtual = 1024; }, false},
        {"yres_virtual", [](Geometry& g) { g.vinfo.yres_virtual = 1200; }, false},
        {"depth alone, 32 to 24", [](Geometry& g) { g.vinfo.bits_per_pixel = 24; }, false},
        {"red offset", [](Geometry& g) { g.vinfo.red.offset = 0; }, false},
        {"green length", [](Geometry& g) { g.vinfo.green.length = 6; }, false},
        {"blue msb_right", [](Geometry& g) { g.vinfo.blue.msb_right = 1; }, false},
        {"transp", [](Geometry& g) { g.vinfo.transp = {24, 8, 0}; }, false},
        {"grayscale", [](Geometry& g) { g.vinfo.grayscale = 1; }, false},
        {"nonstd", [](Geometry& g) { g.vinfo.nonstd = 1; }, false},
        {"line_length alone", [](Geometry& g) { g.finfo.line_length = 4096; }, false},
        {"visual", [](Geometry& g) { g.finfo.visual = FB_VISUAL_DIRECTCOLOR; }, false},
        {"type", [](Geometry& g) { g.finfo.type = FB_TYPE_PLANES; }, false},
        {"type_aux", [](Geometry& g) { g.finfo.type_aux = 1; }, false},
        {"smem_len", [](Geometry& g) { g.finfo.smem_len *= 2; }, false},
        {"smem_start", [](Geometry& g) { g.finfo.smem_start += 4096; }, false},
        // clang-format on
    };
    for (const auto& row : table) {
        Geometry now = base;
        row.apply(now);
        EXPECT_EQ(same_mode(now.vinfo, now.finfo, base.vinfo, base.finfo), row.same) << row.change;
        // The comparison has to be symmetric: which description is the old one must not matter.
        EXPECT_EQ(same_mode(base.vinfo, base.finfo, now.vinfo, now.finfo), row.same) << row.change << ", the other way";
    }
}

TEST(PresentWindow, ConvertsEveryFormatAndKeepsThePadding)
{
    const std::vector<std::uint32_t> canvas = {0xFFA500, 0xFFFFFF, 0x000000, 0x123456, 0x808080, 0x0000FF};
    // The first geometry has 16-byte lines for 3 * 4 = 12 bytes of pixels, leaving 4 bytes of
    // padding in each row to check.
    for (const Geometry& g : {xrgb8888(3, 2, 16), xbgr8888(3, 2), blue_at_24(3, 2), rgb565(3, 2), rgb888(3, 2)}) {
        PixelFormat format;
        char why[128];
        ASSERT_TRUE(pick_pixel_format(g.vinfo, g.finfo, &format, why, sizeof why));
        const std::size_t stride = g.finfo.line_length;
        const std::vector<unsigned char> device = converted(format, canvas, stride, 2, 3);
        const unsigned bpp = format.bytesPerPixel;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // Cleared first because the copy fills just bpp bytes; with 2 or 3 bytes per pixel
                // the upper ones must be 0 to match device_pixel.
                std::uint32_t got = 0;
                std::memcpy(&got, &device[y * stride + x * bpp], bpp);
                EXPECT_EQ(got, device_pixel(g.vinfo, canvas[y * 3 + x])) << g.vinfo.bits_per_pixel << " " << x;
            }
            for (std::size_t i = 3 * bpp; i < stride; ++i)
                EXPECT_EQ(device[y * stride + i], 0xEE) << "padding";
        }
        // The first guard byte after the last row.
        EXPECT_EQ(device[stride * 2], 0xEE);
    }
    // Known values: orange in RGB565 and BGR.
    EXPECT_EQ(device_pixel(rgb565(1, 1).vinfo, 0xFFA500), 0xFD20u);
    EXPECT_EQ(device_pixel(xbgr8888(1, 1).vinfo, 0xFFA500), 0x00A5FFu);
    EXPECT_EQ(device_pixel(blue_at_24(1, 1).vinfo, 0x123456), 0x56123400u);
}

TEST(PresentWindow, AWindowWritesWhatOfItLiesOnTheDevice)
{
    // 101 columns: rows end inside a 16-pixel chunk; windows reach beyond
    // the device's right and bottom edges.
    const std::uint32_t columns = 101, rows = 37;
    // A fixed seed gives the same windows on each run, so a failing round can be repeated. The
    // arithmetic is unsigned and wraps by definition.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (const Geometry& g : {xrgb8888(columns, rows), xrgb8888(columns, rows, 512), xbgr8888(columns, rows),
                              rgb565(columns, rows), rgb888(columns, rows)}) {
        SCOPED_TRACE(g.vinfo.bits_per_pixel);
        PixelFormat format;
        char why[128];
        ASSERT_TRUE(pick_pixel_format(g.vinfo, g.finfo, &format, why, sizeof why));
        const std::size_t stride = g.finfo.line_length, bpp = format.bytesPerPixel;
        std::vector<std::uint32_t> canvas(std::size_t{columns} * rows);
        std::vector<unsigned char> device(stride * rows + 8, 0xEE);
        const DeviceMemory memory{&format, device.data(), stride, rows, columns};
        // Puts the zeroed canvas on the device first. Otherwise pixels no window has reached would
        // still hold 0xEE and differ from the converted canvas in the first rounds.
        present_window(memory, canvas.data(), 0, 0, columns, rows);
        for (int round = 0; round < 100; ++round) {
            // left runs from 0 to 102 and top from 0 to 38, so some windows start at or past the
            // edge of the 101 x 37 device and must write nothing.
            const std::uint32_t left = next() % (columns + 2), top = next() % (rows + 2);
            const std::uint32_t width = 1 + next() % 40, height = 1 + next() % 20;
            std::vector<std::uint32_t> window(std::size_t{width} * height);
            for (std::uint32_t& word : window)
                word = next() & 0xFFFFFF;
            const std::size_t written = present_window(memory, window.data(), left, top, width, height);
            // What lies on the device is the picture's from now on.
            for (std::uint32_t y = top; y < std::min(rows, top + height); ++y)
                for (std::uint32_t x = left; x < std::min(columns, left + width); ++x)
                    canvas[std::size_t{y} * columns + x] = window[std::size_t{y - top} * width + (x - left)];
            // Compares padding and guard bytes along with the pixels, so a write beside the window
            // fails as surely as a wrong colour.
            ASSERT_EQ(device, converted(format, canvas, stride, rows, columns)) << "round " << round;
            // The test of left comes before the subtraction, which is unsigned: 101 - 102 would
            // wrap to a huge width. With left 90 and width 40, 11 columns remain.
            const std::size_t across = left < columns ? std::min(width, columns - left) : 0;
            const std::size_t down = top < rows ? std::min(height, rows - top) : 0;
            // The return value counts the bytes of the clipped window, without padding: 11 columns
            // by 5 rows in rgb565 give 110.
            EXPECT_EQ(written, across * down * bpp);
        }
    }
}

TEST(CopyToDevice, CopiesEveryByteAndNoMoreWhereverItStartsAndEnds)
{
    // Starts on and off a 16-byte boundary, lengths short of one block, of
    // one and of several, with a tail: each byte copied, none beside it.
    std::vector<unsigned char> source(200);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 7 + 1);
    // Aligned to 16 so that offset alone decides how far a copy starts from a block boundary;
    // offsets 0 and 16 are the aligned cases.
    alignas(16) unsigned char target[256];
    for (std::size_t offset = 0; offset < 17; ++offset)
        for (const std::size_t bytes : {0, 1, 15, 16, 17, 31, 32, 33, 100, 180}) {
            std::memset(target, 0xEE, sizeof target);
            // The source start shifts by offset % 5, so source and target are mostly misaligned by
            // different amounts. The furthest read ends at 4 + 180 = 184 of 200 bytes, the
            // furthest write at 196 of 256.
            copy_to_device(target + offset, source.data() + offset % 5, bytes);
            for (std::size_t i = 0; i < sizeof target; ++i) {
                const bool inside = i >= offset && i < offset + bytes;
                // The source's 200 bytes all differ, since 7 is odd and i stays below 256, so a
                // byte copied from the wrong place is noticed.
                ASSERT_EQ(target[i], inside ? source[i - offset + offset % 5] : 0xEE)
                    << "offset " << offset << ", " << bytes << " bytes, at " << i;
            }
        }
}

}  // namespace
