// The real clock binary, run against a stand-in framebuffer and a virtual
// wall clock preloaded into it.
#include <set>

#include "canvas_screen.h"
#include "clock_run.h"

using namespace clock_run;

namespace {

// FAKE_SCRIBBLE's byte ranges for a rectangle of the device: `width` pixels
// from column x, in `rows` rows from row `top`, after those already in ranges.
void add_rectangle(std::string* ranges, const Geometry& g, std::uint32_t x, std::uint32_t top, std::uint32_t rows,
                   std::uint32_t width)
{
    const std::uint32_t bpp = g.vinfo.bits_per_pixel / 8;
    for (std::uint32_t y = top; y < top + rows; ++y)
        ranges->append(ranges->empty() ? "" : ",")
            .append(std::to_string(std::size_t{y} * g.finfo.line_length + x * bpp))
            .append("+")
            .append(std::to_string(width * bpp));
}

TEST_F(ClockBinary, FirstFrameEqualsThePreviewOnEveryPixelFormat)
{
    Geometry directcolor = rgb565(800, 600);
    directcolor.finfo.visual = FB_VISUAL_DIRECTCOLOR;
    Geometry panned = xrgb8888(800, 600);
    panned.vinfo.yres_virtual = 1200;  // double buffered, the console on the lower half
    panned.vinfo.yoffset = 600;
    panned.finfo.smem_len *= 2;
    const struct {
        const char* name;
        Geometry g;
        std::size_t pageOffset;
        const char* request;  // a display request the clock must make, if any
    } table[] = {
        {"vesafb 800x600", xrgb8888(800, 600), 0, "FBIOBLANK 0"},
        {"ramfb padded rows", xrgb8888(800, 600, 4096), 0, nullptr},
        {"unaligned start", xrgb8888(800, 600), 0x340, nullptr},
        {"BGR", xbgr8888(800, 600), 0, nullptr},
        {"RGB565", rgb565(800, 600), 0, nullptr},
        {"RGB888", rgb888(640, 480), 0, nullptr},
        // A linear colour map: 32 levels of red and blue, 64 of green.
        {"directcolor", directcolor, 0, "FBIOPUTCMAP 64 65535 65535 65535"},
        {"panned away from the top", panned, 0, "FBIOPAN_DISPLAY 0 0"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Geometry g = row.g;
        g.finfo.smem_start += row.pageOffset;
        make_device(g, row.pageOffset);
        const ClockRun r = run_clock({});
        ASSERT_EQ(r.status, 0) << r.stderrText;
        ASSERT_EQ(r.times.size(), 1u);
        expect_device_shows(read_text(path("fb")), g, row.pageOffset, preview(g.vinfo, r.times[0], 60));
        if (row.request != nullptr) {
            EXPECT_LT(find_line(r.log, row.request), r.log.size());
        }
        std::remove(path("log").c_str());
    }
}

// Past 03:14:07 UTC on 19 January 2038 a 32-bit time_t has run out; on
// every processor the clock goes on: 2040-12-26 10:08:30 UTC here.
TEST_F(ClockBinary, ShowsTheTimeAfter2038)
{
    constexpr long long kAfter2038 = 2240129310;
    const Geometry g = xrgb8888(800, 600);
    make_device(g);
    const ClockRun r = run_clock({{"FAKE_CLOCK_START", std::to_string(kAfter2038) + ".25"}, {"FAKE_FB_CYCLES", "2"}});
    ASSERT_EQ(r.status, 0) << r.stderrText;
    ASSERT_EQ(r.times.size(), 2u);
    EXPECT_EQ(r.times[0], kAfter2038);
    EXPECT_EQ(r.times[1], kAfter2038 + 1);
    expect_device_shows(read_text(path("fb")), g, 0, preview(g.vinfo, r.times[1], 59));
}

TEST_F(ClockBinary, MapsLineLengthTimesRowsPlusThePageOffset)
{
    Geometry g = xrgb8888(800, 600, 4096);
    g.finfo.smem_start += 0x340;
    make_device(g, 0x340);
    const ClockRun r = run_clock({});
    ASSERT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.log.at(0), "mmap " + std::to_string(4096 * 600 + 0x340) + " 0");
}

TEST_F(ClockBinary, CountdownStepsOncePerCycleAndStopsAtZero)
{
    const Geometry g = xrgb8888(800, 600);
    make_device(g);
    const ClockRun r = run_clock({{"FAKE_FB_CYCLES", "62"}, {"FAKE_FB_SNAPSHOTS", "1,2,31,60,61,62"}});
    ASSERT_EQ(r.status, 0) << r.stderrText;
    ASSERT_EQ(r.times.size(), 62u);
    for (int cycle : {1, 2, 31, 60, 61, 62}) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const int shown = cycle <= 61 ? 61 - cycle : 0;
        expect_device_shows(read_text(path("fb." + std::to_string(cycle))), g, 0,
                            preview(g.vinfo, r.times[cycle - 1], shown));
    }
}

