// Runs the real clock binary against the stand-in framebuffer, terminal and
// wall clock preloaded into it (fake_fb.cpp), and reads what it did.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <pwd.h>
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

// Runs the clock in a child process with a scripted environment, then checks what it logged and
// what it left in device memory against a picture drawn by clock-preview. A test calls make_device
// first, because run_clock passes the clock the paths of the files written there. The seconds
// collected in the ClockRun go into preview, and the resulting canvas goes with the device file's
// bytes into expect_device_shows. The steps meet through files in the fixture's directory, so a
// second run in one test finds what the first left unless the test removes it.
extern char** environ;

namespace clock_run {

inline std::string login_name()
{
    // The result is null for a user id without an entry, and otherwise points to storage a later
    // lookup may overwrite, so the name is copied into the returned string.
    const passwd* user = getpwuid(getuid());
    return user != nullptr ? user->pw_name : "USER";
}

// 2026-12-22 10:08:30.250 UTC.
constexpr long long kStart = 1798538910;

// An exit with status 1 gives status 1 and signal 0; an end by SIGTERM gives status -1 and signal
// 15.
struct ClockRun {
    int status = -1;  // exit status, or -1 when killed by a signal
    int signal = 0;   // the signal that ended it
    std::string stderrText;
    std::vector<std::string> log;
    std::vector<long long> times;  // the seconds drawn, one per cycle
};

// Where a line stands in the log, or the log's size when it is not there.
inline std::size_t find_line(const std::vector<std::string>& log, const std::string& line, std::size_t from = 0)
{
    // Only whole lines match, and from must not exceed the log's size. A missing line yields that
    // size, which is itself a valid from, so searches can be chained; callers check a position
    // against the size before relying on it.
    return static_cast<std::size_t>(std::find(log.begin() + static_cast<long>(from), log.end(), line) - log.begin());
}

class ClockBinary : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir.path + "/" + name; }

    // Writes the screen description and a device memory filled with 0xEE,
    // as "info" and "fb" followed by the suffix.
    void make_device(const Geometry& g, std::size_t pageOffset = 0, const std::string& suffix = "")
    {
        std::ofstream info(path("info" + suffix), std::ios::binary);
        info.write(reinterpret_cast<const char*>(&g.vinfo), sizeof g.vinfo);
        info.write(reinterpret_cast<const char*>(&g.finfo), sizeof g.finfo);
        std::ofstream memory(path("fb" + suffix), std::ios::binary);
        // The pageOffset bytes stand before the first pixel. The known fill lets
        // expect_device_shows notice a write there or in the row padding.
        const std::string fill(pageOffset + g.finfo.smem_len, '\xEE');
        memory.write(fill.data(), static_cast<std::streamsize>(fill.size()));
    }

    ClockRun run_clock(std::map<std::string, std::string> vars)
    {
        return finish_clock(start_clock(std::move(vars)), std::chrono::seconds(120 * TEST_TIME_SCALE));
    }

    // Starts the clock with the test's variables, not waiting for it.
    pid_t start_clock(std::map<std::string, std::string> vars)
    {
        vars.emplace("FAKE_FB_DEVICE", path("fb"));
        vars.emplace("FAKE_FB_INFO", path("info"));
        vars.emplace("FAKE_FB_LOG", path("log"));
        vars.emplace("FAKE_CLOCK_START", std::to_string(kStart) + ".25");
        vars.emplace("FAKE_FB_CYCLES", "1");
        vars["LD_PRELOAD"] = FAKE_FB_LIBRARY;
        vars.emplace("TZ", "UTC");
        // A sanitized clock wants its runtime first; the stand-in comes first.
        vars["ASAN_OPTIONS"] = "verify_asan_link_order=0";
        // The test's variables replace the inherited ones of the same name
        // (a TZ of the machine's, say): the C library reads the first.
        std::vector<std::string> entries;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("FAKE_", 0) != 0 && vars.count(entry.substr(0, entry.find('='))) == 0)
                entries.push_back(entry);
        }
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
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, binary, &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Waits for a clock started to end, killing it after the time allowed,
    // and reads what it did.
    ClockRun finish_clock(pid_t pid, std::chrono::milliseconds allowed)
    {
        ClockRun result;
        const auto deadline = std::chrono::steady_clock::now() + allowed;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the clock did not end in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        result.stderrText = read_text(path("stderr"));
        std::istringstream log(read_text(path("log")));
        for (std::string line; std::getline(log, line);) {
            result.log.push_back(line);
            if (line.rfind("draw ", 0) == 0)
                result.times.push_back(std::atoll(line.c_str() + 5));
        }
        return result;
    }

    // What clock-preview draws for that second (UTC) and countdown.
    std::vector<std::uint32_t> preview(const fb_var_screeninfo& vinfo, long long seconds, int shownCountdown)
    {
        // The second is formatted as UTC and read back under TZ=UTC, so the host's zone has no
        // effect. For a clock in another zone the caller adds the offset first, such as 9 * 3600.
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
            // The empty canvas makes expect_device_shows stop at its size check.
            return canvas;
        }
        image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
        canvas.resize(std::size_t{image.width} * image.height);
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, canvas.data(), 0, nullptr)) << image.message;
        EXPECT_EQ(image.width, vinfo.xres_virtual);
        EXPECT_EQ(image.height, vinfo.yres_virtual);
        // Clears the alpha byte, leaving 0x00RRGGBB for device_pixel.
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
inline void expect_device_shows(const std::string& memory, const Geometry& g, std::size_t pageOffset,
                                const std::vector<std::uint32_t>& canvas)
{
    const unsigned bpp = g.vinfo.bits_per_pixel / 8;
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(canvas.size(), std::size_t{g.vinfo.xres_virtual} * g.vinfo.yres_virtual)
        << "no expected picture to compare with (see the failure above)";
    ASSERT_EQ(memory.size(), pageOffset + g.finfo.smem_len);
    for (std::size_t i = 0; i < pageOffset; ++i)
        ASSERT_EQ(memory[i], '\xEE') << "before the first pixel";
    int wrong = 0, compared = 0;
    for (std::uint32_t y = 0; y < g.vinfo.yres_virtual; ++y) {
        // Rows are line_length bytes apart, which may exceed the pixels' width: with 400 pixels of
        // 4 bytes and a line_length of 1664, row 2 starts at byte 3328 and bytes 1600 to 1663 of
        // each row are padding.
        const char* row = memory.data() + pageOffset + std::size_t{y} * g.finfo.line_length;
        for (std::uint32_t x = 0; x < g.vinfo.xres_virtual; ++x) {
            if (in_panel(x, y))
                continue;
            std::uint32_t got = 0;
            // Copies only the pixel's own bytes, 2 at 16 bits per pixel; the rest of got stays
            // zero for the comparison.
            std::memcpy(&got, row + x * bpp, bpp);
            ++compared;
            // wrong counts each mismatch, but only the first five, pixels and padding together,
            // are reported singly.
            if (got != device_pixel(g.vinfo, canvas[std::size_t{y} * g.vinfo.xres_virtual + x]) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got;
        }
        for (std::uint32_t i = g.vinfo.xres_virtual * bpp; i < g.finfo.line_length; ++i)
            if (row[i] != '\xEE' && ++wrong <= 5)
                ADD_FAILURE() << "row " << y << " padding byte " << i << " changed";
    }
    EXPECT_EQ(wrong, 0) << "of " << compared;
}

}  // namespace clock_run
