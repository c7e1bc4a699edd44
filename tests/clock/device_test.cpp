#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device.h"
#include "screen_geometry.h"

namespace {

TEST(PickPixelFormat, AcceptsTruecolorPackedPixels)
{
    const struct {
        const char* name;
        Geometry g;
        unsigned bytes;
        bool straight;
    } table[] = {
        {"xrgb8888", xrgb8888(800, 600), 4, true},
        {"xbgr8888", xbgr8888(800, 600), 4, false},
        {"rgb888", rgb888(800, 600), 3, false},
        {"rgb565", rgb565(800, 600), 2, false},
    };
    for (const auto& row : table) {
        PixelFormat format;
        char why[128];
        ASSERT_TRUE(pick_pixel_format(row.g.vinfo, row.g.finfo, &format, why, sizeof why)) << row.name;
        EXPECT_EQ(format.bytesPerPixel, row.bytes) << row.name;
        EXPECT_EQ(format.straight, row.straight) << row.name;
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
    overlapping.vinfo.red = {28, 8, 0};  // past the pixel's 32 bits
    const struct {
        Geometry g;
        const char* why;
    } table[] = {{palette, "8 bits per pixel, pseudocolor visual"},
                 {mono, "1 bits per pixel, mono01 visual"},
                 {planar, "32 bits per pixel, truecolor visual, not packed pixels"},
                 {overlapping, "32 bits per pixel, truecolor visual"}};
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
        std::uint64_t length, offset, stride;
        std::uint32_t rows, columns;
    } table[] = {
        {"vesafb", xrgb8888(800, 600), 0xFD000000, 3840000, 1920000, 0, 3200, 600, 800},
        {"ramfb padded rows", xrgb8888(800, 600, 4096), 0xFD000000, 4096 * 600, 4096 * 600, 0, 4096, 600, 800},
        {"unaligned start", xrgb8888(800, 600), 0xFD000200, 1920000, 1920000 + 0x200, 0x200, 3200, 600, 800},
        {"short memory", xrgb8888(800, 600), 0xFD000000, 3200 * 100 + 5, 3200 * 100 + 5, 0, 3200, 100, 800},
        {"rgb565", rgb565(1024, 768), 0, 1024 * 768 * 2, 1024 * 768 * 2, 0, 2048, 768, 1024},
        // 65536 x 32768 x 4 wraps a 32-bit product to 0; 64 bits do not.
        {"huge", xrgb8888(65536, 32768), 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 262144, 16383, 65536},
    };
    for (const auto& row : table) {
        Geometry g = row.g;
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
    g.finfo.line_length = 0;
    const MappingPlan plan = plan_mapping(g.vinfo, g.finfo, 4, 4096);
    EXPECT_EQ(plan.stride, 2560u);
    EXPECT_EQ(plan.rows, 480u);
}

TEST(PresentRows, ConvertsEveryFormatAndKeepsThePadding)
{
    const std::uint32_t canvas[6] = {0xFFA500, 0xFFFFFF, 0x000000, 0x123456, 0x808080, 0x0000FF};
    for (const Geometry& g : {xrgb8888(3, 2, 16), xbgr8888(3, 2), rgb565(3, 2), rgb888(3, 2)}) {
        PixelFormat format;
        char why[128];
        ASSERT_TRUE(pick_pixel_format(g.vinfo, g.finfo, &format, why, sizeof why));
        const std::size_t stride = g.finfo.line_length;
        std::vector<unsigned char> device(stride * 2 + 8, 0xEE);
        present_rows(format, canvas, 3, device.data(), stride, 2, 3);
        const unsigned bpp = format.bytesPerPixel;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                std::uint32_t got = 0;
                std::memcpy(&got, &device[y * stride + x * bpp], bpp);
                EXPECT_EQ(got, device_pixel(g.vinfo, canvas[y * 3 + x])) << g.vinfo.bits_per_pixel << " " << x;
            }
            for (std::size_t i = 3 * bpp; i < stride; ++i)
                EXPECT_EQ(device[y * stride + i], 0xEE) << "padding";
        }
        EXPECT_EQ(device[stride * 2], 0xEE);
    }
    // Known values: orange in RGB565 and BGR.
    EXPECT_EQ(device_pixel(rgb565(1, 1).vinfo, 0xFFA500), 0xFD20u);
    EXPECT_EQ(device_pixel(xbgr8888(1, 1).vinfo, 0xFFA500), 0x00A5FFu);
}

}  // namespace
