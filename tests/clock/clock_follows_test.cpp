// The clock binary follows its terminal, its device and its time zone: it
// brings its terminal to the screen, ignores switch signals the kernel did
// not send, moves to a new device when its own goes away or changes, and
// shows a new zone's time once its zone file is replaced.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>

#include "clock_run.h"

using namespace clock_run;

namespace {

std::size_t first_draw(const std::vector<std::string>& log, std::size_t from = 0)
{
    for (std::size_t i = from; i < log.size(); ++i)
        if (log[i].rfind("draw ", 0) == 0)
            return i;
    return log.size();
}

// How many different seconds were drawn: the countdown's steps.
int distinct_seconds(const std::vector<long long>& times)
{
    int n = 0;
    for (std::size_t i = 0; i < times.size(); ++i)
        n += i == 0 || times[i] != times[i - 1];
    return n;
}

// The clock on its terminal, shown, with "fb2" as the device that a
// scripted "plug" brings.
class ClockWithNextDevice : public ClockBinary {
protected:
    ClockRun run_with_next_device(const std::string& script)
    {
        return run_clock({{"FAKE_VT", "2"},
                          {"FAKE_FB_CYCLES", "0"},
                          {"FAKE_FB_DEVICE2", path("fb2")},
                          {"FAKE_FB_INFO2", path("info2")},
                          {"FAKE_SCRIPT", script}});
    }
};

TEST_F(ClockBinary, BringsItsTerminalToTheScreenAndTheFormerOneBackAtTheEnd)
{
    make_device(xrgb8888(320, 240));
    const ClockRun r =
        run_clock({{"FAKE_VT", "2"}, {"FAKE_VT_SHOWN", "1"}, {"FAKE_FB_CYCLES", "0"}, {"FAKE_SCRIPT", "3:15"}});
    EXPECT_EQ(r.signal, SIGTERM) << r.stderrText;
    const std::size_t activate = find_line(r.log, "VT_ACTIVATE 2");
    const std::size_t process = find_line(r.log, "VT_SETMODE process 10 12");
    ASSERT_LT(activate, r.log.size());
    EXPECT_LT(process, activate) << "switches are the clock's before its terminal is shown";
    EXPECT_LT(activate, first_draw(r.log));
    EXPECT_EQ(r.times.size(), 2u) << "drawn from the first wait on, which brought the switch";
    // Given back, then the terminal shown before is shown again.
    ASSERT_GE(r.log.size(), 3u);
    EXPECT_EQ(r.log[r.log.size() - 3], "VT_SETMODE auto 0 0");
    EXPECT_EQ(r.log[r.log.size() - 2], "KDSETMODE text");
    EXPECT_EQ(r.log.back(), "VT_ACTIVATE 1");

    // Started on the terminal shown, it switches nothing.
    std::remove(path("log").c_str());
    const ClockRun shown = run_clock({{"FAKE_VT", "2"}, {"FAKE_FB_CYCLES", "0"}, {"FAKE_SCRIPT", "3:15"}});
    EXPECT_EQ(shown.signal, SIGTERM);
    for (const std::string& line : shown.log)
        EXPECT_NE(line.rfind("VT_ACTIVATE", 0), 0u) << line;
}

TEST_F(ClockBinary, AtTheEndLeavesTheScreenToATerminalTheUserSwitchedTo)
{
    // Brought to the screen from tty1, then the user switches on (3), and
    // the clock is ended (5): the terminal the user is on stays shown.
    make_device(xrgb8888(320, 240));
    const ClockRun r = run_clock(
        {{"FAKE_VT", "2"}, {"FAKE_VT_SHOWN", "1"}, {"FAKE_FB_CYCLES", "0"}, {"FAKE_SCRIPT", "3:release,5:15"}});
    EXPECT_EQ(r.signal, SIGTERM) << r.stderrText;
    const std::size_t released = find_line(r.log, "VT_RELDISP released");
    ASSERT_LT(released, r.log.size());
    EXPECT_EQ(find_line(r.log, "VT_ACTIVATE 1", released), r.log.size()) << "switched the user back to tty1";
    EXPECT_EQ(r.log.back(), "KDSETMODE text");
}

TEST_F(ClockBinary, DrawsOnWhenItsTerminalCannotSayWhatIsShown)
{
    const Geometry g = xrgb8888(320, 240);
    make_device(g);
    const ClockRun r = run_clock({{"FAKE_VT", "2"}, {"FAKE_FB_FAIL", "vtstate"}, {"FAKE_FB_CYCLES", "3"}});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    ASSERT_EQ(r.times.size(), 3u);
    expect_device_shows(read_text(path("fb")), g, 0, preview(g.vinfo, r.times.back(), 58));
}

TEST_F(ClockBinary, TakesNoTerminalOnTty0)
{
    // /dev/tty0 is whichever terminal is shown: none of the clock's own.
    make_device(xrgb8888(320, 240));
    const ClockRun r = run_clock({{"FAKE_TTY0", "1"}, {"FAKE_FB_CYCLES", "2"}});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.times.size(), 2u);
    for (const std::string& line : r.log)
        EXPECT_EQ(line.rfind("tty0 request", 0), std::string::npos) << line;
}

