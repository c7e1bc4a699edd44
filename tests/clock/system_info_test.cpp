/*
 * Checks how text from the kernel's proc and sys files, and a list of network addresses, turn into
 * the values of the system panel. The first tests hand good and bad input straight to pick_ipv4
 * and the parsers, which must return false for the bad. The PanelFiles tests write such files
 * under a fresh temporary root and read them through read_panel, so opening, reading, parsing and
 * formatting run together. One PanelSources lasts through each of those tests, so what one reading
 * leaves in it bears on the next.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "panel_sources.h"
#include "temp_dir.h"

// Each unwanted address fails for a single reason, so a dropped condition shows up in its own row.
TEST(PickIpv4, TakesTheFirstUpNonLoopbackIpv4Address)
{
    auto v4 = [](const char* text, unsigned flags) {
        InterfaceAddress a{AF_INET, flags, {}};
        inet_pton(AF_INET, text, &a.address);
        return a;
    };
    // Up, so the loopback flag alone must rule it out.
    const InterfaceAddress loopback = v4("127.0.0.1", IFF_UP | IFF_LOOPBACK);
    const InterfaceAddress down = v4("10.0.0.9", 0);
    const InterfaceAddress up = v4("192.168.1.20", IFF_UP | IFF_RUNNING);
    // Up and not loopback, so the address family alone must rule it out.
    const InterfaceAddress other = {AF_INET6, IFF_UP, {}};
    std::vector<InterfaceAddress> many(40, down);  // more than one small buffer holds
    many.insert(many.begin(), loopback);
    many.push_back(up);
    const struct {
        const char* name;
        std::vector<InterfaceAddress> list;
        const char* shown;  // nullptr: no address line
    } table[] = {
        {"none", {}, nullptr},
        {"loopback only", {loopback}, nullptr},
        {"down only", {down}, nullptr},
        {"not IPv4", {other}, nullptr},
        {"after loopback, down and IPv6", {loopback, down, other, up}, "192.168.1.20"},
        {"the first of two", {up, v4("172.16.0.1", IFF_UP)}, "192.168.1.20"},
        {"after 41 others", many, "192.168.1.20"},
    };
    for (const auto& row : table) {
        char text[INET_ADDRSTRLEN] = "unchanged";
        const bool found = pick_ipv4(row.list.data(), row.list.size(), text, sizeof text);
        // The text is compared only when an address is found; what the buffer holds otherwise is
        // left open.
        EXPECT_EQ(found, row.shown != nullptr) << row.name;
        if (row.shown != nullptr) {
            EXPECT_STREQ(text, row.shown) << row.name;
        }
    }
}

namespace {

// The second number is optional, and a value must be finite, not negative and below some bound:
// 1e400 is too big for a double, while 99999999999999 fits one and is still refused.
TEST(ParseUptime, TakesTheFirstNumberAndRejectsGarbage)
{
    const struct {
        const char* text;
        bool ok;
        double seconds;
    } table[] = {
        {"350735.47 234388.90\n", true, 350735.47},
        {"0.00 0.00", true, 0},
        {"12", true, 12},
        {"", false, 0},
        {"\n", false, 0},
        {"abc", false, 0},
        {"-5 1", false, 0},
        {"inf 1", false, 0},
        {"nan", false, 0},
        {"1e400", false, 0},
        {"99999999999999", false, 0},
    };
    for (const auto& row : table) {
        // No valid uptime is negative, so a -1 that is still there proves a refused text wrote
        // nothing.
        double seconds = -1;
        EXPECT_EQ(parse_uptime(row.text, &seconds), row.ok) << row.text;
        EXPECT_EQ(seconds, row.ok ? row.seconds : -1) << row.text;
    }
}

// All three numbers must be good before the first is stored: "0.52 1.03 -2" starts well, yet
// element 0 has to stay -1.
TEST(ParseLoadavg, NeedsThreeSaneNumbers)
{
    double load[3] = {-1, -1, -1};
    ASSERT_TRUE(parse_loadavg("0.52 1.03 2.50 2/345 6789\n", load));
    EXPECT_EQ(load[0], 0.52);
    EXPECT_EQ(load[1], 1.03);
    EXPECT_EQ(load[2], 2.50);
    for (const char* bad : {"", "0.52 1.03", "0.52 x 2.5", "0.52 1.03 -2", "0.5 1 nan", "0.5 1 1e9"}) {
        double untouched[3] = {-1, -1, -1};
        EXPECT_FALSE(parse_loadavg(bad, untouched)) << bad;
        EXPECT_EQ(untouched[0], -1) << bad;
    }
}

// The labels must start their lines and the values need their kB unit. A total of 0 is refused, as
// is more available than total, which would wrap round in an unsigned subtraction.
TEST(ParseMeminfo, FindsTotalAndAvailableOnTheirOwnLines)
{
    std::uint64_t total = 0, available = 0;
    ASSERT_TRUE(parse_meminfo("MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    4000000 kB\n", &total,
                              &available));
    EXPECT_EQ(total, 16000000u);
    EXPECT_EQ(available, 4000000u);
    const char* bad[] = {
        "",
        "MemTotal:       16000000 kB\n",                            // truncated before MemAvailable
        "MemTotal:       16000000 kB\nMemAvailable:    40",         // cut inside a number
        "MemTotal:       16000000\nMemAvailable:    4000000 kB\n",  // no unit
        "MemTotal:       1000 kB\nMemAvailable:    4000 kB\n",      // more available than there is
        "MemTotal:       0 kB\nMemAvailable:    0 kB\n",
        "MemTotal:       -5 kB\nMemAvailable:    0 kB\n",
        "XMemTotal: 5 kB\nMemAvailable: 1 kB\n",
        "MemTotal:       99999999999999999999 kB\nMemAvailable:    1 kB\n",
    };
    for (const char* text : bad) {
        // 7 appears in none of the bad texts, so a total that was stored before the refusal would
        // show.
        std::uint64_t t = 7, a = 7;
        EXPECT_FALSE(parse_meminfo(text, &t, &a)) << text;
        EXPECT_EQ(t, 7u);
    }
}

// Whole numbers only, within a plausible range: -300000 would be -300 C, below absolute zero, and
// 5000000 would be 5000 C.
TEST(ParseMillidegrees, TakesWholeMillidegrees)
{
    const struct {
        const char* text;
        bool ok;
        long value;
    } table[] = {{"45000\n", true, 45000}, {"-5000\n", true, -5000}, {"0", true, 0},
                 {"", false, 0},           {"45.5", false, 0},       {"-", false, 0},
                 {"hot", false, 0},        {"-300000", false, 0},    {"5000000", false, 0}};
    for (const auto& row : table) {
        long value = -1;
        EXPECT_EQ(parse_millidegrees(row.text, &value), row.ok) << row.text;
        EXPECT_EQ(value, row.ok ? row.value : -1) << row.text;
    }
}

// Gives each test its own small proc and sys tree. The member order matters: root copies the path
// that dir made, and sources is built from root's characters. The destructor body closes the
// sources before the members go, and dir, destroyed last, removes the tree.
class PanelFiles : public ::testing::Test {
protected:
    // Folders are made one level at a time because mkdir creates no parents. No source file exists
    // yet, so a test shows a source as missing by not writing it.
    void SetUp() override
    {
        ::mkdir((root + "/proc").c_str(), 0755);
        ::mkdir((root + "/sys").c_str(), 0755);
        ::mkdir((root + "/sys/class").c_str(), 0755);
        ::mkdir((root + "/sys/class/thermal").c_str(), 0755);
        ::mkdir((root + "/sys/class/thermal/thermal_zone0").c_str(), 0755);
    }
    // Opening the stream truncates an existing file in place, so a descriptor already open on it
    // sees the new text.
    void write(const std::string& path, const std::string& text) { std::ofstream(root + path) << text; }

    // Takes one new reading and keys it by label. On the returned map, operator[] adds an empty
    // entry for a missing label, so absence has to be tested with count.
    std::map<std::string, std::string> lines()
    {
        const Panel panel = read_panel(&sources);
        std::map<std::string, std::string> byLabel;
        for (int i = 0; i < panel.count; ++i)
            byLabel[panel.lines[i].label] = panel.lines[i].value;
        return byLabel;
    }

    ~PanelFiles() override { close_panel_sources(&sources); }

    TempDir dir{"panel"};
    const std::string root = dir.path;
    PanelSources sources{root.c_str()};
};

TEST_F(PanelFiles, ShowsEveryValueItCanRead)
{
    // 183845 s is 2 days (172800 s) and 11045 s, which is 3 h 4 min and 5 s; the seconds are
    // dropped.
    write("/proc/uptime", "183845.20 100.00\n");
    write("/proc/loadavg", "0.52 1.03 2.50 2/345 6789\n");
    // Used memory is total less available: 6000000 / 1024 = 5859.4 and 8000000 / 1024 = 7812.5,
    // both cut to whole MiB.
    write("/proc/meminfo", "MemTotal:       8000000 kB\nMemFree: 1 kB\nMemAvailable:    2000000 kB\n");
    write("/sys/class/thermal/thermal_zone0/temp", "47500\n");
    auto l = lines();
    EXPECT_EQ(l["up"], "2d 03:04");
    EXPECT_EQ(l["load"], "0.52 1.03 2.50");
    EXPECT_EQ(l["mem"], "5859/7812 MiB");
    EXPECT_EQ(l["temp"], "47.5 C");
    // The host name and kernel come from the running machine, not from the tree, so their text
    // can't be fixed here.
    EXPECT_FALSE(l["host"].empty());
    EXPECT_FALSE(l["linux"].empty());
}

// A bad source costs its own line and no other: the host name must still be there.
TEST_F(PanelFiles, LeavesOutWhatIsMissingOrGarbled)
{
    write("/proc/uptime", "\x01\x02garbage");
    write("/proc/loadavg", "0.52 1.0");
    // One long line with neither a newline nor a known label.
    write("/proc/meminfo", std::string(5000, 'M'));
    auto l = lines();
    EXPECT_EQ(l.count("up"), 0u);
    EXPECT_EQ(l.count("load"), 0u);
    EXPECT_EQ(l.count("mem"), 0u);
    EXPECT_EQ(l.count("temp"), 0u);  // no thermal zone file
    EXPECT_EQ(l.count("host"), 1u);
}

TEST_F(PanelFiles, ShortUptimeAndLargeMemory)
{
    // Cut, not rounded: 3599.9 s is 59 whole minutes, not an hour. Below one day the day part is
    // left out.
    write("/proc/uptime", "3599.9 1\n");
    // Large amounts change unit: 67108864 / 1048576 = 64 GiB in total, and half of it is
    // available, so 32 is used.
    write("/proc/meminfo", "MemTotal: 67108864 kB\nMemAvailable: 33554432 kB\n");
    auto l = lines();
    EXPECT_EQ(l["up"], "00:59");
    EXPECT_EQ(l["mem"], "32.0/64.0 GiB");
}

// The sources stay open: each reading is the file as it is then, read from
// its start; a source missing at first is shown once it comes; a FIFO in a
// source's place gives no line and never blocks the reading.
TEST_F(PanelFiles, ReadsItsSourcesAgainEachTimeAndNeverWaitsOnOne)
{
    write("/proc/uptime", "3599.9 1\n");
    write("/proc/loadavg", "0.52 1.03 2.50 2/345 6789\n");
    ASSERT_EQ(::mkfifo((root + "/proc/meminfo").c_str(), 0600), 0);
    // A reading that waits on the FIFO would wait for ever: tried first in a
    // child of its own, given far more time than a reading takes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child works on its own copy of sources, so the parent's stay unopened. _exit skips the
    // destructors, which would otherwise remove the temporary tree the parent still needs.
    if (child == 0) {
        read_panel(&sources);
        ::_exit(0);
    }
    int status = -1;
    // With WNOHANG, waitpid gives 0 while the child still runs and its pid once it has ended.
    for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
        // 2000 rounds of 10 ms are 20 seconds, times the scale. A child stuck that long is killed
        // and reaped, and FAIL leaves the test before the parent makes the same reading and hangs
        // too.
        if (waited == 2000 * TEST_TIME_SCALE) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the reading waited on a FIFO in a source's place";
        }
        ::usleep(10000);
    }
    auto l = lines();
    EXPECT_EQ(l["up"], "00:59");
    EXPECT_EQ(l.count("mem"), 0u);
    EXPECT_EQ(l.count("temp"), 0u);

    write("/proc/uptime", "86400.5 1\n");  // rewritten in place, as the kernel's files change
    write("/proc/loadavg", "12.00 1.03 2.50 2/345 6789\n");
    write("/sys/class/thermal/thermal_zone0/temp", "47500\n");
    // Uptime and load are now read through descriptors whose offset the first reading moved, so
    // they must start again at 0. The temperature was missing then and has to be looked for again.
    l = lines();
    EXPECT_EQ(l["up"], "1d 00:00");
    EXPECT_EQ(l["load"], "12.00 1.03 2.50");
    EXPECT_EQ(l["temp"], "47.5 C");
    EXPECT_EQ(l.count("mem"), 0u);
}

// A source whose read fails (a folder in its place) is closed and opened
// again the next time, and its old number is not used again: a file the
// process opens next, which gets that number, is neither read as the
// source nor closed with the sources.
TEST_F(PanelFiles, ASourceClosedAfterAFailedReadLeavesItsNumberAlone)
{
    // The temperature, the last source opened: the next open gets its number.
    const std::string temperature = "/sys/class/thermal/thermal_zone0/temp";
    // A folder can be opened for reading, but read on it fails, which gives a source that opens
    // and then breaks.
    ASSERT_EQ(::mkdir((root + temperature).c_str(), 0755), 0);
    EXPECT_EQ(lines().count("temp"), 0u);
    write("/other", "47500\n");
    // open returns the lowest free number, which is the one the failed source has just given up.
    const int other = ::open((root + "/other").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // The folder is still there, so the temperature must stay away; a reading through the old
    // number would find 47500 and show 47.5 C.
    EXPECT_EQ(lines().count("temp"), 0u) << "another file read as the temperature's source";
    // The fixture's destructor closes the sources once more, so this call has to bear being
    // repeated.
    close_panel_sources(&sources);
    // F_GETFD fails on a closed descriptor, so any other answer means the file is still open.
    EXPECT_NE(::fcntl(other, F_GETFD), -1) << "another file closed with the sources";
    ::close(other);
}

}  // namespace