TEST_F(ClockBinary, ShowsEverySecondOnceWhateverTheTimingAndClockSteps)
{
    // Each row: where in its second the clock starts, what a clock reading
    // and a sleep's overshoot cost, clock steps; and so how far apart the
    // seconds of the cycles after each wait must be. A clock that drew the
    // coarse time() shows a second twice when it wakes up within 2.5 ms of
    // the boundary; one that slept a second after drawing skips seconds.
    const struct {
        const char* name;
        const char* fraction;
        const char* readNs;
        const char* lateNs;
        const char* script;
        std::map<std::size_t, long long> jumps;  // cycle -> seconds after the cycle before
    } table[] = {
        {"a quarter into the second", "25", "0", "0", "", {}},
        {"late in the second", "90", "0", "0", "", {}},
        {"later in the second", "95", "0", "0", "", {}},
        {"just before the boundary", "999", "0", "0", "", {}},
        {"exactly on the boundary", "000000000", "0", "0", "", {}},
        {"waking 0.5 ms late, before the coarse tick", "25", "0", "500000", "", {}},
        {"waking 1 ms late", "95", "0", "1000000", "", {}},
        {"waking 2 ms late", "999", "0", "2000000", "", {}},
        {"slow drawing and late sleeps", "25", "40000000", "3000000", "", {}},
        {"slow drawing begun late in the second", "95", "40000000", "0", "", {}},
        {"clock set back an hour", "25", "0", "0", "10:-3600", {{10, 1 - 3600}}},
        {"clock set forward an hour", "25", "0", "0", "10:+3600", {{10, 1 + 3600}}},
        {"clock set back two seconds", "25", "0", "0", "20:-2", {{20, -1}}},
    };
    make_device(xrgb8888(320, 240));
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        std::remove(path("log").c_str());
        const ClockRun r = run_clock({{"FAKE_FB_CYCLES", "40"},
                                      {"FAKE_CLOCK_START", std::to_string(kStart) + "." + row.fraction},
                                      {"FAKE_CLOCK_READ_NS", row.readNs},
                                      {"FAKE_CLOCK_LATE_NS", row.lateNs},
                                      {"FAKE_SCRIPT", row.script}});
        ASSERT_EQ(r.status, 0) << r.stderrText;
        ASSERT_EQ(r.times.size(), 40u);
        EXPECT_EQ(r.times[0], kStart);
        for (std::size_t i = 1; i < r.times.size(); ++i) {
            const auto jump = row.jumps.find(i);
            EXPECT_EQ(r.times[i] - r.times[i - 1], jump != row.jumps.end() ? jump->second : 1) << "cycle " << i;
        }
        // Each cycle starts at the boundary: one wait between two cycles.
        const auto waits =
            std::count_if(r.log.begin(), r.log.end(), [](const std::string& l) { return l.rfind("wait ", 0) == 0; });
        EXPECT_LE(waits, 41) << "the clock woke up before its second";
    }
}

