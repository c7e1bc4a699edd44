/*
 * Draws text, clock hands and the system panel into guarded pixel memories and judges the result
 * by its pixels: where ink lies, how much is solid and how much is blended. Each case starts on a
 * fresh black TestCanvas, so a nonzero pixel is one the call under test drew. The hand tests also
 * compare the drawing with the chunks marked as changed, and draw_everything runs the drawing
 * calls together at extreme values to look for writes outside the memory.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "changes.h"
#include "dial.h"
#include "hand.h"
#include "panel_sources.h"
#include "system_info.h"
#include "test_canvas.h"
#include "text.h"
#include "time_display.h"

namespace {

constexpr std::uint32_t kInk = 0xFFFFFF;

// Starts inside out, so the first inked pixel sets all four sides; with no ink it stays that way.
struct Box {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;  // inclusive
};

Box inked_box(const TestCanvas& canvas)
{
    Box b;
    for (int y = 0; y < static_cast<int>(canvas.vinfo.yres_virtual); ++y)
        for (int x = 0; x < static_cast<int>(canvas.vinfo.xres_virtual); ++x)
            if (canvas.at(x, y) != 0) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

// A cell is 8 by 16 pixels times the size. At size 6 the five cells end at x = 250 and y = 116,
// well inside the canvas, so ink that leaves its cell is seen and not clipped away.
TEST(DrawText, GlyphsStayInsideTheirCells)
{
    for (int size = 1; size <= 6; ++size) {
        TestCanvas canvas(400, 300);
        draw_text(canvas.canvas(), "Wg|_@", 10, 20, size, kInk, canvas.vinfo);
        const Box b = inked_box(canvas);
        EXPECT_GE(b.x0, 10) << size;
        EXPECT_GE(b.y0, 20) << size;
        EXPECT_LT(b.x1, 10 + 5 * 8 * size) << size;
        EXPECT_LT(b.y1, 20 + 16 * size) << size;
        // Smooth edges: partly covered pixels besides the solid ones.
        EXPECT_GT(canvas.count(kInk), 0u);
        EXPECT_GT(canvas.count_nonzero(), canvas.count(kInk)) << size;
    }
}

// At size 2 a cell is 16 pixels wide, so a space at 34 puts the 8 at 50, and both canvases must
// agree word for word, guards included.
TEST(DrawText, EachCharacterOccupiesItsOwnCell)
{
    TestCanvas one(200, 100), two(200, 100);
    draw_text(one.canvas(), "8", 50, 10, 2, kInk, one.vinfo);
    draw_text(two.canvas(), " 8", 34, 10, 2, kInk, two.vinfo);
    EXPECT_EQ(one.words, two.words);
    EXPECT_GT(one.count_nonzero(), 0u);
}

TEST(DrawText, OtherBytesDrawAVisibleBox)
{
    for (const char* text : {"\x01", "\x7f", "\x80", "\xff"}) {
        TestCanvas canvas(64, 64);
        draw_text(canvas.canvas(), text, 0, 0, 2, kInk, canvas.vinfo);
        // The cast keeps bytes from 0x80 up from being printed as negative numbers where char is
        // signed.
        EXPECT_GT(canvas.count(kInk), 40u) << static_cast<int>(static_cast<unsigned char>(text[0]));
    }
    // A space is the contrast: it takes its cell but leaves no ink.
    TestCanvas space(64, 64);
    draw_text(space.canvas(), "  ", 0, 0, 2, kInk, space.vinfo);
    EXPECT_EQ(space.count_nonzero(), 0u);
}

TEST(DrawText, BlendsOverWhatIsDrawn)
{
    TestCanvas canvas(64, 64);
    std::fill(canvas.pixels(), canvas.pixels() + canvas.size(), 0x0000FFu);
    draw_text(canvas.canvas(), "O", 0, 0, 3, 0xFF0000, canvas.vinfo);
    // Edges mix red into blue; untouched pixels stay blue.
    bool mixed = false;
    // A mixed pixel has some red and has lost part of its blue, but not all of it.
    for (std::size_t i = 0; i < canvas.size(); ++i) {
        const std::uint32_t p = canvas.pixels()[i];
        mixed |= (p >> 16 & 0xFF) > 0 && (p & 0xFF) > 0 && (p & 0xFF) < 0xFF;
    }
    EXPECT_TRUE(mixed);
    // At size 3 the letter's cell is 24 by 48 pixels, so the far corner is out of its reach.
    EXPECT_EQ(canvas.at(63, 63), 0x0000FFu);
}

TEST(DrawText, SizeBelowOneDrawsNothing)
{
    TestCanvas canvas(64, 64);
    for (int size : {0, -1, INT_MIN})
        draw_text(canvas.canvas(), "A", 0, 0, size, kInk, canvas.vinfo);
    draw_text(canvas.canvas(), nullptr, 0, 0, 1, kInk, canvas.vinfo);
    EXPECT_EQ(canvas.count_nonzero(), 0u);
}

// Angles run counterclockwise from the right, while y grows downwards: pi / 2 points up, from
// (400, 300) to (400, 220). The probes lie about 71 to 80 pixels from the centre, within the
// length of 100.
TEST(DrawHand, PointsWhereTheAngleSays)
{
    const double pi = 3.141592653589793;
    const struct {
        double angle;
        int x, y;
    } table[] = {{0, 480, 300}, {pi / 2, 400, 220}, {pi, 320, 300}, {-pi / 2, 400, 380}, {-pi / 4, 450, 350}};
    for (const auto& row : table) {
        TestCanvas canvas(800, 600);
        draw_hand(canvas.canvas(), row.angle, 100, kInk, canvas.vinfo);
        EXPECT_EQ(canvas.at(row.x, row.y), kInk) << row.angle;
        EXPECT_EQ(canvas.at(800 - row.x, 600 - row.y), 0u) << row.angle;  // not the other way
        EXPECT_EQ(canvas.at(400, 300), kInk);
    }
}

TEST(MarkHand, MarksEveryPixelTheHandDrawsAndEndsForAnyLength)
{
    // Lengths that reach far beyond the screen: the marks follow the rows
    // on it, not the hand's length.
    for (int length : {100, 150, 0, 1, -150, 100000, INT_MAX, INT_MIN})
        for (double angle : {0.0, 1.0, -4.7, 1.5707963267948966, 1e300}) {
            TestCanvas canvas(801, 603);
            draw_hand(canvas.canvas(), angle, length, kInk, canvas.vinfo);
            ChangedChunks chunks;
            size_changed_chunks(&chunks, canvas.vinfo);
            mark_hand(&chunks, angle, length);
            // Checks one direction only: a drawn pixel must lie in a marked chunk, but a marked
            // chunk may hold no drawn pixel.
            int unmarked = 0;
            for (int y = 0; y < 603; ++y)
                for (int x = 0; x < 801; ++x)
                    unmarked +=
                        canvas.at(x, y) != 0 && !changed_chunk(chunks, static_cast<std::uint32_t>(x) / kChunkPixels,
                                                               static_cast<std::uint32_t>(y));
            EXPECT_EQ(unmarked, 0) << "length " << length << ", angle " << angle;
        }
}

// Thickness follows from the length: 100 is the hour hand and 150 the minute hand. Both lie flat,
// so the solid pixels in column 450 measure how thick each one is.
TEST(DrawHand, HourHandIsThickerThanMinuteHandAndSmooth)
{
    auto width_at = [](int length) {
        TestCanvas canvas(800, 600);
        draw_hand(canvas.canvas(), 0, length, kInk, canvas.vinfo);  // pointing right
        int solid = 0;
        for (int y = 280; y < 320; ++y)
            solid += canvas.at(450, y) == kInk;
        EXPECT_GT(canvas.count_nonzero(), canvas.count(kInk));  // partly covered edges
        EXPECT_EQ(canvas.at(400 + length + 1, 300), 0u);        // the rounded tip ends at its length
        EXPECT_NE(canvas.at(400 + length - 1, 300), 0u);
        return solid;
    };
    // The hour hand must be at least two solid pixels thicker.
    EXPECT_GT(width_at(100), width_at(150) + 1);
}

// Everything a cycle draws, at positions and sizes that push every bound.
void draw_everything(TestCanvas& canvas)
{
    draw_clock_face(canvas.canvas(), canvas.vinfo);
    std::tm t{};
    t.tm_year = 126;
    t.tm_mday = 1;
    t.tm_hour = 23;
    t.tm_min = 59;
    update_time(canvas.canvas(), &t, Panel{}, canvas.vinfo);
    update_system_info(canvas.canvas(), canvas.vinfo);
    // At the largest size a cell's width of 8 times the size no longer fits an int, and neither do
    // sums with the extreme positions.
    for (int size : {1, 3, 7, 1000, INT_MAX})
        for (auto [x, y] : {std::pair{0, 0}, {-5, -5}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {-100, 10}, {10, -100}})
            draw_text(canvas.canvas(), "Az09\x80 ~", x, y, size, kInk, canvas.vinfo);
    // NAN and INFINITY are float macros; the braces make them doubles, since the list needs a
    // single type.
    for (int length : {0, 1, -150, 100000, INT_MAX, INT_MIN})
        for (double angle : {0.0, 1.0, -4.7, 1e300, double{NAN}, double{INFINITY}})
            draw_hand(canvas.canvas(), angle, length, kInk, canvas.vinfo);
}

TEST(DrawingOnOddScreens, NeverWritesOutsideThePixelMemory)
{
    // From a single pixel, through one-pixel strips and sizes smaller than the dial, to a screen
    // larger than 800 by 600.
    const struct {
        std::uint32_t w, h;
    } screens[] = {{1, 1}, {1, 700}, {700, 1}, {100, 100}, {799, 599}, {1920, 1080}};
    for (const auto& s : screens) {
        TestCanvas canvas(s.w, s.h);
        draw_everything(canvas);
        EXPECT_TRUE(canvas.guards_intact()) << s.w << "x" << s.h;
    }
    // The countdown is shared by the whole program, so it is set back for the tests that follow.
    countdown = 60;
}

}  // namespace

namespace {

TEST(SystemPanel, SitsInTheTopLeftCornerClearOfTheDial)
{
    TestCanvas canvas(800, 600);
    update_system_info(canvas.canvas(), canvas.vinfo);
    const Box b = inked_box(canvas);
    ASSERT_GT(canvas.count_nonzero(), 0u) << "at least the host name and kernel are drawn";
    EXPECT_LT(b.x1, 240);
    EXPECT_LT(b.y1, 140);
    // No panel pixel comes within reach of the dial ring (radii 198 to 202).
    for (int y = 0; y <= b.y1; ++y) {
        for (int x = 0; x <= b.x1; ++x) {
            if (canvas.at(x, y) != 0) {
                // The ring's outer radius is 202, which leaves 8 pixels of clearance. The
                // innermost corner allowed above, (239, 139), is about 228 from the centre. ASSERT
                // stops at the first bad pixel instead of reporting each one.
                ASSERT_GT(std::hypot(x - 400, y - 300), 210.0) << x << "," << y;
            }
        }
    }
}

}  // namespace
