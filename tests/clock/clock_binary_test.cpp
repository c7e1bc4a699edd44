// The real clock binary, run against a stand-in framebuffer and a virtual
// wall clock preloaded into it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "reference_frame.h"
#include "screen_geometry.h"
#include "temp_dir.h"

extern char** environ;

namespace {

// 2026-12-22 10:08:30.250 UTC.
constexpr long long kStart = 1798538910;

struct ClockRun {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string stderrText;
    std::vector<std::string> log;
    std::vector<long long> times;  // the seconds the clock read, one per cycle
};

class ClockBinary : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir.path + "/" + name; }

    // Writes the screen description and a device memory filled with 0xEE.
    void make_device(const Geometry& g, std::size_t pageOffset = 0)
    {
        std::ofstream info(path("info"), std::ios::binary);
        info.write(reinterpret_cast<const char*>(&g.vinfo), sizeof g.vinfo);
        info.write(reinterpret_cast<const char*>(&g.finfo), sizeof g.finfo);
        std::ofstream memory(path("fb"), std::ios::binary);
        const std::string fill(pageOffset + g.finfo.smem_len, '\xEE');
        memory.write(fill.data(), static_cast<std::streamsize>(fill.size()));
    }

    ClockRun run_clock(std::map<std::string, std::string> vars)
    {
        vars.emplace("FAKE_FB_DEVICE", path("fb"));
        vars.emplace("FAKE_FB_INFO", path("info"));
        vars.emplace("FAKE_FB_LOG", path("log"));
        vars.emplace("FAKE_CLOCK_START", std::to_string(kStart) + ".25");
        vars.emplace("FAKE_FB_CYCLES", "1");
        vars["LD_PRELOAD"] = FAKE_FB_LIBRARY;
        vars["TZ"] = "UTC";
        // A sanitized clock wants its runtime first; the stand-in comes first.
        vars["ASAN_OPTIONS"] = "verify_asan_link_order=0";
        std::vector<std::string> entries;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "FAKE_", 5) != 0)
                entries.push_back(*e);
        for (const auto& [k, v] : vars)
            entries.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& e : entries)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        char binary[] = CLOCK_BINARY;
        char* argv[] = {binary, nullptr};
        pid_t pid;
        ClockRun result;
        EXPECT_EQ(posix_spawn(&pid, binary, &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the clock did not finish its cycles";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.stderrText = read_text(path("stderr"));
        std::istringstream log(read_text(path("log")));
        for (std::string line; std::getline(log, line);) {
            result.log.push_back(line);
            if (line.rfind("time ", 0) == 0)
                result.times.push_back(std::atoll(line.c_str() + 5));
        }
        return result;
    }

    // What clock-preview draws for that second (UTC) and countdown.
    std::vector<std::uint32_t> preview(const fb_var_screeninfo& vinfo, long long seconds, int shownCountdown)
    {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm local;
        gmtime_r(&t, &local);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        const std::string command = "TZ=UTC '" CLOCK_PREVIEW "' --time '" + std::string(when) + "' --countdown " +
                                    std::to_string(shownCountdown) + " --size " + std::to_string(vinfo.xres_virtual) +
                                    "x" + std::to_string(vinfo.yres_virtual) + " --output '" + path("preview.png") +
                                    "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;

        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<std::uint32_t> canvas;
        if (!png_image_begin_read_from_file(&image, path("preview.png").c_str())) {
            ADD_FAILURE() << "cannot read the preview: " << image.message;
            return canvas;
        }
        image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
        canvas.resize(std::size_t{image.width} * image.height);
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, canvas.data(), 0, nullptr)) << image.message;
        EXPECT_EQ(image.width, vinfo.xres_virtual);
        EXPECT_EQ(image.height, vinfo.yres_virtual);
        for (std::uint32_t& word : canvas)
            word &= 0x00FFFFFF;
        return canvas;
    }

    static std::string read_text(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir dir{"clock-test"};
};

