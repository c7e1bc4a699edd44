// fixed6_parts of four floats at once, for magnitudes below 1000: the
// arithmetic of a frame's numbers in SSE2 lanes (NEON through SIMDe), the
// digits then looked up one number at a time.
#pragma once

#include "sse2.h"

namespace fixed6_lanes {

// |v| in each lane: the sign bit cleared.
static inline __m128 magnitude(__m128 v)
{
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
}

// Lanes below 1000 in magnitude, whose whole part has at most three
// digits: all ones. NaN fails.
static inline __m128 below_1000(__m128 magnitude)
{
    return _mm_cmplt_ps(magnitude, _mm_set1_ps(1000.0f));
}

// A number's whole part and its first and last three decimals, each below
// 1000, in 32-bit lanes.
struct Groups {
    __m128i whole, high, low;
};

static inline Groups split(__m128 magnitude)
{
    // The whole part cut off is exact, and so is what is left: a float's
    // fraction has no more bits than the float. That fraction times 10^6
    // needs at most 24 + 14 bits, so the double product is exact, and adding
    // 2^52 rounds it to an integer half to even, which the sum's low 32 bits
    // then hold. That is how the C library rounds |v| * 10^6: the whole part
    // adds a multiple of 10^6, which is even, so it changes neither which
    // integer is nearest nor which of two is even.
    __m128i whole = _mm_cvttps_epi32(magnitude);
    const __m128 fraction = _mm_sub_ps(magnitude, _mm_cvtepi32_ps(whole));
    const __m128d scale = _mm_set1_pd(1e6), shift = _mm_set1_pd(0x1p52);
    const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(fraction), scale), shift);
    const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(fraction, fraction)), scale), shift);
    __m128i decimals =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
    // Decimals that round up to 10^6 carry into the whole part: only below
    // 8, for from 8 up a float's fraction is at most 1 - 2^-20, whose
    // decimals round to 999999.
    const __m128i carry = _mm_cmpeq_epi32(decimals, _mm_set1_epi32(1000000));
    whole = _mm_sub_epi32(whole, carry);
    decimals = _mm_andnot_si128(carry, decimals);
    // decimals / 1000 in float, cut to an integer: the decimals are exact in
    // float and 0.001f is a little above 1/1000, so the rounded product is
    // never below the quotient's whole part, and less than 1e-4 above the
    // quotient: short of the next integer, which a remainder of 999 leaves
    // 0.001 away.
    const __m128i thousands = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(decimals), _mm_set1_ps(0.001f)));
    // thousands * 1000 by a multiply of 16-bit halves, the top half zero:
    // SSE2 has no 32-bit multiply.
    const __m128i rest = _mm_sub_epi32(decimals, _mm_madd_epi16(thousands, _mm_set1_epi32(1000)));
    return {whole, thousands, rest};
}

}  // namespace fixed6_lanes
