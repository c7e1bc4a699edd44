// One whole clock cycle (the dial, then the hands, texts, panel and number)
// against its floor: clearing the same pixel memory and copying it once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "canvas_screen.h"
#include "frame.h"
#include "ratio_reporter.h"

namespace {

void Cycle(benchmark::State& state)
{
    const fb_var_screeninfo vinfo =
        canvas_screen(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(vinfo.xres_virtual) * vinfo.yres_virtual);
    for (auto _ : state) {
        const std::time_t now = std::time(nullptr);
        std::tm local;
        localtime_r(&now, &local);
        draw_frame(canvas.data(), &local, 30, vinfo);
        benchmark::DoNotOptimize(canvas.data());
    }
}

void Floor(benchmark::State& state)
{
    const std::size_t words = static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(1));
    std::vector<std::uint32_t> canvas(words), screen(words);
    for (auto _ : state) {
        std::memset(canvas.data(), 0, words * 4);
        benchmark::DoNotOptimize(canvas.data());
        std::memcpy(screen.data(), canvas.data(), words * 4);
        benchmark::DoNotOptimize(screen.data());
    }
}

BENCHMARK(Cycle)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(Floor)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return run_with_ratios(argc, argv,
                           {{"Cycle/800/600", "Floor/800/600", "800x600 cycle / floor (goal: at most 2)"},
                            {"Cycle/1920/1080", "Floor/1920/1080", "1920x1080 cycle / floor (goal: at most 2)"}});
}
