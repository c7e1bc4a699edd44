#include "sincos_float.h"

#include "sse2.h"

#include <bit>
#include <cmath>
#include <cstdint>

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
// the halfway point, within kMargin units of the last place either side.
// Both lanes at once: the dropped bits lie in the low half of each.
template <int kMargin>
__m128i rounds_surely(__m128d v)
{
    constexpr int kHalf = 1 << 28;
    const __m128i dropped = _mm_and_si128(_mm_castpd_si128(v), _mm_set_epi64x(0x1FFFFFFF, 0x1FFFFFFF));
    // In doubt where dropped - (kHalf - kMargin) lies in [0, 2 kMargin]
    // unsigned; the sign bit flipped makes the unsigned test a signed one.
    // The high halves come out below zero, unsigned far above: sure.
    const __m128i offset =
        _mm_xor_si128(_mm_sub_epi32(dropped, _mm_set1_epi32(kHalf - kMargin)), _mm_set1_epi32(INT32_MIN));
    return _mm_cmpgt_epi32(offset, _mm_set1_epi32(INT32_MIN + 2 * kMargin));
}

// 2^13 units of the last place cover a relative error of 2^-40, far more
// than the evaluation below can make (under 2^-44) plus the library's own
// (under 2^-52).
bool both_round_surely(__m128d v)
{
    return _mm_movemask_ps(_mm_castsi128_ps(rounds_surely<1 << 13>(v))) == 0xF;
}

// The sine and the cosine in the two lanes of one register.
__m128d lanes(double sine, double cosine)
{
    return _mm_set_pd(cosine, sine);
}

// sin(r + k pi/2) and cos(r + k pi/2) from sin r and cos r, by k's
// quadrant: which of the two each is, and the signs to flip, sine first.
// Constants, not vectors built at start: the cube may turn before main.
alignas(16) constexpr double kQuadrantSigns[4][2] = {{0.0, 0.0}, {0.0, -0.0}, {-0.0, -0.0}, {-0.0, 0.0}};

// The sine and cosine of x, each within 2^-43.9 of its value (2^-44 of a
// value at most 1, and the roundings); false where x is out of the range
// this evaluation covers: tiny angles, huge ones, infinities and NaN, which
// go to the library. The magnitude's bits lie in [2^-26, 2^20) exactly
// where the magnitude does.
bool approximate(double x, std::uint32_t magnitude, __m128d* sinCos)
{
    if (magnitude - 0x32800000u >= 0x49800000u - 0x32800000u)
        return false;

    // x = k * pi/2 + r with |r| <= pi/4. The sum with 1.5 * 2^52 rounds
    // x * 2/pi to the nearest integer k, whose low bits land in the low
    // bits of the sum. pi/2 comes in three parts: the first two have 33
    // significant bits, so their products with k (|k| < 2^20) are exact,
    // and x - k * part1 is exact too; r's relative error stays below 2^-50.
    const double shifted = x * 0x1.45f306dc9c883p-1 + 0x1.8p52;
    const std::uint64_t kBits = std::bit_cast<std::uint64_t>(shifted);
    const double k = shifted - 0x1.8p52;
    const double r = ((x - k * 0x1.921fb544p0) - k * 0x1.0b4611a6p-34) - k * 0x1.3198a2e037073p-69;

    // Taylor series to r^13 and r^14: on |r| <= pi/4 the first term left
    // out is below 2^-44 of the result. Summed in pairs of terms (Estrin's
    // scheme) rather than term by term: fewer steps wait on each other;
    // the sine's terms in lane 0 and the cosine's in lane 1.
    const double zr = r * r;
    const __m128d z = _mm_set1_pd(zr);
    const __m128d z2 = _mm_mul_pd(z, z);
    const __m128d z4 = _mm_mul_pd(z2, z2);
    const __m128d tails =
        _mm_add_pd(_mm_add_pd(_mm_add_pd(lanes(-1.0 / 6, 1.0 / 24), _mm_mul_pd(z, lanes(1.0 / 120, -1.0 / 720))),
                              _mm_mul_pd(z2, _mm_add_pd(lanes(-1.0 / 5040, 1.0 / 40320),
                                                        _mm_mul_pd(z, lanes(1.0 / 362880, -1.0 / 3628800))))),
                   _mm_mul_pd(z4, _mm_add_pd(lanes(-1.0 / 39916800, 1.0 / 479001600),
                                             _mm_mul_pd(z, lanes(1.0 / 6227020800, -1.0 / 87178291200)))));
    // sin r = r + (r z) sinTail, cos r = (1 - z / 2) + (z z) cosTail.
    const __m128d sinCosR = _mm_add_pd(lanes(r, 1.0 - zr * 0.5), _mm_mul_pd(_mm_mul_pd(lanes(r, zr), z), tails));

    const unsigned quadrant = kBits & 3;
    const __m128d turned = (quadrant & 1) != 0 ? _mm_shuffle_pd(sinCosR, sinCosR, 1) : sinCosR;
    *sinCos = _mm_xor_pd(turned, _mm_load_pd(kQuadrantSigns[quadrant]));
    return true;
}

