// Properties the whole pictures rest on, measured on what is drawn and
// compared with numbers that come from outside the drawing code: the font's
// own metrics and the geometry of the dial.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "dial.h"
#include "frame.h"
#include "hand.h"
#include "system_info.h"
#include "test_canvas.h"
#include "text.h"
#include "time_display.h"

namespace {

// DejaVu Sans Mono's metrics in font units (2048 to the em): the cell's
// height holds ascender plus descender; capitals stand cap height tall on
// the baseline, and "g" descends below it.
constexpr double kAscender = 1901, kDescender = 483, kCapHeight = 1493, kGDescent = 426;

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive; x1 < 0 when nothing is inked
};

// The box of pixels at least half inked (any ink at all when faint).
Box ink_box(const TestCanvas& canvas, unsigned threshold)
{
    Box b;
    for (int y = 0; y < static_cast<int>(canvas.vinfo.yres_virtual); ++y)
        for (int x = 0; x < static_cast<int>(canvas.vinfo.xres_virtual); ++x)
            if ((canvas.at(x, y) & 0xFF) >= threshold) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

Box glyph_box(char c, int size, unsigned threshold = 128)
{
    TestCanvas canvas(8 * size, 16 * size);
    const char text[2] = {c, '\0'};
    draw_text(canvas.canvas(), text, 0, 0, size, 0xFFFFFF, canvas.vinfo);
    return ink_box(canvas, threshold);
}

TEST(GlyphPlacement, BaselineCapHeightAndDescenderFollowTheFontAtEverySize)
{
    for (int size = 1; size <= 8; ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        const double pixelsPerUnit = 16.0 * size / (kAscender + kDescender);
        // Hinting at the native sizes and scaling beyond them round a little.
        auto near = [](double got, double want) { return std::abs(got - want) <= 1 + 0.03 * want; };
        const Box h = glyph_box('H', size), g = glyph_box('g', size), w = glyph_box('W', size);
        const Box underscore = glyph_box('_', size, 1);
        const int baseline = h.y1 + 1;
        EXPECT_TRUE(near(baseline, kAscender * pixelsPerUnit)) << "baseline at " << baseline;
        EXPECT_TRUE(near(h.y1 - h.y0 + 1, kCapHeight * pixelsPerUnit)) << "H is " << h.y1 - h.y0 + 1 << " tall";
        EXPECT_TRUE(near(g.y1 + 1 - baseline, kGDescent * pixelsPerUnit)) << "g descends " << g.y1 + 1 - baseline;
        EXPECT_EQ(w.y1, h.y1) << "W stands on the baseline";
        EXPECT_LE(std::abs(h.x0 + h.x1 - (8 * size - 1)), 1) << "H is centred in its cell";
        EXPECT_GE(w.x1 - w.x0 + 1, 8 * size - 1) << "W spans its cell";
        ASSERT_GE(underscore.x1, 0) << "_ is drawn";
        EXPECT_GE(underscore.y0, baseline - 1) << "_ lies on or below the baseline";
        EXPECT_LT(underscore.y1, 16 * size) << "_ stays in its cell";
    }
}

// The two hands alone at a time, on a black 800 x 600 canvas.
TestCanvas hands_at(int hour, int minute)
{
    TestCanvas canvas(800, 600);
    std::tm t{};
    t.tm_hour = hour;
    t.tm_min = minute;
    const HandAngles a = hand_angles(t);
    draw_hand(canvas.canvas(), a.hourRadians, 100, 0xFFFFFF, canvas.vinfo);
    draw_hand(canvas.canvas(), a.minuteRadians, 150, 0xFFFFFF, canvas.vinfo);
    return canvas;
}

TEST(Hands, SymmetricAboutTheCentreColumnWithTheirLengthAndWidth)
{
    const struct {
        int hour;
        int hourDirection;  // -1 up, +1 down from the centre row
    } table[] = {{0, -1}, {6, +1}};
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.hour) + ":00");
        const TestCanvas canvas = hands_at(row.hour, 0);
        // Mirrored about column 400, the centre of the dial ring, to a level
        // of coverage: the single-precision pi/2 leans the hands by 1e-7.
        for (int y = 0; y < 600; ++y)
            for (int d = 1; d < 400; ++d)
                ASSERT_LE(std::abs(static_cast<int>(canvas.at(400 - d, y) & 0xFF) -
                                   static_cast<int>(canvas.at(400 + d, y) & 0xFF)),
                          1)
                    << "row " << y << ", " << d << " off centre";
        // The minute hand reaches 150 pixels up from the centre of pixel
        // (400, 300), the hour hand 100 (down at 6:00; at 00:00 its tip lies
        // inside the minute hand).
        auto inked = [&](int y) { return (canvas.at(400, y) & 0xFF) >= 128; };
        EXPECT_TRUE(inked(300 - 149));
        EXPECT_FALSE(inked(300 - 150 - 1));
        if (row.hourDirection > 0) {
            EXPECT_TRUE(inked(300 + 99));
            EXPECT_FALSE(inked(300 + 100 + 1));
        }
        // Widths as coverage summed across a row: 2 x 400 / length pixels.
        auto width = [&](int y) {
            double sum = 0;
            for (int x = 380; x <= 420; ++x)
                sum += (canvas.at(x, y) & 0xFF) / 255.0;
            return sum;
        };
        EXPECT_NEAR(width(300 - 125), 2 * 400.0 / 150, 0.1) << "minute hand";
        // At 00:00 the minute hand lies inside the hour hand there.
        EXPECT_NEAR(width(300 + row.hourDirection * 60), 2 * 400.0 / 100, 0.1) << "hour hand";
    }
}

