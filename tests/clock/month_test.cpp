// A month of the clock's life in minutes: the real clock binary on the
// stand-in device, its clocks and waits stood in, drawing 31 days of
// seconds one cycle each, in a zone with daylight saving, across a year's
// end and a month's, a leap day and another month's end, and both changes
// of daylight saving (four stretches of days, the wall clock stepped
// between them). Sampled seconds (every hour's first, a day's first among
// them, and every minute's first around each of those events) must show
// clock-preview's picture of the same second, and what the process holds
// (its memory, descriptors and mappings) must not grow from the end of the
// first hour to the last. Takes a minute or two; not part of the test
// suite (tests/clock/month.sh runs it).
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "clock_run.h"
#include "memory_hash.h"

using namespace clock_run;

namespace {

struct Stretch {
    const char* from;  // local times, the first second drawn and the one after the last
    const char* to;
};

// 31 days in all.
constexpr Stretch kStretches[] = {
    {"2027-12-25 00:00:00", "2028-01-08 00:00:00"},  // the year's end, a month's end
    {"2028-02-24 00:00:00", "2028-03-04 00:00:00"},  // the leap day, the month's end after it
    {"2028-03-23 00:00:00", "2028-03-27 00:00:00"},  // summer time begins on the 26th
    {"2028-10-27 00:00:00", "2028-10-31 00:00:00"},  // and ends on the 29th
};

// Instants around which every minute's first second is sampled, an hour
// either side.
constexpr const char* kEvents[] = {"2028-01-01 00:00:00", "2028-02-29 00:00:00", "2028-03-01 00:00:00",
                                   "2028-03-26 03:00:00", "2028-10-29 02:00:00"};

std::time_t local_seconds(const char* text)
{
    std::tm t{};
    EXPECT_NE(strptime(text, "%Y-%m-%d %H:%M:%S", &t), nullptr) << text;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

class ClockMonth : public ClockBinary {
protected:
    // clock-preview's picture of a second in the test's zone, as the device's
    // bytes, hashed outside the panel's corner.
    std::uint64_t preview_hash(const Geometry& g, std::time_t second, int shownCountdown, const std::string& name)
    {
        std::tm local;
        localtime_r(&second, &local);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        const std::string png = path(name + ".png");
        const std::string command = "TZ='" + zone + "' '" CLOCK_PREVIEW "' --time '" + when + "' --countdown " +
                                    std::to_string(shownCountdown) + " --size " + std::to_string(g.vinfo.xres_virtual) +
                                    "x" + std::to_string(g.vinfo.yres_virtual) + " --output '" + png + "'";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << command;
            return 0;
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<std::uint32_t> canvas;
        if (!png_image_begin_read_from_file(&image, png.c_str())) {
            ADD_FAILURE() << "cannot read " << png;
            return 0;
        }
        image.format = PNG_FORMAT_BGRA;
        canvas.resize(std::size_t{image.width} * image.height);
        png_image_finish_read(&image, nullptr, canvas.data(), 0, nullptr);
        std::remove(png.c_str());
        const unsigned bpp = g.vinfo.bits_per_pixel / 8;
        std::vector<unsigned char> memory(g.finfo.smem_len, 0xEE);
        for (std::size_t i = 0; i < canvas.size(); ++i) {
            const std::uint32_t pixel = device_pixel(g.vinfo, canvas[i] & 0x00FFFFFF);
            std::memcpy(&memory[i / g.vinfo.xres_virtual * g.finfo.line_length + i % g.vinfo.xres_virtual * bpp],
                        &pixel, bpp);
        }
        return memory_hash(memory.data(), g.vinfo.xres_virtual, g.vinfo.yres_virtual, g.finfo.line_length, bpp, 240,
                           140);
    }

    std::string zone;
};

TEST_F(ClockMonth, DrawsAMonthOfSecondsAsThePreviewDoesAndHoldsNoMoreAtItsEnd)
{
    // A zone of the test's own, Central Europe's rules, so that the run needs
    // no time-zone package.
    std::ofstream(path("zones.txt")) << "Rule EU 1981 max - Mar lastSun 1:00u 1:00 S\n"
                                        "Rule EU 1996 max - Oct lastSun 1:00u 0 -\n"
                                        "Zone Test/Berlin 1:00 EU CE%sT\n";
    const std::string zic =
        "PATH=\"$PATH:/usr/sbin:/sbin\" zic -d '" + path("zoneinfo") + "' '" + path("zones.txt") + "'";
    ASSERT_EQ(std::system(zic.c_str()), 0) << zic;
    zone = path("zoneinfo/Test/Berlin");
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();

    std::vector<std::pair<std::time_t, std::time_t>> stretches;
    for (const Stretch& s : kStretches)
        stretches.emplace_back(local_seconds(s.from), local_seconds(s.to));
    long long seconds = 0;
    for (const auto& [from, to] : stretches)
        seconds += to - from;
    // The hour summer time takes is given back in October.
    ASSERT_EQ(seconds, 31 * 86400);

    // The wall clock stepped from each stretch's end to the next one's start,
    // at the wait after the stretch's last cycle.
    std::string script;
    long long cycle = 0;
    for (std::size_t i = 0; i + 1 < stretches.size(); ++i) {
        cycle += stretches[i].second - stretches[i].first;
        script += (script.empty() ? "" : ",") + std::to_string(cycle) + ":+" +
                  std::to_string(stretches[i + 1].first - stretches[i].second);
    }

    // The samples: every hour's first second, and every minute's first an
    // hour either side of each event, after each stretch's start and before
    // the run's end.
    std::set<std::time_t> windows;
    for (const char* e : kEvents)
        windows.insert(local_seconds(e) - 3600);
    for (const auto& [from, to] : stretches)
        windows.insert(from);
    windows.insert(stretches.back().second - 7200);
    std::set<std::time_t> samples;
    for (const auto& [from, to] : stretches)
        for (std::time_t t = from; t < to; ++t) {
            bool inWindow = false;
            for (std::time_t w : windows)
                inWindow = inWindow || (t >= w && t < w + 7200);
            if (t % 3600 == 0 || (inWindow && t % 60 == 0))
                samples.insert(t);
        }
    {
        std::ofstream list(path("samples"));
        for (std::time_t t : samples)
            list << t << "\n";
    }

    const Geometry g = rgb565(800, 600);
    make_device(g);
    const auto started = std::chrono::steady_clock::now();
    const pid_t clock = start_clock({{"TZ", zone},
                                     {"FAKE_LOCAL_TIME", "zone"},
                                     {"FAKE_FB_LOG", ""},  // a line a cycle would cost more than the cycle
                                     {"FAKE_CLOCK_START", std::to_string(stretches.front().first) + ".25"},
                                     {"FAKE_FB_CYCLES", std::to_string(seconds)},
                                     {"FAKE_FB_SAMPLES", path("samples")},
                                     {"FAKE_FB_SAMPLED", path("sampled")},
                                     {"FAKE_FB_SAMPLE_SKIP", "240x140"},
                                     {"FAKE_SCRIPT", script}});
    const ClockRun r = finish_clock(clock, std::chrono::minutes(30));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(r.status, 0) << r.stderrText;

    struct Sample {
        std::time_t second;
        std::uint64_t hash;
        long rss, descriptors, mappings;
    };
    std::vector<Sample> sampled;
    std::ifstream in(path("sampled"));
    for (Sample s{}; in >> s.second >> std::hex >> s.hash >> std::dec >> s.rss >> s.descriptors >> s.mappings;)
        sampled.push_back(s);
    ASSERT_EQ(sampled.size(), samples.size()) << "seconds asked for were not drawn";

    // The pictures, compared on every core.
    std::vector<std::uint64_t> expected(sampled.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < std::max(1u, std::thread::hardware_concurrency()); ++w)
        workers.emplace_back([&, w] {
            for (std::size_t i; (i = next++) < sampled.size();) {
                // The countdown runs down in the run's first minute and stays at 0.
                const long long cycleOfSample = sampled[i].second - stretches.front().first + 1;
                const int shown = cycleOfSample <= 60 ? static_cast<int>(61 - cycleOfSample) : 0;
                expected[i] = preview_hash(g, sampled[i].second, shown, "preview-" + std::to_string(w));
            }
        });
    for (std::thread& t : workers)
        t.join();
    int wrong = 0;
    for (std::size_t i = 0; i < sampled.size(); ++i) {
        EXPECT_EQ(sampled[i].second, *std::next(samples.begin(), static_cast<long>(i)));
        if (sampled[i].hash != expected[i] && ++wrong <= 5) {
            char when[32];
            std::tm local;
            localtime_r(&sampled[i].second, &local);
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %Z", &local);
            ADD_FAILURE() << "the screen at " << when << " is not the preview's picture";
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << sampled.size() << " seconds sampled";

    // What the process holds, from the end of the first hour on: the same
    // descriptors and mappings, and memory within 64 KiB (a page or two
    // touched late, by a zone's rule first used in the summer, say; a leak of
    // a byte every 40 cycles would pass it over the month).
    const Sample& first = *std::find_if(sampled.begin(), sampled.end(),
                                        [&](const Sample& s) { return s.second >= stretches.front().first + 3600; });
    const Sample& last = sampled.back();
    for (const Sample& s : sampled) {
        if (s.second < first.second)
            continue;
        EXPECT_EQ(s.descriptors, first.descriptors) << "descriptors at " << s.second;
        EXPECT_EQ(s.mappings, first.mappings) << "mappings at " << s.second;
        EXPECT_LE(s.rss, first.rss + 64) << "memory at " << s.second;
    }
    std::printf(
        "%lld cycles in %.1f s: %.0f a second; memory %ld KiB after the first cycle, %ld after the first hour, "
        "%ld at the end; %ld descriptors and %ld mappings throughout; %zu seconds sampled\n",
        seconds, elapsed, static_cast<double>(seconds) / elapsed, sampled.front().rss, first.rss, last.rss,
        last.descriptors, last.mappings, sampled.size());
}

}  // namespace