TEST_F(ClockBinary, IgnoresSwitchSignalsTheKernelDidNotSend)
{
    const Geometry g = xrgb8888(320, 240);
    make_device(g);
    // A stray release signal while shown (wait 2), a real switch away (4), a
    // stray acquire signal while the other terminal is shown (5), then back
    // (7). While away the device is read-only: a write kills the clock.
    const std::string strayRelease = std::to_string(SIGUSR1), strayAcquire = std::to_string(SIGUSR2);
    const ClockRun r =
        run_clock({{"FAKE_VT", "2"},
                   {"FAKE_FB_CYCLES", "0"},
                   {"FAKE_SCRIPT", "2:" + strayRelease + ",4:release,5:" + strayAcquire + ",7:acquire,9:15"}});
    EXPECT_EQ(r.signal, SIGTERM) << r.stderrText;
    const std::size_t stray = find_line(r.log, "event " + strayRelease);
    const std::size_t released = find_line(r.log, "VT_RELDISP released");
    ASSERT_LT(released, r.log.size());
    EXPECT_LT(first_draw(r.log, stray), released) << "still drawing after a stray release signal";
    const std::size_t back = find_line(r.log, "event acquire");
    ASSERT_LT(back, r.log.size());
    EXPECT_EQ(first_draw(r.log, released), first_draw(r.log, back)) << "drawn over another terminal";
    EXPECT_LT(first_draw(r.log, back), r.log.size()) << "no repaint after the real switch back";
    expect_device_shows(read_text(path("fb")), g, 0, preview(g.vinfo, r.times.back(), 61 - distinct_seconds(r.times)));
}

TEST_F(ClockBinary, KeysTypedOnItsTerminalReachNobodyAndAreGoneAtTheEnd)
{
    make_device(xrgb8888(320, 240));
    const ClockRun r =
        run_clock({{"FAKE_VT", "2"}, {"FAKE_FB_CYCLES", "0"}, {"FAKE_SCRIPT", "2:ctrl-c,3:ctrl-c,5:15"}});
    EXPECT_EQ(r.signal, SIGTERM) << "Ctrl-C ended the clock";
    EXPECT_EQ(r.times.size(), 5u);
    const std::size_t raw = find_line(r.log, "termios isig 0 icanon 0 echo 0");
    ASSERT_LT(raw, r.log.size());
    EXPECT_LT(raw, first_draw(r.log));
    // At the end: the typed keys thrown away, then the line as it was.
    const std::size_t flushed = find_line(r.log, "tcflush, 0 keys queued", find_line(r.log, "event 15"));
    ASSERT_LT(flushed, r.log.size());
    EXPECT_EQ(r.log.at(flushed + 1), "termios isig 1 icanon 1 echo 1");
}

