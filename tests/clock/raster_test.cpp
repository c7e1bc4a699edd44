/*
 * Checks the pixel, ring and angle routines by drawing into guarded in-memory canvases and reading
 * the result back. Most ring tests go through one helper that draws on a fresh canvas and returns
 * the inked coordinates as a set, so two drawings compare equal whatever order their pixels were
 * written in. Expected values come from hand-picked points, from a direct trigonometric
 * calculation, or from a whole-canvas drawing that windowed drawings are held against. The tests
 * share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "angle.h"
#include "raster.h"
#include "test_canvas.h"

namespace {

// Must not be zero: the tests tell drawn pixels from untouched ones, which read as zero.
constexpr std::uint32_t kInk = 0x123456;

TEST(SetPixel, StoresOnlyOnTheVirtualScreen)
{
    const struct {
        int x, y;
        bool stored;
    } cases[] = {
        {0, 0, true},  {9, 0, true},   {0, 4, true},        {9, 4, true},        {10, 0, false},      {-1, 0, false},
        {0, 5, false}, {0, -1, false}, {INT_MIN, 0, false}, {INT_MAX, 0, false}, {0, INT_MAX, false},
    };
    for (const auto& c : cases) {
        // A fresh canvas for each case lets the count expose a misplaced write: unchecked, (10, 0)
        // with a stride of 10 would land on (0, 1).
        TestCanvas canvas(10, 5);
        set_pixel(canvas.canvas(), c.x, c.y, kInk, canvas.vinfo);
        EXPECT_EQ(canvas.count(kInk), c.stored ? 1u : 0u) << c.x << "," << c.y;
        if (c.stored) {
            EXPECT_EQ(canvas.at(c.x, c.y), kInk);
        }
        EXPECT_TRUE(canvas.guards_intact());
    }
}

TEST(SetPixel, UsesTheVirtualWidthAsRowStride)
{
    TestCanvas canvas(16, 4, 10, 3);
    set_pixel(canvas.canvas(), 12, 3, kInk, canvas.vinfo);  // beyond the visible part
    // Index 60. A stride taken from the visible width of 10 would give 42 instead.
    EXPECT_EQ(canvas.pixels()[3 * 16 + 12], kInk);
}

std::set<std::pair<int, int>> lit(const TestCanvas& canvas)
{
    std::set<std::pair<int, int>> points;
    for (std::uint32_t y = 0; y < canvas.vinfo.yres_virtual; ++y)
        for (std::uint32_t x = 0; x < canvas.vinfo.xres_virtual; ++x)
            if (canvas.at(static_cast<int>(x), static_cast<int>(y)) == kInk)
                points.insert({static_cast<int>(x), static_cast<int>(y)});
    return points;
}

// The guard check sits here so that every ring drawn through this helper is also tested for writes
// outside the buffer.
std::set<std::pair<int, int>> ring(int cx, int cy, int radius, int thickness)
{
    TestCanvas canvas(800, 600);
    draw_ring(canvas.canvas(), cx, cy, radius, thickness, kInk, canvas.vinfo);
    EXPECT_TRUE(canvas.guards_intact());
    return lit(canvas);
}

// Half the thickness, in integer division, is added on both sides of the radius: 0 and 1 both give
// 50 alone, while 2 gives 49 to 51.
TEST(DrawRing, ThicknessZeroAndOneDrawTheSingleRadius)
{
    const auto single = ring(400, 300, 50, 1);
    EXPECT_EQ(ring(400, 300, 50, 0), single);
    EXPECT_NE(ring(400, 300, 50, 2), single);
    EXPECT_TRUE(single.count({450, 300}));
    EXPECT_FALSE(single.count({451, 300}));
}

// 4 / 2 and 5 / 2 are both 2, so both draw radii 48 to 52. -2 / 2 is -1, which makes the range run
// from 51 to 49 and hold nothing; -1 / 2 truncates to 0 and leaves the single radius.
TEST(DrawRing, EvenThicknessDrawsOneRadiusMore)
{
    EXPECT_EQ(ring(400, 300, 50, 4), ring(400, 300, 50, 5));
    EXPECT_TRUE(ring(400, 300, 50, -2).empty());
    EXPECT_EQ(ring(400, 300, 50, -1), ring(400, 300, 50, 1));
}

// The radii are -1, 0 and 1. At radius 1 the offsets truncate toward zero, so only the samples at
// 0, 90, 180 and 270 degrees leave the centre.
TEST(DrawRing, RadiusZeroThicknessThreeIsAFivePixelPlus)
{
    const std::set<std::pair<int, int>> plus = {{400, 300}, {399, 300}, {401, 300}, {400, 299}, {400, 301}};
    EXPECT_EQ(ring(400, 300, 0, 3), plus);
}

TEST(DrawRing, RadiusTwoHundredTouchesTheFourCompassPoints)
{
    const auto points = ring(400, 300, 200, 1);
    for (auto p : {std::pair{600, 300}, {400, 500}, {200, 300}, {400, 100}})
        EXPECT_TRUE(points.count(p)) << p.first << "," << p.second;
    EXPECT_EQ(points.size(), 360u);  // whole-degree samples leave gaps
}

// Whether the pixels form one 8-connected closed curve: all reachable from
// one another, each with at least two neighbours.
bool closed_curve(const std::set<std::pair<int, int>>& points)
{
    if (points.empty())
        return false;
    std::set<std::pair<int, int>> seen{*points.begin()};
    std::vector<std::pair<int, int>> todo{*points.begin()};
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        int neighbours = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::pair<int, int> n{x + dx, y + dy};
                if ((dx != 0 || dy != 0) && points.count(n)) {
                    ++neighbours;
                    // Insertion succeeds only the first time, so each point is queued once and the
                    // loop ends.
                    if (seen.insert(n).second)
                        todo.push_back(n);
                }
            }
        // An isolated pixel or the loose end of an open line.
        if (neighbours < 2)
            return false;
    }
    // Only members of points enter seen, so equal sizes mean that every point was reached.
    return seen.size() == points.size();
}

// One degree spans about 1.06 pixels at radius 61 and 1.08 at 62, where the first gaps open.
TEST(DrawRing, RadiiUpTo61AreClosedCurvesAndLargerOnesDotted)
{
    for (int radius : {2, 30, 61})
        EXPECT_TRUE(closed_curve(ring(400, 300, radius, 1))) << radius;
    for (int radius : {62, 100, 200})
        EXPECT_FALSE(closed_curve(ring(400, 300, radius, 1))) << radius;
}

TEST(DrawRing, MatchesSamplingEveryDegreeDirectly)
{
    // The ring's table must give exactly the pixels of a cosine and sine
    // taken per sample in exact integer arithmetic, negative radii included,
    // and radii up to INT_MAX + 10 from x = INT_MAX, where 32 bits would
    // wrap the samples at 0 degrees round onto the screen.
    const struct {
        int cx, cy, radius, thickness;
    } table[] = {
        {400, 300, 200, 5}, {400, 300, 37, 3}, {400, 300, 1, 7}, {400, 300, 250, 1}, {INT_MAX, 10, INT_MAX, 20}};
    for (const auto& row : table) {
        std::set<std::pair<int, int>> expected;
        // 0LL widens the upper bound before the addition; in int, INT_MAX + 10 would overflow.
        for (long long r = row.radius - row.thickness / 2; r <= 0LL + row.radius + row.thickness / 2; ++r)
            for (int d = 0; d < 360; ++d) {
                const double a = (3.141592653589793 * d) / 180;
                // The cast truncates toward zero, so a last-bit difference in the product can move
                // a sample by a whole pixel.
                const long long x = row.cx + static_cast<long long>(std::cos(a) * static_cast<double>(r));
                const long long y = row.cy + static_cast<long long>(std::sin(a) * static_cast<double>(r));
                if (x >= 0 && x < 800 && y >= 0 && y < 600)
                    expected.insert({static_cast<int>(x), static_cast<int>(y)});
            }
        EXPECT_EQ(ring(row.cx, row.cy, row.radius, row.thickness), expected) << row.cx << " " << row.radius;
    }
}

TEST(DrawRing, CentreOffScreenDrawsOnlyTheSamplesOnScreen)
{
    // The rightmost sample is at -100 + 150 = 50.
    const auto points = ring(-100, 300, 150, 1);
    EXPECT_FALSE(points.empty());
    for (auto [x, y] : points)
        EXPECT_LE(x, 50);
    EXPECT_TRUE(points.count({50, 300}));
    EXPECT_TRUE(ring(-1000, -1000, 10, 3).empty());
}

TEST(DrawRing, ExtremeArgumentsStayInBoundsAndEnd)
{
    TestCanvas canvas(64, 48);
    draw_ring(canvas.canvas(), INT_MAX, INT_MIN, INT_MAX, 3, kInk, canvas.vinfo);
    draw_ring(canvas.canvas(), 10, 10, INT_MIN, 5, kInk, canvas.vinfo);
    // Half of INT_MIN is still negative, so the range of radii is empty, as with thickness -2.
    draw_ring(canvas.canvas(), 10, 10, 5, INT_MIN, kInk, canvas.vinfo);
    EXPECT_TRUE(canvas.guards_intact());
    // Every one of those samples lies far off the screen: none may wrap
    // round onto it.
    EXPECT_EQ(canvas.count_nonzero(), 0u);
}

}  // namespace

// A composer that draws a window at a time must get, in each window,
// exactly the pixels of the whole ring there: windows of a tile and of odd
// sizes at every place, rings small and large, centred on and off screen.
TEST(DrawRing, EachWindowHoldsExactlyItsPartOfTheWholeRing)
{
    const struct {
        int cx, cy, radius, thickness;
    } rings[] = {{400, 300, 0, 3},   {400, 300, 2, 1},   {400, 300, 7, 5},   {400, 300, 60, 3},
                 {400, 300, 196, 3}, {400, 300, 200, 5}, {-50, 700, 450, 3}, {30, 20, 33, 4}};
    // Neither 7 nor 512 divides 800, and 16 does not divide 600, so the last windows reach past
    // the screen: with width 7 the last starts at 798 and covers up to 804.
    const struct {
        std::uint32_t width, height;
    } sizes[] = {{16, 16}, {7, 5}, {512, 16}};
    for (const auto& r : rings) {
        TestCanvas whole(800, 600);
        draw_ring(whole.canvas(), r.cx, r.cy, r.radius, r.thickness, kInk, whole.vinfo);
        for (const auto& size : sizes) {
            std::vector<std::uint32_t> words(std::size_t{size.width} * size.height);
            for (std::uint32_t top = 0; top < 600; top += size.height)
                for (std::uint32_t left = 0; left < 800; left += size.width) {
                    const CanvasWindow window{left, top, size.width, size.height};
                    // The buffer is reused, and drawing a ring leaves the other pixels alone, so
                    // the previous window's ink would otherwise remain.
                    std::fill(words.begin(), words.end(), 0u);
                    // The ring keeps its screen coordinates; only the window says which part the
                    // buffer holds.
                    draw_ring(Canvas(words.data(), window), r.cx, r.cy, r.radius, r.thickness, kInk, whole.vinfo);
                    for (std::uint32_t y = 0; y < size.height; ++y)
                        for (std::uint32_t x = 0; x < size.width; ++x) {
                            const bool onScreen = left + x < 800 && top + y < 600;
                            const std::uint32_t expected =
                                onScreen ? whole.at(static_cast<int>(left + x), static_cast<int>(top + y)) : 0;
                            ASSERT_EQ(words[std::size_t{y} * size.width + x], expected)
                                << "ring " << r.radius << " at " << r.cx << "," << r.cy << ", window " << size.width
                                << "x" << size.height << " at " << left << "," << top << ", pixel " << x << "," << y;
                        }
                }
        }
    }
}

// Every direction a ring's range is worked out for: the axes, both sides of
// each octant's edge and the points of a grid, in all four quadrants.
TEST(AngleOf, IsWithinItsBoundOfTheLibrarysAtan2)
{
    for (int y = -300; y <= 300; ++y)
        for (int x = -300; x <= 300; ++x) {
            // The origin has no direction.
            if (x == 0 && y == 0)
                continue;
            // The remainder brings the difference into -pi to pi, so angles a full turn apart,
            // such as -pi and pi, count as equal.
            const double error = std::remainder(angle_of(y, x) - std::atan2(y, x), 2 * std::numbers::pi);
            ASSERT_LE(std::fabs(error), 2e-5) << "at " << x << "," << y;
        }
}