// Compares device memory with the expected canvas pixel by pixel, outside
// the panel, and checks that the row padding was left alone.
void expect_device_shows(const std::string& memory, const Geometry& g, std::size_t pageOffset,
                         const std::vector<std::uint32_t>& canvas)
{
    const unsigned bpp = g.vinfo.bits_per_pixel / 8;
    ASSERT_EQ(memory.size(), pageOffset + g.finfo.smem_len);
    for (std::size_t i = 0; i < pageOffset; ++i)
        ASSERT_EQ(memory[i], '\xEE') << "before the first pixel";
    int wrong = 0, compared = 0;
    for (std::uint32_t y = 0; y < g.vinfo.yres_virtual; ++y) {
        const char* row = memory.data() + pageOffset + std::size_t{y} * g.finfo.line_length;
        for (std::uint32_t x = 0; x < g.vinfo.xres_virtual; ++x) {
            if (in_panel(x, y))
                continue;
            std::uint32_t got = 0;
            std::memcpy(&got, row + x * bpp, bpp);
            ++compared;
            if (got != device_pixel(g.vinfo, canvas[std::size_t{y} * g.vinfo.xres_virtual + x]) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got;
        }
        for (std::uint32_t i = g.vinfo.xres_virtual * bpp; i < g.finfo.line_length; ++i)
            if (row[i] != '\xEE' && ++wrong <= 5)
                ADD_FAILURE() << "row " << y << " padding byte " << i << " changed";
    }
    EXPECT_EQ(wrong, 0) << "of " << compared;
}

TEST_F(ClockBinary, FirstFrameEqualsThePreviewOnEveryPixelFormat)
{
    const struct {
        const char* name;
        Geometry g;
        std::size_t pageOffset;
    } table[] = {
        {"vesafb 800x600", xrgb8888(800, 600), 0},
        {"ramfb padded rows", xrgb8888(800, 600, 4096), 0},
        {"unaligned start", xrgb8888(800, 600), 0x340},
        {"BGR", xbgr8888(800, 600), 0},
        {"RGB565", rgb565(800, 600), 0},
        {"RGB888", rgb888(640, 480), 0},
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
        std::remove(path("log").c_str());
    }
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

TEST_F(ClockBinary, ShowsEverySecondOnceThoughDrawingAndSleepsTakeTime)
{
    // Each clock reading costs 40 ms and each sleep overshoots by 3 ms: a
    // clock that slept a second after drawing would skip a second in ten.
    make_device(xrgb8888(320, 240));
    const ClockRun r =
        run_clock({{"FAKE_FB_CYCLES", "300"}, {"FAKE_CLOCK_READ_NS", "40000000"}, {"FAKE_CLOCK_LATE_NS", "3000000"}});
    ASSERT_EQ(r.status, 0) << r.stderrText;
    ASSERT_EQ(r.times.size(), 300u);
    for (std::size_t i = 1; i < r.times.size(); ++i)
        ASSERT_EQ(r.times[i], r.times[i - 1] + 1) << "cycle " << i;
}

TEST_F(ClockBinary, StartUpFailuresReportAndExitWithTheirStatus)
{
    const Geometry palette = palette8(640, 480);
    // 65536 x 65536 pixels: more words than the drawing code can index.
    Geometry huge = xrgb8888(65536, 65536);
    huge.finfo.smem_len = 4096;
    const struct {
        const char* name;
        std::map<std::string, std::string> vars;
        Geometry g;
        const char* message;
        int status;
        bool closes;
    } table[] = {
        // clang-format off
        {"no device", {{"FAKE_FB_DEVICE", "absent"}}, xrgb8888(8, 8),
         "Error: cannot open framebuffer device: No such file or directory\n", 1, false},
        {"no permission", {{"FAKE_FB_DEVICE", "denied"}}, xrgb8888(8, 8),
         "Error: cannot open framebuffer device: Permission denied\n", 1, false},
        {"not a framebuffer", {{"FAKE_FB_FAIL", "vinfo"}}, xrgb8888(8, 8),
         "Error reading variable information: Inappropriate ioctl for device\n", 2, true},
        {"no fixed information", {{"FAKE_FB_FAIL", "finfo"}}, xrgb8888(8, 8),
         "Error reading fixed information: Inappropriate ioctl for device\n", 2, true},
        {"mapping fails", {{"FAKE_FB_FAIL", "mmap"}}, xrgb8888(8, 8),
         "Error mapping framebuffer device to memory: Cannot allocate memory\n", 3, true},
        {"virtual screen too large", {}, huge,
         "Error mapping framebuffer device to memory: Value too large for defined data type\n", 3, true},
        {"palette device", {}, palette,
         "Error: unsupported framebuffer pixel format: 8 bits per pixel, pseudocolor visual "
         "(needs truecolor or directcolor packed pixels of 8, 16, 24 or 32 bits)\n", 4, true},
        // clang-format on
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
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