TEST_F(ClockBinary, WithoutSwitchingLooksEverySecondWhileAway)
{
    // Directcolor: the console may have changed the colour map meanwhile.
    Geometry g = rgb565(320, 240);
    g.finfo.visual = FB_VISUAL_DIRECTCOLOR;
    make_device(g);
    // Graphics mode granted, switching refused: switches happen without
    // asking the clock, which must look at the shown terminal each second.
    const ClockRun r = run_clock({{"FAKE_VT", "2"},
                                  {"FAKE_FB_FAIL", "switching"},
                                  {"FAKE_FB_CYCLES", "0"},
                                  {"FAKE_SCRIPT", "3:release,6:acquire,9:15"}});
    EXPECT_EQ(r.signal, SIGTERM) << r.stderrText;
    EXPECT_NE(r.stderrText.find("cannot take the switching of tty2"), std::string::npos) << r.stderrText;
    const std::size_t away = find_line(r.log, "event release"), back = find_line(r.log, "event acquire");
    ASSERT_LT(back, r.log.size());
    for (std::size_t i = away; i < r.log.size(); ++i)
        EXPECT_EQ(r.log[i].find("until a signal"), std::string::npos) << "a wait nothing ends: " << r.log[i];
    EXPECT_EQ(first_draw(r.log, away), first_draw(r.log, back)) << "drawn while away";
    const std::size_t redraw = first_draw(r.log, back);
    ASSERT_LT(redraw, r.log.size());
    EXPECT_LT(redraw, find_line(r.log, "wait 7", back)) << "the switch back waited for another second";
    // Back on its terminal, the display is made the clock's again first.
    EXPECT_LT(find_line(r.log, "FBIOBLANK 0", back), redraw);
    EXPECT_LT(find_line(r.log, "FBIOPUTCMAP 64 65535 65535 65535", back), redraw);
    expect_device_shows(read_text(path("fb")), g, 0, preview(g.vinfo, r.times.back(), 61 - distinct_seconds(r.times)));
}

TEST_F(ClockWithNextDevice, MovesToTheNewDeviceWhenItsOwnGoesAway)
{
    make_device(xrgb8888(320, 240));
    const Geometry next = xrgb8888(400, 300, 1664);
    make_device(next, 0, "2");
    // Unplugged at the 3rd wait: its mapping is inaccessible from then on,
    // so a write into it kills the clock. A new device after three polls.
    const ClockRun r = run_with_next_device("3:unplug,6:plug,12:15");
    EXPECT_EQ(r.signal, SIGTERM) << r.stderrText;
    const std::size_t unplug = find_line(r.log, "event unplug");
    const std::size_t unmapped = find_line(r.log, "munmap", unplug);
    const std::size_t closed = find_line(r.log, "close", unplug);
    ASSERT_LT(closed, r.log.size());
    EXPECT_LT(unmapped, closed) << "the mapping goes first";
    EXPECT_LT(closed, first_draw(r.log, unplug));
    const std::size_t mapped = find_line(r.log, "mmap 499200 0", closed);
    const std::size_t mode =
        find_line(r.log, "FBIOPUT_VSCREENINFO 400x300 activate " + std::to_string(FB_ACTIVATE_NOW | FB_ACTIVATE_FORCE));
    ASSERT_LT(mapped, r.log.size());
    EXPECT_LT(mapped, mode);
    EXPECT_LT(mode, first_draw(r.log, mapped));
    EXPECT_EQ(find_line(r.log, "VT_SETMODE auto 0 0"), r.log.size() - 2) << "given back only at the end";
    expect_device_shows(read_text(path("fb2")), next, 0,
                        preview(next.vinfo, r.times.back(), 61 - distinct_seconds(r.times)));
}

