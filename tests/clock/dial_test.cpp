/*
 * Draws parts of the dial into a canvas in memory and reads single pixels back. The drawing
 * functions take the countdown from a shared global, so a test sets it before drawing and the
 * fixture puts it back afterwards. Expected positions are counted from a centre at 400,300, which
 * stays there whatever the screen's size.
 */
#include <gtest/gtest.h>

#include "dial.h"
#include "test_canvas.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kOrange = 0xFFA500;

class Dial : public ::testing::Test {
protected:
    // The countdown outlives a test; without this the next one would draw with the value left
    // behind.
    void TearDown() override { countdown = 60; }
};

TEST_F(Dial, CountdownRingRadiusFollowsTheCountdown)
{
    const struct {
        // The radius is countdown * 200 / 60 rounded down: 59 gives 196.67, so 196, and 2 gives 6.
        int countdown, radius;
    } table[] = {{60, 200}, {59, 196}, {45, 150}, {30, 100}, {15, 50}, {3, 10}, {2, 6}, {1, 3}};
    for (const auto& row : table) {
        TestCanvas canvas(800, 600);
        countdown = row.countdown;
        draw_dynamic_ring(canvas.canvas(), canvas.vinfo);
        // Thickness 3: radii r - 1 to r + 1, seen where d = 0 and d = 180 land.
        EXPECT_EQ(canvas.at(400 + row.radius + 1, 300), kOrange) << row.countdown;
        EXPECT_EQ(canvas.at(400 + row.radius - 1, 300), kOrange) << row.countdown;
        EXPECT_EQ(canvas.at(400 + row.radius + 2, 300), 0u) << row.countdown;
        EXPECT_EQ(canvas.at(400 - row.radius - 1, 300), kOrange) << row.countdown;
        EXPECT_EQ(canvas.at(400 - row.radius - 2, 300), 0u) << row.countdown;
    }
}

TEST_F(Dial, CountdownZeroLeavesAPlusAtTheCentre)
{
    TestCanvas canvas(800, 600);
    countdown = 0;
    draw_dynamic_ring(canvas.canvas(), canvas.vinfo);
    // The exact count shows that no corner of the 3 x 3 block is painted.
    EXPECT_EQ(canvas.count(kOrange), 5u);
    for (auto [x, y] : {std::pair{400, 300}, {399, 300}, {401, 300}, {400, 299}, {400, 301}})
        EXPECT_EQ(canvas.at(x, y), kOrange);
}

TEST_F(Dial, OrangeRingPaintsOverTheWhiteRing)
{
    TestCanvas canvas(800, 600);
    draw_clock_face(canvas.canvas(), canvas.vinfo);
    // Radii 198 to 202 are white, 199 to 201 orange on top.
    EXPECT_EQ(canvas.at(598, 300), kWhite);
    // Radius 199 belongs to both rings, so it is orange just because that ring is drawn second.
    EXPECT_EQ(canvas.at(599, 300), kOrange);
    EXPECT_EQ(canvas.at(601, 300), kOrange);
    EXPECT_EQ(canvas.at(602, 300), kWhite);
    EXPECT_EQ(canvas.at(400, 502), kWhite);
    EXPECT_EQ(canvas.at(400, 500), kOrange);
    EXPECT_EQ(canvas.at(603, 300), 0u);
}

TEST_F(Dial, ClearCoversTheWholeVirtualScreen)
{
    // 640x480 visible of a 1024x1536 virtual screen, filled with garbage.
    TestCanvas canvas(1024, 1536, 640, 480);
    // A clear limited to the visible 640x480 would leave some of this behind.
    std::fill(canvas.pixels(), canvas.pixels() + canvas.size(), 0xDEADBEEFu);
    draw_clock_face(canvas.canvas(), canvas.vinfo);
    EXPECT_EQ(canvas.count(0xDEADBEEFu), 0u);
    EXPECT_EQ(canvas.at(1023, 1535), 0u);
    EXPECT_TRUE(canvas.guards_intact());
}

TEST_F(Dial, NarrowScreenDropsTheRingSamplesBeyondIt)
{
    // The last column is 601 = 400 + 201 and the last row 501 = 300 + 201, so orange just fits
    // while white's radius 202 falls outside. Unclipped, column 602 would land in the next row.
    TestCanvas canvas(602, 502);
    draw_clock_face(canvas.canvas(), canvas.vinfo);
    EXPECT_EQ(canvas.at(601, 300), kOrange);
    EXPECT_EQ(canvas.at(400, 501), kOrange);
    EXPECT_EQ(canvas.at(599, 300), kOrange);
    EXPECT_TRUE(canvas.guards_intact());
}

TEST_F(Dial, CountdownNumberIsDrawnInOrangeAtItsPlace)
{
    TestCanvas canvas(800, 600);
    draw_countdown_timer(canvas.canvas(), canvas.vinfo);
    // Two cells of 24 x 48 pixels from (390, 290); nothing outside them.
    std::size_t inside = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const bool cell = x >= 390 && x < 438 && y >= 290 && y < 338;
            if (canvas.at(x, y) != 0) {
                EXPECT_TRUE(cell) << x << "," << y;
                inside += cell;
            }
        }
    EXPECT_GT(inside, 100u);
    // Lower than the bound above because blended edge pixels are not exactly this colour.
    EXPECT_GT(canvas.count(kOrange), 50u);  // the glyphs' solid cores
}

}  // namespace
