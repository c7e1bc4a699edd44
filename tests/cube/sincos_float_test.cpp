#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "model.h"
#include "sincos_float.h"

namespace {

// Bit for bit the library's sincos of the angle, each rounded to float.
::testing::AssertionResult matches_library(float angle, SinCos ours)
{
    double s, c;
    ::sincos(static_cast<double>(angle), &s, &c);
    const float sine = static_cast<float>(s), cosine = static_cast<float>(c);
    if (std::bit_cast<std::uint32_t>(ours.sine) == std::bit_cast<std::uint32_t>(sine) &&
        std::bit_cast<std::uint32_t>(ours.cosine) == std::bit_cast<std::uint32_t>(cosine))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << "at " << angle << ": " << ours.sine << " and "
                                         << ours.cosine << ", the library's " << sine << " and " << cosine;
}

// count angles from start, each step added in float as the cube adds its
// own, one after the other through the same steps.
void expect_steps_match(float start, float step, int count)
{
    SinCosSteps steps;
    float angle = start;
    int failures = 0;
    for (int i = 0; i < count && failures < 10; ++i, angle += step)
        if (const auto result = matches_library(angle, sincos_float_after(steps, angle)); !result) {
            ++failures;
            ADD_FAILURE() << result.message() << " (angle " << i << " from " << start << " by " << step << ")";
        }
}

// Beyond the range the exhaustive check covers: large angles, where a short
// reduction by pi/2 loses exactness, and the values that are not numbers.
TEST(SinCosFloat, LargeAndSpecialAnglesMatchTheLibrary)
{
    const float angles[] = {0x1p21f,
                            0x1.fffffep21f,
                            3e6f,
                            -7.5e6f,
                            0x1p24f,
                            123456789.0f,
                            0x1p30f,
                            -1e30f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (const float angle : angles)
        EXPECT_TRUE(matches_library(angle, sincos_float(angle)));
}

// Every angle the cube turns by, in its order, up to where the angle stops
// growing and a little past it.
TEST(SinCosFloatAfter, TheCubesAnglesMatchTheLibrary)
{
    expect_steps_match(0, rotationSpeed, 23000000);
}

// Other steps: backwards, through zero (where results are small and
// worked out afresh), large and tiny ones, and across a power of two where
// the step the float sum makes changes.
const struct {
    float start, step;
    int count;
} kOtherRuns[] = {{0, -0.02f, 2000000},      {-3, 0.001f, 10000},        {1000.5f, 0.37f, 1000000},
                  {0.5f, 1e-7f, 200000},     {100, 3, 100000},           {1048000, 0.0625f, 10000},
                  {-524000, -0.03f, 100000}, {0x1p-5f, 0x1p-10f, 100000}};

TEST(SinCosFloatAfter, OtherStepsMatchTheLibrary)
{
    for (const auto& run : kOtherRuns)
        expect_steps_match(run.start, run.step, run.count);
}

// What the stepping's exactness rests on, checked on the kept double pair
// itself rather than on the floats it rounds to: worked out afresh it lies
// within 2^-43.4 of the library's sine and cosine (as a pair, its length),
// and after the steps before the next fresh one within 2^-41.5. A fault in
// that argument fails here even where no float happens to round otherwise.
TEST(SinCosFloatAfter, TheKeptPairStaysWithinTheBoundsTheRoundingReliesOn)
{
    std::vector<std::tuple<float, float, int>> runs = {{0, rotationSpeed, 3000000}};
    for (const auto& run : kOtherRuns)
        runs.emplace_back(run.start, run.step, run.count);
    for (const auto& [start, step, count] : runs) {
        SinCosSteps steps;
        float angle = start;
        double worstFresh = 0, worst = 0;
        int leftWhenFresh = -1;
        for (int i = 0; i < count; ++i, angle += step) {
            sincos_float_after(steps, angle);
            // The pair is kept for angles from 2^-4 to 2^20 in magnitude.
            const float magnitude = std::fabs(angle);
            if (magnitude < 0x1p-4f || magnitude >= 0x1p20f)
                continue;
            double s, c;
            ::sincos(static_cast<double>(angle), &s, &c);
            const double error = std::hypot(steps.sinCos[0] - s, steps.sinCos[1] - c);
            if (leftWhenFresh < 0)
                leftWhenFresh = steps.stepsLeft;  // the first angle is always worked out afresh
            double& worstOfKind = steps.stepsLeft == leftWhenFresh ? worstFresh : worst;
            worstOfKind = std::max(worstOfKind, error);
        }
        worst = std::max(worst, worstFresh);
        // Each step adds at most 2^-49, so the steps allowed before a fresh
        // evaluation must fit between the two bounds.
        EXPECT_LE(std::exp2(-43.4) + leftWhenFresh * std::exp2(-49), std::exp2(-41.5))
            << leftWhenFresh << " steps between fresh evaluations";
        EXPECT_LE(worstFresh, std::exp2(-43.4)) << "from " << start << " by " << step;
        EXPECT_LE(worst, std::exp2(-41.5)) << "from " << start << " by " << step;
        std::printf("from %g by %g: the kept pair within 2^%.1f fresh, 2^%.1f stepped\n", start, step,
                    std::log2(worstFresh), std::log2(worst));
    }
}

// Any angle after any other: what is kept from one angle must not leak
// into the next where it does not follow by a step.
TEST(SinCosFloatAfter, AnyAngleAfterAnyOtherMatchesTheLibrary)
{
    std::mt19937 random(20261222);
    std::uniform_real_distribution<float> anywhere(-0x1p20f, 0x1p20f), small(-0.5f, 0.5f);
    const float specials[] = {0.0f,
                              -0.0f,
                              1e-30f,
                              0x1p-4f,
                              0x1p20f,
                              3e7f,
                              std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    SinCosSteps steps;
    float angle = 1;
    int failures = 0;
    for (int i = 0; i < 1000000 && failures < 10; ++i) {
        switch (random() % 5) {
            case 0:
                angle = anywhere(random);
                break;
            case 1:
                angle = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
                break;
            case 2:
                angle += small(random);
                break;
            case 3:
                angle = specials[random() % std::size(specials)];
                break;
            default:
                break;  // the same angle again
        }
        if (const auto result = matches_library(angle, sincos_float_after(steps, angle)); !result) {
            ++failures;
            ADD_FAILURE() << result.message() << " (call " << i << ")";
        }
    }
}

}  // namespace