TEST_F(ClockBinary, OwnsItsVirtualTerminalAndGivesItBack)
{
    const Geometry g = xrgb8888(320, 240);
    make_device(g);
    // Switched away at the 3rd wait and back at the 6th, ended at the 9th.
    // While away the device memory is read-only: a write kills the clock.
    const ClockRun r =
        run_clock({{"FAKE_VT", "2"}, {"FAKE_FB_CYCLES", "0"}, {"FAKE_SCRIPT", "3:release,6:acquire,9:15"}});
    EXPECT_EQ(r.signal, SIGTERM) << r.stderrText;
    EXPECT_EQ(r.stderrText, "");
    const auto& log = r.log;
    const std::size_t graphics = find_line(log, "KDSETMODE graphics");
    const std::size_t process = find_line(log, "VT_SETMODE process 10 12");
    const std::size_t unblank = find_line(log, "FBIOBLANK 0");
    const std::size_t firstDraw = static_cast<std::size_t>(
        std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("draw ", 0) == 0; }) -
        log.begin());
    EXPECT_LT(graphics, firstDraw);
    EXPECT_LT(process, firstDraw);
    EXPECT_LT(unblank, firstDraw);

    const std::size_t released = find_line(log, "VT_RELDISP released");
    const std::size_t acquired = find_line(log, "VT_RELDISP acquired", released);
    ASSERT_LT(released, log.size());
    ASSERT_LT(acquired, log.size());
    EXPECT_EQ(log[released - 1], "event release") << "the release is answered at once";
    for (std::size_t i = released; i < acquired; ++i)
        EXPECT_NE(log[i].rfind("draw ", 0), 0u) << "drawn while another terminal was shown: " << log[i];
    // Back on the clock's terminal: the display is made visible again and
    // the picture repainted before any wait.
    EXPECT_EQ(log.at(acquired + 1), "FBIOBLANK 0");
    std::size_t next = acquired + 1;
    while (next < log.size() && log[next].rfind("draw ", 0) != 0 && log[next].rfind("wait ", 0) != 0)
        ++next;
    ASSERT_LT(next, log.size());
    EXPECT_EQ(log[next].rfind("draw ", 0), 0u) << "repainted at once";

    // Ended: the terminal is given back after the last drawing.
    const std::size_t autoMode = find_line(log, "VT_SETMODE auto 0 0", acquired);
    const std::size_t text = find_line(log, "KDSETMODE text", acquired);
    EXPECT_LT(autoMode, log.size());
    EXPECT_LT(text, log.size());
    EXPECT_EQ(log.back().rfind("draw ", 0) == 0, false);
}

TEST_F(ClockBinary, StartedOnAHiddenTerminalWaitsUntilItIsShown)
{
    const Geometry g = xrgb8888(320, 240);
    make_device(g);
    // The terminal shown holds the screen: the clock's request to show its
    // own changes nothing until the user switches.
    const ClockRun r = run_clock({{"FAKE_VT", "2"},
                                  {"FAKE_VT_SHOWN", "1"},
                                  {"FAKE_VT_HELD", "1"},
                                  {"FAKE_FB_CYCLES", "3"},
                                  {"FAKE_SCRIPT", "2:acquire"}});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    const std::size_t acquired = find_line(r.log, "VT_RELDISP acquired");
    ASSERT_LT(acquired, r.log.size());
    // Neither drawn nor the display touched (unblanked, panned, its colours
    // or mode set) while another terminal is shown.
    for (std::size_t i = 0; i < acquired; ++i)
        for (const char* touch : {"draw ", "FBIOBLANK", "FBIOPAN_DISPLAY", "FBIOPUTCMAP", "FBIOPUT_VSCREENINFO"})
            EXPECT_NE(r.log[i].rfind(touch, 0), 0u) << r.log[i] << ": before its terminal was shown";
    EXPECT_LT(find_line(r.log, "FBIOBLANK 0", acquired), r.log.size()) << "the display never unblanked";
    ASSERT_EQ(r.times.size(), 3u);
    expect_device_shows(read_text(path("fb")), g, 0, preview(g.vinfo, r.times.back(), 58));
}