TEST(CountdownNumber, ItsGlyphCoreIsOrangeOverTheHands)
{
    // At 00:00 both hands run up through the number's cells.
    for (int shown : {60, 42, 1, 0}) {
        SCOPED_TRACE(shown);
        TestCanvas number(800, 600), frame(800, 600);
        char text[4];
        std::snprintf(text, sizeof text, "%d", shown);
        draw_text(number.canvas(), text, 390, 290, 3, 0xFFA500, number.vinfo);
        std::tm midnight{};
        midnight.tm_year = 126;
        midnight.tm_mday = 1;
        draw_frame(frame.canvas(), frame_content(&midnight, shown, Panel{}), frame.vinfo);
        int core = 0, overHands = 0;
        for (int y = 290; y < 338; ++y)
            for (int x = 390; x < 438; ++x)
                if (number.at(x, y) == 0xFFA500u) {
                    ++core;
                    overHands += (hands_at(0, 0).at(x, y) & 0xFF) > 0;
                    EXPECT_EQ(frame.at(x, y), 0xFFA500u) << x << "," << y;
                }
        EXPECT_GT(core, 50);
        EXPECT_GT(overHands, 0) << "the case must put the hands under the number";
    }
    countdown = 60;
}

// The panel at its longest, each value as long as its source can make it
// (the kernel's 64 characters for the host name and the release), at the
// dial's most crowded time: every value is drawn whole, where no other
// element of the picture draws, and the whole picture stays inside its
// 800 x 600 pixels.
TEST(Panel, ItsLongestValuesAreWholeWhereNothingElseDraws)
{
    Panel panel{};
    const char* const lines[][2] = {
        {"host", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWM"},
        {"linux", "6.12.122+deb13-cloud-amd64-WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWM"},
        {"up", "1157407d 23:59"},
        {"load", "999999.99 999999.99 999999.99"},
        {"mem", "931322574.6/931322574.6 GiB"},
        {"ip", "255.255.255.255"},
        {"temp", "1000.0 C"},
    };
    for (const auto& line : lines) {
        PanelLine& l = panel.lines[panel.count++];
        l.label = line[0];
        std::snprintf(l.value, sizeof l.value, "%s", line[1]);
        ASSERT_STREQ(l.value, line[1]) << "the panel's line holds the value whole";
    }
    TestCanvas alone(1000, 700), rest(1000, 700), whole(1000, 700);
    draw_panel(alone.canvas(), panel, alone.vinfo);
    FrameContent content{};
    content.known = true;
    content.local.tm_year = 126;
    content.local.tm_hour = 10;  // both hands up through the panel's side of the dial
    content.local.tm_min = 50;
    content.countdown = 60;  // the countdown ring at its largest
    draw_frame(rest.canvas(), content, rest.vinfo);
    content.panel = panel;
    draw_frame(whole.canvas(), content, whole.vinfo);
    countdown = 60;

    for (int i = 0; i < panel.count; ++i) {
        // Ink in the last character's cell of each value.
        const int last = 56 + 8 * (static_cast<int>(std::strlen(panel.lines[i].value)) - 1), top = 8 + 18 * i;
        int ink = 0;
        for (int y = top; y < top + 16; ++y)
            for (int x = last; x < last + 8; ++x)
                ink += alone.at(x, y) != 0;
        EXPECT_GT(ink, 0) << panel.lines[i].label << ": its last character";
    }
    int overlaps = 0;
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1000; ++x) {
            if (alone.at(x, y) != 0 && rest.at(x, y) != 0 && ++overlaps <= 5)
                ADD_FAILURE() << "the panel draws over the picture at " << x << "," << y;
            if ((x >= 800 || y >= 600) && whole.at(x, y) != 0 && ++overlaps <= 5)
                ADD_FAILURE() << "the picture draws beyond 800 x 600 at " << x << "," << y;
        }
    EXPECT_EQ(overlaps, 0);
}