TEST_F(ClockWithNextDevice, UnblanksANewDeviceAndLoadsItsColourMapBeforeItsFirstPicture)
{
    Geometry directcolor = rgb565(320, 240);
    directcolor.finfo.visual = FB_VISUAL_DIRECTCOLOR;
    make_device(directcolor);
    make_device(directcolor, 0, "2");
    const ClockRun r = run_with_next_device("3:unplug,5:plug,8:15");
    EXPECT_EQ(r.signal, SIGTERM) << r.stderrText;
    const std::size_t plugged = find_line(r.log, "event plug");
    const std::size_t drawn = first_draw(r.log, plugged);
    ASSERT_LT(drawn, r.log.size());
    EXPECT_LT(find_line(r.log, "FBIOBLANK 0", plugged), drawn);
    EXPECT_LT(find_line(r.log, "FBIOPUTCMAP 64 65535 65535 65535", plugged), drawn);
    EXPECT_LT(drawn, find_line(r.log, "wait 6", plugged)) << "the new device's first picture waited for a second";
}

TEST_F(ClockBinary, EndsWithStatus1WhenNoDeviceComesBack)
{
    make_device(xrgb8888(320, 240));
    const ClockRun r = run_clock(
        {{"FAKE_VT", "2"}, {"FAKE_FB_CYCLES", "0"}, {"FAKE_CLOCK_READ_NS", "0"}, {"FAKE_SCRIPT", "3:unplug"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stderrText,
              "Error: cannot open framebuffer device: No such file or directory\n"
              "clock: the framebuffer went away and none came back within 10 s\n");
    ASSERT_GE(r.log.size(), 2u);
    EXPECT_EQ(r.log[r.log.size() - 2], "VT_SETMODE auto 0 0");
    EXPECT_EQ(r.log.back(), "KDSETMODE text");
    // Looked for every 100 ms for 10 s of the wall clock.
    const auto polls = std::count_if(r.log.begin() + static_cast<long>(find_line(r.log, "close")), r.log.end(),
                                     [](const std::string& l) { return l.rfind("wait ", 0) == 0; });
    EXPECT_EQ(polls, 100);
}

TEST_F(ClockWithNextDevice, WaitsForItsDeviceByTimeWhateverSignalsEndItsPausesEarly)
{
    // Unplugged at the 3rd wait, then a stray switch signal at the start of
    // each of the next 150 pauses (each ends one at once), and a device
    // after them: counted in pauses, the wait would have ended at the 100th.
    make_device(xrgb8888(320, 240));
    const Geometry next = xrgb8888(400, 300);
    make_device(next, 0, "2");
    std::string script = "3:unplug";
    for (int wait = 4; wait < 154; ++wait)
        script.append(",").append(std::to_string(wait)).append(":").append(std::to_string(SIGUSR1));
    script.append(",154:plug,160:15");
    const ClockRun r = run_with_next_device(script);
    EXPECT_EQ(r.signal, SIGTERM) << r.stderrText;
    EXPECT_LT(first_draw(r.log, find_line(r.log, "event plug")), r.log.size()) << "no picture on the new device";
    expect_device_shows(read_text(path("fb2")), next, 0,
                        preview(next.vinfo, r.times.back(), 61 - distinct_seconds(r.times)));
}

TEST_F(ClockWithNextDevice, SetsANewDevicesModeOnlyOnceItsTerminalIsShown)
{
    // Unplugged at the 3rd wait; the user switches away during the wait for
    // a device (4), which comes while another terminal is shown (6); back at 9.
    make_device(xrgb8888(320, 240));
    const Geometry next = xrgb8888(400, 300);
    make_device(next, 0, "2");
    const ClockRun r = run_with_next_device("3:unplug,4:release,6:plug,9:acquire,12:15");
    EXPECT_EQ(r.signal, SIGTERM) << r.stderrText;
    const std::string mode =
        "FBIOPUT_VSCREENINFO 400x300 activate " + std::to_string(FB_ACTIVATE_NOW | FB_ACTIVATE_FORCE);
    const std::size_t back = find_line(r.log, "event acquire");
    ASSERT_LT(back, r.log.size());
    EXPECT_GT(find_line(r.log, mode), back) << "the mode set while another terminal was shown";
    EXPECT_LT(find_line(r.log, mode, back), first_draw(r.log, back));
    expect_device_shows(read_text(path("fb2")), next, 0,
                        preview(next.vinfo, r.times.back(), 61 - distinct_seconds(r.times)));
}

TEST_F(ClockBinary, AdoptsAModeSetWhileItsTerminalWasAway)
{
    Geometry before = xrgb8888(320, 240);
    Geometry after = rgb565(400, 300);
    before.finfo.smem_len = after.finfo.smem_len = 480000;  // one memory holds either mode
    make_device(before);
    make_device(after, 0, "2");
    const ClockRun r = run_clock({{"FAKE_VT", "2"},
                                  {"FAKE_FB_CYCLES", "0"},
                                  {"FAKE_FB_INFO2", path("info2")},
                                  {"FAKE_SCRIPT", "3:release,4:mode,5:acquire,8:15"}});
    EXPECT_EQ(r.signal, SIGTERM) << r.stderrText;
    const std::size_t back = find_line(r.log, "event acquire");
    const std::size_t remapped = find_line(r.log, "mmap 240000 0", back);
    ASSERT_LT(remapped, r.log.size());
    EXPECT_LT(find_line(r.log, "munmap", back), remapped);
    EXPECT_LT(remapped, first_draw(r.log, back)) << "drawn in the old mode";
    expect_device_shows(read_text(path("fb")).substr(0, 480000), after, 0,
                        preview(after.vinfo, r.times.back(), 61 - distinct_seconds(r.times)));
}

// The zone, in every form TZ and TZDIR give it, followed through its
// changes: replaced by another zone (as timedatectl points /etc/localtime
// at another), deleted (UTC, as the C library shows a zone it cannot
// read), made a FIFO (the same: never read, which would wait for a writer
// for ever, deaf to the end signals), back again. Each change shows from
// the next cycle, and the zone is read only when it changed.
TEST_F(ClockBinary, FollowsItsZoneFileInEveryFormThroughEveryChange)
{
    // Two zones of the test's own, UTC and nine hours east.
    std::ofstream(path("zones.txt")) << "Zone Test/Zero 0 - ZERO\nZone Test/Nine 9:00 - NINE\n";
    const std::string zic =
        "PATH=\"$PATH:/usr/sbin:/sbin\" zic -d '" + path("zoneinfo") + "' '" + path("zones.txt") + "'";
    ASSERT_EQ(std::system(zic.c_str()), 0) << zic;
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    const std::string link = path("zoneinfo/Test/Link"), nine = path("zoneinfo/Test/Nine");
    const Geometry g = xrgb8888(800, 600);
    const struct {
        const char* form;
        std::string tz, tzdir;
    } forms[] = {
        {"a path", link, ""},
        {"a path after a colon", ":" + link, ""},
        {"a name under TZDIR", "Test/Link", path("zoneinfo")},
        {"a name after a colon under TZDIR", ":Test/Link", path("zoneinfo")},
    };
    // Cycle by cycle from the 3rd: the zone's hours east of UTC.
    const int east[] = {0, 9, 0, 0, 9, 9};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        std::remove(link.c_str());
        std::remove(path("log").c_str());
        ASSERT_EQ(symlink(path("zoneinfo/Test/Zero").c_str(), link.c_str()), 0);
        make_device(g);
        std::map<std::string, std::string> vars{{"TZ", form.tz},
                                                {"FAKE_LOCAL_TIME", "zone"},
                                                {"FAKE_ZONE_LINK", link},
                                                {"FAKE_FB_CYCLES", "8"},
                                                {"FAKE_FB_SNAPSHOTS", "3,4,5,6,7,8"},
                                                {"FAKE_SCRIPT", "3:zone=" + nine + ",4:zone=" + path("gone") +
                                                                    ",5:zone=" + path("fifo") + ",6:zone=" + nine}};
        if (!form.tzdir.empty())
            vars["TZDIR"] = form.tzdir;
        const ClockRun r = run_clock(vars);
        ASSERT_EQ(r.status, 0) << r.stderrText;
        ASSERT_EQ(r.times.size(), 8u);
        for (int cycle = 3; cycle <= 8; ++cycle) {
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            expect_device_shows(read_text(path("fb." + std::to_string(cycle))), g, 0,
                                preview(g.vinfo, r.times[cycle - 1] + east[cycle - 3] * 3600, 61 - cycle));
        }
        // At the start, then at each of the four changes: twice each, but
        // once for the FIFO, which is not read.
        EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "tzset"), 9);
    }

    // Named as a FIFO from the start: UTC, and it ends on SIGTERM.
    std::remove(path("log").c_str());
    make_device(g);
    const ClockRun fifo = run_clock(
        {{"TZ", path("fifo")}, {"FAKE_LOCAL_TIME", "zone"}, {"FAKE_FB_CYCLES", "0"}, {"FAKE_SCRIPT", "2:15"}});
    EXPECT_EQ(fifo.signal, SIGTERM) << fifo.stderrText;
    ASSERT_EQ(fifo.times.size(), 2u);
    expect_device_shows(read_text(path("fb")), g, 0, preview(g.vinfo, fifo.times[1], 59));
}

