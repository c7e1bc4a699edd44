// The clock's cycle, which composes only around the chunks whose content
// changed and writes those, with a share of the screen, against the full
// composer: through hundreds of frames of steps, jumps, a countdown, lost
// times and changing panels, on screens whose sides are no multiple of a
// tile, shorter than the rings and in two pixel formats, the device must
// hold exactly the whole frame's conversion after every cycle; the cycle
// must write each chunk its marks and its share hold once, no more, and
// little more than what differs; it must never allocate. Pixels another
// writer changed are the picture's again once their share came round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "canvas_screen.h"
#include "frame.h"
#include "pixel_format.h"
#include "present.h"
#include "repaint.h"
#include "screen_geometry.h"

// Every allocation of the test program is counted, so that a test sees
// one made where none may be. Every form that new and delete take without
// an alignment is replaced, so that each allocation and its release meet
// in malloc and free (GoogleTest allocates with the nothrow form, which
// AddressSanitizer would otherwise give its own). Not inlined: GCC 14,
// seeing free() inlined where the pointer came from operator new, would
// take the pair for a mismatch (-Wmismatched-new-delete).
namespace {
std::size_t allocations = 0;
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size != 0 ? size : 1);
}
[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (void* p = operator new(size, std::nothrow))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return operator new(size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept
{
    return operator new(size, nothrow);
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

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
        const CanvasWindow all{0, 0, vinfo.xres_virtual, vinfo.yres_virtual};
        draw_frame(Canvas(canvas.data(), all), content, vinfo);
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

// The bytes a cycle must write: every chunk marked (cut at the screen's
// right edge) and the share's rows beyond the picture.
std::size_t owed_bytes(const ChangedChunks& marks, RowShare share, const fb_var_screeninfo& vinfo, std::size_t bpp)
{
    std::size_t bytes = 0;
    for (std::uint32_t y = 0; y < marks.rows; ++y)
        for (std::uint32_t c = 0; c < marks.columns; ++c)
            if (changed_chunk(marks, c, y))
                bytes += std::min(kChunkPixels, vinfo.xres_virtual - c * kChunkPixels) * bpp;
    for (std::uint32_t y = share.top; y < std::min(share.top + share.count, vinfo.yres_virtual); ++y)
        bytes += (vinfo.xres_virtual - (y < kPictureHeight ? std::min(kPictureWidth, vinfo.xres_virtual) : 0)) * bpp;
    return bytes;
}

// The rows and 64-chunk words that hold marks, read from the bits alone.
std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t> marked_bounds(const ChangedChunks& marks)
{
    std::uint32_t firstRow = UINT32_MAX, endRow = 0, firstWord = UINT32_MAX, endWord = 0;
    for (std::uint32_t y = 0; y < marks.rows; ++y)
        for (std::uint32_t word = 0; word < marks.rowWords; ++word)
            if (changed_word(marks, y, word) != 0) {
                firstRow = std::min(firstRow, y);
                endRow = y + 1;
                firstWord = std::min(firstWord, word);
                endWord = std::max(endWord, word + 1);
            }
    return {firstRow, endRow, firstWord, endWord};
}

// The screen, its device memory and the cycle, as the clock has them.
struct Screen {
    PixelFormat format;
    fb_var_screeninfo vinfo;
    std::size_t stride;
    std::vector<unsigned char> device;
    DeviceMemory memory;
    Repaint repaint;

    explicit Screen(const Geometry& g)
    {
        char why[128];
        EXPECT_TRUE(pick_pixel_format(g.vinfo, g.finfo, &format, why, sizeof why));
        vinfo = canvas_screen(g.vinfo.xres_virtual, g.vinfo.yres_virtual);
        stride = g.finfo.line_length;
        device.assign(stride * vinfo.yres_virtual, 0xEE);
        memory = {&format, device.data(), stride, vinfo.yres_virtual, vinfo.xres_virtual};
        size_repaint(&repaint, memory, vinfo);
    }
};

std::string name_of(const fb_var_screeninfo& v, std::uint32_t bits)
{
    return std::to_string(v.xres_virtual) + "x" + std::to_string(v.yres_virtual) + "x" + std::to_string(bits);
}

TEST(Repaint, EveryCycleLeavesTheDeviceEqualToTheWholeFrame)
{
    // Screens shorter than the countdown ring (502 rows) and narrower than
    // the picture among them.
    for (const Geometry& g : {xrgb8888(800, 600), rgb565(1000, 707), xrgb8888(333, 517), xrgb8888(1283, 731),
                              xrgb8888(800, 480), rgb565(641, 301)}) {
        SCOPED_TRACE(name_of(g.vinfo, g.vinfo.bits_per_pixel));
        Screen screen(g);
        const fb_var_screeninfo& vinfo = screen.vinfo;
        const std::size_t bpp = screen.format.bytesPerPixel;
        std::uint32_t healTop = 0;
        WholeFrame whole;
        ChangedChunks marks, changes;
        size_changed_chunks(&marks, vinfo);
        size_changed_chunks(&changes, vinfo);

        Random random{g.vinfo.xres_virtual};
        std::time_t second = 1798538910;  // 2026-12-22 10:08:30 UTC
        FrameContent shown{};
        shown.countdown = 60;
        repaint_whole(&screen.repaint, screen.memory, shown, vinfo);
        ASSERT_EQ(screen.device, whole.of(shown, vinfo, screen.format, screen.stride));
        std::vector<unsigned char> was = screen.device;
        std::size_t allWritten = 0, allNeeded = 0, allShares = 0, widest = 0;
        for (int cycle = 0; cycle < 300; ++cycle) {
            FrameContent next = shown;
            const std::uint32_t event = cycle == 150 ? 7 : random.next() % 40;
            // Mostly a second on; now and then the clock set by minutes,
            // hours or years either way, or the same second again; once
            // everything at once.
            second += event == 0   ? -static_cast<std::time_t>(random.next() % 100000000)
                      : event == 1 ? static_cast<std::time_t>(random.next() % 100000000)
                      : event == 2 ? static_cast<std::time_t>(random.next() % 7200) - 3600
                      : event == 3 ? 0
                      : event == 7 ? 400000000
                                   : 1;
            gmtime_r(&second, &next.local);
            next.known = event != 4;  // a time that could not be converted
            if (event != 3 && next.countdown > 0)
                --next.countdown;
            if (event == 5)
                next.countdown = static_cast<int>(random.next() % 61);
            change_panel(&next.panel, &random);
            if (event == 7) {
                // More than a cycle stages at once: every line of the panel
                // new and as long as it can be.
                next.countdown = next.countdown > 30 ? 0 : 60;
                next.panel.count = 7;
                for (PanelLine& line : next.panel.lines) {
                    line.label = kLabels[random.next() % 7];
                    for (std::size_t k = 0; k + 1 < sizeof line.value; ++k)
                        line.value[k] = static_cast<char>('!' + random.next() % 94);
                    line.value[sizeof line.value - 1] = '\0';
                }
            }
            if (event == 6) {
                repaint_whole(&screen.repaint, screen.memory, next, vinfo);
                shown = next;
                ASSERT_EQ(screen.device, whole.of(shown, vinfo, screen.format, screen.stride)) << "cycle " << cycle;
                was = screen.device;
                continue;
            }

            // The marks the cycle must follow (the frame's changes) and what it
            // must write (those and its share).
            const RowShare share = next_share(&healTop, vinfo.yres_virtual);
            clear_changed_chunks(&changes);
            mark_frame_changes(&changes, shown, next);
            clear_changed_chunks(&marks);
            mark_frame_changes(&marks, shown, next);
            mark_changed(&marks, 0, share.top, kPictureWidth,
                         std::min<std::int64_t>(std::int64_t{share.top} + share.count, kPictureHeight));

            const std::size_t before = allocations;
            const std::size_t written = repaint_changes(&screen.repaint, screen.memory, shown, next, share, vinfo);
            ASSERT_EQ(allocations, before) << "cycle " << cycle << " allocated";
            shown = next;
            ASSERT_EQ(screen.device, whole.of(shown, vinfo, screen.format, screen.stride)) << "cycle " << cycle;

            // Each chunk it owes written once, nothing else; the bounds of
            // its marks this cycle's alone; no window larger than its buffer.
            EXPECT_EQ(written, owed_bytes(marks, share, vinfo, bpp)) << "cycle " << cycle;
            const ChangedChunks& kept = screen.repaint.changed;
            ASSERT_LE(kept.endRow, vinfo.yres_virtual) << "cycle " << cycle << ": a mark below the screen";
            EXPECT_EQ(std::tie(kept.firstRow, kept.endRow, kept.firstWord, kept.endWord), marked_bounds(changes))
                << "cycle " << cycle;
            for (const CanvasWindow& w : screen.repaint.windows) {
                ASSERT_LE(std::size_t{w.width} * w.height, screen.repaint.fresh.size()) << "cycle " << cycle;
                widest = std::max<std::size_t>(widest, w.width);
            }

            // What the marks of the changes cost in writes: little beyond
            // the chunks that differ.
            const std::size_t needed = differing_chunks(was, screen.device, screen.stride, vinfo, bpp);
            const std::size_t marked = owed_bytes(changes, {0, 0}, vinfo, bpp);
            // (a glyph's column of chunks at the right edge, where the glyph
            // lies beyond the screen, allowed).
            EXPECT_LE(marked, 2 * needed + 64 * kChunkPixels * bpp) << "cycle " << cycle;
            allWritten += written;
            allShares += written - marked;
            allNeeded += needed;
            was = screen.device;
        }
        EXPECT_LE(static_cast<double>(allWritten - allShares), 1.1 * static_cast<double>(allNeeded));
        // Changes wider than a window (a new host name of 64 characters)
        // were cut into windows as wide as a window may be.
        EXPECT_EQ(widest, std::min(kWindowColumns, vinfo.xres_virtual));
    }
}

// Another writer's pixels, in the dial, in a panel line that never changes
// and in the black far from the picture down to the last row, are the
// picture's again within nine cycles, on screens whose heights nine divides
// and does not, a share at a time: a share is all a cycle writes beyond
// what changed.
TEST(Repaint, AnotherWritersPixelsAreThePicturesAgainWhenTheirShareComesRound)
{
    for (const Geometry& g : {xrgb8888(3840, 2160), rgb565(1920, 1080), xrgb8888(800, 480), rgb565(1366, 768)}) {
        SCOPED_TRACE(name_of(g.vinfo, g.vinfo.bits_per_pixel));
        Screen screen(g);
        const fb_var_screeninfo& vinfo = screen.vinfo;
        const std::size_t bpp = screen.format.bytesPerPixel;
        WholeFrame whole;
        std::time_t second = 1798538910;
        FrameContent shown{};
        gmtime_r(&second, &shown.local);
        shown.known = true;
        shown.countdown = 0;
        shown.panel.count = 1;
        shown.panel.lines[0] = {"host", "kiosk"};
        repaint_whole(&screen.repaint, screen.memory, shown, vinfo);

        struct Square {
            std::uint32_t x, y;
        };
        const std::uint32_t w = vinfo.xres_virtual, h = vinfo.yres_virtual;
        // The dial's ring, the panel's host line, inside the dial where
        // nothing is drawn, the far corner down to the last row.
        const Square squares[] = {{390, 40}, {8, 8}, {480, 400}, {w - 20, h - 16}};
        for (const Square& q : squares)
            for (std::uint32_t y = q.y; y < q.y + 16; ++y)
                std::memset(&screen.device[y * screen.stride + q.x * bpp], 0xA5, 16 * bpp);

        // Each row of a square is untouched until it is the picture again,
        // and stays so; they come right in more than one cycle (a share at a
        // time, not the whole screen), and all of them within nine.
        std::vector<bool> rowHealed(h, false);
        std::uint32_t healTop = 0, cyclesThatHealed = 0;
        for (std::uint32_t cycle = 0; cycle < kHealCycles; ++cycle) {
            FrameContent next = shown;
            ++second;
            gmtime_r(&second, &next.local);
            repaint_changes(&screen.repaint, screen.memory, shown, next, next_share(&healTop, h), vinfo);
            shown = next;
            const std::vector<unsigned char>& expected = whole.of(shown, vinfo, screen.format, screen.stride);
            bool healedNow = false;
            for (const Square& q : squares)
                for (std::uint32_t y = q.y; y < q.y + 16; ++y) {
                    const std::size_t at = y * screen.stride + q.x * bpp;
                    const bool healed = std::memcmp(&screen.device[at], &expected[at], 16 * bpp) == 0;
                    const bool untouched = std::all_of(&screen.device[at], &screen.device[at + 16 * bpp],
                                                       [](unsigned char b) { return b == 0xA5; });
                    ASSERT_TRUE(healed || (untouched && !rowHealed[y]))
                        << "cycle " << cycle << ", square at " << q.x << "," << q.y << ", row " << y;
                    healedNow = healedNow || (healed && !rowHealed[y]);
                    rowHealed[y] = rowHealed[y] || healed;
                }
            cyclesThatHealed += healedNow;
        }
        EXPECT_GT(cyclesThatHealed, 1u) << "the whole screen written in one cycle";
        EXPECT_EQ(screen.device, whole.of(shown, vinfo, screen.format, screen.stride));
    }
}

}  // namespace
