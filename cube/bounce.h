// The eight corners' step and bounce, on the corners held in lanes.
#pragma once

#include "sse2.h"

#include <cstdint>

#include "corner_lanes.h"
#include "model.h"
#include "reversals.h"

// Corner i moves by the velocity that corners 0 to i - 1 left, so done
// corner by corner each step waits on the one before: an add, two tests
// and a select, eight times a frame. But a velocity only ever changes sign.
// So both places each corner can reach, x + v and x - v, and their tests
// are worked out for all eight corners at once, and the chain that is left
// is one of single bits. x - v is exactly x + (-v), so every coordinate is
// the float the corner-by-corner steps give.

namespace bounce_lanes {

// Bit i set where corner i, at the place in lanes (corners 0 to 3, 4 to 7),
// would reverse the velocity. NaN fails both tests.
static inline unsigned outside(__m128 low, __m128 high, __m128 limit)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 a = _mm_or_ps(_mm_cmpge_ps(low, limit), _mm_cmple_ps(low, zero));
    const __m128 b = _mm_or_ps(_mm_cmpge_ps(high, limit), _mm_cmple_ps(high, zero));
    return static_cast<unsigned>(_mm_movemask_ps(a) | _mm_movemask_ps(b) << 4);
}

// Lanes whose bit is set take b, the others a.
static inline __m128 select(unsigned bits, __m128 a, __m128 b)
{
    const __m128i lane = _mm_set_epi32(8, 4, 2, 1);
    const __m128i set = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int>(bits)), lane), lane);
    const __m128 mask = _mm_castsi128_ps(set);
    return _mm_or_ps(_mm_and_ps(mask, b), _mm_andnot_ps(mask, a));
}

// One coordinate of the eight corners, and the velocity along it.
static inline void bounce(__m128& low, __m128& high, float& velocity, float limit)
{
    const __m128 v = _mm_set1_ps(velocity), bound = _mm_set1_ps(limit);
    const __m128 forwardLow = _mm_add_ps(low, v), forwardHigh = _mm_add_ps(high, v);
    const __m128 backLow = _mm_sub_ps(low, v), backHigh = _mm_sub_ps(high, v);
    const Reversals r = reversals(outside(forwardLow, forwardHigh, bound), outside(backLow, backHigh, bound));
    low = select(r.reversedAt & 15, forwardLow, backLow);
    high = select(r.reversedAt >> 4, forwardHigh, backHigh);
    velocity = reversed_if(r.reversedAfter, velocity);
}

}  // namespace bounce_lanes

// translate and then handle_collision on corners 0 to 3 (low) and 4 to 7
// (high), one corner after the other.
static inline void move_corners(corner_lanes::Coordinates& low, corner_lanes::Coordinates& high,
                                const std::int32_t* area)
{
    using bounce_lanes::bounce;
    bounce(low.x, high.x, velocityX, static_cast<float>(area[0]));
    bounce(low.y, high.y, velocityY, static_cast<float>(area[1]));
    // translate adds dz = 0 too, which turns a z of -0 into +0.
    low.z = _mm_add_ps(low.z, _mm_setzero_ps());
    high.z = _mm_add_ps(high.z, _mm_setzero_ps());
}
