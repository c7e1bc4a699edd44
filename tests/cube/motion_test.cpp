// The frame's motion, worked out for all corners together, against the
// corner-by-corner steps it stands for.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "cube_state.h"
#include "model.h"
#include "motion_paths.h"
#include "processor.h"
#include "reversals.h"
#include "sincos_float.h"

namespace {

struct State {
    Point3D corners[8];
    float vx, vy;
};

// translate and handle_collision on each corner in turn, then rotate_cube.
State step_by_step(State s, float angle)
{
    velocityX = s.vx;
    velocityY = s.vy;
    for (auto& p : s.corners) {
        translate(&p, velocityX, velocityY, 0);
        handle_collision(&p, screen);
    }
    rotate_cube(s.corners, angle, angle);
    s.vx = velocityX;
    s.vy = velocityY;
    return s;
}

// move_and_turn's two builds, and move_and_turn itself.
using Motion = void (*)(Point3D*, const std::int32_t*, float);
void baseline(Point3D* corners, const std::int32_t* area, float angle)
{
    move_and_turn_baseline(corners, area, sincos_float(angle));
}
#if CUBE_WIDE_BUILDS
void wide(Point3D* corners, const std::int32_t* area, float angle)
{
    move_and_turn_wide(corners, area, sincos_float(angle));
}
#endif

State together(Motion motion, State s, float angle)
{
    velocityX = s.vx;
    velocityY = s.vy;
    motion(s.corners, screen, angle);
    s.vx = velocityX;
    s.vy = velocityY;
    return s;
}

void expect_same(const State& expected, const State& actual, const char* what)
{
    EXPECT_EQ(std::bit_cast<std::uint32_t>(actual.vx), std::bit_cast<std::uint32_t>(expected.vx)) << what;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(actual.vy), std::bit_cast<std::uint32_t>(expected.vy)) << what;
    EXPECT_EQ(std::memcmp(actual.corners, expected.corners, sizeof expected.corners), 0) << what;
}

struct Build {
    const char* name;
    Motion motion;
    bool wide;
    friend void PrintTo(const Build& b, std::ostream* os) { *os << b.name; }
};

