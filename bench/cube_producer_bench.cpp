// Frames computed and formatted into memory per second: the program's own
// writer against the C library's printf, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "cube_printf_reference.h"
#include "frame.h"
#include "ratio_reporter.h"
#include "trace.h"

namespace {

// Both producers go over the same frames: the cube restarts every kPeriod
// frames, so the mix of numbers does not depend on the iteration count.
constexpr int kPeriod = 20000;

struct Restart {
    Point3D start[8];
    float vx = velocityX, vy = velocityY;
    Restart() { std::memcpy(start, vertices, sizeof start); }
    void operator()(float& angle, int& frame) const
    {
        std::memcpy(vertices, start, sizeof start);
        velocityX = vx;
        velocityY = vy;
        angle = 0;
        frame = 0;
    }
};
const Restart restart;

void Ours(benchmark::State& state)
{
    static char buffer[kMaxFrameBytes];
    float angle;
    int frame;
    restart(angle, frame);
    std::size_t bytes = 0;
    for (auto _ : state) {
        move_cube(angle);
        bytes += format_frame(vertices, buffer);
        benchmark::DoNotOptimize(buffer);
        angle += rotationSpeed;
        if (++frame == kPeriod)
            restart(angle, frame);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
}

ssize_t discard(void*, const char*, size_t size)
{
    return static_cast<ssize_t>(size);
}

void Printf(benchmark::State& state)
{
    // A stdio stream whose buffer is emptied without a system call.
    std::FILE* sink = fopencookie(nullptr, "w", {nullptr, discard, nullptr, nullptr});
    float angle;
    int frame;
    restart(angle, frame);
    for (auto _ : state) {
        move_cube(angle);
        draw_cube_printf(sink, vertices);
        angle += rotationSpeed;
        if (++frame == kPeriod)
            restart(angle, frame);
    }
    std::fclose(sink);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Ours);
BENCHMARK(Printf);

}  // namespace

int main(int argc, char** argv)
{
    return run_with_ratios(argc, argv,
                           {{"Printf", "Ours", "frames per second, own writer / printf (goal: at least 30)"}});
}