TEST_F(ClockBinary, EndsBySignalWithTheTerminalGivenBack)
{
    make_device(xrgb8888(320, 240));
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        std::remove(path("log").c_str());
        const ClockRun r =
            run_clock({{"FAKE_VT", "2"}, {"FAKE_FB_CYCLES", "0"}, {"FAKE_SCRIPT", "4:" + std::to_string(signal)}});
        EXPECT_EQ(r.signal, signal);
        EXPECT_EQ(r.times.size(), 4u);
        ASSERT_GE(r.log.size(), 2u);
        EXPECT_EQ(r.log[r.log.size() - 2], "VT_SETMODE auto 0 0");
        EXPECT_EQ(r.log.back(), "KDSETMODE text");
    }
    // A stop request from the terminal (Ctrl-Z) is ignored: a stopped clock
    // would hold every switch away from its terminal.
    std::remove(path("log").c_str());
    const ClockRun stopped = run_clock(
        {{"FAKE_VT", "2"}, {"FAKE_FB_CYCLES", "0"}, {"FAKE_SCRIPT", "3:" + std::to_string(SIGTSTP) + ",6:15"}});
    EXPECT_EQ(stopped.signal, SIGTERM);
    EXPECT_EQ(stopped.times.size(), 6u);

    // Without a terminal it ends the same way and touches none.
    std::remove(path("log").c_str());
    const ClockRun r = run_clock({{"FAKE_FB_CYCLES", "0"}, {"FAKE_SCRIPT", "4:15"}});
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(find_line(r.log, "KDSETMODE graphics"), r.log.size());
}

