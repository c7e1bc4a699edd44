/*
 * Pins down handle_collision through the global velocities it reverses, and rotate_cube through
 * the eight corners it changes in place. The collision tests build on CubeState, which puts the
 * overwritten velocities back after each test; the rotation tests use local corners and need no
 * such fixture. Tables cover the bounds and simple turns, and the separate rotation tests compare
 * exactly or by sign, where a tolerance would hide the difference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include "cube_state.h"
#include "model.h"

namespace {

struct CollisionCase {
    float x, y;
    bool flipsX, flipsY;
    friend void PrintTo(const CollisionCase& c, std::ostream* os) { *os << "(" << c.x << ", " << c.y << ")"; }
};

// CubeState already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class HandleCollision : public CubeState, public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(HandleCollision, ReversesOnlyTheVelocitiesWhoseBoundIsReached)
{
    const CollisionCase c = GetParam();
    velocityX = 0.05f;
    velocityY = 0.05f;
    // The z lies far beyond both bounds, so a check that took it into account would reverse a
    // velocity.
    Point3D p{c.x, c.y, 12345.0f};
    handle_collision(&p, screen);
    EXPECT_EQ(velocityX, c.flipsX ? -0.05f : 0.05f);
    EXPECT_EQ(velocityY, c.flipsY ? -0.05f : 0.05f);
    // The corner is never moved back into the area.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(c.x));
    EXPECT_EQ(p.z, 12345.0f);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The bounds themselves count as reached: 0 and 800 reverse x, while 0.5 and 799.5 do not. -0
// equals 0 and reverses too. Comparisons with NaN are false, so a NaN corner reverses nothing.
INSTANTIATE_TEST_SUITE_P(
    Bounds, HandleCollision,
    ::testing::Values(CollisionCase{0, 300, true, false}, CollisionCase{800, 300, true, false},
                      CollisionCase{0.5f, 300, false, false}, CollisionCase{799.5f, 300, false, false},
                      CollisionCase{400, 0, false, true}, CollisionCase{400, 600, false, true},
                      CollisionCase{400, 599.5f, false, false}, CollisionCase{-0.0f, 300, true, false},
                      CollisionCase{-0.95f, -0.95f, true, true}, CollisionCase{1e30f, -1e30f, true, true},
                      CollisionCase{kNaN, kNaN, false, false}));

TEST_F(CubeState, HandleCollisionFlipsSignNotMagnitude)
{
    velocityX = -0.05f;
    Point3D p{900, 300, 0};
    handle_collision(&p, screen);
    EXPECT_EQ(velocityX, 0.05f);
    // The corner is still outside, so a second call reverses the velocity again: the direction of
    // travel is not considered.
    handle_collision(&p, screen);
    EXPECT_EQ(velocityX, -0.05f);
}

struct RotateCase {
    // Also the suffix of the test's name, which GoogleTest requires to be unique and without
    // spaces.
    const char* name;
    float angleX, angleY;
    Point3D in;
    Point3D expected;
    // The largest allowed difference per coordinate; 0 asks for equal values.
    float tolerance;
    friend void PrintTo(const RotateCase& c, std::ostream* os) { *os << c.name; }
};

class RotateCube : public ::testing::TestWithParam<RotateCase> {};

TEST_P(RotateCube, TransformsEveryCorner)
{
    const RotateCase c = GetParam();
    Point3D corners[8];
    for (auto& p : corners)
        p = c.in;
    rotate_cube(corners, c.angleX, c.angleY);
    for (const auto& p : corners) {
        EXPECT_NEAR(p.x, c.expected.x, c.tolerance);
        EXPECT_NEAR(p.y, c.expected.y, c.tolerance);
        EXPECT_NEAR(p.z, c.expected.z, c.tolerance);
    }
}

// The float nearest to half pi lies slightly above it, so its cosine is about -4.4e-8 instead of
// 0. The quarter turns below therefore allow 1e-7.
const float kHalfPi = static_cast<float>(M_PI / 2);

// The expected points fix the signs: the y angle takes (1, 0, 0) to +z and (0, 0, 1) to -x. The x
// angle changes y alone, so (0, 0, 1) becomes (0, -1, 1) and keeps its z.
INSTANTIATE_TEST_SUITE_P(
    Angles, RotateCube,
    ::testing::Values(RotateCase{"ZeroLeavesPointsExactly", 0, 0, {0.3f, -7.25f, 123.5f}, {0.3f, -7.25f, 123.5f}, 0},
                      RotateCase{"QuarterTurnAboutYMovesXToZ", 0, kHalfPi, {1, 0, 0}, {0, 0, 1}, 1e-7f},
                      RotateCase{"QuarterTurnAboutYMovesZToMinusX", 0, kHalfPi, {0, 0, 1}, {-1, 0, 0}, 1e-7f},
                      RotateCase{"YIsUntouchedByTheYTurn", 0, kHalfPi, {0, 5, 0}, {0, 5, 0}, 0},
                      RotateCase{"XAngleScalesYByItsCosine", kHalfPi, 0, {0, 1, 0}, {0, 0, 0}, 1e-7f},
                      RotateCase{"XAngleFeedsOldZIntoY", kHalfPi, 0, {0, 0, 1}, {0, -1, 1}, 1e-7f}),
    [](const auto& info) { return info.param.name; });

TEST(RotateCube, TurnsEachCornerOnItsOwn)
{
    // Corners are turned several at a time: eight different corners must
    // come out as each one does when all eight are that corner.
    Point3D corners[8];
    // No two corners share a coordinate, so swapped corners would show; i = 3 gives (1.25, -5.25,
    // 2.7).
    for (int i = 0; i < 8; ++i)
        corners[i] = {1.5f * static_cast<float>(i) - 3.25f, 0.75f - 2.0f * static_cast<float>(i),
                      0.3f * static_cast<float>(i * i)};
    Point3D before[8];
    // rotate_cube overwrites its input, so the originals are kept for the single runs.
    std::copy(corners, corners + 8, before);
    const float angleX = 0.7f, angleY = -2.3f;
    rotate_cube(corners, angleX, angleY);
    for (int i = 0; i < 8; ++i) {
        Point3D alone[8];
        std::fill(alone, alone + 8, before[i]);
        rotate_cube(alone, angleX, angleY);
        // Bits are compared because a corner's rounding must not depend on its place among the
        // eight.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(corners[i].x), std::bit_cast<std::uint32_t>(alone[i].x)) << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(corners[i].y), std::bit_cast<std::uint32_t>(alone[i].y)) << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(corners[i].z), std::bit_cast<std::uint32_t>(alone[i].z)) << i;
    }
}

TEST(RotateCube, TurnsByEachZeroAsItIs)
{
    // The sine of -0 is -0: z' = x * sine + z * cosine is -0 for x = 1 and
    // z = -0 only then, whichever zero the turn before was by.
    for (const float angle : {0.0f, -0.0f, 0.0f}) {
        Point3D corners[8];
        for (auto& p : corners)
            p = {1, 1, -0.0f};
        // By +0, z' is 1 * 0 + -0 * 1 = +0; by -0 it is -0 + -0 = -0.
        rotate_cube(corners, angle, angle);
        // The two zeros compare equal, so only the sign bit tells them apart.
        EXPECT_EQ(std::signbit(corners[0].z), std::signbit(angle)) << "by " << angle;
    }
}

TEST(RotateCube, UsesTheSinglePrecisionCosineOfTheAngle)
{
    // y' = y * cos(angleX) exactly: the float cosine of the float angle.
    Point3D corners[8];
    // With x and z at 0 and y at 1, the new y is the cosine itself.
    for (auto& p : corners)
        p = {0, 1, 0};
    rotate_cube(corners, kHalfPi, 0);
    EXPECT_EQ(corners[0].y, static_cast<float>(std::cos(static_cast<double>(kHalfPi))));
    EXPECT_NE(corners[0].y, 0.0f);
}

}  // namespace
