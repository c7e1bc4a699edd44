// One clock cycle as the clock runs it: the whole picture composed for the
// next second, then only what changed written to a device of the given
// pixel format (here plain memory), against its floor: clearing the
// screen's memory and copying it once. The two are timed in turn within
// each iteration, so both see the same machine state. Counters: the two
// times, their ratio, and the bytes written to the device per cycle, also
// as a share of the whole screen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "canvas_screen.h"
#include "device.h"
#include "frame.h"
#include "local_zone.h"
#include "present.h"

namespace {

// 2026-12-22 10:08:30 UTC: the minute changes every 30 cycles.
constexpr std::time_t kStart = 1798538910;

PixelFormat format_of(int bits)
{
    fb_var_screeninfo vinfo = canvas_screen(1, 1);
    fb_fix_screeninfo finfo{};
    finfo.visual = FB_VISUAL_TRUECOLOR;
    if (bits == 16) {
        vinfo.bits_per_pixel = 16;
        vinfo.red = {11, 5, 0};
        vinfo.green = {5, 6, 0};
        vinfo.blue = {0, 5, 0};
    }
    PixelFormat format;
    char why[128];
    pick_pixel_format(vinfo, finfo, &format, why, sizeof why);
    return format;
}

// Arguments: width, height, bits per pixel (32: copied straight; 16:
// RGB565, converted), and the countdown: 30 while it runs, 0 at rest.
void Cycle(benchmark::State& state)
{
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    const PixelFormat format = format_of(static_cast<int>(state.range(2)));
    const bool counting = state.range(3) != 0;
    const fb_var_screeninfo vinfo = canvas_screen(width, height);
    const std::size_t words = std::size_t{width} * height, stride = std::size_t{width} * format.bytesPerPixel;
    std::vector<std::uint32_t> canvas(words), shown(words), floorCanvas(words);
    std::vector<unsigned char> device(stride * height), floorDevice(words * 4);

    std::time_t second = kStart;
    auto frame = [&] {
        std::tm local;
        gmtime_r(&second, &local);
        ++second;
        // A running countdown changes its ring and number every cycle.
        draw_frame(canvas.data(), &local, counting ? static_cast<int>(30 + second % 2) : 0, vinfo);
    };
    frame();
    present_rows(format, canvas.data(), shown.data(), device.data(), stride, height, width, true);

    using clock = std::chrono::steady_clock;
    clock::duration cycleTime{}, floorTime{}, changedFloorTime{};
    std::size_t written = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        frame();
        const std::size_t bytes =
            present_rows(format, canvas.data(), shown.data(), device.data(), stride, height, width, false);
        written += bytes;
        benchmark::DoNotOptimize(device.data());
        const auto t1 = clock::now();
        std::memset(floorCanvas.data(), 0, words * 4);
        benchmark::DoNotOptimize(floorCanvas.data());
        std::memcpy(floorDevice.data(), floorCanvas.data(), words * 4);
        benchmark::DoNotOptimize(floorDevice.data());
        const auto t2 = clock::now();
        // The floor of what a cycle must do: clear the canvas, copy what changed.
        std::memset(floorCanvas.data(), 0, words * 4);
        benchmark::DoNotOptimize(floorCanvas.data());
        std::memcpy(floorDevice.data(), floorCanvas.data(), bytes);
        benchmark::DoNotOptimize(floorDevice.data());
        const auto t3 = clock::now();
        cycleTime += t1 - t0;
        floorTime += t2 - t1;
        changedFloorTime += t3 - t2;
    }
    const double n = static_cast<double>(state.iterations());
    const double cycleUs = std::chrono::duration<double, std::micro>(cycleTime).count() / n;
    const double floorUs = std::chrono::duration<double, std::micro>(floorTime).count() / n;
    state.counters["cycle_us"] = cycleUs;
    state.counters["floor_us"] = floorUs;
    state.counters["changed_floor_us"] = std::chrono::duration<double, std::micro>(changedFloorTime).count() / n;
    state.counters["ratio"] = cycleUs / floorUs;
    state.counters["bytes"] = static_cast<double>(written) / n;
    state.counters["of_screen_%"] = 100.0 * static_cast<double>(written) / n / static_cast<double>(stride * height);
}

// Only what a cycle writes to the device, without composing: the cost of
// presenting a whole screen, straight or converted.
void PresentWhole(benchmark::State& state)
{
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    const PixelFormat format = format_of(static_cast<int>(state.range(2)));
    const std::size_t words = std::size_t{width} * height, stride = std::size_t{width} * format.bytesPerPixel;
    std::vector<std::uint32_t> canvas(words, 0xFFA500), shown(words);
    std::vector<unsigned char> device(stride * height);
    for (auto _ : state) {
        present_rows(format, canvas.data(), shown.data(), device.data(), stride, height, width, true);
        benchmark::DoNotOptimize(device.data());
    }
}

// What following the system's time zone adds to a cycle where it did not
// change: one look at /etc/localtime.
void ZoneLookedAt(benchmark::State& state)
{
    ZoneFile zone = zone_file();
    zone.path = "/etc/localtime";
    for (auto _ : state)
        benchmark::DoNotOptimize(zone_changed(&zone));
}

BENCHMARK(Cycle)
    ->ArgNames({"w", "h", "bpp", "counting"})
    ->Args({800, 600, 32, 1})
    ->Args({800, 600, 32, 0})
    ->Args({800, 600, 16, 1})
    ->Args({1920, 1080, 32, 1})
    ->Args({1920, 1080, 32, 0})
    ->Args({1920, 1080, 16, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ZoneLookedAt)->Unit(benchmark::kMicrosecond);
BENCHMARK(PresentWhole)
    ->ArgNames({"w", "h", "bpp"})
    ->Args({800, 600, 32})
    ->Args({800, 600, 16})
    ->Args({1920, 1080, 32})
    ->Args({1920, 1080, 16})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