SinCos to_float(__m128d sinCos)
{
    return std::bit_cast<SinCos>(_mm_cvtsd_f64(_mm_castps_pd(_mm_cvtpd_ps(sinCos))));
}

// A turn keeps the error of the sine and cosine it turns (as a pair, its
// length) and adds at most 2^-49: the step's own sine and cosine are the
// library's, within 2^-52 of theirs, and four products and two sums
// round. Fresh, the pair's error is below 2^-43.4; after kSteps steps it
// is below 2^-43.4 + 2^-42 < 2^-41.5. Where a result is at least 2^-7,
// 2^18 units of its last place are at least 2^-41, and cover that and the
// library's own error; smaller results are worked out afresh.
constexpr int kSteps = 128;

bool both_large_and_rounding_surely(__m128d v)
{
    // The high halves: at least 2^-7 in magnitude; the low halves pass.
    const __m128i magnitude = _mm_and_si128(_mm_castpd_si128(v), _mm_set_epi32(0x7FFFFFFF, 0, 0x7FFFFFFF, 0));
    const __m128i large = _mm_cmpgt_epi32(magnitude, _mm_set_epi32(0x3F7FFFFF, -1, 0x3F7FFFFF, -1));
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(large, rounds_surely<1 << 18>(v)))) == 0xF;
}

// The step's own sine and cosine, worked out once for each new step: the
// angle grows by the same step while it stays within a power of two.
[[gnu::noinline]] void take_step(SinCosSteps& steps, double step)
{
    double s, c;
    ::sincos(step, &s, &c);
    steps.step = step;
    steps.stepCos[0] = steps.stepCos[1] = c;
    steps.stepSin[0] = s;
    steps.stepSin[1] = -s;
}

// The angle worked out afresh, and kept to step from where it can be.
[[gnu::noinline]] SinCos afresh(SinCosSteps& steps, double x, std::uint32_t magnitude, bool steppable)
{
    __m128d sinCos;
    if (!approximate(x, magnitude, &sinCos)) {
        steps.stepsLeft = 0;
        return from_library(x);
    }
    _mm_store_pd(steps.sinCos, sinCos);
    steps.angle = x;
    steps.stepsLeft = steppable ? kSteps : 0;
    return both_round_surely(sinCos) ? to_float(sinCos) : from_library(x);
}

}  // namespace

SinCos sincos_float(float angle)
{
    const double x = angle;
    __m128d sinCos;
    if (!approximate(x, std::bit_cast<std::uint32_t>(angle) & 0x7FFFFFFF, &sinCos) || !both_round_surely(sinCos))
        return from_library(x);
    return to_float(sinCos);
}

SinCos sincos_float_after(SinCosSteps& steps, float angle)
{
    const double x = angle;
    const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(angle) & 0x7FFFFFFF;
    // A turn is exactly through the difference of the two angles only if
    // it is exact in double: between 2^-4 and 2^20 in magnitude, both are
    // whole multiples of 2^-27 and their difference is below 2^21.
    const bool steppable = magnitude - 0x3D800000u < 0x49800000u - 0x3D800000u;
    if (!steppable || steps.stepsLeft <= 0)
        return afresh(steps, x, magnitude, steppable);
    const double step = x - steps.angle;
    if (step != steps.step)
        take_step(steps, step);
    // sin(a + d) = sin a cos d + cos a sin d, cos(a + d) = cos a cos d - sin a sin d.
    const __m128d v = _mm_load_pd(steps.sinCos);
    const __m128d turned = _mm_add_pd(_mm_mul_pd(v, _mm_load_pd(steps.stepCos)),
                                      _mm_mul_pd(_mm_shuffle_pd(v, v, 1), _mm_load_pd(steps.stepSin)));
    _mm_store_pd(steps.sinCos, turned);
    steps.angle = x;
    --steps.stepsLeft;
    if (!both_large_and_rounding_surely(turned))
        return afresh(steps, x, magnitude, steppable);
    return to_float(turned);
}
