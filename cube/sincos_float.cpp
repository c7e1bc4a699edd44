#include "sincos_float.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The library's sincos is a general routine for any double. The cube needs
// float results only: a short evaluation accurate to far better than float
// decides the rounding, and the library is asked only where the two
// roundings could differ.

SinCos from_library(double x)
{
    double s, c;
    ::sincos(x, &s, &c);
    return {static_cast<float>(s), static_cast<float>(c)};
}

// Rounding a double in the normal float range to float drops the low 29
// bits of its significand; the result is in doubt only when they lie near
// the halfway point. 2^13 units of the last place on either side cover a
// relative error of 2^-40, far more than the evaluation below can make
// (under 2^-44) plus the library's own (under 2^-52).
bool rounds_surely(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const std::uint64_t dropped = bits & ((std::uint64_t{1} << 29) - 1);
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 28, kMargin = std::uint64_t{1} << 13;
    return dropped - (kHalf - kMargin) > 2 * kMargin;
}

}  // namespace

SinCos sincos_float(float angle)
{
    const double x = angle;
    // Tiny angles, huge ones, infinities and NaN go to the library.
    if (!(std::fabs(x) >= 0x1p-26 && std::fabs(x) < 0x1p20))
        return from_library(x);

    // x = k * pi/2 + r with |r| <= pi/4. The sum with 1.5 * 2^52 rounds
    // x * 2/pi to the nearest integer k, whose low bits land in the low
    // bits of the sum. pi/2 comes in three parts: the first two have 33
    // significant bits, so their products with k (|k| < 2^20) are exact,
    // and x - k * part1 is exact too; r's relative error stays below 2^-50.
    const double shifted = x * 0x1.45f306dc9c883p-1 + 0x1.8p52;
    std::uint64_t kBits;
    std::memcpy(&kBits, &shifted, sizeof kBits);
    const double k = shifted - 0x1.8p52;
    const double r = ((x - k * 0x1.921fb544p0) - k * 0x1.0b4611a6p-34) - k * 0x1.3198a2e037073p-69;

    // Taylor series to r^13 and r^14: on |r| <= pi/4 the first term left
    // out is below 2^-44 of the result. Summed in pairs of terms (Estrin's
    // scheme) rather than term by term: fewer steps wait on each other.
    const double z = r * r;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double sinTail = (-1.0 / 6 + z * (1.0 / 120)) + z2 * (-1.0 / 5040 + z * (1.0 / 362880)) +
                           z4 * (-1.0 / 39916800 + z * (1.0 / 6227020800));
    const double cosTail = (1.0 / 24 + z * (-1.0 / 720)) + z2 * (1.0 / 40320 + z * (-1.0 / 3628800)) +
                           z4 * (1.0 / 479001600 + z * (-1.0 / 87178291200));
    const double sinR = r + r * z * sinTail;
    const double cosR = 1.0 - z * 0.5 + z * z * cosTail;

    // sin(r + k pi/2) and cos(r + k pi/2) by k's quadrant.
    const unsigned quadrant = kBits & 3;
    const double s = (quadrant & 1) != 0 ? cosR : sinR;
    const double c = (quadrant & 1) != 0 ? sinR : cosR;
    const double sine = (quadrant & 2) != 0 ? -s : s;
    const double cosine = ((quadrant + 1) & 2) != 0 ? -c : c;
    if (!rounds_surely(sine) || !rounds_surely(cosine))
        return from_library(x);
    return {static_cast<float>(sine), static_cast<float>(cosine)};
}