// A zone swapped with a FIFO by renames, as fast as a process can, while
// the clock draws as fast as it can (its waits stood in): whatever the
// name shows between the clock's look and its read, the clock never opens
// the FIFO to wait on it. It draws on, and SIGTERM ends it at once.
TEST_F(ClockBinary, DrawsOnAndEndsAtOnceWhileItsZoneIsSwappedWithAFifo)
{
    std::ofstream(path("zones.txt")) << "Zone Test/Nine 9:00 - NINE\n";
    const std::string zic =
        "PATH=\"$PATH:/usr/sbin:/sbin\" zic -d '" + path("zoneinfo") + "' '" + path("zones.txt") + "'";
    ASSERT_EQ(std::system(zic.c_str()), 0) << zic;
    const std::string zone = path("zoneinfo/Test/Nine"), fifo = path("zoneinfo/Test/Fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    make_device(xrgb8888(64, 48));
    const pid_t clock = start_clock({{"TZ", zone}, {"FAKE_LOCAL_TIME", "zone"}, {"FAKE_FB_CYCLES", "0"}});
    ASSERT_GT(clock, 0);

    std::atomic<bool> swapping{true};
    long swaps = 0;
    std::thread swapper([&] {
        while (swapping)
            swaps += ::renameat2(AT_FDCWD, zone.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE) == 0;
    });
    // The log's length, a second apart: it grows while the clock draws.
    auto drawn = [&] {
        struct stat log = {};
        ::stat(path("log").c_str(), &log);
        return log.st_size;
    };
    std::vector<off_t> sizes;
    for (int second = 0; second < 20; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        sizes.push_back(drawn());
    }
    swapping = false;
    swapper.join();
    EXPECT_GT(swaps, 1000);
    // A clock caught on the FIFO draws nothing from then on; a busy machine
    // may hold one that draws on for a second or two, not for four.
    for (std::size_t i = 4; i < sizes.size(); ++i)
        EXPECT_GT(sizes[i], sizes[i - 4]) << "nothing drawn in seconds " << i - 2 << " to " << i + 1;

    ASSERT_EQ(::kill(clock, SIGTERM), 0);
    const ClockRun r = finish_clock(clock, std::chrono::seconds(1 * TEST_TIME_SCALE));
    EXPECT_EQ(r.signal, SIGTERM) << r.stderrText;
    EXPECT_GT(std::count(r.log.begin(), r.log.end(), "tzset"), 40) << "the zone's changes were not followed";
}

}  // namespace