// What the clock can do without, it goes on without, and says so once on
// standard error (the journal, under its service): the terminal's graphics
// mode, the device's description asked again each cycle (it draws on into
// the mapping, which stays valid), a new device's mode.
TEST_F(ClockBinary, DrawsOnWithoutWhatTheDeviceOrTerminalRefusesAndSaysSoOnce)
{
    const struct {
        const char* fail;
        const char* script;
        const char* said;
    } rows[] = {
        {"graphics", "",
         "clock: cannot set tty2 to graphics mode: Operation not permitted; console text may show over the clock\n"},
        {"recheck", "",
         "clock: cannot ask the framebuffer for its mode: Input/output error; drawing on as it was mapped\n"},
        {"setmode", "2:mode",
         "clock: cannot set the framebuffer's mode: Invalid argument; drawing on in the mode it has\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fail);
        std::remove(path("log").c_str());
        make_device(xrgb8888(320, 240));
        make_device(xrgb8888(240, 160), 0, "2");
        const ClockRun r = run_clock({{"FAKE_VT", "2"},
                                      {"FAKE_FB_CYCLES", "5"},
                                      {"FAKE_FB_FAIL", row.fail},
                                      {"FAKE_FB_INFO2", path("info2")},
                                      {"FAKE_SCRIPT", row.script}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.stderrText, row.said);
        EXPECT_EQ(r.times.size(), 5u);
    }
}

TEST_F(ClockBinary, EveryFrameEqualsTheWholePictureThroughSwitchesModesAndClockSteps)
{
    // Writing only the tiles that changed must leave the device, after
    // every cycle, exactly as a whole picture of that second and countdown
    // would: through clock steps of seconds and of days either way, a
    // countdown that runs out, switches away and back (the console paints
    // the screen meanwhile), and a new mode of another size and depth in
    // the same memory (padded RGB565 rows, then packed 32-bit ones that cut
    // the picture).
    Geometry first = rgb565(800, 600);
    first.finfo.line_length = 1664;
    first.finfo.smem_len = 1664 * 600;
    const Geometry second = xrgb8888(640, 360);
    make_device(first);
    make_device(second, 0, "2");
    // While the clock's terminal is away a wait lasts until the next event:
    // every switch away is followed by one back at the next wait, or after
    // a clock step.
    std::string script;
    std::uint32_t seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    auto add = [&script](int wait, const std::string& event) {
        script += (script.empty() ? "" : ",") + std::to_string(wait) + ":" + event;
    };
    int wait = 2;
    bool modeChanged = false;
    for (; wait < 230; wait += 1 + static_cast<int>(next() % 4)) {
        const std::uint32_t kind = next() % 6;
        if (wait >= 120 && !modeChanged) {
            add(wait, "mode");
            modeChanged = true;
        } else if (kind == 0) {
            // Back in the same second, or in a later one.
            add(wait, "release");
            if (next() % 2 == 0)
                add(++wait, "+" + std::to_string(1 + next() % 5));
            add(++wait, "acquire");
        } else if (kind == 1) {
            add(wait, "-" + std::to_string(next() % 100000));
        } else if (kind == 2) {
            add(wait, "+" + std::to_string(next() % 100000));
        } else if (kind == 3) {
            add(wait, "+" + std::to_string(next() % 3));
        }
    }
    const ClockRun r = run_clock({{"FAKE_VT", "2"},
                                  {"FAKE_FB_CYCLES", "0"},
                                  {"FAKE_FB_INFO2", path("info2")},
                                  {"FAKE_FB_SNAPSHOTS", "all"},
                                  {"FAKE_SCRIPT", script + "," + std::to_string(wait + 3) + ":15"}});
    EXPECT_EQ(r.signal, SIGTERM) << r.stderrText;
    ASSERT_GT(r.times.size(), 180u);

    // Each cycle's screen, from the mapping before it in the log; each
    // cycle's countdown, one lower for each new second (a second composed
    // again, for a new mode, shows the same one).
    const std::size_t firstLength = std::size_t{first.finfo.line_length} * 600;
    const Geometry* screen = &first;
    std::vector<const Geometry*> screens;
    for (const std::string& line : r.log) {
        if (line.rfind("mmap ", 0) == 0)
            screen = std::stoull(line.substr(5)) == firstLength ? &first : &second;
        else if (line.rfind("draw ", 0) == 0)
            screens.push_back(screen);
    }
    ASSERT_EQ(screens.size(), r.times.size());
    EXPECT_EQ(screens.back(), &second) << "the mode was never changed";
    int countdown = 60;
    for (std::size_t cycle = 0; cycle < r.times.size(); ++cycle) {
        if (cycle > 0 && r.times[cycle] != r.times[cycle - 1] && countdown > 0)
            --countdown;
        SCOPED_TRACE("cycle " + std::to_string(cycle + 1) + ", second " + std::to_string(r.times[cycle]) +
                     ", countdown " + std::to_string(countdown));
        const Geometry& g = *screens[cycle];
        std::vector<std::uint32_t> expected(std::size_t{g.vinfo.xres_virtual} * g.vinfo.yres_virtual);
        render_frame(expected.data(), canvas_screen(g.vinfo.xres_virtual, g.vinfo.yres_virtual), r.times[cycle],
                     countdown);
        const std::string memory = read_text(path("fb." + std::to_string(cycle + 1)));
        Geometry seen = g;
        seen.finfo.smem_len = static_cast<std::uint32_t>(memory.size());  // the rest of the memory, not compared
        expect_device_shows(memory, seen, 0, expected);
        std::remove(path("fb." + std::to_string(cycle + 1)).c_str());
        if (HasFailure())
            break;
    }
}

// Another writer's pixels, in the picture's black, in a panel line that
// never changes and far from the picture on a 3840 x 2160 screen, are the
// clock's again within nine cycles, a share at a time (not all in the
// first cycle, and never undone); a resume from suspend that lost the
// device's memory, and a wall-clock step after more damage, are repainted
// whole in the next cycle, the panel's host and kernel lines included.
TEST_F(ClockBinary, RepairsAnotherWritersPixelsWithinNineCyclesAndRepaintsAfterAResumeOrAStep)
{
    const Geometry g = rgb565(3840, 2160);
    make_device(g);
    const std::size_t stride = g.finfo.line_length, bpp = 2;
    struct Square {
        std::uint32_t x, y;
    };
    const Square squares[] = {{390, 40}, {60, 8}, {3800, 2120}, {2000, 1000}};
    std::string ranges;
    for (const Square& q : squares)
        add_rectangle(&ranges, g, q.x, q.y, 16, 16);
    const ClockRun r = run_clock({{"FAKE_FB_CYCLES", "20"},
                                  {"FAKE_SCRIBBLE", ranges},
                                  {"FAKE_FB_SNAPSHOTS", "3,4,5,6,7,8,9,10,11,12,13,15,19"},
                                  {"FAKE_SCRIPT", "3:scribble,14:resume,17:scribble,18:+3600"}});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    ASSERT_EQ(r.times.size(), 20u);

    auto snapshot = [&](int cycle) { return read_text(path("fb." + std::to_string(cycle))); };
    const std::string before = snapshot(3);
    auto square_is = [&](const std::string& memory, const Square& q, bool healed) {
        for (std::uint32_t y = q.y; y < q.y + 16; ++y) {
            const std::size_t at = y * stride + q.x * bpp;
            const bool scribbled =
                std::all_of(memory.begin() + static_cast<long>(at), memory.begin() + static_cast<long>(at + 16 * bpp),
                            [](char b) { return b == '\xA5'; });
            if (healed ? memory.compare(at, 16 * bpp, before, at, 16 * bpp) != 0 : !scribbled)
                return false;
        }
        return true;
    };
    std::vector<int> healedAt(std::size(squares), 0);
    for (int cycle = 4; cycle <= 12; ++cycle) {
        const std::string memory = snapshot(cycle);
        for (std::size_t i = 0; i < std::size(squares); ++i) {
            if (healedAt[i] == 0 && square_is(memory, squares[i], true))
                healedAt[i] = cycle;
            EXPECT_TRUE(square_is(memory, squares[i], healedAt[i] != 0))
                << "square " << i << " after cycle " << cycle << ": neither scribbled nor the picture";
        }
    }
    for (std::size_t i = 0; i < std::size(squares); ++i)
        EXPECT_NE(healedAt[i], 0) << "square " << i << " was not repaired within nine cycles";
    EXPECT_NE(*std::min_element(healedAt.begin(), healedAt.end()), *std::max_element(healedAt.begin(), healedAt.end()))
        << "every square repaired in one cycle: the whole screen written";
    expect_device_shows(snapshot(12), g, 0, preview(g.vinfo, r.times[11], 60 - 11));

    // The resume (after cycle 14) and the step (after 18): the whole picture
    // at once, and the panel's first lines as they were.
    for (const int cycle : {15, 19}) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const std::string memory = snapshot(cycle);
        expect_device_shows(memory, g, 0, preview(g.vinfo, r.times[cycle - 1], 60 - (cycle - 1)));
        for (std::uint32_t y = 8; y < 44; ++y)
            EXPECT_EQ(memory.compare(y * stride, 640 * bpp, before, y * stride, 640 * bpp), 0)
                << "the panel's host and kernel lines, row " << y;
    }
}

// Every row is written again within nine cycles, whatever the screen's
// height: a strip scribbled down every row, the last ones too, is the
// picture again after the nine cycles that follow, on heights that nine
// does not divide.
TEST_F(ClockBinary, RepairsEveryRowWithinNineCyclesOnAnyHeight)
{
    for (const std::uint32_t height : {601u, 1000u, 2161u}) {
        SCOPED_TRACE(std::to_string(height) + " rows");
        const Geometry g = rgb565(800, height);
        make_device(g);
        std::remove(path("log").c_str());
        std::string ranges;
        add_rectangle(&ranges, g, 760, 0, height, 16);
        const ClockRun r = run_clock({{"FAKE_FB_CYCLES", "12"},
                                      {"FAKE_SCRIBBLE", ranges},
                                      {"FAKE_FB_SNAPSHOTS", "12"},
                                      {"FAKE_SCRIPT", "3:scribble"}});
        EXPECT_EQ(r.status, 0) << r.stderrText;
        ASSERT_EQ(r.times.size(), 12u);
        expect_device_shows(read_text(path("fb.12")), g, 0, preview(g.vinfo, r.times[11], 60 - 11));
    }
}

// A step of the wall clock (set by hand, or by a time service) is a sign
// that the machine may have slept and its device lost what it showed: the
// next cycle writes the whole picture, whichever way the step goes, for
// steps of an hour and of a few hundredths of a second. Slewing, which
// moves the wall clock by at most half a millisecond a second, is no step:
// the picture is healed a share at a time as usual.
TEST_F(ClockBinary, RepaintsWholeAfterAWallClockStepEitherWayAndNotForSlewing)
{
    const Geometry g = rgb565(800, 900);
    // Squares in three of the nine shares: two cycles heal at most two.
    const std::uint32_t rows[] = {20, 450, 880};
    std::string ranges;
    for (const std::uint32_t top : rows)
        add_rectangle(&ranges, g, 700, top, 8, 16);
    const struct {
        const char* step;
        bool whole;
    } steps[] = {{"+3600", true},  {"-3600", true},   {"+0.015", true},
                 {"-0.015", true}, {"+0.004", false}, {"-0.004", false}};
    for (const auto& row : steps) {
        SCOPED_TRACE(std::string("step ") + row.step);
        make_device(g);
        std::remove(path("log").c_str());
        const ClockRun r = run_clock({{"FAKE_FB_CYCLES", "5"},
                                      {"FAKE_SCRIBBLE", ranges},
                                      {"FAKE_FB_SNAPSHOTS", "5"},
                                      {"FAKE_SCRIPT", std::string("3:scribble,4:") + row.step}});
        EXPECT_EQ(r.status, 0) << r.stderrText;
        ASSERT_EQ(r.times.size(), 5u);
        const std::string memory = read_text(path("fb.5"));
        int scribbled = 0;
        for (const std::uint32_t top : rows)
            scribbled += memory.compare(top * g.finfo.line_length + 700 * 2, 32, std::string(32, '\xA5')) == 0;
        if (row.whole)
            expect_device_shows(memory, g, 0, preview(g.vinfo, r.times[4], 60 - 4));
        else
            EXPECT_GT(scribbled, 0) << "the whole picture written for slewing";
    }
}

// Device memory that holds nothing of the screen, as odd drivers report it.
Geometry shows_nothing(std::uint32_t width, std::uint32_t height, std::uint32_t lineLength, std::uint32_t smemLen,
                       std::uint64_t pageOffset = 0)
{
    Geometry g = xrgb8888(width, height);
    g.finfo.line_length = lineLength;
    g.finfo.smem_len = smemLen;
    g.finfo.smem_start += pageOffset;
    return g;
}

std::string nothing_shown(const char* values)
{
    return std::string(
               "Error mapping framebuffer device to memory: no pixel of the screen lies inside the device "
               "memory (") +
           values + ")\n";
}

TEST_F(ClockBinary, StartUpFailuresReportAndExitWithTheirStatus)
{
    const Geometry palette = palette8(640, 480);
    Geometry nonstandard = xrgb8888(640, 480);
    nonstandard.vinfo.nonstd = 1;
    Geometry directcolor = xrgb8888(640, 480);
    directcolor.finfo.visual = FB_VISUAL_DIRECTCOLOR;
    const struct {
        const char* name;
        std::map<std::string, std::string> vars;
        Geometry g;
        std::string message;
        int status;
        bool closes;
        bool restarted;  // by systemd: only a device that went away may come back
    } table[] = {
        // clang-format off
        {"no device", {{"FAKE_FB_DEVICE", "absent"}}, xrgb8888(8, 8),
         "Error: cannot open framebuffer device: No such file or directory\n", 1, false, true},
        {"no permission", {{"FAKE_FB_DEVICE", "denied"}}, xrgb8888(8, 8),
         "Error: cannot open framebuffer device: Permission denied\n"
         "Only root and the members of group video may draw on /dev/fb0: have root add you (usermod -aG video " +
             login_name() + ") and log in again, or run clock as root.\n", 1, false, true},
        {"not a framebuffer", {{"FAKE_FB_FAIL", "vinfo"}}, xrgb8888(8, 8),
         "Error reading variable information: Inappropriate ioctl for device\n", 2, true, false},
        {"no fixed information", {{"FAKE_FB_FAIL", "finfo"}}, xrgb8888(8, 8),
         "Error reading fixed information: Inappropriate ioctl for device\n", 2, true, false},
        {"mapping fails", {{"FAKE_FB_FAIL", "mmap"}}, xrgb8888(8, 8),
         "Error mapping framebuffer device to memory: Cannot allocate memory\n", 3, true, false},
        {"virtual screen far larger than the memory", {}, shows_nothing(65535, 65535, 0, 4096),
         nothing_shown("xres_virtual 65535, yres_virtual 65535, 32 bits per pixel, line_length 0, smem_len 4096"), 3,
         true, false},
        {"no width and no line length", {}, shows_nothing(0, 600, 0, 3840000),
         nothing_shown("xres_virtual 0, yres_virtual 600, 32 bits per pixel, line_length 0, smem_len 3840000"), 3, true, false},
        {"no width", {}, shows_nothing(0, 600, 3200, 3840000),
         nothing_shown("xres_virtual 0, yres_virtual 600, 32 bits per pixel, line_length 3200, smem_len 3840000"), 3,
         true, false},
        {"memory below one row", {}, shows_nothing(800, 600, 3200, 1000),
         nothing_shown("xres_virtual 800, yres_virtual 600, 32 bits per pixel, line_length 3200, smem_len 1000"), 3, true, false},
        {"rows of one byte", {}, shows_nothing(800, 600, 1, 3840000),
         nothing_shown("xres_virtual 800, yres_virtual 600, 32 bits per pixel, line_length 1, smem_len 3840000"), 3, true, false},
        {"no rows", {}, shows_nothing(800, 0, 3200, 3840000),
         nothing_shown("xres_virtual 800, yres_virtual 0, 32 bits per pixel, line_length 3200, smem_len 3840000"), 3, true, false},
        {"no rows, unaligned start", {}, shows_nothing(800, 0, 3200, 3840000, 0x340),
         nothing_shown("xres_virtual 800, yres_virtual 0, 32 bits per pixel, line_length 3200, smem_len 3840000"), 3, true, false},
        {"no memory", {}, shows_nothing(800, 600, 3200, 0),
         nothing_shown("xres_virtual 800, yres_virtual 600, 32 bits per pixel, line_length 3200, smem_len 0"), 3, true, false},
        {"palette device", {}, palette,
         "Error: unsupported framebuffer pixel format: 8 bits per pixel, pseudocolor visual "
         "(needs truecolor or directcolor packed pixels of 8, 16, 24 or 32 bits)\n", 4, true, false},
        {"non-standard layout", {}, nonstandard,
         "Error: unsupported framebuffer pixel format: 32 bits per pixel, truecolor visual, non-standard layout "
         "(needs truecolor or directcolor packed pixels of 8, 16, 24 or 32 bits)\n", 4, true, false},
        {"directcolor map refused", {{"FAKE_FB_FAIL", "cmap"}}, directcolor,
         "Error: cannot load the directcolor colour map: Inappropriate ioctl for device\n", 4, true, false},
        // clang-format on
    };
    // The statuses the service is not restarted after, from its unit.
    std::set<int> prevented;
    std::istringstream unit(read_text(CLOCK_UNIT));
    for (std::string line; std::getline(unit, line);)
        if (line.rfind("RestartPreventExitStatus=", 0) == 0) {
            std::istringstream statuses(line.substr(line.find('=') + 1));
            for (int status; statuses >> status;)
                prevented.insert(status);
        }
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(prevented.count(row.status) == 0, row.restarted) << "the unit's restart policy";
        make_device(row.g);
        std::remove(path("log").c_str());
        const ClockRun r = run_clock(row.vars);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.stderrText, row.message);
        EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "close"), row.closes ? 1 : 0);
        EXPECT_TRUE(r.times.empty()) << "nothing is drawn";
    }
}

}  // namespace