// A frame's ink, band by band, holds every pixel the frame draws: the share
// of the screen written again writes black wherever the ink says nothing is
// drawn. Every radius of the countdown ring, the hands in every fifth minute
// of twelve hours, the texts and the longest panel, bands of one row and of
// a tile's 16 rows at every offset; and the ink is not the whole picture.
TEST(FrameInk, HoldsEveryPixelAFrameDraws)
{
    FrameContent content{};
    content.known = true;
    content.local.tm_year = 126;
    content.local.tm_mday = 22;
    content.panel.count = 7;
    for (PanelLine& line : content.panel.lines) {
        line.label = "host";
        std::memset(line.value, 'W', sizeof line.value - 1);
        line.value[sizeof line.value - 1] = '\0';
    }
    TestCanvas canvas(kPictureWidth, kPictureHeight);
    const auto rows = static_cast<int>(kPictureHeight), columns = static_cast<int>(kPictureWidth);
    for (int frame = 0; frame < 144; ++frame) {
        content.countdown = frame % 61;
        content.local.tm_hour = frame / 12;
        content.local.tm_min = frame % 12 * 5;
        content.local.tm_sec = frame % 60;
        content.panel.count = frame % 8;
        std::fill(canvas.pixels(), canvas.pixels() + canvas.size(), 0u);
        draw_frame(canvas.canvas(), content, canvas.vinfo);
        int missed = 0;
        for (int top = 0; top < rows; ++top)
            for (const int height : {1, 16}) {
                if (height == 16 && top % 16 != frame % 16)
                    continue;
                const InkChunks ink = frame_ink(content, top, top + height);
                for (int y = top; y < std::min(top + height, rows); ++y)
                    for (int x = 0; x < columns; ++x)
                        if (canvas.at(x, y) != 0 && (ink >> (x / kChunkPixels) & 1) == 0 && ++missed <= 3)
                            ADD_FAILURE() << "frame " << frame << ": pixel " << x << "," << y
                                          << " is drawn outside the ink of rows " << top << " to " << top + height;
            }
        ASSERT_EQ(missed, 0) << "frame " << frame;
    }
    countdown = 60;

    // Between the dial ring's sides, below the number and the hands of
    // 00:00, with the countdown ring at the centre: nothing is drawn, and
    // the ink says so.
    content.countdown = 0;
    content.local.tm_hour = 0;
    content.local.tm_min = 0;
    EXPECT_EQ(frame_ink(content, 380, 396) & ink_span(240, 560), InkChunks{0});
}

}  // namespace
