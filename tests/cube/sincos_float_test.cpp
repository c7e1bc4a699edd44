#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "sincos_float.h"

namespace {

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
    for (const float angle : angles) {
        double s, c;
        ::sincos(static_cast<double>(angle), &s, &c);
        const SinCos ours = sincos_float(angle);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(ours.sine), std::bit_cast<std::uint32_t>(static_cast<float>(s)))
            << angle;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(ours.cosine), std::bit_cast<std::uint32_t>(static_cast<float>(c)))
            << angle;
    }
}

}  // namespace
