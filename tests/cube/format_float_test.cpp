/*
 * Compares format_fixed6 with the C library's "%f", character for character. Each test turns a
 * float into text twice, through ours() and libc(), and picks its values where rounding or range
 * is hardest: special values, powers of two, ties at the sixth decimal, and random bit patterns.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "format_float.h"

namespace {

// The pointer format_fixed6 returns is the end of the text, so the string is built from a range
// and needs no terminator.
std::string ours(float v)
{
    char buffer[kMaxFixed6Chars];
    return std::string(buffer, format_fixed6(v, buffer));
}

std::string libc(float v)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(v));
    return std::string(buffer, static_cast<std::size_t>(n));
}

float from_bits(std::uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

TEST(FormatFixed6, MatchesTheCLibraryOnSpecialValues)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0.000000"},
        {-0.0f, "-0.000000"},
        {-1e-9f, "-0.000000"},
        {-0.0000004f, "-0.000000"},
        {0.0000005f, "0.000000"},  // the float lies just below the tie
        {0.0000015f, "0.000002"},
        {0.0078125f, "0.007812"},  // an exact tie rounds to even
        {0.0234375f, "0.023438"},
        {-0.95f, "-0.950000"},
        {16777215.0f, "16777215.000000"},
        {16777216.0f, "16777216.000000"},
        {3.4028234663852886e38f, "340282346638528859811704183484516925440.000000"},
        {-3.4028234663852886e38f, "-340282346638528859811704183484516925440.000000"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {from_bits(0x7FC00000u), "nan"},
        {from_bits(0xFFC00000u), "-nan"},
        {from_bits(0x7F800001u), "nan"},  // signalling NaN
        {from_bits(0x00000001u), "0.000000"},
        {from_bits(0x80000001u), "-0.000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ours(c.value), c.text) << std::bit_cast<std::uint32_t>(c.value);
        // Checks the table's own text too: a C library that prints a value differently shows up
        // here.
        EXPECT_EQ(ours(c.value), libc(c.value)) << std::bit_cast<std::uint32_t>(c.value);
    }
}

TEST(FormatFixed6, MatchesTheCLibraryAroundEveryPowerOfTwo)
{
    // From the smallest subnormal float to the largest power of two a float holds. The neighbour
    // below 2^-149 is 0, so -v also covers -0 there.
    for (int e = -149; e <= 127; ++e) {
        const float p = std::ldexp(1.0f, e);
        const float around[] = {std::nextafter(p, 0.0f), p, std::nextafter(p, std::numeric_limits<float>::infinity())};
        for (float v : around) {
            ASSERT_EQ(ours(v), libc(v)) << "2^" << e;
            ASSERT_EQ(ours(-v), libc(-v)) << "-2^" << e;
        }
    }
}

TEST(FormatFixed6, MatchesTheCLibraryAroundEveryRoundingTie)
{
    // k + 0.5 millionths for small k: floats sit on both sides of each tie.
    for (std::uint32_t k = 0; k < 200000; ++k) {
        // The division is done in double and rounded to float once, which gives the float nearest
        // the tie; its two neighbours then lie on either side. k = 0 gives 0.0000005.
        const float tie = static_cast<float>((k + 0.5) / 1e6);
        for (float v : {std::nextafter(tie, 0.0f), tie, std::nextafter(tie, 1.0f)})
            ASSERT_EQ(ours(v), libc(v)) << k;
    }
}

TEST(FormatFixed6, MatchesTheCLibraryOnTenMillionRandomBitPatterns)
{
    // The fixed seed repeats the same patterns on every run, so a failure can be reproduced.
    std::mt19937 random(20261222);
    for (int i = 0; i < 10'000'000; ++i) {
        const float v = from_bits(static_cast<std::uint32_t>(random()));
        ASSERT_EQ(ours(v), libc(v)) << std::bit_cast<std::uint32_t>(v);
    }
}

}  // namespace
