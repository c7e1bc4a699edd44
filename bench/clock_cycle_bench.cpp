// One clock cycle as the clock runs it, back to back: the next second's
// content read, the tiles that change composed and what changed written to
// a device of the given pixel format (here plain memory). Counters: the
// bytes written to the device per cycle, also as a share of the whole
// screen. What a cycle costs as the clock runs, against the floor of what
// each second needs, is bench/clock-binary.sh's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "canvas_screen.h"
#include "device.h"
#include "frame.h"
#include "local_zone.h"
#include "panel_sources.h"
#include "present.h"
#include "repaint.h"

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

// Before each cycle of a cold run, the caches (64 MiB, more than this
// machine's) are filled with other data, untimed, as a second's sleep
// beside other programs leaves them for the clock.
struct Evictor {
    std::vector<unsigned char> other;
    explicit Evictor(bool cold) : other(cold ? std::size_t{64} << 20 : 0) {}
    void evict(benchmark::State& state)
    {
        if (other.empty())
            return;
        state.PauseTiming();
        for (std::size_t i = 0; i < other.size(); i += 64)
            other[i] = static_cast<unsigned char>(other[i] + 1);
        benchmark::DoNotOptimize(other.data());
        state.ResumeTiming();
    }
};

// Arguments: width, height, bits per pixel (32: copied straight; 16:
// RGB565, converted), the countdown (30 while it runs, 0 at rest) and
// whether each cycle writes its share of the screen again (1) or not (0),
// which gives the healing's own cost. Warm (Cycle) and cold (ColdCycle).
void cycles(benchmark::State& state, bool cold)
{
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    const PixelFormat format = format_of(static_cast<int>(state.range(2)));
    const bool counting = state.range(3) != 0;
    const bool heal = state.range(4) != 0;
    const fb_var_screeninfo vinfo = canvas_screen(width, height);
    const std::size_t stride = std::size_t{width} * format.bytesPerPixel;
    std::vector<unsigned char> device(stride * height);
    const DeviceMemory memory{&format, device.data(), stride, height, width};
    Repaint repaint;
    size_repaint(&repaint, memory, vinfo);
    std::uint32_t healTop = 0;

    std::time_t second = kStart;
    auto frame = [&] {
        std::tm local;
        gmtime_r(&second, &local);
        ++second;
        // A running countdown changes its ring and number every cycle.
        return frame_content(&local, counting ? static_cast<int>(30 + second % 2) : 0, read_panel(system_sources()));
    };
    FrameContent shown = frame();
    repaint_whole(&repaint, memory, shown, vinfo);

    std::size_t written = 0;
    Evictor evictor(cold);
    for (auto _ : state) {
        evictor.evict(state);
        const FrameContent next = frame();
        written +=
            repaint_changes(&repaint, memory, shown, next, heal ? next_share(&healTop, height) : RowShare{0, 0}, vinfo);
        shown = next;
        benchmark::DoNotOptimize(device.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(written) / n;
    state.counters["of_screen_%"] = 100.0 * static_cast<double>(written) / n / static_cast<double>(stride * height);
}

void Cycle(benchmark::State& state)
{
    cycles(state, false);
}

void ColdCycle(benchmark::State& state)
{
    cycles(state, true);
}

// The panel's sources read cold, as the clock and its floor both read
// them each second: the part of a cold cycle that is not the picture's.
void ColdPanelRead(benchmark::State& state)
{
    Evictor evictor(true);
    for (auto _ : state) {
        evictor.evict(state);
        benchmark::DoNotOptimize(read_panel(system_sources()));
    }
}

// Only what a cycle writes to the device, without composing: the cost of
// presenting a whole screen, straight or converted.
void PresentWhole(benchmark::State& state)
{
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    const PixelFormat format = format_of(static_cast<int>(state.range(2)));
    const std::size_t words = std::size_t{width} * height, stride = std::size_t{width} * format.bytesPerPixel;
    std::vector<std::uint32_t> canvas(words, 0xFFA500);
    std::vector<unsigned char> device(stride * height);
    const DeviceMemory memory{&format, device.data(), stride, height, width};
    for (auto _ : state) {
        present_window(memory, canvas.data(), 0, 0, width, height);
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
    ->ArgNames({"w", "h", "bpp", "counting", "heal"})
    ->ArgsProduct({{800}, {600}, {32, 16}, {1, 0}, {1, 0}})
    ->ArgsProduct({{1920}, {1080}, {32, 16}, {1, 0}, {1, 0}})
    ->ArgsProduct({{3840}, {2160}, {32, 16}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);
// A fixed count: each cycle's eviction takes milliseconds.
BENCHMARK(ColdCycle)
    ->ArgNames({"w", "h", "bpp", "counting", "heal"})
    ->ArgsProduct({{800}, {600}, {32, 16}, {1, 0}, {1, 0}})
    ->ArgsProduct({{3840}, {2160}, {32, 16}, {1, 0}, {1, 0}})
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ColdPanelRead)->Iterations(400)->Unit(benchmark::kMicrosecond);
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
