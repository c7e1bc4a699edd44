#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cube_printf_reference.h"
#include "cube_state.h"
#include "frame.h"
#include "model.h"
#include "processor.h"
#include "trace.h"
#include "trace_paths.h"

namespace {

// The formatter returns the number of bytes it wrote, and the string takes exactly that many, so
// no terminating zero is needed. The buffer is read only after the formatter, evaluated as an
// argument, has filled it.
std::string text_of(std::size_t (*format)(const Point3D*, char*), const Point3D* corners)
{
    char buffer[kMaxFrameBytes];
    return std::string(buffer, format(corners, buffer));
}

std::vector<std::string> frame_lines()
{
    char buffer[kMaxFrameBytes];
    const std::string text(buffer, format_frame(vertices, buffer));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // start moves to just past each newline found, so after the loop it equals the text's size
    // only if nothing follows the last newline.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // An EXPECT because an ASSERT returns without a value, which this function cannot do. Empty
    // text passes here too, so the callers check the lines or their count.
    EXPECT_EQ(start, text.size()) << "every line ends in a newline";
    return lines;
}

using Trace = CubeState;

// At angle 0 nothing turns, so front and back edges show the same numbers and only the motion is
// tested. A reversal acts on the corners after it: corner 0 goes from -1 to -0.95 in x and y,
// which is not above 0, so both velocities flip and corner 1 moves to 0.95, -1.05. Its y flips
// back there, while x stays negative until corner 3 reaches -1.05.
TEST_F(Trace, FirstFramePrintsTheBouncedCorners)
{
    move_cube(0);
    const std::vector<std::string> expected = {
        "Drawing front edge from -0.950000,-0.950000 to 0.950000,-1.050000",
        "Drawing back edge from -0.950000,-0.950000 to 0.950000,-1.050000",
        "Connecting front to back edge -0.950000,-0.950000 to -0.950000,-0.950000",
        "Drawing front edge from 0.950000,-1.050000 to 0.950000,1.050000",
        "Drawing back edge from 0.950000,-1.050000 to 0.950000,1.050000",
        "Connecting front to back edge 0.950000,-1.050000 to 0.950000,-1.050000",
        "Drawing front edge from 0.950000,1.050000 to -1.050000,1.050000",
        "Drawing back edge from 0.950000,1.050000 to -1.050000,1.050000",
        "Connecting front to back edge 0.950000,1.050000 to 0.950000,1.050000",
        "Drawing front edge from -1.050000,1.050000 to -0.950000,-0.950000",
        "Drawing back edge from -1.050000,1.050000 to -0.950000,-0.950000",
        "Connecting front to back edge -1.050000,1.050000 to -1.050000,1.050000",
    };
    EXPECT_EQ(frame_lines(), expected);
    // Four reversals each: both velocities end the frame positive.
    EXPECT_EQ(velocityX, 0.05f);
    EXPECT_EQ(velocityY, 0.05f);
}

// The turn makes depth visible. Corner 0 enters the second frame at x = -0.95 and z = -1, moves to
// -0.90, and turns by 0.02 to -0.9 * cos - (-1) * sin = -0.899820 + 0.019999 = -0.879821. Its
// partner at z = 1 gets -0.899820 - 0.019999 = -0.919819.
TEST_F(Trace, LaterFramesTurnByTheRunningAngle)
{
    float angle = 0;
    move_cube(angle);
    angle += rotationSpeed;
    move_cube(angle);
    std::vector<std::string> lines = frame_lines();
    // Asserted, not expected, because the lines below index into the vector.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Drawing front edge from -0.879821,-0.879821 to 0.919819,-1.079781");
    EXPECT_EQ(lines[1], "Drawing back edge from -0.919819,-0.919819 to 0.879821,-1.119779");
    EXPECT_EQ(lines[2], "Connecting front to back edge -0.879821,-0.879821 to -0.919819,-0.919819");

    angle += rotationSpeed;
    // Exact equality holds because adding a float to itself only doubles it, with no rounding.
    EXPECT_EQ(angle, 0.04f);
    move_cube(angle);
    lines = frame_lines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Drawing front edge from -0.788456,-0.788456 to 0.908385,-1.089616");
}

TEST_F(Trace, FramesArePairedInTheOrderTheyComeAndKeptAsTheyWere)
{
    // Whatever an earlier call left waiting, one call more starts a pair.
    if (pair_with(vertices) == nullptr)
        pair_with(vertices);
    float angle = 0;
    for (int pair = 0; pair < 3; ++pair) {
        move_cube(angle);
        angle += rotationSpeed;
        Point3D first[8];
        std::memcpy(first, vertices, sizeof first);
        EXPECT_EQ(pair_with(vertices), nullptr);
        // The next frame's motion changes the corners the first call was given.
        move_cube(angle);
        angle += rotationSpeed;
        const Point3D* kept = pair_with(vertices);
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(kept, vertices);
        EXPECT_EQ(std::memcmp(kept, first, sizeof first), 0);
        char buffer[2 * kMaxFrameBytes];
        EXPECT_EQ(std::string(buffer, format_frames(kept, vertices, buffer)),
                  text_of(format_frame, first) + text_of(format_frame, vertices));
    }
}

// What the C library prints for a frame, through the benchmarks' printf
// writer: the reference of every formatter.
std::string printf_text(const Point3D* corners)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    if (out == nullptr) {
        ADD_FAILURE() << "open_memstream failed";
        return {};
    }
    draw_cube_printf(out, corners);
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

// Signs, leading zeros, decimals that round up into the whole part, the
// largest float below 1000, and what the formatters work out four or eight
// at a time leave to one at a time: 1000 and more, infinities, NaN.
const float kKindsOfNumber[] = {0.0f,
                                -0.0f,
                                -1e-9f,
                                0.0000005f,
                                -0.0000015f,
                                0.0078125f,
                                0.9999996f,
                                -7.9999997f,
                                9.5f,
                                -42.000001f,
                                99.99999f,
                                -100.0f,
                                123.456789f,
                                -999.99994f,
                                999.99994f,
                                1000.0f,
                                -1000.0f,
                                16777216.0f,
                                std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(),
                                -std::numeric_limits<float>::quiet_NaN()};

TEST(BaselineFormatter, WritesWhatPrintfWritesForEveryKindOfNumberInEveryPlace)
{
    // Frames whose every y is its x go their own way: x's digits serve
    // twice. Here a value takes one number's place, then both of a
    // corner's, which keeps that frame's x and y the same, then one of a
    // corner's with its negation in the other: x and y then differ only in
    // the sign bit, which 0 and -0, and NaN and -NaN, compare equal or
    // unequal by as floats.
    Point3D plain[8], same[8];
    for (int i = 0; i < 8; ++i) {
        plain[i] = {-1.5f - static_cast<float>(i), 0.25f * static_cast<float>(i), 7};
        same[i] = {plain[i].x, plain[i].x, 7};
    }
    for (float v : kKindsOfNumber) {
        for (int place = 0; place < 16; ++place) {
            Point3D corners[8];
            std::memcpy(corners, plain, sizeof corners);
            (place % 2 ? corners[place / 2].y : corners[place / 2].x) = v;
            EXPECT_EQ(text_of(format_frame_baseline, corners), printf_text(corners))
                << "value " << v << " at number " << place;
            std::memcpy(corners, same, sizeof corners);
            corners[place / 2].x = corners[place / 2].y = v;
            EXPECT_EQ(text_of(format_frame_baseline, corners), printf_text(corners))
                << "value " << v << " as x and y of corner " << place / 2;
            std::memcpy(corners, same, sizeof corners);
            corners[place / 2].x = place % 2 ? -v : v;
            corners[place / 2].y = place % 2 ? v : -v;
            EXPECT_EQ(text_of(format_frame_baseline, corners), printf_text(corners))
                << "value " << v << " and its negation in corner " << place / 2;
        }
    }
}

TEST(BaselineFormatter, WritesWhatPrintfWritesForPointsOfEverySize)
{
    // A point's text is copied in one fixed move of 32 bytes while every
    // point of the frame is that short, and by its size otherwise: powers
    // of two up to 2^60 give points from 17 to 40 bytes with " to ", one
    // in each place and then in every place at once.
    Point3D plain[8];
    for (int i = 0; i < 8; ++i)
        plain[i] = {0.25f * static_cast<float>(i), -1.5f - static_cast<float>(i), 0};
    for (int e = 0; e <= 60; ++e) {
        const float big = std::ldexp(e % 2 ? -1.0f : 1.0f, e);
        for (int place = 0; place <= 16; ++place) {
            Point3D corners[8];
            std::memcpy(corners, plain, sizeof corners);
            for (int i = 0; i < 16; ++i)
                if (i == place || place == 16)
                    (i % 2 ? corners[i / 2].y : corners[i / 2].x) = big;
            EXPECT_EQ(text_of(format_frame_baseline, corners), printf_text(corners))
                << "2^" << e << (place == 16 ? " everywhere" : " at number " + std::to_string(place));
        }
    }
}

// The wide formatter exists in x86-64 builds only.
#if CUBE_WIDE_BUILDS
class WideFormatter : public CubeState {
protected:
    void SetUp() override
    {
        CubeState::SetUp();
        if (!processor_has_avx2())
            GTEST_SKIP() << "this processor has no AVX2: the program uses the baseline formatter only";
    }
    void expect_same_text(const Point3D* corners, const char* what)
    {
        EXPECT_EQ(text_of(format_frame_wide, corners), text_of(format_frame_baseline, corners)) << what;
    }
    // Two frames formatted together, each way round.
    void expect_same_pair(const Point3D* a, const Point3D* b, const char* what)
    {
        const std::string textA = text_of(format_frame_baseline, a), textB = text_of(format_frame_baseline, b);
        char buffer[2 * kMaxFrameBytes];
        EXPECT_EQ(std::string(buffer, format_frames_wide(a, b, buffer)), textA + textB) << what;
        EXPECT_EQ(std::string(buffer, format_frames_wide(b, a, buffer)), textB + textA) << what;
    }
};

// Stops at the first frame that fails, as later ones would likely repeat the same fault many times
// over.
TEST_F(WideFormatter, WritesTheBaselinesTextForEveryFrameOfARun)
{
    float angle = 0;
    Point3D previous[8];
    for (int frame = 0; frame < 300000 && !HasFailure(); ++frame) {
        // Copied before the move overwrites the corners; on the first pass this is the starting
        // position, which is not itself a printed frame.
        std::memcpy(previous, vertices, sizeof previous);
        move_cube(angle);
        expect_same_text(vertices, "a frame of the program");
        expect_same_pair(previous, vertices, "a frame of the program and the one before");
        angle += rotationSpeed;
    }
}

TEST_F(WideFormatter, WritesTheBaselinesTextForEveryKindOfNumberInEveryPlace)
{
    // Paired with a frame of short numbers, the frame with the value goes
    // the same way as alone: the pair's way, or each frame its own.
    Point3D plain[8];
    for (int i = 0; i < 8; ++i)
        plain[i] = {-1.5f - static_cast<float>(i), 0.25f * static_cast<float>(i), 7};
    for (float v : kKindsOfNumber) {
        for (int place = 0; place < 16; ++place) {
            Point3D corners[8];
            std::memcpy(corners, plain, sizeof corners);
            (place % 2 ? corners[place / 2].y : corners[place / 2].x) = v;
            const std::string what = "value " + std::to_string(v) + " at number " + std::to_string(place);
            expect_same_text(corners, what.c_str());
            expect_same_pair(corners, plain, what.c_str());
        }
    }
}

TEST_F(WideFormatter, WritesTheBaselinesTextForRandomNumbers)
{
    // Every number of a frame drawn on its own: any mix of lengths.
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> mantissa(1, 2);
    // With a mantissa from 1 up to 2, exponent 10 reaches just below 2^11 = 2048, so some numbers
    // pass 1000 and take the baseline's way.
    std::uniform_int_distribution<int> exponent(-24, 10), sign(0, 1), anyPattern(0, 15);
    std::uniform_int_distribution<std::uint32_t> bits(0, 0xFFFFFFFFu);
    // Mostly magnitudes from 2^-24 to 2^11, now and then any bit pattern.
    const auto number = [&] {
        // One number in 16 on average is a raw pattern, which may be a NaN, an infinity or a
        // subnormal. With 16 numbers to a frame, about a third of the frames hold none, so
        // ordinary frames are well covered too.
        if (anyPattern(random) == 0)
            return std::bit_cast<float>(bits(random));
        const float magnitude = std::ldexp(mantissa(random), exponent(random));
        return sign(random) ? -magnitude : magnitude;
    };
    // Zeroed so that the first pair has a defined partner.
    Point3D previous[8] = {};
    for (int frame = 0; frame < 50000 && !HasFailure(); ++frame) {
        Point3D corners[8];
        // The braces fix the order of the draws, x before y. z stays 0 because the text shows x
        // and y only.
        for (auto& p : corners)
            p = {number(), number(), 0};
        expect_same_text(corners, "random numbers");
        expect_same_pair(previous, corners, "random numbers");
        std::memcpy(previous, corners, sizeof previous);
    }
}

#endif

}  // namespace