class MoveAndTurn : public CubeState, public ::testing::WithParamInterface<Build> {
protected:
    void SetUp() override
    {
        CubeState::SetUp();
        if (GetParam().wide && !processor_has_avx2())
            GTEST_SKIP() << "this processor has no AVX2: the program uses the baseline motion only";
    }
    State moved(const State& s, float angle) { return together(GetParam().motion, s, angle); }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST_P(MoveAndTurn, MatchesTheCornerByCornerSteps)
{
    // Corners that land exactly on a bound, straddle one, sit beyond both,
    // are not numbers, or have a z of -0 (which translate turns into +0).
    const struct {
        const char* what;
        State state;
        float angle;
    } cases[] = {
        {"the program's start",
         {{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
          0.05f,
          0.05f},
         0},
        {"exactly on the bounds",
         {{{-0.05f, 300, 0},
           {799.95f, 599.95f, -0.0f},
           {400, -0.05f, 1},
           {0.05f, 0.05f, 2},
           {800.05f, 600.05f, 3},
           {0, 0, -0.0f},
           {400, 300, 4},
           {799.95f, 1, 5}},
          0.05f,
          0.05f},
         0.3f},
        {"every corner outside",
         {{{-5, -5, 0},
           {900, 700, 0},
           {-5, 700, 0},
           {900, -5, 0},
           {-1, -1, 0},
           {801, 601, 0},
           {-0.0f, -0.0f, 0},
           {1e30f, -1e30f, 0}},
          -0.05f,
          0.05f},
         -1.5f},
        {"not numbers and infinities",
         {{{kNaN, 300, 0},
           {400, kNaN, kNaN},
           {kInf, -kInf, 0},
           {-kInf, kInf, kInf},
           {0, 0, 0},
           {kNaN, kNaN, 0},
           {800, 600, 0},
           {1, 1, -0.0f}},
          0.05f,
          -0.05f},
         2.0f},
        // x lands on +0 and the sine is negative: z' = +0 * sine + z * cosine
        // is -0 only if z stayed -0.
        {"a z of -0 that the turn would keep",
         {{{0.05f, 300, -0.0f}, {400, 300, -0.0f}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}},
          -0.05f,
          0.05f},
         -0.5f},
    };
    for (const auto& c : cases)
        expect_same(step_by_step(c.state, c.angle), moved(c.state, c.angle), c.what);
}

TEST_P(MoveAndTurn, MatchesTheStepsOnRandomCornersNearTheBounds)
{
    // Coordinates within a few steps of 0 and of the far bounds, where one
    // frame reverses a velocity several times.
    std::mt19937 random(12345);
    const float nearBy[] = {0, 800, 600};
    std::uniform_int_distribution<int> pick(0, 2);
    std::uniform_real_distribution<float> offset(-0.2f, 0.2f);
    for (int round = 0; round < 20000; ++round) {
        State s;
        for (auto& p : s.corners)
            p = {nearBy[pick(random) % 2] + offset(random), nearBy[2 * (pick(random) % 2)] + offset(random),
                 offset(random)};
        s.vx = round % 2 ? 0.05f : -0.05f;
        s.vy = round % 3 ? 0.05f : -0.05f;
        const float angle = offset(random);
        expect_same(step_by_step(s, angle), moved(s, angle), "random");
        if (HasFailure())
            break;
    }
}

TEST_P(MoveAndTurn, MatchesTheStepsFrameAfterFrameAndWhenAnyCoordinateChanges)
{
    // Frame after frame, as the program moves the cube: a build may keep
    // what it worked out for the corners it stored last.
    State s = {{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
               0.05f,
               0.05f};
    float angle = 0;
    for (int frame = 0; frame < 2000 && !HasFailure(); ++frame) {
        const State expected = step_by_step(s, angle);
        s = moved(s, angle);
        expect_same(expected, s, "frame after frame");
        angle += rotationSpeed;
    }
    // Then corners that differ from the last ones stored in one coordinate
    // alone, each of the 24 in turn.
    for (int k = 0; k < 24; ++k) {
        State changed = moved(s, angle);
        Point3D& corner = changed.corners[k / 3];
        (k % 3 == 0 ? corner.x : k % 3 == 1 ? corner.y : corner.z) += 0.5f;
        char what[32];
        std::snprintf(what, sizeof what, "coordinate %d changed", k);
        expect_same(step_by_step(changed, angle), moved(changed, angle), what);
    }
}

// The wide build exists in x86-64 builds only.
const Build kBuilds[] = {
    {"Baseline", baseline, false},
#if CUBE_WIDE_BUILDS
    {"Wide", wide, true},
#endif
    {"AsTheProgramChooses", move_and_turn, false},
};
INSTANTIATE_TEST_SUITE_P(Builds, MoveAndTurn, ::testing::ValuesIn(kBuilds),
                         [](const auto& info) { return info.param.name; });

TEST(Reversals, EveryPairOfMasksAsCornerAfterCorner)
{
    // Corner i takes the velocity the corners before it left, and reverses
    // it where the place it lands by it is out.
    for (unsigned forwardOut = 0; forwardOut < 256; ++forwardOut)
        for (unsigned backOut = 0; backOut < 256; ++backOut) {
            bool reversed = false;
            unsigned reversedAt = 0;
            for (unsigned i = 0; i < 8; ++i) {
                reversedAt |= static_cast<unsigned>(reversed) << i;
                reversed ^= ((reversed ? backOut : forwardOut) >> i & 1) != 0;
            }
            const Reversals r = reversals(forwardOut, backOut);
            ASSERT_EQ(r.reversedAt, reversedAt) << "forward out " << forwardOut << ", back out " << backOut;
            ASSERT_EQ(r.reversedAfter, reversed) << "forward out " << forwardOut << ", back out " << backOut;
        }
}

}  // namespace
