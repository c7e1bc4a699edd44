// Frames computed and formatted into memory per second: the program's own
// writer against the C library's printf, measured in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cube_printf_reference.h"
#include "frame.h"
#include "ratio_reporter.h"
#include "sincos_float.h"
#include "trace.h"

namespace {

// Both producers go over the same frames: the cube restarts every period
// frames from a start state, so the mix of numbers does not depend on the
// iteration count. Two cases: the first million frames, and 20,000 frames
// from frame 30,000,000, where the numbers have three integer digits,
// nearly every value of a frame differs, and the angle has stopped growing.
struct Restart {
    Point3D start[8];
    float vx, vy, startAngle;
    int period;
    // The state the given number of frames after the globals' present one.
    Restart(long long frames, int framesPerRound) : period(framesPerRound)
    {
        float angle = 0;
        for (long long i = 0; i < frames; ++i) {
            move_cube(angle);
            angle += rotationSpeed;
        }
        std::memcpy(start, vertices, sizeof start);
        vx = velocityX;
        vy = velocityY;
        startAngle = angle;
    }
    void operator()(float& angle, int& frame) const
    {
        std::memcpy(vertices, start, sizeof start);
        velocityX = vx;
        velocityY = vy;
        angle = startAngle;
        frame = 0;
    }
};

// The program's start state, taken before any benchmark moves the cube.
const Restart first(0, 1000000);

const Restart& restart_at(long long frames)
{
    if (frames == 0)
        return first;
    static const Restart late = [] {
        float angle;
        int frame;
        first(angle, frame);
        return Restart(30000000, 20000);
    }();
    return late;
}

void Ours(benchmark::State& state)
{
    const Restart& restart = restart_at(state.range(0));
    static char buffer[2 * kMaxFrameBytes];
    float angle;
    int frame;
    restart(angle, frame);
    std::size_t bytes = 0;
    for (auto _ : state) {
        move_cube(angle);
        // As the program formats into a pipe or a file: in pairs.
        if (const Point3D* first = pair_with(vertices))
            bytes += format_frames(first, vertices, buffer);
        benchmark::DoNotOptimize(buffer);
        angle += rotationSpeed;
        if (++frame == restart.period)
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
    const Restart& restart = restart_at(state.range(0));
    float angle;
    int frame;
    restart(angle, frame);
    for (auto _ : state) {
        move_cube(angle);
        draw_cube_printf(sink, vertices);
        angle += rotationSpeed;
        if (++frame == restart.period)
            restart(angle, frame);
    }
    std::fclose(sink);
    state.SetItemsProcessed(state.iterations());
}

// The turn's sine and cosine over the angles of the first million frames:
// the C library's sincos rounded to float, the program's own worked out
// afresh for each angle, and as the program works them out, stepped from
// the angle before.
template <SinCos (*F)(float)>
void Turn(benchmark::State& state)
{
    float angle = 0;
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(angle));
        angle += rotationSpeed;
        if (++frame == 1000000)
            angle = 0, frame = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

SinCos library_sincos(float angle)
{
    double s, c;
    ::sincos(static_cast<double>(angle), &s, &c);
    return {static_cast<float>(s), static_cast<float>(c)};
}

SinCos stepped_sincos(float angle)
{
    static SinCosSteps steps;
    return sincos_float_after(steps, angle);
}

BENCHMARK(Ours)->ArgName("from_frame")->Arg(0)->Arg(30000000);
BENCHMARK(Turn<library_sincos>)->Name("TurnLibrary");
BENCHMARK(Turn<sincos_float>)->Name("TurnOwn");
BENCHMARK(Turn<stepped_sincos>)->Name("TurnStepped");
BENCHMARK(Printf)->ArgName("from_frame")->Arg(0)->Arg(30000000);

}  // namespace

int main(int argc, char** argv)
{
    return run_with_ratios(argc, argv,
                           {{"Printf/from_frame:0", "Ours/from_frame:0",
                             "from the first frame: frames per second, own writer / printf (goal: at least 30)"},
                            {"Printf/from_frame:30000000", "Ours/from_frame:30000000",
                             "from frame 30,000,000: frames per second, own writer / printf"},
                            {"TurnLibrary", "TurnOwn", "sine and cosine of a turn: own / library's sincos"},
                            {"TurnLibrary", "TurnStepped", "sine and cosine of a turn, stepped: own / library's"}});
}
